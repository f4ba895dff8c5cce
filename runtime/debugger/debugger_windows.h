// The debugger's further windows: the watch window, the Evaluate window and the rule, screen,
// unused rule, unused screen and call-stack lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/call_graph.h"
#include "common/listing/listing.h"

namespace zant::debugger {

// Watches unzoomed (every row between the rule window and the key help), and while the zoomed
// watch window has the focus (every row below the menu bar but the key help).
constexpr int kWatchRows = 8;
constexpr int kZoomedWatchRows = 23;

// ---- Watch window ----

int watch_count();
// The watches from the first shown on `rows` rows from `top_row` (the rows under the rule window,
// or the whole screen while the zoomed watch window has the focus).
void draw_watch_window(int top_row, int rows);
// Gives the watch window the focus until the user leaves it (F6 in the rule window).
void switch_to_watch_window();
// Asks for a watch expression, starting with `initial`, and adds it next to the selected watch.
void add_watch(std::string_view initial);
// The watch window's text of one watch: its expression, ": " and the value, cut to `width`.
std::string watch_text(std::string_view expression, bool is_string, double number,
                       std::string_view text, int width);
// Watches belong to one run: their code names the variables of its listing.
void clear_watches();

// ---- Evaluate window ----

// Free memory the Evaluate window needs.
constexpr unsigned long kEvaluateMemory = 1439;
// Evaluate window, starting with `word`.
void evaluate_window(std::string_view word);

// ---- Lists ----

// The rules neither reachable from "Main Program" nor called by another rule that is, in name
// order, and the named screens no screen line shows (shared with the editor's lists).
using listing::never_called_rules;
using listing::never_shown_screens;
// "Main Program", then the rule at every depth of the rule stack, outermost first.
std::vector<std::string> call_stack_names();

void show_rule_list();
void show_screen_list();
void show_unused_rule_list();
void show_unused_screen_list();
void show_call_stack();

// DOS shell of the File menu.
void os_shell();

}  // namespace zant::debugger
