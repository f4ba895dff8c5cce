/*
 * Tests for the screen primitives and the colour schemes. Each test calls start(), which builds a
 * fresh headless harness with a key script, video type and LCD flag and then runs init. Most tests
 * draw through the toolkit and read back what landed: the harness's screen text, cell attributes
 * and characters, its recorded sleeps, or raw video memory by segment. Clipping is proved with a
 * target fenced by guard bytes, and the scheme tests check apply_scheme both directly and through
 * init's choice of scheme.
 */
#include "common/ui/screen.h"

#include <array>
#include <vector>

#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/test_support.h"
#include "platform/mem.h"
#include "platform/video.h"

namespace zant::ui {
namespace {

using ScreenTest = UiTest;

// Every frame style, a title, escaped text and an inverted area on one screen.
TEST_F(ScreenTest, FrameStylesTitlesAndEscapedTextGolden) {
    start("");
    for (int style = 0; style < kFrameStyles; ++style) {
        // Offsets 8 and 3 make each box 9 by 4 cells, so the step of 10 columns leaves one blank
        // column between boxes; the attribute 10h + style tells them apart.
        draw_box(style * 10, 1, 8, 3, static_cast<u8>(0x10 + style), style);
        put_text(style * 10 + 2, 2, 0x1F, std::to_string(style));
    }
    draw_box(0, 6, 30, 4, 0x17, 3);
    // Width 10 allows at most 9 title characters, so "Title that is cut" shows as "Title tha"
    // between the tees.
    draw_title("Title that is cut", 0, 6, 10, 0x17, 0x1F);
    put_text_esc(2, 7, 0x17, "A%pB%%C");
    put_text_esc(2, 8, 0x17, "ab%");
    draw_box(40, 6, 10, 3, 0x1E, 0, false);  // frame only: the text inside stays
    put_text(42, 7, 0x07, "kept");
    // Drawn a second time after the text, to show that a frame-only pass leaves "kept" in place.
    draw_box(40, 6, 10, 3, 0x1E, 0, false);
    EXPECT_EQ(h().screen_text(),
              "\n"
              "┌───────┐ ╒═══════╕ ╓───────╖ ╔═══════╗ █▀▀▀▀▀▀▀█ +-------+ *********\n"
              "│ 0     │ │ 1     │ ║ 2     ║ ║ 3     ║ █ 4     █ | 5     | * 6     *   7\n"
              "│       │ │       │ ║       ║ ║       ║ █       █ |       | *       *\n"
              "└───────┘ ╘═══════╛ ╙───────╜ ╚═══════╝ █▄▄▄▄▄▄▄█ +-------+ *********\n"
              "\n"
              "╔┤Title tha├══════════════════╗         ┌─────────┐\n"
              "║ AB%C                        ║         │ kept    │\n"
              "║ ab%                         ║         │         │\n"
              "║                             ║         └─────────┘\n"
              "╚═════════════════════════════╝\n"
              "\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    EXPECT_EQ(attrs(2, 7, 4), "17 70 70 70");  // "%p" switched to 70h for the rest
    EXPECT_EQ(attrs(1, 6, 3), "17 1F 1F");     // the tee keeps the frame colour
    EXPECT_EQ(h().attr(42, 7), 0x07);          // interior untouched without fill
    EXPECT_EQ(h().ch(72, 2), '7');             // style 7 is all blanks
    EXPECT_EQ(h().attr(70, 1), 0x17);
}

TEST_F(ScreenTest, DrawingOutsideTheScreenNeverLeavesTheTarget) {
    start("");
    // 200 guard bytes of AAh on each side of the 4000-byte page catch any write that clipping lets
    // through.
    std::vector<u8> guarded(kScreenBytes + 400, 0xAA);
    u8* page = guarded.data() + 200;
    std::fill(page, page + kScreenBytes, 0);
    set_target(page);
    draw_box(70, 20, 30, 10, 0x17, 0);
    draw_box(-5, -3, 10, 5, 0x17, 3);
    put_text(75, 24, 0x17, "overflowing text");
    put_text_esc(-4, 0, 0x17, "%xabcdef");
    fill_rect_attrs(78, 23, 10, 10, 0x70);
    invert_rect(-2, -2, 90, 40);
    std::array<u8, 64> buf{};
    // Offsets 3 and 3 mean 4 by 4 cells of 2 bytes each, so 32 bytes, even though only columns
    // 78-79 and rows 23-24 of the rectangle are on screen.
    EXPECT_EQ(save_rect(buf, 78, 23, 3, 3), 32u);
    restore_rect(buf, 78, 23, 3, 3);
    set_target(nullptr);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(guarded[i], 0xAA) << "before the page, byte " << i;
        ASSERT_EQ(guarded[200 + kScreenBytes + i], 0xAA) << "after the page, byte " << i;
    }
    // What is on the screen is drawn.
    EXPECT_EQ(page[(20 * 80 + 70) * 2], 0xDA);
    // Cell (79, 24) is the page's last, at byte offset (24 * 80 + 79) * 2 = 3998; the text starts
    // at column 75, so only five characters fit.
    EXPECT_EQ(page[(24 * 80 + 79) * 2], 'f');  // "overf", the rest clipped
}

TEST_F(ScreenTest, ExplodingBoxPausesByItsWidth) {
    start("");
    explode_box(10, 5, 50, 10, 0x17, 0, true);
    std::vector<u32> expected(49, 2);       // widths 2..50, 100 / 50 ms each
    expected.insert(expected.end(), 9, 3);  // heights 2..10, 3 * 2 / 2 ms each
    EXPECT_EQ(h().sleeps(), expected);

    start("");
    state().exploding = false;
    explode_box(10, 5, 50, 10, 0x17, 0, true);
    // With exploding windows off, neither a wide box nor a zero-width one pauses.
    explode_box(10, 5, 0, 10, 0x17, 0, true);
    state().exploding = true;
    explode_box(10, 5, 0, 0, 0x17, 0, true);  // nothing to grow, no division by zero
    explode_box(10, 5, 1, 5, 0x17, 0, true);
    EXPECT_TRUE(h().sleeps().empty());
    // The box is still drawn even though it did not grow.
    EXPECT_EQ(h().ch(10, 5), 0xDA);
}

TEST_F(ScreenTest, CursorStackAndEditShapes) {
    start("");
    cursor_set_shape(kCursorOverwrite);
    cursor_push();
    cursor_hide();
    cursor_push();
    // With insert mode on, cursor_edit_shape picks the insert shape; the two pops then give back
    // the hidden and the overwrite shapes, in reverse push order.
    state().insert_mode = true;
    cursor_edit_shape();
    EXPECT_EQ(cursor_get_shape(), kCursorInsert);
    cursor_pop();
    EXPECT_EQ(cursor_get_shape(), kCursorHidden);
    cursor_pop();
    EXPECT_EQ(cursor_get_shape(), kCursorOverwrite);
    // 256 pushes wrap the one-byte index back onto the first entry.
    for (int i = 0; i < 256; ++i) cursor_push();
    // All 256 pushes stored the overwrite shape, so the pop must bring it back over this shape
    // whichever slot the wrapped index reads.
    cursor_set_shape(0x0102);
    cursor_pop();
    EXPECT_EQ(cursor_get_shape(), kCursorOverwrite);
}

TEST_F(ScreenTest, WordAtCursor) {
    start("");
    put_text(0, 3, 0x07, "  LEFT$(NAME_1, 3) +  ");
    put_text(69, 4, 0x07, "   END$WORD");
    struct Case {
        int x, y;
        const char* word;
    };
    // Column 6 is the "$" ending LEFT$, column 7 the "(", column 12 the "_" in NAME_1 and column
    // 18 a blank; on row 4 the word ends at column 79 and reaches back to column 72.
    for (Case c : {Case{2, 3, "LEFT$"}, Case{6, 3, "LEFT$"}, Case{12, 3, "NAME_1"}, Case{7, 3, ""},
                   Case{18, 3, ""}, Case{79, 4, "END$WORD"}, Case{0, 0, ""}}) {
        SCOPED_TRACE(c.x);
        cursor_set_pos(c.x, c.y);
        EXPECT_EQ(word_at_cursor(), c.word);
    }
}

TEST_F(ScreenTest, MonochromeDrawsIntoB000AndIgnoresBlink) {
    // On monochrome video, text lands in segment B000 and blink_off leaves blink_is_on unchanged;
    // the colour run that follows writes to B800 and does toggle blink.
    start("", Program::Runtime, plat::testing::Video::Mono);
    EXPECT_TRUE(is_mono());
    put_text(0, 0, 0x07, "M");
    EXPECT_EQ(plat::mem::peek8(0xB000, 0), 'M');
    const bool before = blink_is_on();
    blink_off();
    EXPECT_EQ(blink_is_on(), before);

    start("");
    blink_off();
    EXPECT_FALSE(blink_is_on());
    blink_on();
    EXPECT_TRUE(blink_is_on());
    put_text(0, 0, 0x07, "C");
    EXPECT_EQ(plat::mem::peek8(0xB800, 0), 'C');
}

TEST_F(ScreenTest, OffScreenTargetAndScreenOnlyWrites) {
    start("");
    std::array<u8, kScreenBytes> memory{};
    // set_target hands back the previous target, null standing for video memory, both when leaving
    // video memory and when returning to it.
    EXPECT_EQ(set_target(memory.data()), nullptr);
    put_text(0, 0, 0x1E, "hidden");
    // The _screen writes reach video memory past the off-screen target; only the first two cells
    // of row 1 take 4Fh.
    put_text_screen(0, 1, 0x1E, "shown");
    put_attrs_screen(0, 1, 0x4F, 2);
    EXPECT_EQ(set_target(nullptr), memory.data());
    EXPECT_EQ(memory[0], 'h');
    EXPECT_EQ(h().row(0), "");
    EXPECT_EQ(h().row(1), "shown");
    EXPECT_EQ(attrs(0, 1, 3), "4F 4F 1E");

    std::array<u8, 4> a{1, 2, 3, 4}, b{5, 6, 7, 8};
    swap_memory(a, b);
    EXPECT_EQ(a, (std::array<u8, 4>{5, 6, 7, 8}));
    EXPECT_EQ(b, (std::array<u8, 4>{1, 2, 3, 4}));
}

TEST(ColourSchemes, LcdWinsAndDiffersByProgram) {
    struct Case {
        Scheme scheme;
        Program program;
        u8 selected, normal, frame, hotkey;
    };
    // The LCD normal colour is 18h in the runtime and 10h in the editor; the title and search
    // colours set beforehand are left alone by every scheme.
    for (Case c : {Case{Scheme::Lcd, Program::Runtime, 0x01, 0x18, 0x10, 0x18},
                   Case{Scheme::Lcd, Program::Editor, 0x01, 0x10, 0x10, 0x18},
                   Case{Scheme::Mono, Program::Runtime, 0x02, 0x10, 0x10, 0x19},
                   Case{Scheme::Normal, Program::Editor, 0x70, 0x13, 0x13, 0x13}}) {
        ListDescriptor d;
        d.title_colour = 0x1F;
        d.search_colour = 0x30;
        apply_scheme(d, c.scheme, c.program);
        EXPECT_EQ(d.selected_colour, c.selected);
        EXPECT_EQ(d.normal_colour, c.normal);
        EXPECT_EQ(d.frame_colour, c.frame);
        EXPECT_EQ(d.hotkey_colour, c.hotkey);
        EXPECT_EQ(d.title_colour, 0x1F);
        EXPECT_EQ(d.search_colour, 0x30);
    }
}

TEST_F(ScreenTest, LcdOnMonochromeKeepsTheLcdColours) {
    // With lcd set, init picks the LCD scheme before it checks for monochrome, so the shared lists
    // get the LCD colours; without lcd, the monochrome selected colour 02h appears.
    start("", Program::Runtime, plat::testing::Video::Mono, true);
    EXPECT_EQ(shared_list(kListRules).normal_colour, 0x18);
    EXPECT_EQ(shared_list(kListRules).selected_colour, 0x01);
    start("", Program::Editor, plat::testing::Video::Mono, true);
    EXPECT_EQ(shared_list(kListRules).normal_colour, 0x10);
    start("", Program::Editor, plat::testing::Video::Mono, false);
    EXPECT_EQ(shared_list(kListRules).selected_colour, 0x02);
}

}  // namespace
}  // namespace zant::ui
