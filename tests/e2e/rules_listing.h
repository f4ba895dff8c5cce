// Knowledge bases of end-to-end tests written as rules in lines of text, turned into an ASCII
// listing that zantlst imports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "tests/e2e/e2e.h"
#include "tests/support/rule_text.h"

namespace zant::e2e {

using test::CallPrefix;
using test::kCallPrefixes;
using test::RuleText;

// The rules as an ASCII listing (no screens; variables are made by compiling the lines).
inline std::string ascii_listing(const std::vector<RuleText>& rules) {
    std::string out = "*[SCREENS] N,8\r\n\r\n*[RULES]\r\n";
    for (const RuleText& r : rules) {
        out += std::string("\r\n[") + (r.single ? "0800" : "0000") + "] " + r.name + "\r\n";
        bool any = false;
        bool after_empty = false;
        for (const std::string& text : r.lines) {
            if (text.empty()) {
                out += "\r\n";
                after_empty = any;
                continue;
            }
            std::string_view connective = !any ? "If " : after_empty ? "Or " : "And";
            std::string_view label = "[Expr ]";
            std::string_view body = text;
            for (const CallPrefix& m : kCallPrefixes) {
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

}  // namespace zant::e2e
