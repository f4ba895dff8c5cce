/*
 * Checks the terminal painter by replaying its output into a small ANSI screen model and comparing
 * the result with the 4000-byte text page it was given. Screen parses CSI sequences and UTF-8 text
 * into cells that record each glyph and the SGR parameters in force when it was written.
 * expect_screen_equals rebuilds what every page cell should look like through cp437::append_glyph
 * and expected_sgr16. A Painter sends nothing for an unchanged page, so tests that check diffs
 * feed successive frames from one painter into one Screen, and the others build a fresh pair for a
 * full paint.
 */
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

namespace zant::plat::terminal {
namespace {

// A tiny terminal: just enough of ANSI/xterm to replay the painter's output into a grid.
struct Cell {
    std::string glyph = " ";
    std::vector<int> sgr;  // the SGR parameters in force when the cell was written
};
struct Screen {
    int cols, rows;
    std::vector<Cell> cells;
    // Cursor position, zero-based; feed writes text at it and CSI H moves it.
    int x = 0, y = 0;
    // SGR parameters currently in force, as accumulated by csi with final byte 'm'.
    std::vector<int> sgr;
    bool cursor_visible = true;
    int cursor_style = 0;
    Screen(int c = 80, int r = 25) : cols(c), rows(r), cells(static_cast<size_t>(c * r)) {}
    Cell& at(int cx, int cy) { return cells[static_cast<size_t>(cy * cols + cx)]; }

    // Splits the stream into CSI sequences (ESC [ then parameter bytes up to a final byte in 0x40
    // to 0x7E) and UTF-8 characters. A failing ASSERT here returns from feed only, leaving the
    // screen as far as it was fed.
    void feed(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
                size_t j = i + 2;
                std::string params;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) params += s[j++];
                ASSERT_LT(j, s.size()) << "cut escape sequence";
                csi(params, s[j]);
                i = j + 1;
                continue;
            }
            char32_t cp = 0;
            int n = cp437::decode_utf8(s, i, cp);
            ASSERT_GT(n, 0) << "bad UTF-8 at " << i;
            // Text past the last row is dropped; the column never passes cols - 1, so with
            // autowrap off any further characters overwrite the last column.
            if (x < cols && y < rows) {
                at(x, y).glyph = s.substr(i, static_cast<size_t>(n));
                at(x, y).sgr = sgr;
            }
            if (x < cols - 1) ++x;  // autowrap off
            i += static_cast<size_t>(n);
        }
    }
    // Parses ';'-separated decimals and skips any other character such as '?': "11;41" gives {11,
    // 41}, "?25" gives {25}, "" gives {}, and "5;" gives {5, 0} because a trailing empty field
    // counts once a separator was seen.
    std::vector<int> numbers(const std::string& p) {
        std::vector<int> v;
        int cur = 0;
        bool any = false;
        for (char c : p) {
            if (c >= '0' && c <= '9') {
                cur = cur * 10 + (c - '0');
                any = true;
            } else if (c == ';') {
                v.push_back(cur);
                cur = 0;
                any = false;
            }
        }
        if (any || !v.empty()) v.push_back(cur);
        return v;
    }
    void csi(const std::string& p, char f) {
        if (f == 'H') {
            auto v = numbers(p);
            // Missing fields default to 1 and are made zero-based, so "11;41H" puts the cursor at
            // x 40, y 10.
            y = (v.size() > 0 ? v[0] : 1) - 1;
            x = (v.size() > 1 ? v[1] : 1) - 1;
        } else if (f == 'm') {
            auto v = numbers(p);
            // An empty list or a leading 0 resets the attributes and everything else is appended,
            // so "0;37;40" leaves {37, 40} and a later "1" would make it {37, 40, 1}.
            if (v.empty() || v[0] == 0) sgr.clear();
            for (size_t k = (v.empty() ? 0 : (v[0] == 0 ? 1 : 0)); k < v.size(); ++k)
                sgr.push_back(v[k]);
        } else if (f == 'J' && p == "2") {
            // Erase-display clears every cell but leaves the cursor where it was.
            for (auto& c : cells) c = Cell{};
        } else if (f == 'q') {
            // The cursor style is the first parameter, or 0 when there is none.
            cursor_style = numbers(p).empty() ? 0 : numbers(p)[0];
        } else if (f == 'l' && p == "?25") {
            cursor_visible = false;
        } else if (f == 'h' && p == "?25") {
            cursor_visible = true;
        }
    }
};

