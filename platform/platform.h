// Start and end of the platform layer: configuration from the environment, emulated memory,
// display, keyboard and clock backends, signal handling and the hand-off between the programs.
#pragma once

#include <string>
#include <vector>

namespace zant::plat {

// Reads the ZANT_* configuration, builds memory and the BIOS data area (or takes over the hand-off
// state of the program that exec'ed this one), installs signal handlers and registers shutdown()
// with atexit before anything else does, so it runs after the programs' own exit routines.
void init(int argc, char** argv);

// The command-line arguments after argv[0], converted to code page 437.
const std::vector<std::string>& args();

// Restores the terminal (if it was taken over) and flushes sinks. Safe to call more than once.
void shutdown();

}  // namespace zant::plat
