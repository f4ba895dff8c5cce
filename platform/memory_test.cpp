/*
 * Checks the emulated memory and BIOS data area through the public calls. The cases cover 8086
 * address wrap, ROM that ignores writes, the start-up BDA for colour and mono, and the live tick
 * count. They also cover the teletype and mode-setting paths that draw into the text page. Each
 * test starts from its own Harness and reads the screen back through it.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/mem.h"
#include "platform/sysinfo.h"
#include "platform/testing.h"
#include "platform/video.h"

namespace zant::plat {
namespace {

using testing::Harness;

TEST(Memory, AddressesWrapLikeAn8086) {
    Harness h;
    struct Case {
        u16 seg, off;
        u32 linear;
    };
    const Case cases[] = {
        {0x0000, 0x0000, 0x00000}, {0xB800, 0x0000, 0xB8000}, {0x0040, 0x0017, 0x00417},
        {0xFFFF, 0x0010, 0x00000}, {0xFFFF, 0xFFFF, 0x0FFEF}, {0x1234, 0x5678, 0x179B8},
    };
    for (auto c : cases) EXPECT_EQ(mem::linear(c.seg, c.off), c.linear) << c.seg << ":" << c.off;
    // A word at offset FFFF takes its second byte from offset 0 of the same segment.
    mem::poke16(0x2000, 0xFFFF, 0xBEEF);
    EXPECT_EQ(mem::peek8(0x2000, 0xFFFF), 0xEF);
    EXPECT_EQ(mem::peek8(0x2000, 0x0000), 0xBE);
    EXPECT_EQ(mem::peek16(0x2000, 0xFFFF), 0xBEEF);
    // Beyond 1 MiB wraps to 0.
    mem::poke8(0xFFFF, 0x0015, 0x5A);
    EXPECT_EQ(mem::peek8(0x0000, 0x0005), 0x5A);
}

TEST(Memory, RomIgnoresWritesAndPokeShowsOnScreen) {
    Harness h;
    // F000:FFFE is linear 0xFFFFE, where reset_memory puts the model byte.
    EXPECT_EQ(mem::peek8(0xF000, 0xFFFE), 0xFC);
    mem::poke8(0xF000, 0xFFFE, 0x00);
    EXPECT_EQ(mem::peek8(0xF000, 0xFFFE), 0xFC);
    mem::poke8(0xB800, 0, 'A');
    mem::poke8(0xB800, 1, 0x1F);
    EXPECT_EQ(h.row(0), "A");
    EXPECT_EQ(h.attr(0, 0), 0x1F);
}

TEST(Memory, BiosDataAreaStartsAsAColourPc) {
    Harness h;
    EXPECT_EQ(mem::peek8(0x40, 0x49), 3);
    EXPECT_EQ(mem::peek16(0x40, 0x4A), 80);
    EXPECT_EQ(mem::peek16(0x40, 0x63), 0x03D4);
    EXPECT_EQ(mem::peek8(0x40, 0x65), 0x29);
    EXPECT_EQ(mem::peek8(0x40, 0x84), 24);
    EXPECT_EQ(mem::peek16(0x40, 0x13), 640);
    EXPECT_EQ(sys::equipment() & 0x0001, 0);       // no diskette
    EXPECT_EQ(sys::equipment() & 0x0030, 0x0020);  // colour 80x25
    EXPECT_EQ(video::adapter_code(), 3);
    EXPECT_EQ(video::cursor_shape(), video::kCursorOverwrite);
    EXPECT_EQ(sys::disk_service(0, 0), 0);
    EXPECT_EQ(sys::disk_service(2, 0), 0x80);
    EXPECT_EQ(h.attr(79, 24), 0x07);
}

TEST(Memory, MonochromeUsesB000) {
    testing::HarnessOptions o;
    o.video = testing::Video::Mono;
    Harness h(o);
    EXPECT_TRUE(video::is_mono());
    EXPECT_EQ(video::segment(), 0xB000);
    EXPECT_EQ(mem::peek16(0x40, 0x63), 0x03B4);
    EXPECT_EQ(video::adapter_code(), 0);
    mem::poke8(0xB000, 2, 'M');
    EXPECT_EQ(h.row(0), " M");
    video::set_blink(false);  // no effect in monochrome
    EXPECT_TRUE(video::blink());
}

TEST(Memory, TickCountIsLive) {
    Harness h;  // 10:00:00
    u32 ticks = static_cast<u32>(mem::peek16(0x40, 0x6C) | mem::peek16(0x40, 0x6E) << 16);
    // 10:00:00 is 36000 seconds; at 1193180/65536 ticks a second that is about 655433 ticks.
    EXPECT_NEAR(ticks, 36000.0 * 1193180 / 65536, 2);
}

TEST(Console, TeletypeWritesScrollsAndTabs) {
    Harness h;
    video::set_cursor_pos(0, 23);
    // Starting on row 23, the tab moves c to column 8 and the CR LF goes to row 24. The newline
    // after line2 scrolls ab up to row 22 and goes down without returning, so X lands at column 5,
    // the backspace steps back over it and Y replaces it.
    con::tty("ab\tc\r\nline2\nX\bY");
    EXPECT_EQ(h.row(22), "ab      c");
    EXPECT_EQ(h.row(23), "line2");
    EXPECT_EQ(h.row(24), "     Y");
    EXPECT_EQ(h.cursor().col, 6);
    EXPECT_EQ(h.cursor().row, 24);
}

TEST(Video, SetModeReinitialisesAndClears) {
    Harness h;
    mem::poke8(0xB800, 0, 'Q');
    video::set_cursor_shape(video::kCursorHidden);
    video::set_blink(false);
    // set_mode(3) clears the page and resets cursor shape and blink even though mode 3 was already
    // active.
    video::set_mode(3);
    EXPECT_EQ(h.row(0), "");
    EXPECT_EQ(video::cursor_shape(), video::kCursorOverwrite);
    EXPECT_TRUE(video::blink());
}

}  // namespace
}  // namespace zant::plat
