// The editor's start-up, its main menu bar with the six pull-down menus, and the way out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/menu_bar.h"
#include "common/ui/pick_list.h"
#include "editor/editor_state.h"
#include "platform/dos.h"

namespace zant::editor {

// The menu bar of row 0.
const ui::MenuBar& main_menu_bar();
// The same bar, for the configuration file to place and colour.
ui::MenuBar& main_menu_bar_for_config();

// One of the editor's own list descriptors (editor_state.h names them).
ui::ListDescriptor& editor_list(int which);

// The items of each pull-down menu, as shown.
std::vector<std::string> file_menu_items();
std::vector<std::string> edit_menu_items();
std::vector<std::string> ascii_option_items();

// A file chosen in the file picker (or by the program's own picker hook). False when the author
// gave up.
bool pick_listing_file(std::string_view pattern, std::string_view title, int help,
                       std::string& name);

// The flags of the last critical error (editor_state.h).
IoErrors& io_errors();
// Sets the flags and shows the message of the error's code ("Write protect error" ... "General
// Failure"), except for a printer fault.
void critical_error_handler(const plat::dos::CriticalError& error);

// File/Load: the listing chosen in the file picker replaces the current one (after "Save altered
// listing ?").
void load_command();

// What a normal quit does before the program ends (or hands over to the runtime): puts back the
// DOS screen and the cursor position, and saves the configuration.
void normal_quit();

// File/Quit and Alt-X: after "Save altered listing ?" ends the program with exit code 0; returns
// when the question was cancelled, or when it is the question being answered that got Alt-X.
void quit_command();

// The whole program: start-up, the main menu until the author quits. Returns the exit code of a
// start-up that failed (quitting ends the program from quit_command).
int zant_main(std::span<const std::string> args);

}  // namespace zant::editor
