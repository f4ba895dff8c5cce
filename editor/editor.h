// The commands of the editor's main menu that load, save and leave the listing. ZANT holds exactly
// one listing at a time (in its state, editor_state.h), with its name and an altered flag that
// every change sets and every save clears.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "editor/editor_state.h"

namespace zant::editor {

// Below this much free memory the editor does not start.
inline constexpr uint32_t kMinFreeMemory = 10000;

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
