// Start-up, the main menu and the way out of the editor.
#include "editor/main_menu.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/expr/functions.h"
#include "common/ui/dialogs.h"
#include "common/ui/files.h"
#include "common/ui/help.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "common/version.h"
#include "editor/ascii_commands.h"
#include "editor/command_line.h"
#include "editor/config.h"
#include "editor/editor.h"
#include "editor/file_commands.h"
#include "editor/lists.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "editor/outliner.h"
#include "editor/run_command.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/mem.h"
#include "platform/video.h"

namespace zant::editor {

namespace {

namespace key = ui::key;
namespace dos = plat::dos;

using key::kAltF;
using key::kAltI;
using key::kAltL;
using key::kAltO;
using key::kAltR;

constexpr int kHelpFile = 137;
constexpr int kHelpEdit = 172;
constexpr int kHelpRun = 110;
constexpr int kHelpLists = 143;
constexpr int kHelpOptions = 152;
constexpr int kHelpImport = 140;
constexpr int kHelpAsciiOptions = 100;
constexpr int kHelpLoadFile = 144;
constexpr int kHelpLoadMacros = 145;
constexpr int kHelpSaveMacros = 161;

// The Edit menu shows at most this many characters of the default screen's name.
constexpr size_t kDefaultScreenWidth = 20;
constexpr int kOptionValueColumn = 19;  // where a number is edited, right of the menu's edge
constexpr uint8_t kOptionValueAttr = 0x1E;

// All menu state lives in one place, editor_state().menus: the bar, the list descriptors, the mark
// arrays, the dictionary and the leave_pull_down flag.
MenuState& menus() { return editor_state().menus; }

// These are declared ahead so that kBarItems can name them before they are defined.
int file_menu();
int edit_menu();
int run_menu();
int lists_menu();
int options_menu();
int import_menu();

// clang-format off
const std::array<ui::MenuItem, 6> kBarItems = {{
    {"File",    kAltF,     file_menu},
    {"Edit",    key::kAltE, edit_menu},
    {"Run",     kAltR,     run_menu},
    {"Lists",   kAltL,     lists_menu},
    {"Options", kAltO,     options_menu},
    {"Import",  kAltI,     import_menu},
}};
// clang-format on

std::vector<std::string_view> views(const std::vector<std::string>& items) {
    // The views point into `items`, so they are valid only while that vector lives; pull_down
    // keeps `texts` alive across the pick_list call for this reason.
    return {items.begin(), items.end()};
}

// A pull-down menu: stays open after each command, with the same item highlighted again, until
// Esc or a key of the bar closes it. `run` is given the chosen index.
template <class Items, class Run>
int pull_down(int which, int help, Items items, Run run, std::span<uint8_t> marks = {}) {
    // `d` refers into the shared descriptor array, so the help context and marks set here stay
    // attached to that list after the menu closes.
    ui::ListDescriptor& d = editor_list(which);
    d.help_context = help;
    d.marks = marks;
    for (;;) {
        // The item texts are rebuilt on every pass so that a toggled option shows its new state at
        // once, for example "Beep on " becoming "Beep off".
        const std::vector<std::string> texts = items();
        const std::vector<std::string_view> shown = views(texts);
        const int chosen = ui::pick_list(shown, d);
        // A negative result from pick_list closes the menu and gives 0 back to the bar.
        if (chosen < 0) return 0;
        run(chosen, texts[static_cast<size_t>(chosen)]);
        // A command sets leave_pull_down when the menu must close after it runs. The flag is reset
        // before returning so that the next pull-down does not close straight away.
        if (menus().leave_pull_down) {
            menus().leave_pull_down = false;
            return 0;
        }
    }
}

// This is true only for the Alt hotkeys of the six bar items, so the outliner can tell a bar key
// from any other key.
bool is_bar_key(ui::u16 k) {
    for (const ui::MenuItem& item : kBarItems) {
        if (item.hotkey == k) return true;
    }
    return false;
}

}  // namespace

// save_altered_listing returning 0 cancels the load and leaves the current listing open. The
// wildcard check comes after the save question, so a name with wildcards shows the "cannot open"
// message and keeps the current listing.
void load_command() {
    std::string name;
    if (!pick_listing_file("*.znt", "Load file", kHelpLoadFile, name)) return;
    if (save_altered_listing() == 0) return;
    if (has_wildcards(name)) {
        show_shared_message(ui::msg::kCannotOpenFile);
        return;
    }
    (void)open_listing(listing_file_for(name));
}

namespace {

// A cancelled box and an empty name both write nothing.
void write_to_command() {
    std::string name;
    if (!ui::text_box(-1, 10, 69, name, "File name to write to") || name.empty()) return;
    (void)write_to(name);
}

// The case numbers follow the order of file_menu_items, and any index from 8 up means Quit. New
// file runs only when the save question is not cancelled.
int file_menu() {
    return pull_down(kListFileMenu, kHelpFile, file_menu_items, [](int chosen, const std::string&) {
        switch (chosen) {
            case 0: load_command(); break;
            case 1:
                if (save_altered_listing() != 0) new_listing();
                break;
            case 2: (void)save_current_listing(); break;
            case 3: write_to_command(); break;
            case 4: remove_file_command(); break;
            case 5: change_dir_command(); break;
            case 6: default_drive_command(); break;
            case 7: os_shell_command(); break;
            default: quit_command(); break;
        }
    });
}

int edit_menu() {
    return pull_down(kListEditMenu, kHelpEdit, edit_menu_items, [](int chosen, const std::string&) {
        if (chosen == 0) {
            // Left with Esc or a key of the bar, the outliner gives control back to the bar.
            const ui::u16 k = edit_listing();
            // Esc, a bar hotkey or a mouse event is stored in last_key, and the pull-down is
            // closed. Any other key leaves the Edit menu open.
            if (k == key::kEsc || is_bar_key(k) || k == key::kMouse) {
                ui::state().last_key = k;
                menus().leave_pull_down = true;
            }
        } else {
            default_screen_command();
        }
    });
}

// Index 1 ("Debug application") passes true to run_listing_command, and index 0 ("Run") passes
// false.
int run_menu() {
    return pull_down(
        kListRunMenu, kHelpRun,
        [] {
            return std::vector<std::string>{"Run", "Debug application"};
        },
        [](int chosen, const std::string&) { run_listing_command(chosen == 1); });
}

// lists_command receives both the index and the item's text.
int lists_menu() {
    return pull_down(
        kListListsMenu, kHelpLists,
        [] {
            return std::vector<std::string>{
                "Rule list",     "Screen list",   "Unused rule list",    "Unused screen list",
                "Variable list", "Function list", "Graphic rule display"};
        },
        [](int chosen, const std::string& item) { lists_command(chosen, item); });
}

// "on " keeps a trailing space so that both answers are three characters wide and the item keeps
// its width when toggled.
std::string on_off(bool on) { return on ? "on " : "off"; }

// The number is right-aligned in four columns, for example 512 becomes " 512".
std::string four_digits(uint16_t n) {
    char text[8];
    std::snprintf(text, sizeof text, "%4d", static_cast<int>(n));
    return text;
}

// The order of these items must match the case numbers in option_command. Items 5 and 6 are edited
// in place on their own rows.
std::vector<std::string> option_items() {
    const Settings& s = editor_state().settings;
    return {"Load macros",
            "Save macros",
            "Beep " + on_off(s.beep),
            std::string("Function ") + (s.function_case_upper ? "upper" : "lower") + " case",
            "Exploding windows " + on_off(s.exploding_windows),
            "Dictionary size: " + four_digits(s.dictionary_size),
            "Rule stack size: " + four_digits(s.rule_stack_size),
            std::string("Help ") + (s.help_fast ? "fast" : "slow"),
            "Bracket match " + on_off(s.bracket_match)};
}

// A number of the Options menu edited in place on its item's row; at least 10.
uint16_t edit_option_number(int item, uint16_t value) {
    // The edit field sits on the item's row, counted from one below the menu's top row, four
    // characters wide. The result is clamped, so 3 becomes 10 and 12000 becomes 9999, which also
    // keeps it inside uint16_t.
    const ui::ListDescriptor& d = editor_list(kListOptionsMenu);
    double edited = ui::edit_number(d.col + kOptionValueColumn, d.row + 1 + item, kOptionValueAttr,
                                    4, 0, value);
    if (edited < 10) edited = 10;
    if (edited > 9999) edited = 9999;
    return static_cast<uint16_t>(edited);
}

// Each toggle is mirrored into ui::state() or the expression code so it takes effect at once. Only
// the setting cases reach config_changed: the two macro items and any unknown index return first.
void option_command(int chosen) {
    EditorState& e = editor_state();
    Settings& s = e.settings;
    switch (chosen) {
        case 0: {
            ui::HelpScope help(kHelpLoadMacros);
            ui::load_macros();
            return;
        }
        case 1: {
            ui::HelpScope help(kHelpSaveMacros);
            ui::save_macros();
            return;
        }
        case 2:
            s.beep = !s.beep;
            ui::state().beep_on = s.beep;
            break;
        case 3:
            s.function_case_upper = !s.function_case_upper;
            expr::apply_function_case(s.function_case_upper ? expr::FunctionCase::Upper
                                                            : expr::FunctionCase::Lower);
            // The rule window is redrawn because rendered code depends on the function case.
            draw_rule_window();
            break;
        case 4:
            s.exploding_windows = !s.exploding_windows;
            ui::state().exploding = s.exploding_windows;
            break;
        case 5: s.dictionary_size = edit_option_number(chosen, s.dictionary_size); break;
        case 6: s.rule_stack_size = edit_option_number(chosen, s.rule_stack_size); break;
        case 7: s.help_fast = !s.help_fast; break;
        case 8:
            s.bracket_match = !s.bracket_match;
            ui::state().bracket_match = s.bracket_match;
            break;
        default: return;
    }
    e.config_changed = true;
}

int options_menu() {
    // The menu stays on the screen while a number is edited on its row.
    return pull_down(
        kListOptionsMenu, kHelpOptions, option_items,
        [](int chosen, const std::string&) { option_command(chosen); }, menus().options_marks);
}

// A nested pull-down of two toggles: index 0 flips strip_unused_vars and any other index flips
// emit_screen_codes. Both mark the configuration as changed.
void ascii_options_command() {
    (void)pull_down(kListAsciiOptions, kHelpAsciiOptions, ascii_option_items,
                    [](int chosen, const std::string&) {
                        EditorState& e = editor_state();
                        AsciiOptions& o = e.settings.ascii;
                        if (chosen == 0) {
                            o.strip_unused_vars = !o.strip_unused_vars;
                        } else {
                            o.emit_screen_codes = !o.emit_screen_codes;
                        }
                        e.config_changed = true;
                    });
}

int import_menu() {
    // The Import menu stays on the screen while its ASCII Options menu is open.
    return pull_down(
        kListImportMenu, kHelpImport,
        [] {
            return std::vector<std::string>{"Save to ASCII", "Load from ASCII", "ASCII Options"};
        },
        [](int chosen, const std::string&) {
            if (chosen == 0) {
                save_to_ascii_command();
            } else if (chosen == 1) {
                load_from_ascii_command();
            } else {
                ascii_options_command();
            }
        },
        menus().import_marks);
}

// ---- Start-up and exit

const std::array<std::string_view, 13> kCriticalErrors = {
    "Write protect error",  "Unknown unit",       "Drive not ready",
    "Unknown command",      "CRC error",          "Bad request structure length",
    "Seek error",           "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault",        "Read fault",
    "General Failure",
};

// This is installed as the break handler, so Ctrl-Break does nothing until exit_routine removes
// it.
void ignore_break() {}

// Run at every end of the program, an error exit included.
void exit_routine() {
    // exit_routine is registered with atexit only once start-up has drawn the screen. It puts back
    // the cursor shape and blink state saved by zant_main, closes the screen file and removes both
    // DOS handlers.
    EditorState& e = editor_state();
    plat::video::set_cursor_shape(e.cursor_shape);
    e.screen_file.close(true);
    plat::video::set_blink(e.blink);
    dos::set_critical_handler(nullptr);
    dos::set_break_handler(nullptr);
    ui::break_handler_off();
}

}  // namespace

void normal_quit() {
    // This is called by quit_command before std::exit, so the DOS screen is back before
    // exit_routine runs.
    EditorState& e = editor_state();
    auto page = plat::mem::video_page();
    if (e.dos_screen_saved) {
        std::memcpy(page.data(), e.dos_screen.data(), page.size());
    } else {
        // Each cell is two bytes, a character followed by its attribute, so the page is filled
        // with spaces under attribute 0x07 when no copy was saved.
        for (size_t i = 0; i < page.size(); i += 2) {
            page[i] = ' ';
            page[i + 1] = 0x07;
        }
    }
    plat::video::set_cursor_pos(e.cursor_col, e.cursor_row);
    config_save();
}

namespace {

// The request is for dictionary_size * 4. On failure the out_of_memory flag is cleared and the
// size is halved; for example 1000 tries 500, then 250, and so on. It gives up once the size falls
// to 2 or below, so a failing 5 becomes 2 and returns false.
bool allocate_dictionary(Settings& s) {
    for (;;) {
        menus().dictionary = ui::alloc_zeroed(size_t{s.dictionary_size} * 4);
        if (menus().dictionary) return true;
        ui::state().out_of_memory = false;
        s.dictionary_size = static_cast<uint16_t>(s.dictionary_size / 2);
        if (s.dictionary_size <= 2) return false;
    }
}

}  // namespace

// This builds the bar at column 1 of row 0 from kBarItems.
ui::MenuBar MenuState::start_menu_bar() {
    ui::MenuBar bar;
    bar.col = 1;
    bar.row = 0;
    bar.items = kBarItems;
    // Esc on the bar is the short way into the outliner, as Edit listing.
    bar.on_esc = []() -> ui::u16 { return edit_listing(); };
    return bar;
}

// Both accessors return the same bar: a read-only one for drawing, and a writable one for the
// configuration.
const ui::MenuBar& main_menu_bar() { return menus().bar; }

ui::MenuBar& main_menu_bar_for_config() { return menus().bar; }

IoErrors& io_errors() { return editor_state().io_errors; }

void critical_error_handler(const dos::CriticalError& error) {
    // io_error is set for every critical error, including printer faults, which return without a
    // message.
    IoErrors& errors = io_errors();
    errors.io_error = true;
    // A hardware write fault is a printer that is not ready: the printing code reports it.
    constexpr uint8_t kHardwareFailure = 5;
    if (error.extended == 0x1D && error.error_class == kHardwareFailure) {
        errors.printer_fault = true;
        return;
    }
    // Codes of 13 and above have no text in kCriticalErrors, so they show nothing.
    if (error.code < kCriticalErrors.size()) {
        ui::show_message(kCriticalErrors[error.code], ui::kErrorAttr, false, 0);
    }
}

bool pick_listing_file(std::string_view pattern, std::string_view title, int help,
                       std::string& name) {
    // The help context holds only while the picker is open.
    ui::HelpScope scope(help);
    auto& hooks = ui::state().hooks;
    // A program-supplied pick_file hook takes the place of the common file picker.
    if (hooks.pick_file != nullptr) return hooks.pick_file(pattern, title, name);
    return ui::pick_file(pattern, name, title);
}

ui::ListDescriptor& editor_list(int which) {
    // Out-of-range indices are clamped, so -1 gives list 0 and a too-large index gives the last
    // list.
    return menus().lists[static_cast<size_t>(std::clamp(which, 0, kEditorListCount - 1))];
}

std::array<ui::ListDescriptor, kEditorListCount> MenuState::start_editor_lists() {
    std::array<ui::ListDescriptor, kEditorListCount> lists;
    struct Place {
        uint8_t col, row;
    };
    // clang-format off
    static constexpr std::array<Place, kEditorListCount> kPlaces = {{
        {0, 0}, {0, 0}, {0, 0}, {30, 5}, {25, 14}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0},
        {0, 0}, {2, 1}, {16, 1}, {22, 1}, {30, 1}, {40, 1}, {42, 3}, {0, 0}, {9, 1},
    }};
    // clang-format on
    for (size_t i = 0; i < lists.size(); ++i) {
        // Every list starts from a default descriptor with the same colours, pick-by-letter search
        // and movable, exploding flags. Only the position comes from kPlaces.
        ui::ListDescriptor& d = lists[i];
        d = ui::ListDescriptor{};
        d.col = kPlaces[i].col;
        d.row = kPlaces[i].row;
        d.selected_colour = 0x70;
        d.normal_colour = 0x13;
        d.frame_colour = 0x13;
        d.hotkey_colour = 0x1B;
        d.title_colour = 0x1F;
        d.search_colour = 0x30;
        // Menus are chosen from by their first letters and may be moved with Scroll Lock.
        d.search_mode = ui::kSearchPick;
        d.flags = ui::kListMovable | ui::kListExplodes;
    }
    // Lists 0 and 1 draw hotkeys in their normal colour, and the File menu gets search colour 0.
    lists[0].hotkey_colour = 0x13;
    lists[1].hotkey_colour = 0x13;
    lists[kListFileMenu].search_colour = 0x00;
    return lists;
}

