// A stay in the user's command interpreter while the program waits in memory.
#pragma once

#include <string>
#include <vector>

namespace zant::ui {

// The environment for the interpreter: this program's, with the prompt marked "Zant... " so the
// user sees that the program is still there.
std::vector<std::string> shell_environment();

// Runs COMSPEC (or "command.com" when it is not set) and waits for it, with the screen saved and
// cleared before and put back after, in 80 x 25 colour text mode. A failure to start it shows
// 174, 198 or 190.
void dos_shell();

}  // namespace zant::ui
