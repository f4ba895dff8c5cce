// Starting programs: in place of this one (with the hand-off state), or as a child to wait for.
// Arguments travel as a DOS command tail (at most 126 characters), split as the DOS C start-up does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"

namespace zant::plat::proc {

// Returns only on failure, with the terminal restored.
[[nodiscard]] dos::Err exec_replace(std::string_view program, std::string_view tail);
// Runs the program and waits; the result is its exit status.
dos::Res<int> spawn_wait(std::string_view program, std::string_view tail,
                         const std::vector<std::string>& env_block);
// The command interpreter: COMSPEC, seeded from SHELL or sh at start.
std::string comspec();

}  // namespace zant::plat::proc