// The order of these items must match the switch in file_menu.
std::vector<std::string> file_menu_items() {
    return {"Load",       "New file",      "Save",     "Write to", "Remove",
            "Change dir", "Default drive", "OS shell", "Quit"};
}

std::vector<std::string> edit_menu_items() {
    // An empty name shows "<None>", and a longer one is cut to kDefaultScreenWidth characters.
    const std::string& name = editor_state().listing.default_screen;
    return {"Edit listing",
            "Default screen: " +
                (name.empty() ? std::string("<None>") : name.substr(0, kDefaultScreenWidth))};
}

std::vector<std::string> ascii_option_items() {
    const AsciiOptions& o = editor_state().settings.ascii;
    // "No " is padded to the width of "Yes".
    return {std::string("Strip unused vars : ") + (o.strip_unused_vars ? "Yes" : "No "),
            std::string("Emit screen codes : ") + (o.emit_screen_codes ? "Yes" : "No ")};
}

void quit_command() {
    // Alt-X inside the question itself (answer 2) waits for the answer: quitting there would drop
    // the edits the question is about.
    if (save_altered_listing() != 1) return;
    // normal_quit puts back the DOS screen and saves the configuration before the exit, and atexit
    // then runs exit_routine.
    normal_quit();
    std::exit(0);
}

