// Files and directories chosen on the screen: the file picker, the editor's directory, drive and
// delete dialogs, and the search for the programs' own files.
#pragma once

#include <string>
#include <string_view>

namespace zant::ui {

// The path of `name` in the directory of the running program, else in the share/zant directory of
// the tree it is installed in (plat::proc::share_directory), else in the first directory listed
// (";"-separated) in the environment variable `variable` that holds it; empty when none does. The
// working directory is searched only when it is listed: it is usually a knowledge base's, and a
// file planted there must not stand in for the programs' own.
std::string find_system_file(std::string_view name, std::string_view variable);

// The other program of the pair (`dos_name` such as "ZANTRD.EXE", found under that name or bare,
// "zantrd"): in the directory of the running program, then in its installed tree's share/zant,
// then along ZANT, then along PATH, never the working directory unless listed. The path under the
// DOS name, or empty.
std::string find_program(std::string_view dos_name);

// Asks for a file in a text box holding `path` (the default pattern when empty), then lets the
// user walk the directories of a pattern in a pick list titled `title`. On true `path` holds the
// chosen file (relative to the current directory when it lies inside it); false when cancelled or
// when nothing could be chosen (176 for a named file that does not exist, 185 for an empty list).
bool pick_file(std::string_view pattern, std::string& path, std::string_view title);

// The current directory changed by choosing among its subdirectories, until a key other than
// Enter; 184 when there are none.
void change_directory();
// The current drive chosen from the drives that exist.
void change_drive();
// A file chosen in the picker is deleted after "Delete <name> ?" is answered Yes.
void delete_file();

}  // namespace zant::ui
