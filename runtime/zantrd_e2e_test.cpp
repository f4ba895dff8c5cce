// zantrd run end to end on knowledge bases written as ASCII listings: zantlst imports them, the
// program runs headless with a key script, and what the user sees is checked on the screen dumps,
// with the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing_file.h"
#include "tests/e2e/e2e.h"

namespace zant::runtime {
namespace {

// In the rule header line, `single` selects flags 0800 instead of 0000.
struct RuleText {
    std::string name;
    std::vector<std::string> lines;  // "" empty; "= R" call; "While R", "Not R", "BackTo R" ...
    bool single = false;
};

struct Modifier {
    std::string_view prefix;
    uint8_t kind;
    std::string_view label;  // as the ASCII listing shows the kind
};
// A prefix in a test line selects the line kind and its listing label; a plain call "= R" shows a
// label of spaces.
constexpr Modifier kModifiers[] = {
    {"= ", listing::kLineCall, "       "},        {"While ", listing::kLineWhile, "While  "},
    {"BackTo ", listing::kLineBackTo, "BackTo "}, {"Zap ", listing::kLineZap, "Zap    "},
    {"Not ", listing::kLineNot, "Not    "},       {"Single ", listing::kLineSingle, "Single "},
    {"Multi ", listing::kLineMulti, "Multi  "},
};

// The rules as an ASCII listing (no screens; variables are made by compiling the lines).
std::string ascii_listing(const std::vector<RuleText>& rules) {
    // Lines end in CRLF, and the screens section is left empty.
    std::string out = "*[SCREENS] N,8\r\n\r\n*[RULES]\r\n";
    for (const RuleText& r : rules) {
        out += std::string("\r\n[") + (r.single ? "0800" : "0000") + "] " + r.name + "\r\n";
        bool any = false;
        bool after_empty = false;
        for (const std::string& text : r.lines) {
            if (text.empty()) {
                out += "\r\n";
                // `after_empty` is set only when a line came before, so a leading empty line does
                // not turn the first condition into an Or.
                after_empty = any;
                continue;
            }
            // For example, {"X := 2", "X > 5", "= Wrong", "", "= Right"} gives If, And, And, then
            // Or for "= Right".
            std::string_view connective = !any ? "If " : after_empty ? "Or " : "And";
            std::string_view label = "[Expr ]";
            std::string_view body = text;
            // Text with no matching prefix keeps the "[Expr ]" label and its whole text as body.
            for (const Modifier& m : kModifiers) {
                if (text.starts_with(m.prefix)) {
                    label = m.label;
                    body = std::string_view(text).substr(m.prefix.size());
                }
            }
            out += "       " + std::string(connective) + " " + std::string(label) + " " +
                   std::string(body) + "\r\n";
            any = true;
            after_empty = false;
        }
    }
    return out + "\r\n*[VARS]\r\n";
}

// The listing file of the rules, compiled as the editor compiles them (for damaging its bytes).
std::string listing_bytes(const std::vector<RuleText>& rules) {
    // This builds the listing in memory instead of importing ASCII. Modifier lines become
    // rule-payload lines with a callee rule, and the other non-empty lines are compiled; a line
    // the compiler refuses fails the test with its error text.
    listing::Listing l;
    expr::ListingScope scope(l);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    for (const RuleText& r : rules) {
        listing::RuleNode* rule = l.insert_rule(r.name);
        listing::Line* last = nullptr;
        for (const std::string& text : r.lines) {
            listing::Line* line = l.new_line(rule);
            for (const Modifier& m : kModifiers) {
                if (text.starts_with(m.prefix)) {
                    line->word = listing::make_line_word(listing::kPayloadRule, m.kind);
                    line->callee = l.insert_rule(text.substr(m.prefix.size()));
                }
            }
            // An empty line gets neither a callee nor code, and it is still linked as a line.
            if (line->callee == nullptr && !text.empty()) {
                const int kind = compiler.compile_line(text, false);
                EXPECT_NE(kind, 0) << text << ": " << compiler.error().text;
                line->word =
                    listing::make_line_word(listing::kPayloadCode, static_cast<uint8_t>(kind));
                line->code = l.make_code(compiler.stream());
            }
            // Each line is linked after the one before it; the first is linked after nullptr.
            l.link_line(line, last);
            last = line;
        }
    }
    listing::Encoded e = listing::encode_listing(l);
    return std::string(e.bytes.begin(), e.bytes.end());
}

// The listing is imported with zantlst, which must exit 0, and then zantrd runs on "kb" with the
// key script. Any extra options go before the knowledge base name.
e2e::RunResult run(const std::vector<RuleText>& rules, const std::string& keys,
                   std::vector<std::string> args = {}) {
    e2e::Sandbox box;
    box.write_file("kb.lst", ascii_listing(rules));
    e2e::RunOptions import;
    import.args = {"import", "--force", "kb.lst"};
    e2e::RunResult imported = box.run("zantlst", import);
    EXPECT_EQ(imported.exit_code, 0) << imported.err << imported.out;
    e2e::RunOptions o;
    args.push_back("kb");
    o.args = args;
    o.keys = keys;
    return box.run("zantrd", o);
}

// Rows count from 0 and are split on '\n' in the dump body.
std::string row(const e2e::Dump& d, int y) {
    size_t start = 0;
    for (int i = 0; i < y; ++i) start = d.body.find('\n', start) + 1;
    return d.body.substr(start, d.body.find('\n', start) - start);
}

// The single "{Dump}t" dumps the screen at the first question and then answers it with "t".
TEST(ZantrdE2e, AsksAboutTheRuleTheGroupsReach) {
    // The first group fails at its second line, so the Or group asks about Right.
    e2e::RunResult r = run({{"Main Program", {"X := 2", "X > 5", "= Wrong", "", "= Right"}}},
                           "{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Right"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 13).find(" True  "), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 14).find(" False "), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, SingleRuleIsAskedOnceAndWhileRepeats) {
    // Each "{Dump}t" dumps the screen at a question and answers it, so three dumps mean exactly
    // three questions: Q, Q again after Zap, then Done.
    e2e::RunResult r = run({{"Main Program", {"While Count", "", "N = 3", "= Q", "= Q", "Zap Q", "= Q",
                                              "= Done"}},
                            {"Count", {"N := N + 1", "N < 3"}},
                            {"Q", {}, true}},
                           "{Dump}t{Dump}t{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    // Q is asked, remembered for the second call, asked again after Zap; then Done.
    EXPECT_NE(row(r.dumps[0], 10).find(" Q "), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 10).find(" Q "), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 10).find("Done"), std::string::npos) << r.dumps[2].body;
}

