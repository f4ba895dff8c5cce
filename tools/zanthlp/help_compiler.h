// The help compiler: turns a plain-text help source into the topics of a help file (ZANT.HLP).
//
// Source syntax, line by line (LF or CR LF line ends; bytes 128-255 are code page 437 characters):
//
//   .topic NUMBER NAME   starts a topic: NUMBER 0-65535, the help context it answers; NAME, the
//                        title links use (1-39 characters, no [ ] { } \, unique whatever the case)
//   .# anything          a comment, left out
//   ..text               a text line that starts with a dot (".text")
//   any other line       a line of the current topic's text (blank lines before the first topic
//                        are ignored; leading and trailing blank lines of a topic are dropped)
//
// Inside a text line:
//   {1} {3} {4} {5}      the following characters in colour 1, 3, 4 or 5 (5 is the plain text
//                        colour; 1 and 3 stand out, 4 is the heading colour); a colour lasts to
//                        the end of its line
//   [[Name]]             a link to the topic called Name (case does not matter), shown in the
//                        link colour; the name must be one of the file's topics
//   \\ \{ \[ \]          the character itself
//
// A line shows at most 51 characters (the help window's width); tabs and other control
// characters are refused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/formats/help_file.h"

namespace zant::editor {

constexpr size_t kHelpLineWidth = 51;

struct HelpSourceError {
    int line = 0;  // 1-based line of the source
    std::string message;
};

struct HelpCompileResult {
    std::vector<ui::HelpTopicSource> topics;  // in source order; empty when there are errors
    std::vector<HelpSourceError> errors;      // in line order
};

// Compiles `source`. The topics, when there are no errors, fit a help file: the index stays within
// 65535 bytes and every text within 65532.
HelpCompileResult compile_help_source(std::string_view source);

}  // namespace zant::editor
