// The editor's state and the commands of its main menu that load, save and leave the listing.
// ZANT holds exactly one listing at a time, with its name and an altered flag that every change
// sets and every save clears.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/listing/listing.h"
#include "common/screens/screen_file.h"
#include "common/ui/ui.h"
#include "tools/zantlst/ascii_listing.h"

namespace zant::editor {

inline constexpr std::string_view kNewListingName = "NONAME.ZNT";
// Below this much free memory the editor does not start.
inline constexpr uint32_t kMinFreeMemory = 10000;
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

struct EditorState {
    listing::Listing listing;
    screens::ScreenFile screen_file{listing.screens};
    // The file the listing is loaded from and saved to, as typed (the files are found in any
    // letter case); shown in upper case. Always with the extension ".znt".
    std::string listing_name = std::string(kNewListingName);
    bool altered = false;
    // The listing's screen file is there but could not be opened: the listing is not saved, since
    // its screen lines and default screen refer to that file by number.
    bool screen_file_unread = false;
    Settings settings;
    bool config_changed = false;
    // The text last chosen in a list, shown on the status line.
    std::string context_text;
    bool clipboard_filled = false;
    int level = 0;  // the outliner's expansion depth
    // Set while the program may ask questions on the screen (after start-up drew it).
    bool screen_ready = false;

    // What start-up found on the display, put back at exit.
    std::array<uint8_t, ui::kScreenBytes> dos_screen{};
    bool dos_screen_saved = false;
    uint16_t cursor_shape = 0;
    uint8_t cursor_col = 0, cursor_row = 0;
    bool blink = true;
};

EditorState& editor_state();
// Back to a fresh state with no listing loaded (tests).
void reset_editor_state();

// ---- Listing names

// The listing name for a name as typed: the extension ".znt" when it has none (a name with another
// extension keeps it, for loading that file).
std::string listing_file_for(std::string_view typed);
// The name the listing is saved under: the extension forced to ".znt".
std::string save_name_for(std::string_view file);
// Name and extension only, in upper case (row 0 of the main screen).
std::string display_name(std::string_view path);
bool has_wildcards(std::string_view name);

// ---- Commands

// Opens `file` as the listing: the current one is discarded, its screen file closed, the screen
// file of the new one opened (created when missing) and the listing loaded. A missing listing
// file is reported (176) and the name kept, so that a save creates it. A screen file that cannot
// be opened is reported (203) and the listing loaded without screens. A screen file or listing
// that cannot be read is reported and a new listing started instead, so that nothing is saved
// over the file that failed. Returns the message number shown (the listing's first), or 0.
uint16_t open_listing(std::string_view file);
// A new listing: "NONAME.ZNT", loaded when that file exists.
void new_listing();
// Saves under the current name; false after reporting 248 (also for a listing whose screen file is
// there but could not be opened). Clears the altered flag on success.
bool save_current_listing();
// "Save altered listing ?": 1 to go on (saved, or not altered, or No), 0 when cancelled with Esc
// or when the save failed, 2 when the question is already being asked.
int save_altered_listing();
// "Write to": saves the listing and copies its screen file under a new name, which becomes the
// current name. Returns false when nothing changed.
bool write_to(std::string_view typed);

// Marks the listing as changed.
void set_altered();

}  // namespace zant::editor
