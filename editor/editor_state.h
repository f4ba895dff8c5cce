// Everything the editor keeps from one key to the next, in one place: the listing with its screen
// file, the settings, the main menu and its lists, the list windows, the outliner and the designer.
// Nothing else in the editor holds mutable state at file scope, so reset_editor_state() returns the
// whole editor to the state it starts in (the toolkit's state, ui::state(), has ui::reset()).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "common/screens/screen_file.h"
#include "common/ui/menu_bar.h"
#include "common/ui/pick_list.h"
#include "common/ui/ui.h"
#include "tools/zantlst/ascii_listing.h"

namespace zant::editor {

inline constexpr std::string_view kNewListingName = "NONAME.ZNT";
inline constexpr uint16_t kDefaultDictionarySize = 500;
inline constexpr uint16_t kDefaultRuleStackSize = 100;

// The settings the configuration file keeps.
struct Settings {
    bool beep = true;
    bool function_case_upper = true;
    bool exploding_windows = true;
    uint16_t dictionary_size = kDefaultDictionarySize;
    uint16_t rule_stack_size = kDefaultRuleStackSize;
    bool help_fast = true;
    bool bracket_match = true;
    AsciiOptions ascii;
    bool lcd = false;
};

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

// Critical errors during disk and printer access: the failing call returns, and its caller tests
// these flags.
struct IoErrors {
    bool io_error = false;
    bool printer_fault = false;  // a printer that is not ready, for printing to report
};

// The menu bar of row 0 with its pull-down menus, and the editor's list descriptors as the
// configuration file places and colours them.
struct MenuState {
    ui::MenuBar bar = start_menu_bar();
    std::array<ui::ListDescriptor, kEditorListCount> lists = start_editor_lists();
    // The items of the Options and Import menus that open a submenu, which the menu stays under.
    std::array<uint8_t, 9> options_marks = {0, 0, 0, 0, 0, ui::kMarkSubmenu, ui::kMarkSubmenu,
                                            0, 0};
    std::array<uint8_t, 3> import_marks = {0, 0, ui::kMarkSubmenu};
    // Set by a command that hands a key to the menu bar: its pull-down closes, and the bar acts on
    // the last key.
    bool leave_pull_down = false;
    // The dictionary the list windows fill: one far pointer (4 bytes) per entry.
    ui::Buffer dictionary;

    // Defined with the main menu.
    static ui::MenuBar start_menu_bar();
    static std::array<ui::ListDescriptor, kEditorListCount> start_editor_lists();
};

// The list windows of the Lists menu (and the reference lists opened from them).
struct ListsState {
    // The title of the list window showing now, for printing it.
    std::string title;
    // How many list windows are open inside one another.
    int depth = 0;
    // Set when a list's key went into the outliner: the lists it was opened from close as well.
    bool leave = false;
    // Set by a delete key: the list is built again and shown once more.
    bool rebuild = false;
};

// Where the outliner is: the rule shown, entered along a stack of call lines.
struct OutlinerState {
    struct Expansion {
        listing::Line* call;  // the line through which the rule above it was entered
        listing::Line* top;   // the window's top line at that time
    };
    listing::RuleNode* rule = nullptr;
    listing::Line* top = nullptr;
    std::vector<Expansion> stack;
    listing::Line* anchor = nullptr;       // where the block being marked starts
    std::vector<listing::Line> clipboard;  // detached copies
    int column = 0;
    // The text typed on a line that was refused, edited again instead of the line's own.
    std::optional<std::string> pending;
};

namespace designer {
struct Session;
}

// The line style of line and box drawing: each direction single or double.
struct LineStyle {
    bool horizontal_double = false;
    bool vertical_double = false;
};

// The screen designer: the screen open in it, and what stays from one visit to the next.
struct DesignerState {
    designer::Session* session = nullptr;  // null while the designer is not open
    LineStyle line_style;
};

struct EditorState {
    // ---- The listing
    listing::Listing listing;
    screens::ScreenFile screen_file{listing.screens};
    // The file the listing is loaded from and saved to, as typed (the files are found in any
    // letter case); shown in upper case. Always with the extension ".znt".
    std::string listing_name = std::string(kNewListingName);
    bool altered = false;
    // The listing's screen file is there but could not be opened: the listing is not saved, since
    // its screen lines and default screen refer to that file by number.
    bool screen_file_unread = false;
    // "Save altered listing ?" is on the screen (an Alt-X answering it must not ask again).
    bool asking_to_save = false;

    // ---- The configuration file
    Settings settings;
    bool config_changed = false;
    // The file as it was loaded (or the defaults when there was none): a moved list changes no
    // flag, so the save compares against this.
    std::vector<uint8_t> config_loaded;

    // ---- The main screen
    // The text last chosen in a list, shown on the status line.
    std::string context_text;
    bool clipboard_filled = false;
    int level = 0;  // the outliner's expansion depth
    // Set while the program may ask questions on the screen (after start-up drew it).
    bool screen_ready = false;

    MenuState menus;
    ListsState lists;
    OutlinerState outliner;
    DesignerState designer;
    IoErrors io_errors;

    // ---- What start-up found on the display, put back at exit.
    std::array<uint8_t, ui::kScreenBytes> dos_screen{};
    bool dos_screen_saved = false;
    uint16_t cursor_shape = 0;
    uint8_t cursor_col = 0, cursor_row = 0;
    bool blink = true;
};

EditorState& editor_state();
// Back to the state the editor starts in, with no listing loaded (its screen file is closed) and
// the menus and lists in their first places (tests).
void reset_editor_state();

}  // namespace zant::editor
