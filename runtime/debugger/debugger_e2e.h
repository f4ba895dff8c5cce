// Helpers of the debugger's end-to-end tests: knowledge bases written as ASCII listings, imported
// with zantlst and run by zantrd in a sandbox with a key script; rows of the dumps.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"
#include "tests/e2e/rules_listing.h"

namespace zant::debugger {

using e2e::ascii_listing;
using e2e::RuleText;

// Writes the knowledge base as kb.lst into the sandbox and imports it into kb.znt and kb.scr.
inline void import_kb(const e2e::Sandbox& box, const std::vector<RuleText>& rules) {
    EXPECT_EQ(e2e::write_and_import(box, "kb.lst", ascii_listing(rules)), "");
}

// zantrd -d [option] kb with the key script, in a sandbox of its own.
inline e2e::RunResult debug(const std::vector<RuleText>& rules, const std::string& keys,
                            bool attrs = false, const std::string& option = "") {
    e2e::Sandbox box;
    import_kb(box, rules);
    e2e::RunOptions o;
    o.args = {"-d"};
    if (!option.empty()) o.args.push_back(option);
    o.args.push_back("kb");
    o.keys = keys;
    o.attrs = attrs;
    return box.run("zantrd", o);
}

inline std::string row(const e2e::Dump& d, int y) {
    size_t start = 0;
    for (int i = 0; i < y; ++i) start = d.body.find('\n', start) + 1;
    return d.body.substr(start, d.body.find('\n', start) - start);
}

inline bool debugger_shown(const e2e::Dump& d) {
    return row(d, 0).starts_with(" File   Debug   Lists   Options");
}

// The rule window row holding the execution marker, or -1.
inline int marker_row(const e2e::Dump& d) {
    for (int y = 2; y < 24; ++y) {
        if (row(d, y).find("\u25BA") != std::string::npos) return y;
    }
    return -1;
}

}  // namespace zant::debugger
