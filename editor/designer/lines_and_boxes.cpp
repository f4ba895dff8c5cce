// Line drawing with the arrow keys and boxes around a block: box-drawing characters join the lines
// they meet, each arm single or double.
#include <array>
#include <string>
#include <vector>

#include "common/ui/screen.h"
#include "editor/designer.h"
#include "editor/designer/designer_internal.h"

namespace zant::editor::designer {

namespace {

constexpr int kHelpLines = 121;
constexpr int kHelpBox = 120;

// The fifteen characters of each box style: corners and edges, the fill, the tees and the inner
// lines.
enum BoxPart : int {
    kTL,
    kT,
    kTR,
    kL,
    kFill,
    kR,
    kBL,
    kB,
    kBR,
    kLTee,
    kMidH,
    kRTee,
    kTTee,
    kMidV,
    kBTee,
};
using BoxChars = std::array<uint8_t, 15>;
constexpr std::array<BoxChars, 11> kBoxStyles = {{
    {0xDA, 0xC4, 0xBF, 0xB3, ' ', 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1},
    {0xD5, 0xCD, 0xB8, 0xB3, ' ', 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF},
    {0xD6, 0xC4, 0xB7, 0xBA, ' ', 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0},
    {0xC9, 0xCD, 0xBB, 0xBA, ' ', 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {'+', '-', '+', '|', ' ', '|', '+', '-', '+', '+', '+', '+', '+', '|', '+'},
    {'*', '*', '*', '*', ' ', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*'},
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
}};

// Arm codes of 0xB3-0xDA: bits 7-6 up, 5-4 right, 3-2 down, 1-0 left; 1 single, 2 double.
constexpr std::array<uint8_t, 40> kArms = {
    0x44, 0x45, 0x46, 0x89, 0x09, 0x06, 0x8A, 0x88, 0x0A, 0x82,  // B3-BC
    0x81, 0x42, 0x05, 0x50, 0x51, 0x15, 0x54, 0x11, 0x55, 0x64,  // BD-C6
    0x98, 0xA0, 0x28, 0xA2, 0x2A, 0xA8, 0x22, 0xAA, 0x62, 0x91,  // C7-D0
    0x26, 0x19, 0x90, 0x60, 0x24, 0x18, 0x99, 0x66, 0x41, 0x14,  // D1-DA
};

enum Dir : int { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
constexpr int arm_shift(int d) { return 6 - 2 * d; }

// Puts the line character with `arms` at (x, y), merged with the arms already there when the mode
// overlays, each arm single or double as the current strokes say.
void put_arms(Session& s, int x, int y, uint8_t arms) {
    const uint8_t all = static_cast<uint8_t>(arms | (overlay() ? arm_code(ch_at(x, y)) : 0));
    uint8_t styled = 0;
    for (int a = 0; a < 4; ++a) {
        if (((all >> arm_shift(a)) & 3) == 0) continue;
        const bool dbl =
            (a == kUp || a == kDown) ? s.style.vertical_double : s.style.horizontal_double;
        styled |= static_cast<uint8_t>((dbl ? 2 : 1) << arm_shift(a));
    }
    if (const uint8_t c = char_for_arms(styled); c != 0) ui::put_char(x, y, c);
}

// The cell left behind by a step in direction dir: its new arms, styled, merged as the mode says.
void draw_step(Session& s, int x, int y, int dir, int entered_from, bool erase) {
    if (field_at(s, x, y) >= 0) return;
    if (erase) {
        ui::put_char(x, y, ' ');
        return;
    }
    uint8_t arms = 0;
    arms |= static_cast<uint8_t>(1 << arm_shift(dir));
    if (entered_from >= 0) arms |= static_cast<uint8_t>(1 << arm_shift(entered_from));
    put_arms(s, x, y, arms);
}

// A box in style `style` around r; line styles join what they meet as line drawing does.
void draw_box_style(Session& s, ScreenRect r, int style) {
    const BoxChars& b = kBoxStyles[static_cast<size_t>(style)];
    const int l = r.left, t = r.top, rr = r.right(), bb = r.bottom();
    if (style <= 3) {
        const bool hd = s.style.horizontal_double, vd = s.style.vertical_double;
        s.style.horizontal_double = style == 1 || style == 3;
        s.style.vertical_double = style == 2 || style == 3;
        auto cell = [&](int x, int y, uint8_t arms) {
            if (field_at(s, x, y) < 0) put_arms(s, x, y, arms);
        };
        const uint8_t h = 0x11, v = 0x44;
        if (r.width_m1 == 0 && r.height_m1 == 0) {
            cell(l, t, 0);
        }
        for (int x = l + 1; x < rr; ++x) {
            cell(x, t, h);
            cell(x, bb, h);
        }
        for (int y = t + 1; y < bb; ++y) {
            cell(l, y, v);
            cell(rr, y, v);
        }
        if (r.width_m1 > 0 && r.height_m1 > 0) {
            cell(l, t, 0x14);
            cell(rr, t, 0x05);
            cell(l, bb, 0x50);
            cell(rr, bb, 0x41);
        } else if (r.height_m1 == 0 && r.width_m1 > 0) {
            cell(l, t, h);
            cell(rr, t, h);
        } else if (r.width_m1 == 0 && r.height_m1 > 0) {
            cell(l, t, v);
            cell(l, bb, v);
        }
        s.style.horizontal_double = hd, s.style.vertical_double = vd;
    } else {
        auto put = [&](int x, int y, uint8_t c) {
            if (field_at(s, x, y) < 0) ui::put_char(x, y, c);
        };
        for (int x = l; x <= rr; ++x) {
            put(x, t, b[kT]);
            put(x, bb, b[kB]);
        }
        for (int y = t; y <= bb; ++y) {
            put(l, y, b[kL]);
            put(rr, y, b[kR]);
        }
        put(l, t, b[kTL]);
        put(rr, t, b[kTR]);
        put(l, bb, b[kBL]);
        put(rr, bb, b[kBR]);
    }
    if (!overlay()) {
        for (int y = t + 1; y < bb; ++y) {
            for (int x = l + 1; x < rr; ++x) {
                if (field_at(s, x, y) < 0) ui::put_char(x, y, ' ');
            }
        }
    }
    s.changed = true;
}

}  // namespace

void line_drawing(Session& s) {
    {
        std::vector<std::string> items = {overlay() ? "Overlay" : "Overwrite", "Single",
                                          "Double horizontal", "Double vertical", "Double"};
        for (;;) {
            items[0] = overlay() ? "Overlay" : "Overwrite";
            const int c = menu(kListLineDrawing, items, kHelpLines, "Line drawing");
            if (c < 0) return;
            if (c == 0) {
                switch_draw_mode();
                continue;
            }
            s.style.horizontal_double = c == 2 || c == 4;
            s.style.vertical_double = c == 3 || c == 4;
            break;
        }
    }
    bool erase = false;
    int from = -1;  // the side the cursor's cell was entered from
    for (;;) {
        ui::cursor_set_shape(erase ? 0x0007 : overlay() ? ui::kCursorOverwrite : ui::kCursorInsert);
        ui::cursor_set_pos(s.x, s.y);
        const uint16_t k = read_key();
        int dir = -1;
        switch (k) {
            case key::kRight:
            case ' ': dir = kRight; break;
            case key::kLeft: dir = kLeft; break;
            case key::kUp: dir = kUp; break;
            case key::kDown: dir = kDown; break;
            case kAlt1: s.style.horizontal_double = false; break;
            case kAlt2: s.style.horizontal_double = true; break;
            case kAlt3: s.style.vertical_double = false; break;
            case kAlt4: s.style.vertical_double = true; break;
            case key::kDel: erase = !erase; break;
            case key::kEnter:
            case key::kEsc: ui::cursor_edit_shape(); return;
            default: break;
        }
        if (dir < 0) continue;
        const int nx = s.x + (dir == kRight) - (dir == kLeft);
        const int ny = s.y + (dir == kDown) - (dir == kUp);
        if (nx < 0 || nx >= kCols || ny < 0 || ny >= kRows) continue;
        // Going on in the same direction draws straight through; a turn keeps the arm entered by.
        draw_step(s, s.x, s.y, dir, from, erase);
        s.changed = true;
        s.x = nx, s.y = ny;
        from = (dir + 2) % 4;
    }
}

// Returns false when the box was not drawn.
bool box_menu(Session& s, ScreenRect r) {
    std::vector<std::string> items = {
        "",      "Single", "Double horizontal", "Double vertical", "Double",
        "Solid", "ASCII",  "Asterisks"};
    for (;;) {
        items[0] = overlay() ? "Overlay" : "Overwrite";
        const int c = menu(kListBoxDrawing, items, kHelpBox, "Box drawing");
        if (c < 0) return false;
        if (c == 0) {
            switch_draw_mode();
            continue;
        }
        draw_box_style(s, r, c - 1);
        return true;
    }
}

}  // namespace zant::editor::designer

namespace zant::editor {

uint8_t arm_code(uint8_t ch) {
    return designer::is_box_char(ch) ? designer::kArms[static_cast<size_t>(ch - 0xB3)] : 0;
}

uint8_t char_for_arms(uint8_t arms) {
    for (size_t i = 0; i < designer::kArms.size(); ++i) {
        if (designer::kArms[i] == arms) return static_cast<uint8_t>(0xB3 + i);
    }
    // A lone arm is drawn as the straight line of its axis.
    const bool vertical = (arms & 0xCC) != 0, horizontal = (arms & 0x33) != 0;
    if (vertical && !horizontal) return (arms & 0x88) ? 0xBA : 0xB3;
    if (horizontal && !vertical) return (arms & 0x22) ? 0xCD : 0xC4;
    return 0;
}

}  // namespace zant::editor
