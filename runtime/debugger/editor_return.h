// The hand-back to the editor when ZANTRD ends: the editor program is looked for and started in
// place of this one with the listing of the run.
#pragma once

#include <string>
#include <string_view>

namespace zant::debugger {

// The editor program's name; the bare "zant" (any case) answers to it as well.
inline constexpr std::string_view kEditorProgram = "ZANT.EXE";

// The editor program: in the directory of the running program, else in the directories of the
// environment variable ZANT, else in those of PATH (both separated by ";"). The working directory
// is searched only when one of those lists names it. Empty when none was found.
std::string find_editor();

// The command tail the editor gets: "-l" before the listing name in LCD mode; a name holding
// blanks is quoted.
std::string editor_tail(std::string_view listing_name, bool lcd);

// Starts the editor in place of this program. Returns only when it could not: the editor was not
// found (runtime error 505 "Cannot find editor") or did not start ("Unable to run editor" on
// standard output); the program then ends with exit code 1.
void start_editor(const std::string& listing_name, bool lcd);

}  // namespace zant::debugger
