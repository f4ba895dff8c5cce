// Starting programs: in place of this one (with the hand-off state), or as a child to wait for.
// Arguments travel as a DOS command tail (at most 126 characters), split as the DOS C start-up
// does.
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
// The directory (a Linux path, no trailing slash) of the running program's executable, where
// the programs look for each other first; empty when it cannot be told.
std::string own_directory();
// Where an installed tree keeps the programs' data (the help file, the examples): share/zant
// beside the bin directory that holds the running program, found from the executable's real
// location so that a moved prefix, a DESTDIR copy or a symbolic link to the program still works.
// Empty when the program's own directory cannot be told.
std::string share_directory();
// The command interpreter: COMSPEC, seeded from SHELL or sh at start.
std::string comspec();

// A DOS command tail split as the DOS C start-up splits it: blanks and tabs separate, double
// quotes group (\" is a quote character).
std::vector<std::string> split_tail(std::string_view tail);

// Test hook: while on, exec_replace and spawn_wait run nothing; they record each call and
// succeed (spawn_wait returning `exit_code`). The test harness turns it on.
struct Recorded {
    bool exec = false;              // exec_replace (else spawn_wait)
    std::string program;            // the Linux path that would run
    std::vector<std::string> argv;  // argv[0] is the program's name
    std::vector<std::string> env;   // the child's environment ("NAME=value", code page 437)
};
void set_fake(bool on, int exit_code = 0);
const std::vector<Recorded>& recorded();

}  // namespace zant::plat::proc
