// The .DBF table file, as this engine writes it and reads it. All numbers are little-endian.
//
// Header, 32 bytes:
//   OFFSET SIZE  MEANING
//        0    1  version: 03h, 83h when a memo field exists (ignored on reading)
//        1    3  date of the last update: years since 1900, month, day
//        4    4  number of records (checked against the file size on open)
//        8    2  header length: 32 * fields + 33; records start here; at most 32,767
//       10    2  record length: 1 + the field lengths (recomputed from the fields on reading)
//       12   17  zero
//       29    1  code-page mark (language driver id): 01h, code page 437, in a new table; zero
//                or a mark not known to codepage.cpp reads as 437
//       30    2  zero
// Field descriptors, 32 bytes each from offset 32, until a 0Dh or the header length:
//        0   11  name, upper case, NUL-padded (byte 10 always NUL)
//       11    1  type: C N F D L M
//       16    1  length (for C the low byte of a 16-bit length)
//       17    1  decimals (for C the high byte of the length)
// Then 0Dh. Records: a deletion flag ("*" deleted, blank active) and the fields without
// separators; after the last record one 1Ah. A new table is 32 * fields + 34 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zant::table::dbf_format {

constexpr size_t kHeaderBytes = 32;
constexpr size_t kDescriptorBytes = 32;
constexpr size_t kOffVersion = 0;
constexpr size_t kOffDate = 1;
constexpr size_t kOffCount = 4;
constexpr size_t kOffHeaderLength = 8;
constexpr size_t kOffRecordLength = 10;
constexpr size_t kOffCodePage = 29;

constexpr size_t kDescName = 0;
constexpr size_t kDescNameBytes = 11;
constexpr size_t kDescType = 11;
constexpr size_t kDescLength = 16;
constexpr size_t kDescDecimals = 17;

constexpr uint8_t kVersion = 0x03;
constexpr uint8_t kVersionMemo = 0x83;
constexpr uint8_t kMarkCp437 = 0x01;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;
constexpr uint8_t kDeleted = '*';
constexpr uint8_t kActive = ' ';

// Largest header and record: offsets were signed 16-bit.
constexpr uint32_t kMaxHeaderLength = 32767;
constexpr uint32_t kMaxRecordLength = 32767;

}  // namespace zant::table::dbf_format
