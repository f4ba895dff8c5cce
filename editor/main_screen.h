// The editor's main screen: the menu bar with the file name (row 0), the rule title (row 1), the
// rule window (rows 2-23) and the status line (row 24).
#pragma once

#include <string>
#include <string_view>

#include "common/listing/listing.h"

namespace zant::editor {

inline constexpr int kRuleWindowTop = 2;
inline constexpr int kRuleWindowRows = 22;
inline constexpr int kFileNameColumn = 52;

// Clears the screen and draws every part of it.
void redraw_main_screen();
// Row 0 right of the menus: the three bars and the listing's file name.
void draw_file_name();
// Row 24: clipboard mark, context text, free memory, level and the altered mark.
void draw_status_line();
// Makes `text` the context text and shows it on row 24 at once.
void set_context_text(std::string_view text);
// Rows 1-23: the current rule's title and lines as the outliner shows them.
void draw_rule_window();

// The status line's context text: at most 68 characters, trailing blanks removed; 31 or more show
// as the first 10, " ... " and the last 15.
std::string context_display(std::string_view text);

// What a line shows in the rule window: its expression, or the name it calls or shows.
std::string line_text(listing::Listing& listing, const listing::Line& line);

}  // namespace zant::editor