// Colour offsets indexed by the low three bits of a page colour, added to the 30/40/90/100 bases
// below.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Bit 7 adds parameter 5 when blink is on and otherwise makes the background bright. For example
// 0x4E gives fg 14 → 93 and bg 4 → 41, so {93, 41}; 0x9E without blink gives fg 14 → 93 and bg 1 +
// 8 → 104, so {93, 104}.
std::vector<int> expected_sgr16(u8 a, bool blink) {
    std::vector<int> v;
    int fg = a & 15, bg = (a >> 4) & 7;
    if (a & 0x80) {
        if (blink) {
            v.push_back(5);
        } else {
            bg += 8;
        }
    }
    v.push_back((fg < 8 ? 30 : 90) + kAnsi[fg & 7]);
    v.push_back((bg < 8 ? 40 : 100) + kAnsi[bg & 7]);
    return v;
}

// Compares the fixed 80x25 area cell by cell; ASSERT stops at the first mismatch, and the message
// gives its x,y.
void expect_screen_equals(Screen& scr, const std::array<u8, 4000>& page, bool blink) {
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            size_t i = static_cast<size_t>((y * 80 + x) * 2);
            std::string g;
            cp437::append_glyph(g, page[i]);
            ASSERT_EQ(scr.at(x, y).glyph, g) << x << "," << y;
            ASSERT_EQ(scr.at(x, y).sgr, expected_sgr16(page[i + 1], blink)) << x << "," << y;
        }
    }
}

// Every byte, character and attribute alike, takes the low eight bits of the next generator value,
// so a fixed seed gives the same page on every run.
std::array<u8, 4000> random_page(std::mt19937& rng) {
    std::array<u8, 4000> p{};
    for (auto& b : p) b = static_cast<u8>(rng());
    return p;
}

// The default shape 0x0607 is video::kCursorOverwrite; only the fields set here differ from a
// default VideoState.
backend::VideoState state(u8 col = 0, u8 row = 0, u16 shape = 0x0607, bool blink = true) {
    backend::VideoState s;
    s.col = col;
    s.row = row;
    s.shape = shape;
    s.blink = blink;
    return s;
}

// Runs once with blink on and once with it off, because bit 7 of each attribute is painted
// differently in the two.
TEST(Painter, ReplayedFramesEqualThePage) {
    std::mt19937 rng(7);
    for (bool blink : {true, false}) {
        Painter p(Painter::Options{});
        Screen scr;
        auto page = random_page(rng);
        scr.feed(p.frame(page, state(0, 0, 0x0607, blink)));
        expect_screen_equals(scr, page, blink);
        // Then a run of small changes, each painted as a diff onto the same screen.
        for (int round = 0; round < 20; ++round) {
            // Thirty random bytes per round, characters or attributes, plus a new cursor position.
            // The screen is checked only after all rounds, so every diff must build correctly on
            // the one before.
            for (int k = 0; k < 30; ++k) page[rng() % 4000] = static_cast<u8>(rng());
            scr.feed(p.frame(page, state(static_cast<u8>(rng() % 80), static_cast<u8>(rng() % 25),
                                         0x0607, blink)));
        }
        expect_screen_equals(scr, page, blink);
    }
}

TEST(Painter, SendsOnlyChangedCells) {
    std::mt19937 rng(1);
    Painter p(Painter::Options{});
    auto page = random_page(rng);
    std::string full = p.frame(page, state());
    EXPECT_GT(full.size(), 4000u);
    EXPECT_EQ(p.frame(page, state()), "");  // nothing changed, nothing sent
    // Changes only the character at row 10, column 40, so the diff must move to the one-based
    // 11;41 and send the new glyph.
    page[(10 * 80 + 40) * 2] = 'Q';
    std::string one = p.frame(page, state());
    EXPECT_LT(one.size(), 80u);
    EXPECT_NE(one.find("\x1b[11;41H"), std::string::npos);
    EXPECT_NE(one.find('Q'), std::string::npos);
    EXPECT_EQ(one.rfind("\x1b[?2026h", 0), 0u);  // synchronized output
}