TEST(ZantrdE2e, RuleStackOverflowIsShownAndEndsTheRun) {
    // With -s2, the chain Main Program, R, S ends in the overflow message rather than a question
    // about Never. "{Enter}" then lets the run end.
    e2e::RunResult r = run({{"Main Program", {"= R", "= Never"}}, {"R", {"= S"}}, {"S", {"= Never"}}},
                           "{Dump}{Enter}", {"-s2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // "Rule stack overflow" is 19 characters: 40 - 19 / 2 = 40 - 9 = 31.
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // Centred: column 40 less half the text's length.
    EXPECT_EQ(row(r.dumps[0], 24).find("Rule stack overflow"), 31u) << r.dumps[0].body;
}

TEST(ZantrdE2e, ErwatchZeroHidesDivisionByZero) {
    // Nothing waits for a key: the error is not shown. ERnum then tells which rule is asked.
    e2e::RunResult r = run({{"Main Program", {"W := ERwatch(0)", "X := 5 / 0", "ERnum() = 506",
                                              "X = 0", "= Seen506", "", "= Other"}}},
                           "{Dump}t");
    // A single dump that shows Seen506 proves the run reached that question without stopping for
    // the error.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Seen506"), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, DivisionByZeroIsShownWhileWatching) {
    // The dump is taken while the message waits for a key on row 24, and "{Enter}" dismisses it.
    e2e::RunResult r = run({{"Main Program", {"X := 5 / 0"}}}, "{Dump}{Enter}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Divide by zero"), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, BackToFromThreeLevelsDeep) {
    // Main Program adds 1 to N and calls down through A and B to C. C goes back to Main Program
    // while N < 3, so the third pass reaches N = 3 and asks about Done.
    e2e::RunResult r = run({{"Main Program", {"N := N + 1", "= A"}},
                            {"A", {"= B"}},
                            {"B", {"= C"}},
                            {"C", {"N < 3", "BackTo Main Program", "", "N = 3", "= Done"}}},
                           "{Dump}t");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Done"), std::string::npos) << r.dumps[0].body;
}

TEST(ZantrdE2e, EscThenEscAtThePromptEndsWithExitCodeZero) {
    // The first Esc brings up the prompt, the dump records its row 24, and the second Esc ends the
    // run.
    e2e::RunResult r = run({{"Main Program", {"= Ask", "= Never"}}}, "{Esc}{Dump}{Esc}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24), " Press <ESC> to terminate, any other key to continue . . .");
}

TEST(ZantrdE2e, DamagedCodeIsRefusedAtLoad) {
    // A condition naming variable 5 of a listing that has none.
    std::string bytes = listing_bytes({{"Main Program", {"X = 1"}}});
    e2e::Sandbox box;
    // The test relies on this three-byte pattern appearing in the encoded code of "X = 1"; the
    // byte after its first byte is set to 5.
    const size_t at = bytes.find(std::string("\x1c\x00\x00", 3));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = 5;
    // The bytes are written straight to kb.znt, skipping zantlst, so only zantrd's own load sees
    // the damage; exit code 1 is expected.
    box.write_file("kb.znt", bytes);
    e2e::RunOptions o;
    o.args = {"kb"};
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace zant::runtime
