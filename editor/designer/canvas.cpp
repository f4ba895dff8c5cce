// Typing on the screen being designed: text runs between box characters and fields, rows, moving
// by words, and stretching an area from the cursor.
#include <algorithm>
#include <cstdlib>

#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"

namespace zant::editor::designer {

namespace {

// Where a run of text ends: the box characters and the block shades.
bool is_run_stop(uint8_t c) { return c >= 0xB3 && c <= 0xDF; }

// The scan runs right from x until it meets a box or shade character, the screen's right edge, or
// a cell a field covers. The start cell counts even inside a field. With text in columns 5..6 and
// a box character at 7, run_end(5) is 7.
int run_end(Session& s, int x, int y) {
    int e = x;
    while (e < kCols && !is_run_stop(ch_at(e, y)) && (e == x || field_at(s, e, y) < 0)) ++e;
    return e;  // one past the run
}

}  // namespace

// Lets the author stretch `r` from its top-left corner: arrows move the free corner. Returns the
// key that ended it (Enter, Esc, or for blocks one of the block keys).
uint16_t stretch(ScreenRect& r, bool wide, bool high, bool block) {
    // The anchor is r's top-left corner on entry, and the free corner starts at its bottom-right.
    const int ax = r.left, ay = r.top;
    int fx = r.right(), fy = r.bottom();
    for (;;) {
        // The rectangle is rebuilt each round so the free corner may cross the anchor: anchor 10
        // with the free corner at 7 gives left 7 and width_m1 3.
        const int l = std::min(ax, fx), t = std::min(ay, fy);
        r = ScreenRect{static_cast<uint8_t>(l), static_cast<uint8_t>(t),
                       static_cast<uint8_t>(std::abs(fx - ax)),
                       static_cast<uint8_t>(std::abs(fy - ay))};
        ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        ui::cursor_set_pos(fx, fy);
        const uint16_t k = read_key();
        // Inverting again on every key leaves the display as it was when stretch returns.
        ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        int nx = fx, ny = fy;
        switch (k) {
            case key::kLeft: --nx; break;
            case key::kRight: ++nx; break;
            case key::kUp: --ny; break;
            case key::kDown: ++ny; break;
            case key::kTab: nx += 10; break;
            case key::kShiftTab: nx -= 10; break;
            case key::kHome: nx = 0; break;
            case key::kEnd: nx = kCols - 1; break;
            case key::kPgUp:
            case key::kCtrlHome: ny = 0; break;
            case key::kPgDn:
            case key::kCtrlEnd: ny = kRows - 1; break;
            case kCtrlPgUp: nx = 0, ny = 0; break;
            case key::kEnter:
            case key::kEsc: return k;
            default:
                if (block && (k == kAltB || k == kAltM || k == kF8 || k == key::kAltD ||
                              k == key::kDel || k == ctrl('Y'))) {
                    return k;
                }
                // Ignored keys skip the clamp and redraw the same rectangle.
                continue;
        }
        // Jumps such as Tab may overshoot, so the free corner is clamped back onto the screen.
        nx = std::clamp(nx, 0, kCols - 1);
        ny = std::clamp(ny, 0, kRows - 1);
        // Without `wide` or `high`, that coordinate of the free corner never moves, so the area
        // stays one column or one row.
        if (wide) fx = nx;
        if (high) fy = ny;
    }
}

void insert_char(Session& s, uint8_t c) {
    const int end = run_end(s, s.x, s.y);
    if (ui::state().insert_mode) {
        // In insert mode the run shifts one cell right from the cursor, and the run's last
        // character is overwritten. For a run in columns 5..8 (end 9), 8 takes 7, 7 takes 6, then
        // 6 takes 5.
        for (int i = end - 1; i > s.x; --i) ui::put_char(i, s.y, ch_at(i - 1, s.y));
    }
    ui::put_char(s.x, s.y, c);
    if (s.x < kCols - 1) ++s.x;
    s.changed = true;
}

// The rest of the run shifts left one cell, and character 0 fills the run's last cell.
void delete_at(Session& s, int x) {
    const int end = run_end(s, x, s.y);
    for (int i = x; i < end - 1; ++i) ui::put_char(i, s.y, ch_at(i + 1, s.y));
    ui::put_char(end - 1, s.y, 0);
    s.changed = true;
}

void blank_run(Session& s) {
    // The run reaches out to the nearest box characters on each side, but not shade characters.
    // Cells inside fields and box characters are kept.
    int l = s.x, r = s.x;
    while (l > 0 && !is_box_char(ch_at(l - 1, s.y))) --l;
    while (r < kCols - 1 && !is_box_char(ch_at(r + 1, s.y))) ++r;
    for (int i = l; i <= r; ++i) {
        if (field_at(s, i, s.y) < 0 && !is_box_char(ch_at(i, s.y))) ui::put_char(i, s.y, ' ');
    }
    s.changed = true;
}

void delete_row(Session& s) {
    const int y = s.y;
    for (const ScreenField& f : s.table.fields) {
        // Deleting the row is refused when a shown field reaches into it from above, or when a
        // field of more than one row starts on it.
        if (is_shown(f) && f.head.top < y && f.head.top + f.head.height_m1 >= y) {
            editor_message(msg::kAreaCrossesFields);
            return;
        }
        if (is_shown(f) && f.head.height_m1 > 0 && f.head.top == y) {
            editor_message(msg::kAreaCrossesFields);
            return;
        }
    }
    // Every row below moves up one, and the bottom row becomes blanks with attribute 0x07.
    for (int r = y; r < kRows - 1; ++r) {
        for (int c = 0; c < kCols; ++c) ui::put_cell(c, r, at_attr(c, r + 1), ch_at(c, r + 1));
    }
    for (int c = 0; c < kCols; ++c) ui::put_cell(c, kRows - 1, 0x07, ' ');
    for (ScreenField& f : s.table.fields) {
        if (is_shown(f) && f.head.top >= y && f.head.top > 0) --f.head.top;
    }
    draw_fields(s);
    s.changed = true;
}

void word_right(Session& s) {
    // The cursor skips to the end of the current word and then past the spaces after it, stopping
    // at the last column.
    int x = s.x;
    while (x < kCols - 1 && ch_at(x, s.y) != ' ') ++x;
    while (x < kCols - 1 && ch_at(x, s.y) == ' ') ++x;
    s.x = x;
}

void word_left(Session& s) {
    int x = s.x;
    // The cursor steps back one cell, skips spaces, then goes back to the first character of that
    // word.
    if (x > 0) --x;
    while (x > 0 && ch_at(x, s.y) == ' ') --x;
    while (x > 0 && ch_at(x - 1, s.y) != ' ') --x;
    s.x = x;
}

void enter_key(Session& s) {
    // On the last row Enter does nothing.
    if (s.y >= kRows - 1) return;
    ++s.y;
    int x = s.x;
    while (x >= 0 && !is_box_char(ch_at(x, s.y))) --x;
    // The cursor lands just right of the nearest box character at or left of its column on the new
    // row, or at column 0 when there is none. With a box character at column 10 and the cursor at
    // 30, it lands on 11.
    s.x = x < 0 ? 0 : std::min(x + 1, kCols - 1);
}

}  // namespace zant::editor::designer
