// Video state kept in the BIOS data area, and the point at which the page reaches the display.
#pragma once

#include "platform/types.h"

namespace zant::plat::video {

// The text screen of modes 3 and 7, which every part of both programs draws on and saves.
constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;
constexpr size_t kScreenBytes = 4000;  // a character and an attribute byte per cell
static_assert(kScreenCols * kScreenRows * 2 == kScreenBytes);
// One row of the screen in bytes.
constexpr size_t kRowBytes = kScreenCols * 2;

constexpr u16 kCursorHidden = 0x2233;
constexpr u16 kCursorOverwrite = 0x0607;
constexpr u16 kCursorInsert = 0x0407;

u8 mode();       // 3 colour, 7 monochrome
bool is_mono();  // mode 7
u16 segment();   // B800 or B000
// Re-initialises the video bytes of the BIOS data area and clears the page (blanks in 07h).
void set_mode(u8 mode);

struct CursorPos {
    u8 col = 0;
    u8 row = 0;
};
CursorPos cursor_pos();
void set_cursor_pos(u8 col, u8 row);
u16 cursor_shape();  // high byte start line, low byte end line
void set_cursor_shape(u16 shape);

// Bit 7 of an attribute: blink (true) or bright background (false). No effect in monochrome.
bool blink();
void set_blink(bool on);

// Paints the page now (the layer also paints at every keyboard wait, sleep and exit).
void present();

// Display adapter code: 3 (VGA), 0 in monochrome.
u8 adapter_code();

}  // namespace zant::plat::video
