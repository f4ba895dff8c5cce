// The keyboard macro file (.mac): records one after another until the end of the file, no header,
// in the order of the macro list. All numbers little-endian.
//
//   offset  size  meaning
//   0       2     n * 2, the byte length of the key list (n keys, at most 500)
//   2       2     the key code the macro is assigned to (above 254)
//   4       1     L, the length of the name including its NUL (1-69)
//   5       L     the name, NUL-terminated
//   5 + L   2n    the key codes
#pragma once

#include <span>
#include <vector>

#include "common/ui/ui.h"

namespace zant::ui {

constexpr size_t kMacRecordHeader = 5;
constexpr u16 kLowestMacroKey = 255;  // keys 0-254 are characters and cannot carry a macro

struct MacParse {
    std::vector<Macro> macros;  // the complete, valid records before any damage
    bool damaged = false;       // a record was cut off or invalid; reading stopped there
};

// Reads records until the end of the data or the first record that is cut off or invalid (key list
// too long or of odd length, name length 0 or above 69 or without its NUL, key below 255, a macro
// that would play itself). A later record for the same key replaces the earlier one.
MacParse parse_mac(std::span<const u8> data);

std::vector<u8> write_mac(std::span<const Macro> macros);

// True when the macro on `macro_key` in `macros`, or any macro it plays at any depth, contains the
// key `target`.
bool macros_reach(std::span<const Macro> macros, u16 macro_key, u16 target);

}  // namespace zant::ui
