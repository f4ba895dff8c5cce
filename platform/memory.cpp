// The emulated 1 MiB real-mode memory with its live BIOS data area, the video state kept in that
// area, and the fixed machine facts.
#include <array>
#include <cstring>

#include "platform/clock.h"
#include "platform/internal.h"
#include "platform/mem.h"
#include "platform/sysinfo.h"
#include "platform/video.h"

namespace zant::plat {
namespace {

// The whole address space as one array indexed by linear address; every peek, poke, page span and
// BDA access in this file reads or writes it.
std::array<u8, mem::kMemorySize> g_memory;
// Set by reset_memory; memory() checks it, so an access before init still finds a colour-mode BDA
// and blank pages.
bool g_memory_ready = false;

// poke8 drops writes at or above this linear address, which keeps the model byte at FFFFE fixed.
constexpr u32 kRomStart = 0xF0000;

// Low byte first, with no segment wrap; every caller here passes a BDA address, so the second byte
// stays inside the array.
void put16(u32 lin, u16 v) {
    g_memory[lin] = static_cast<u8>(v);
    g_memory[lin + 1] = static_cast<u8>(v >> 8);
}

// kKbdFlags 0x17 gives 0x417, the same byte as 0040:0017.
u32 bda(u16 off) { return 0x400u + off; }

// Rewrites the video fields of the BDA for mode 7 or mode 3. reset_memory and set_mode both come
// through here, so a mode change also resets the cursor of all eight pages, the cursor shape and
// blink.
void init_video_bytes(bool mono) {
    g_memory[bda(mem::bda::kVideoMode)] = mono ? 7 : 3;
    put16(bda(mem::bda::kColumns), video::kScreenCols);
    put16(bda(mem::bda::kPageSize), 4096);
    put16(bda(mem::bda::kPageOffset), 0);
    for (int p = 0; p < 8; ++p) put16(bda(static_cast<u16>(mem::bda::kCursorPos + 2 * p)), 0);
    put16(bda(mem::bda::kCursorShape), video::kCursorOverwrite);
    g_memory[bda(mem::bda::kActivePage)] = 0;
    put16(bda(mem::bda::kCrtPort), mono ? 0x03B4 : 0x03D4);
    g_memory[bda(mem::bda::kModeControl)] = 0x29;  // blink on
    g_memory[bda(mem::bda::kPalette)] = 0x30;
    g_memory[bda(mem::bda::kRows)] = 24;
    g_memory[bda(mem::bda::kCharHeight)] = 16;
    // Only bits 4-5 of the equipment word change: the 0x4002 set by reset_memory becomes 0x4022 in
    // colour and 0x4032 in mono.
    u16 equip = static_cast<u16>(
        (g_memory[bda(mem::bda::kEquipment)] | g_memory[bda(mem::bda::kEquipment) + 1] << 8) &
        ~0x0030);
    put16(bda(mem::bda::kEquipment), static_cast<u16>(equip | (mono ? 0x30 : 0x20)));
}

// Fills one screen of character/attribute pairs at a linear address with spaces in attribute 07.
void clear_page(u32 base) {
    for (size_t i = 0; i < video::kScreenBytes; i += 2) {
        g_memory[base + i] = ' ';
        g_memory[base + i + 1] = 0x07;
    }
}

}  // namespace

namespace detail {

u8* memory() {
    if (!g_memory_ready) reset_memory(false);
    return g_memory.data();
}

// The equipment word must be written before init_video_bytes, which reads it back to merge in the
// video bits. Head, tail and start all at kKbdBuffer mean an empty keyboard ring; the end is 32
// bytes on, room for 16 two-byte entries.
void reset_memory(bool mono) {
    g_memory.fill(0);
    g_memory_ready = true;
    // Equipment word: no diskette, coprocessor present, one printer; video bits set below.
    put16(bda(mem::bda::kEquipment), 0x4002);
    put16(bda(mem::bda::kMemoryKb), 640);
    put16(bda(mem::bda::kKbdHead), mem::bda::kKbdBuffer);
    put16(bda(mem::bda::kKbdTail), mem::bda::kKbdBuffer);
    put16(bda(mem::bda::kKbdBufStart), mem::bda::kKbdBuffer);
    put16(bda(mem::bda::kKbdBufEnd), mem::bda::kKbdBuffer + 32);
    init_video_bytes(mono);
    clear_page(0xB8000);
    clear_page(0xB0000);
    g_memory[0xFFFFE] = 0xFC;  // model byte: AT class
}

// Copies the clock into the 32-bit tick count at 0040:006C, low word first; the memory() call
// makes sure the array is set up before put16 writes it directly.
void refresh_live_bytes() {
    (void)memory();
    u32 t = clock::ticks();
    put16(bda(mem::bda::kTicks), static_cast<u16>(t));
    put16(bda(mem::bda::kTicks + 2), static_cast<u16>(t >> 16));
}

}  // namespace detail

// ------------------------------------------------------------------ mem
namespace mem {

// Wraps at 1 MiB by masking: FFFF:0010 is 0x100000 and becomes 0. A 16-bit offset can never leave
// its segment.
u32 linear(u16 seg, u16 off) { return (static_cast<u32>(seg) * 16 + off) & (kMemorySize - 1); }

u8 peek8(u16 seg, u16 off) {
    u32 lin = linear(seg, off);
    // The tick count is the only byte that changes by itself; keep it live for readers.
    if (lin >= 0x46C && lin < 0x471) detail::refresh_live_bytes();
    return detail::memory()[lin];
}

u16 peek16(u16 seg, u16 off) {
    u8 lo = peek8(seg, off);
    // The u16 cast makes offset FFFF take its high byte from offset 0 of the same segment.
    u8 hi = peek8(seg, static_cast<u16>(off + 1));
    return static_cast<u16>(lo | hi << 8);
}

void poke8(u16 seg, u16 off, u8 value) {
    u32 lin = linear(seg, off);
    if (lin >= kRomStart) return;  // ROM
    detail::memory()[lin] = value;
}

void poke16(u16 seg, u16 off, u16 value) {
    poke8(seg, off, static_cast<u8>(value));
    // Byte by byte, so each half gets the ROM check and the in-segment wrap of poke8.
    poke8(seg, static_cast<u16>(off + 1), static_cast<u8>(value >> 8));
}

std::span<u8, video::kScreenBytes> page(int n) {
    // n == 1 adds the 4096-byte page size; any other n gives page 0. The segment follows the mode
    // byte in the BDA.
    u32 base = static_cast<u32>(video::segment()) * 16 + (n == 1 ? 4096u : 0u);
    return std::span<u8, video::kScreenBytes>(detail::memory() + base, video::kScreenBytes);
}

std::span<u8, video::kScreenBytes> video_page() { return page(0); }

u8 kbd_flags() { return detail::memory()[0x400 + bda::kKbdFlags]; }
void set_kbd_flags(u8 flags) { detail::memory()[0x400 + bda::kKbdFlags] = flags; }

}  // namespace mem

// ------------------------------------------------------------------ video
namespace video {

u8 mode() { return detail::memory()[0x400 + mem::bda::kVideoMode]; }
bool is_mono() { return mode() == 7; }
// Read from the mode byte each time, so a POKE of 7 to 0040:0049 moves page() to B000.
u16 segment() { return is_mono() ? 0xB000 : 0xB800; }

void set_mode(u8 m) {
    // Any mode other than 7 is set up as mode 3. Only the new mode's page is cleared, and the
    // display repaints at once.
    bool mono = m == 7;
    (void)detail::memory();
    init_video_bytes(mono);
    clear_page(mono ? 0xB0000 : 0xB8000);
    detail::flush_display(true);
}

CursorPos cursor_pos() {
    const u8* m = detail::memory();
    return CursorPos{m[0x400 + mem::bda::kCursorPos], m[0x400 + mem::bda::kCursorPos + 1]};
}

void set_cursor_pos(u8 col, u8 row) {
    u8* m = detail::memory();
    m[0x400 + mem::bda::kCursorPos] = col;
    m[0x400 + mem::bda::kCursorPos + 1] = row;
}

u16 cursor_shape() {
    const u8* m = detail::memory();
    return static_cast<u16>(m[0x400 + mem::bda::kCursorShape + 1] << 8 |
                            m[0x400 + mem::bda::kCursorShape]);
}

void set_cursor_shape(u16 shape) {
    u8* m = detail::memory();
    m[0x400 + mem::bda::kCursorShape] = static_cast<u8>(shape);           // end line
    m[0x400 + mem::bda::kCursorShape + 1] = static_cast<u8>(shape >> 8);  // start line
}

bool blink() { return (detail::memory()[0x400 + mem::bda::kModeControl] & 0x20) != 0; }

void set_blink(bool on) {
    if (is_mono()) return;
    u8& b = detail::memory()[0x400 + mem::bda::kModeControl];
    b = static_cast<u8>(on ? (b | 0x20) : (b & ~0x20));
}

void present() {
    detail::layer_call();
    detail::flush_display(true);
}

u8 adapter_code() {
    u8* m = detail::memory();
    u16 port =
        static_cast<u16>(m[0x400 + mem::bda::kCrtPort] | m[0x400 + mem::bda::kCrtPort + 1] << 8);
    // Decided by the CRT port saved in the BDA: 03B4 gives 0, anything else 3.
    return port == 0x03B4 ? 0 : 3;
}

}  // namespace video

// ------------------------------------------------------------------ sys
namespace sys {

u8 cpu_code() { return 8; }
u8 fpu_code() { return 3; }
u16 equipment() { return mem::peek16(0x40, mem::bda::kEquipment); }

u8 disk_service(u8 fn, u8 drive) {
    (void)drive;
    // No diskette drives: reset succeeds, anything that would touch a medium times out.
    return fn == 0 ? 0x00 : 0x80;
}

}  // namespace sys

}  // namespace zant::plat
