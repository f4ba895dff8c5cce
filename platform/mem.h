// The emulated 1 MiB real-mode address space: the text page at B800 (B000 in monochrome) and the
// live BIOS data area live here, and PEEK/POKE can reach nothing else.
#pragma once

#include <span>

#include "platform/types.h"
#include "platform/video.h"

namespace zant::plat::mem {

constexpr u32 kMemorySize = 1u << 20;

// seg*16 + off with the 8086 wrap inside the segment and at 1 MiB.
u32 linear(u16 seg, u16 off);

u8 peek8(u16 seg, u16 off);
u16 peek16(u16 seg, u16 off);  // little-endian; the second byte wraps inside the segment
void poke8(u16 seg, u16 off, u8 value);
void poke16(u16 seg, u16 off, u16 value);

// Page 0 of the active video segment (B800, or B000 in mode 7).
std::span<u8, video::kScreenBytes> video_page();
// Page n (0 or 1) of the active video segment.
std::span<u8, video::kScreenBytes> page(int n);

// Shift-state byte at 0040:0017.
u8 kbd_flags();
void set_kbd_flags(u8 flags);

// Offsets of the BIOS data area, segment 0040h.
namespace bda {
constexpr u16 kSegment = 0x40;
constexpr u16 kEquipment = 0x10;
constexpr u16 kMemoryKb = 0x13;
constexpr u16 kKbdFlags = 0x17;
constexpr u16 kKbdFlags2 = 0x18;
constexpr u16 kKbdHead = 0x1A;
constexpr u16 kKbdTail = 0x1C;
constexpr u16 kKbdBuffer = 0x1E;
constexpr u16 kVideoMode = 0x49;
constexpr u16 kColumns = 0x4A;
constexpr u16 kPageSize = 0x4C;
constexpr u16 kPageOffset = 0x4E;
constexpr u16 kCursorPos = 0x50;
constexpr u16 kCursorShape = 0x60;
constexpr u16 kActivePage = 0x62;
constexpr u16 kCrtPort = 0x63;
constexpr u16 kModeControl = 0x65;
constexpr u16 kPalette = 0x66;
constexpr u16 kTicks = 0x6C;
constexpr u16 kMidnight = 0x70;
constexpr u16 kBreakFlag = 0x71;
constexpr u16 kKbdBufStart = 0x80;
constexpr u16 kKbdBufEnd = 0x82;
constexpr u16 kRows = 0x84;
constexpr u16 kCharHeight = 0x85;
}  // namespace bda

}  // namespace zant::plat::mem
