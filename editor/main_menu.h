// The editor's start-up, its main menu bar with the six pull-down menus, and the way out.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/menu_bar.h"
#include "common/ui/pick_list.h"
#include "platform/dos.h"

namespace zant::editor {

// The menu bar of row 0.
const ui::MenuBar& main_menu_bar();
// The same bar, for the configuration file to place and colour.
ui::MenuBar& main_menu_bar_for_config();

// The editor's own list descriptors: the screen designer's menus and the pull-down menus of the
// bar (the configuration file keeps their places and colours in this order).
enum EditorList : int {
    kListLineDrawing = 0,
    kListBoxDrawing = 1,
    kListBlock = 2,
    kListChooseType = 3,  // the kind of a new screen, asked from the outliner and the designer
    kListInputField = 5,
    kListOutputField = 6,
    kListToggleField = 7,
    kListMenuField = 8,
    kListCheckField = 9,
    kListRadioField = 10,
    kListFileMenu = 11,
    kListRunMenu = 12,
    kListListsMenu = 13,
    kListOptionsMenu = 14,
    kListImportMenu = 15,
    kListAsciiOptions = 16,
    kListDefineField = 17,
    kListEditMenu = 18,
    kEditorListCount = 19,
};
ui::ListDescriptor& editor_list(int which);
void reset_editor_lists();

// The items of each pull-down menu, as shown.
std::vector<std::string> file_menu_items();
std::vector<std::string> edit_menu_items();
std::vector<std::string> ascii_option_items();

// A file chosen in the file picker (or by the program's own picker hook). False when the author
// gave up.
bool pick_listing_file(std::string_view pattern, std::string_view title, int help,
                       std::string& name);

// Critical errors during disk and printer access: the failing call returns, and its caller tests
// these flags.
struct IoErrors {
    bool io_error = false;
    bool printer_fault = false;  // a printer that is not ready, for printing to report
};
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
