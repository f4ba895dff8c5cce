// The screen file, byte by byte. All numbers are little-endian. The file has no file header: it is
// a chain of slots, the first at offset 0, each next one at (offset + capacity).
//
// Record header (87 bytes, starts every slot):
//   offset  size  meaning
//        0     6  magic "QZ" FF FF FF FF
//        6     1  reserved (0 when created; ignored)
//        7     2  used length: 87 + 16 + compressed cells + field records
//        9     4  file offset of this slot
//       13     2  capacity: bytes reserved for the slot, this header included
//       15    69  name, NUL-terminated (at most 67 characters); first byte 0 = free slot
//       84     1  stored flag (1)
//       85     1  ScreenKind
//       86     1  reserved (low byte of the entry number when an existing header is rewritten)
//
// Screen header (16 bytes, after the record header of a used slot):
//        0     1  format, 1
//        1     4  left, top, width - 1, height - 1
//        5     2  field record count (only the low byte counts; at most 128)
//        7     1  blink flag
//        8     8  zero
//
// Then the character plane and the attribute plane, each row by row, run-length coded within the
// row (b <= 0x80: one cell b; b > 0x80: (b - 0x80) cells of the next byte), then the field records:
// the 10-byte field head, the payload by type, two zero bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/video.h"

namespace zant::screens {

using plat::video::kScreenCols;
using plat::video::kScreenRows;
// A screen's canvas in the file is a whole screen image.
constexpr size_t kCanvasBytes = plat::video::kScreenBytes;

constexpr int kMaxScreenFields = 128;   // the field table's size, and so the limit per screen
constexpr int kMaxScreenName = 67;      // the designer's name input
constexpr int kMaxPrecision = 18;       // digits after the point that a double can show
constexpr int kMaxToggleChoices = 100;  // choices beyond this are ignored when a screen runs

constexpr size_t kRecordHeaderBytes = 87;
constexpr size_t kScreenHeaderBytes = 16;
constexpr size_t kRecordOverhead = kRecordHeaderBytes + kScreenHeaderBytes;  // 103
constexpr size_t kFieldHeadBytes = 10;
constexpr size_t kMaxRecordBytes = 0xFFFF;  // used length and capacity are 16-bit words

constexpr std::array<uint8_t, 6> kScreenMagic = {'Q', 'Z', 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kScreenFormat = 1;

// Record header offsets.
constexpr size_t kHdrMagic = 0;
constexpr size_t kHdrReserved = 6;
constexpr size_t kHdrUsedLength = 7;
constexpr size_t kHdrOffset = 9;
constexpr size_t kHdrCapacity = 13;
constexpr size_t kHdrName = 15;
constexpr size_t kHdrNameBytes = 69;
constexpr size_t kHdrStored = 84;
constexpr size_t kHdrKind = 85;
constexpr size_t kHdrNumber = 86;

// How a screen is used; the same numbers as the screen line kinds of a rule.
enum class ScreenKind : uint8_t {
    None = 0,
    Dialog = 1,
    Menu = 2,
    Print = 3,
    Help = 4,
    Display = 5
};

// Byte 5 of a field head. 0 and 8-255 never occur in a written file; they are read as fields
// without payload and without behaviour.
enum class FieldType : uint8_t {
    None = 0,
    Output = 1,
    Input = 2,
    Toggle = 3,
    Check = 4,
    Radio = 5,
    Menu = 6,
    MenuReturn = 7,
};

// Field flag bits.
constexpr uint16_t kFlagNecessary = 0x0001;
constexpr uint16_t kFlagJustifyRight = 0x0002;
constexpr uint16_t kFlagRecalcOff = 0x0004;
constexpr uint16_t kFlagValidateMask = 0x0078;  // 0 none, 1 Date, 2 Time
constexpr int kFlagValidateShift = 3;

// Run-length codes.
constexpr uint8_t kRunBase = 0x80;
constexpr int kMaxRun = 127;

}  // namespace zant::screens
