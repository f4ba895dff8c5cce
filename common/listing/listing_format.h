// The listing file (.znt). All numbers are little-endian; strings are NUL-terminated. Five parts
// follow each other directly:
//
//   header          offset size
//                   0      6    magic 51 5A FF FF FF FF ("QZ" and four 0xFF)
//                   6      1    version major, 2
//                   7      1    version minor, 11 (read as a word: 0x0B02)
//   default screen  word   the editor's default screen (1-based), or 0xFFFF for none
//                   long   length L of a name block (written 0), then L bytes (skipped on reading)
//                   word   string count (written 0)
//   variables       long   length L of the variable names, then the names in name order
//                   word   variable count N (0 exactly when L is 0)
//                   N x 11 records in the order of the names:
//                          0 type (1 string, 2 number, bit 7 for arrays), 1 dim1, 3 dim2, 5 dim3
//                          (0 = absent), 7 the extra word, 9 the variable number (0 ... N-1)
//   rule names      long   length L of the names of the rules in name order, then the names
//                   word   rule count R; a rule's number is the position of its name
//   rule bodies     R x { word number (= position), word flags, word line count n, n lines }
//                   line: word line word (0 = empty line, nothing follows); then by payload kind
//                   1: word screen number; 7: word rule number; 2-6: word byte count and the bytes
//                   of the CodeBlock's tokens.
#pragma once

#include <array>
#include <cstdint>

namespace zant::listing::format {

inline constexpr std::array<uint8_t, 6> kMagic = {0x51, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kVersionMajor = 2;
constexpr uint8_t kVersionMinor = 11;
constexpr uint16_t kVersion = 0x0B02;
constexpr size_t kHeaderBytes = 8;
constexpr size_t kVariableRecordBytes = 11;
constexpr uint16_t kNoDefaultScreen = 0xFFFF;
// A CodeBlock in memory is its count word and the tokens; the count plus 2 must stay a 16-bit size.
constexpr uint16_t kMaxCodeBytes = 65533;

}  // namespace zant::listing::format