TEST(Painter, CursorShapes) {
    struct Case {
        u16 shape;
        bool visible;
        int style;
    };
    // Three of the shapes are the kCursorOverwrite, kCursorInsert and kCursorHidden values of
    // video.h; 0x0007 is expected to give the same style as 0x0407.
    const Case cases[] = {
        {0x0607, true, 3}, {0x0407, true, 1}, {0x0007, true, 1}, {0x2233, false, 0}};
    for (auto c : cases) {
        Painter p(Painter::Options{});
        Screen scr;
        std::array<u8, 4000> page{};
        // An all-zero page with the cursor at column 12, row 5; only cursor handling is under
        // test.
        scr.feed(p.frame(page, state(12, 5, c.shape)));
        EXPECT_EQ(scr.cursor_visible, c.visible) << std::hex << c.shape;
        if (c.visible) {
            EXPECT_EQ(scr.cursor_style, c.style) << std::hex << c.shape;
            EXPECT_EQ(scr.x, 12);
            EXPECT_EQ(scr.y, 5);
        }
    }
}

TEST(Painter, TrueColourAndMonochrome) {
    std::array<u8, 4000> page{};
    page[0] = 'A';
    page[1] = 0x4E;  // yellow on red
    // With the first option set the painter is expected to write 24-bit colours (38;2 and 48;2)
    // rather than 16-colour codes.
    Painter tc(Painter::Options{true, true, 80, 25});
    std::string out = tc.frame(page, state());
    EXPECT_NE(out.find("38;2;255;255;85;48;2;170;0;0m"), std::string::npos);

    struct Case {
        u8 attr;
        std::vector<int> sgr;
    };
    const Case mono[] = {
        {0x07, {37, 40}}, {0x70, {30, 47}}, {0x00, {30, 40}}, {0x01, {4, 37, 40}}, {0x0F, {97, 40}},
    };
    // Each monochrome case gets a fresh painter and screen but reuses the page, so cell 0,0 still
    // holds 'A' and only its attribute changes.
    for (auto c : mono) {
        Painter p(Painter::Options{});
        Screen scr;
        page[1] = c.attr;
        backend::VideoState st = state();
        // Mode 7 selects the monochrome mapping, whose expected lists differ from expected_sgr16.
        st.mode = 7;
        scr.feed(p.frame(page, st));
        EXPECT_EQ(scr.at(0, 0).sgr, c.sgr) << std::hex << int{c.attr};
    }
}

TEST(Painter, SmallTerminalShowsWhatFitsAndSaysSo) {
    // A 60x20 terminal is smaller than the page: the test expects the top-left of the page in the
    // rows above and a notice on the last row.
    Painter p(Painter::Options{false, true, 60, 20});
    Screen scr(60, 20);
    std::array<u8, 4000> page{};
    for (size_t i = 0; i < 4000; i += 2) {
        page[i] = 'x';
        page[i + 1] = 0x07;
    }
    scr.feed(p.frame(page, state()));
    std::string last;
    for (int x = 0; x < 10; ++x) last += scr.at(x, 19).glyph;
    EXPECT_EQ(last, "need 80x25");
    // Row 18, column 59 is the last page cell that fits above the notice row.
    EXPECT_EQ(scr.at(59, 18).glyph, "x");
}

TEST(Painter, AsciiFallbackWithoutUtf8) {
    // With the second option off every byte sent must be 7-bit. The four adjacent cells share
    // attribute 0, and the find expects their substitutes as one contiguous run.
    Painter p(Painter::Options{false, false, 80, 25});
    std::array<u8, 4000> page{};
    page[0] = 0xC9;
    page[2] = 0xCD;
    page[4] = 0xBA;
    page[6] = 0x82;
    std::string out = p.frame(page, state());
    for (char c : out) EXPECT_LT(static_cast<u8>(c), 0x80);
    EXPECT_NE(out.find("+-|?"), std::string::npos);
}

}  // namespace
}  // namespace zant::plat::terminal
