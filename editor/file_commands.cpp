// The File menu's file, directory and shell commands, each with its help topic while it runs.
#include "editor/file_commands.h"

#include "common/ui/dos_shell.h"
#include "common/ui/files.h"
#include "common/ui/ui.h"

namespace zant::editor {
namespace {

constexpr int kHelpChangeDir = 107;
constexpr int kHelpDrive = 108;

}  // namespace

void remove_file_command() { ui::delete_file(); }

void change_dir_command() {
    ui::HelpScope scope(kHelpChangeDir);
    ui::change_directory();
}

void default_drive_command() {
    ui::HelpScope scope(kHelpDrive);
    ui::change_drive();
}

void os_shell_command() { ui::dos_shell(); }

}  // namespace zant::editor
