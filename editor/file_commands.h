// The File menu's commands on files and directories outside the listing, and the DOS shell.
#pragma once

namespace zant::editor {

// "Remove": a file chosen in the file picker is deleted after the author agrees.
void remove_file_command();
// "Change dir" and "Default drive": the current directory and drive.
void change_dir_command();
void default_drive_command();
// "OS shell": the command interpreter until the author types EXIT.
void os_shell_command();

}  // namespace zant::editor