int zant_main(std::span<const std::string> args) {
    // Only Start goes on. Version and Usage exit with 0, while Syntax, BuildLine and an unknown
    // argument exit with 1.
    const EditorArgs parsed = parse_editor_args(args);
    switch (parsed.outcome) {
        case EditorArgsOutcome::Start: break;
        case EditorArgsOutcome::Syntax: plat::con::out(kSyntaxText); return 1;
        case EditorArgsOutcome::BuildLine: plat::con::out(std::string(kBuildLine) + "\n"); return 1;
        case EditorArgsOutcome::Version: plat::con::out(version_line("zant")); return 0;
        case EditorArgsOutcome::Usage: plat::con::out(kSyntaxText); return 0;
        case EditorArgsOutcome::UnknownArgument:
            plat::con::err("Unknown command line arg: " + parsed.bad_text + "\n");
            return 1;
    }
    EditorState& e = editor_state();
    if (parsed.lcd.has_value()) e.settings.lcd = *parsed.lcd;
    e.config_changed = parsed.config_changed;

    // The cursor shape, blink state and position are saved here so that exit_routine and
    // normal_quit can put them back.
    e.cursor_shape = plat::video::cursor_shape();
    e.blink = plat::video::blink();
    const plat::video::CursorPos pos = plat::video::cursor_pos();
    e.cursor_col = pos.col;
    e.cursor_row = pos.row;
    plat::video::set_cursor_shape(plat::video::kCursorHidden);

    // The hidden cursor is restored before each early return, since exit_routine is not registered
    // yet.
    if (dos::free_memory() < kMinFreeMemory) {
        plat::video::set_cursor_shape(e.cursor_shape);
        plat::con::err("Not enough dynamic memory free to run editor\n");
        return 1;
    }
    auto page = plat::mem::video_page();
    // normal_quit copies this saved screen back, and dos_screen_saved tells it the copy is valid.
    std::memcpy(e.dos_screen.data(), page.data(), page.size());
    e.dos_screen_saved = true;

    ui::init(ui::Program::Editor, e.settings.lcd);
    // The configuration moves and recolours the menus and lists as it is read, and may switch the
    // LCD scheme on, which then recolours them.
    config_load();
    // Schemes are applied after config_load so that colours read from the configuration, or an LCD
    // scheme it switched on, reach every list and the bar.
    for (ui::ListDescriptor& d : e.menus.lists)
        ui::apply_scheme(d, ui::state().scheme, ui::Program::Editor);
    ui::apply_scheme(e.menus.bar, ui::state().scheme);
    ui::state().beep_on = e.settings.beep;
    ui::state().exploding = e.settings.exploding_windows;
    ui::state().bracket_match = e.settings.bracket_match;
    // These hooks connect the common UI to editor code, for example Alt-X reaches quit_command.
    ui::state().hooks.quit = quit_command;
    ui::state().hooks.status_line = draw_status_line;
    ui::state().hooks.print_list = print_list_window;
    dos::set_critical_handler(critical_error_handler);
    dos::set_break_handler(ignore_break);

    expr::apply_function_case(e.settings.function_case_upper ? expr::FunctionCase::Upper
                                                             : expr::FunctionCase::Lower);
    ui::state().hooks.help = ui::help_request;
    ui::help_load_index(e.settings.help_fast);

    // The dictionary size may have come from the configuration; allocate_dictionary may have
    // shrunk it in the settings.
    if (!allocate_dictionary(e.settings)) {
        plat::video::set_cursor_shape(e.cursor_shape);
        plat::con::err("Not enough free memory to run program, dying...\n");
        return 1;
    }

    redraw_main_screen();
    e.screen_ready = true;
    // atexit is registered only after screen_ready, so failed start-ups above leave without
    // running exit_routine.
    std::atexit(exit_routine);

    // With a wildcard name, the "cannot open" message is shown and an empty listing started.
    if (parsed.listing_name.empty()) {
        new_listing();
    } else if (has_wildcards(parsed.listing_name)) {
        show_shared_message(ui::msg::kCannotOpenFile);
        new_listing();
    } else {
        (void)open_listing(listing_file_for(parsed.listing_name));
    }
    redraw_main_screen();
    ui::break_handler_on();

    // This loop never ends; the program leaves only through std::exit in quit_command.
    for (;;) {
        (void)ui::menu_bar_run(e.menus.bar);
    }
}

}  // namespace zant::editor
