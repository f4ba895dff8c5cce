// The operating-system built-ins: directories, files, drives, directory listings, system facts
// and commands, all through the platform's DOS layer. Names from a knowledge base reach that layer
// as file names only (DOS drive, "\" separators, case-insensitive look-up, no wildcard expansion
// outside OSdir); only OScmd hands a text to the command interpreter, because running it is its
// job. Every handler follows the contract of runtime/builtin_handlers.h; apart from OSdir and
// OSstat (error 500 for a short array) they report failure by their result, never by an error.
#pragma once

#include <cstdint>

#include "runtime/core/builtin_handlers.h"

namespace zant::builtins {

// The registration table of these built-ins.
runtime::HandlerTable os_handlers();

void fn_oscd();
void fn_oscmd();
void fn_oscopy();
void fn_osdel();
void fn_osdir();
void fn_osdrive();
void fn_osdriveok();
void fn_osexists();
void fn_osmd();
void fn_osnumber();
void fn_osrd();
void fn_osren();
void fn_osstat();
void fn_oswd_str();

// The largest block OScopy asks for at once, and the smallest it accepts before giving up with
// "--- Out of memory ---"; it halves the request in between.
constexpr uint32_t kCopyBufferSize = 64000;
constexpr uint32_t kSmallestCopyBuffer = 1000;

// OSstat's free and total space: clusters x bytes per sector x sectors per cluster. Large disks
// no longer fit 32 bits; the figure then stays at the largest 32-bit value instead of wrapping.
double disk_bytes(uint16_t clusters, uint16_t bytes_per_sector, uint16_t sectors_per_cluster);

}  // namespace zant::builtins
