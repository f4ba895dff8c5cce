// Knowledge bases of tests written as rules in lines of text, compiled into a listing the way the
// editor compiles what an author types.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/expr/compiler.h"
#include "common/listing/listing.h"

namespace zant::test {

struct RuleText {
    std::string name;
    // "" an empty line; "= R" a call of rule R, "While R", "Not R", "BackTo R" ... the other
    // calls; anything else an expression (or what the caller's `other_line` takes).
    std::vector<std::string> lines;
    bool single = false;
};

// How a call line starts, the line kind it gives and the label the ASCII listing shows for it.
struct CallPrefix {
    std::string_view prefix;
    uint8_t kind;
    std::string_view label;
};
inline constexpr CallPrefix kCallPrefixes[] = {
    {"= ", listing::kLineCall, "       "},        {"While ", listing::kLineWhile, "While  "},
    {"BackTo ", listing::kLineBackTo, "BackTo "}, {"Zap ", listing::kLineZap, "Zap    "},
    {"Not ", listing::kLineNot, "Not    "},       {"Single ", listing::kLineSingle, "Single "},
    {"Multi ", listing::kLineMulti, "Multi  "},
};

// Gives `line` what `text` says when the caller has a kind of line of its own (a screen line, for
// one); true when it did.
using OtherLine = std::function<bool(listing::Line& line, const std::string& text)>;

// Adds the rules to `l`, compiling expressions with `compiler`. Returns "" or, for the first line
// that does not compile, the line and the compiler's message.
inline std::string add_rules(listing::Listing& l, expr::Compiler& compiler,
                             const std::vector<RuleText>& rules, const OtherLine& other_line = {}) {
    for (const RuleText& r : rules) {
        listing::RuleNode* rule = l.insert_rule(r.name);
        if (r.single) rule->flags |= listing::kRuleSingle;
        listing::Line* last = nullptr;
        for (const std::string& text : r.lines) {
            listing::Line* line = l.new_line(rule);
            // An empty line is a call without a callee, as the outliner leaves one.
            line->word = listing::make_line_word(listing::kPayloadRule, listing::kLineCall);
            bool done = text.empty() || (other_line && other_line(*line, text));
            for (const CallPrefix& m : kCallPrefixes) {
                if (done || !text.starts_with(m.prefix)) continue;
                line->word = listing::make_line_word(listing::kPayloadRule, m.kind);
                line->callee = l.insert_rule(text.substr(m.prefix.size()));
                done = true;
            }
            if (!done) {
                const expr::LineResult kind = compiler.compile_line(text, false);
                if (kind == expr::kLineFailed) return text + ": " + compiler.error().text;
                line->word =
                    listing::make_line_word(listing::kPayloadCode, static_cast<uint8_t>(kind));
                line->code = l.make_code(compiler.stream());
            }
            l.link_line(line, last);
            last = line;
        }
    }
    return {};
}

}  // namespace zant::test
