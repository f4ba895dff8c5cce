// Screen output and windows.
#include "common/ui/screen.h"

#include <algorithm>
#include <cstring>

#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/mem.h"
#include "platform/video.h"

namespace zant::ui {

namespace {

// clang-format off
constexpr std::array<std::array<u8, 12>, kFrameStyles> kFrames = {{
    // TL    T     TR    L     fill  R     BL    B     BR    LT    H     RT
    {0xDA, 0xC4, 0xBF, 0xB3, 0x20, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4},  // ┌─┐│ │└─┘├─┤
    {0xD5, 0xCD, 0xB8, 0xB3, 0x20, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5},  // ╒═╕│ │╘═╛╞═╡
    {0xD6, 0xC4, 0xB7, 0xBA, 0x20, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6},  // ╓─╖║ ║╙─╜╟─╢
    {0xC9, 0xCD, 0xBB, 0xBA, 0x20, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9},  // ╔═╗║ ║╚═╝╠═╣
    {0xDB, 0xDF, 0xDB, 0xDB, 0x20, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB, 0xDB},  // █▀██ ██▄████
    {'+',  '-',  '+',  '|',  ' ',  '|',  '+',  '-',  '+',  '+',  '+',  '+'},
    {'*',  '*',  '*',  '*',  ' ',  '*',  '*',  '*',  '*',  '*',  '*',  '*'},
    {' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' ',  ' '},
}};
// clang-format on

bool on_screen(int x, int y) { return x >= 0 && x < kScreenCols && y >= 0 && y < kScreenRows; }

// Each cell takes two bytes, the character and then its attribute, so (x, y) lands at (y *
// kScreenCols + x) * 2; callers check on_screen first, because this does no bounds check.
size_t offset(int x, int y) { return static_cast<size_t>(y * kScreenCols + x) * 2; }

// A null target means the live video page; any other pointer is an off-screen screen-sized buffer
// chosen with set_target, so every drawing call below follows that choice.
u8* cells_of(u8* target) { return target ? target : plat::mem::video_page().data(); }

u8* cells() { return cells_of(state().target); }

// Cells outside the screen are dropped without notice, which lets text and boxes run past an edge
// and come out clipped.
void set_cell(u8* c, int x, int y, u8 attr, u8 ch) {
    if (!on_screen(x, y)) return;
    c[offset(x, y)] = ch;
    c[offset(x, y) + 1] = attr;
}

void text_into(u8* c, int x, int y, u8 attr, std::string_view text) {
    for (char ch : text) set_cell(c, x++, y, attr, static_cast<u8>(ch));
}

// Only attribute bytes change here; the characters stay as they were.
void attrs_into(u8* c, int x, int y, u8 attr, int count) {
    for (int i = 0; i < count; ++i) {
        if (on_screen(x + i, y)) c[offset(x + i, y) + 1] = attr;
    }
}

bool is_word_char(u8 ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '$';
}

// Break hooks: the runtime records a pending break for its own loop to act on, while every other
// program gets a hook that does nothing (see break_handler_on).
void break_seen() { state().break_pending = true; }
void break_ignored() {}

}  // namespace

// A style out of range falls back to style 0, the single-line frame.
const std::array<u8, 12>& frame_chars(int style) {
    return kFrames[style >= 0 && style < kFrameStyles ? style : 0];
}

// The previous target is returned so the caller can put it back once its off-screen drawing is
// done, as move_window does.
u8* set_target(u8* target) {
    u8* previous = state().target;
    state().target = target;
    return previous;
}

std::span<u8, kScreenBytes> target_cells() {
    return std::span<u8, kScreenBytes>(cells(), kScreenBytes);
}

// w and h are inclusive extents: a rectangle from x to x + w spans w + 1 columns. For w = 3, h = 1
// that is 4 * 2 * 2 = 16 bytes. A negative extent gives 0, which save_rect and restore_rect treat
// as nothing to do.
size_t rect_bytes(int w, int h) {
    if (w < 0 || h < 0) return 0;
    return static_cast<size_t>(w + 1) * static_cast<size_t>(h + 1) * 2;
}

// An off-screen cell still takes its two-byte slot in buf (i advances in the loop header), so the
// layout always matches restore_rect. Returns the bytes used, or 0 when buf is too small.
size_t save_rect(std::span<u8> buf, int x, int y, int w, int h) {
    size_t need = rect_bytes(w, h);
    if (need == 0 || buf.size() < need) return 0;
    const u8* c = cells();
    size_t i = 0;
    for (int r = y; r <= y + h; ++r) {
        for (int col = x; col <= x + w; ++col, i += 2) {
            if (!on_screen(col, r)) continue;
            buf[i] = c[offset(col, r)];
            buf[i + 1] = c[offset(col, r) + 1];
        }
    }
    return need;
}

void restore_rect(std::span<const u8> buf, int x, int y, int w, int h) {
    size_t need = rect_bytes(w, h);
    if (need == 0 || buf.size() < need) return;
    u8* c = cells();
    size_t i = 0;
    for (int r = y; r <= y + h; ++r) {
        for (int col = x; col <= x + w; ++col, i += 2) {
            if (!on_screen(col, r)) continue;
            c[offset(col, r)] = buf[i];
            c[offset(col, r) + 1] = buf[i + 1];
        }
    }
}

// Each frame row reads three neighbouring table entries from first: the left, middle and right
// characters. Without fill, interior rows draw only their two sides and leave the inside
// untouched.
void draw_box(int x, int y, int w, int h, u8 attr, int style, bool fill) {
    if (w < 1 || h < 1) return;
    const auto& f = frame_chars(style);
    u8* c = cells();
    for (int r = 0; r <= h; ++r) {
        int first = r == 0 ? kTopLeft : r == h ? kBottomLeft : kLeft;
        set_cell(c, x, y + r, attr, f[first]);
        if (r == 0 || r == h || fill) {
            for (int i = 1; i < w; ++i) set_cell(c, x + i, y + r, attr, f[first + 1]);
        }
        set_cell(c, x + w, y + r, attr, f[first + 2]);
    }
}

void explode_box(int x, int y, int w, int h, u8 attr, int style, bool explode, bool fill) {
    // Narrower or flatter boxes have nothing to grow (and a width of 0 would divide by zero).
    if (explode && state().exploding && w >= 2 && h >= 2) {
        // The width steps share about 100 ms: w = 40 gives 2 ms a step, and any w over 100 gives
        // 0, which skips the sleeps. Height steps pause half as long again, so 2 ms becomes 3.
        const u32 pause = static_cast<u32>(100 / w);
        // A box two rows high grows sideways along its top row; a taller one grows from its middle
        // row and then spreads up and down from there.
        const int mid = h == 2 ? y : y + h / 2;
        for (int i = 2; i <= w; ++i) {
            if (pause > 0) plat::clock::sleep_ms(pause);
            draw_box(x + w / 2 - i / 2, mid, i, 2, attr, style, fill);
        }
        for (int i = 2; i <= h; ++i) {
            if (pause * 3 / 2 > 0) plat::clock::sleep_ms(pause * 3 / 2);
            draw_box(x, y + h / 2 - i / 2, w, i, attr, style, fill);
        }
    }
    // The full box is always drawn last, so the result is the same whether or not it exploded.
    draw_box(x, y, w, h, attr, style, fill);
}

// The title is cut to width - 1 characters and framed by style-0 tees whatever the box style. For
// x = 2 and "Rules", the tee goes at column 3, the text at 4-8 and the closing tee at 9.
void draw_title(std::string_view title, int x, int y, int width, u8 frame_attr, u8 title_attr) {
    if (title.empty()) return;
    const auto& f = frame_chars(0);
    if (width >= 1 && title.size() > static_cast<size_t>(width - 1))
        title = title.substr(0, width - 1);
    u8* c = cells();
    set_cell(c, x + 1, y, frame_attr, f[kRightTee]);
    text_into(c, x + 2, y, title_attr, title);
    set_cell(c, x + 2 + static_cast<int>(title.size()), y, frame_attr, f[kLeftTee]);
}

void put_text(int x, int y, u8 attr, std::string_view text) {
    text_into(cells(), x, y, attr, text);
}

// "%" followed by a byte makes that byte the attribute for the rest of the text, "%%" prints a
// single "%", and a "%" at the very end is printed as it is.
void put_text_esc(int x, int y, u8 attr, std::string_view text) {
    u8* c = cells();
    for (size_t i = 0; i < text.size(); ++i) {
        u8 ch = static_cast<u8>(text[i]);
        if (ch == '%' && i + 1 < text.size()) {
            u8 next = static_cast<u8>(text[++i]);
            if (next != '%') {
                attr = next;
                continue;
            }
        }
        set_cell(c, x++, y, attr, ch);
    }
}

void put_cell(int x, int y, u8 attr, u8 ch) { set_cell(cells(), x, y, attr, ch); }

// Only characters change here; each cell keeps its attribute.
void put_chars(int x, int y, std::string_view text) {
    u8* c = cells();
    for (char ch : text) {
        if (on_screen(x, y)) c[offset(x, y)] = static_cast<u8>(ch);
        ++x;
    }
}

void put_char(int x, int y, u8 ch) {
    if (on_screen(x, y)) cells()[offset(x, y)] = ch;
}

void put_attrs(int x, int y, u8 attr, int count) { attrs_into(cells(), x, y, attr, count); }

// The _screen variants write to the live video page even while drawing is aimed at an off-screen
// buffer.
void put_attrs_screen(int x, int y, u8 attr, int count) {
    attrs_into(cells_of(nullptr), x, y, attr, count);
}

void fill_rect_attrs(int x, int y, int w, int h, u8 attr) {
    if (w < 0 || h < 0) return;
    for (int r = y; r <= y + h; ++r) put_attrs(x, r, attr, w + 1);
}

// XOR with 7Fh flips the foreground and background colour bits but leaves the top bit alone;
// inverting the same rectangle twice restores it.
void invert_rect(int x, int y, int w, int h) {
    if (w < 0 || h < 0) return;
    u8* c = cells();
    for (int r = y; r <= y + h; ++r) {
        for (int col = x; col <= x + w; ++col) {
            if (on_screen(col, r)) c[offset(col, r) + 1] ^= 0x7F;
        }
    }
}

void put_text_screen(int x, int y, u8 attr, std::string_view text) {
    text_into(cells_of(nullptr), x, y, attr, text);
}

u8 char_at(int x, int y) { return on_screen(x, y) ? cells()[offset(x, y)] : 0; }
u8 attr_at(int x, int y) { return on_screen(x, y) ? cells()[offset(x, y) + 1] : 0; }

u16 cursor_get_shape() { return plat::video::cursor_shape(); }
void cursor_set_shape(u16 shape) { plat::video::set_cursor_shape(shape); }

Pos cursor_get_pos() {
    auto p = plat::video::cursor_pos();
    return {p.col, p.row};
}

void cursor_set_pos(int x, int y) {
    plat::video::set_cursor_pos(static_cast<u8>(std::clamp(x, 0, kScreenCols - 1)),
                                static_cast<u8>(std::clamp(y, 0, kScreenRows - 1)));
}

// Shapes are kept on a stack, so each cursor_push must be matched by a cursor_pop in nested order.
void cursor_push() {
    auto& s = state();
    s.cursor_stack[s.cursor_top++] = cursor_get_shape();
}

void cursor_pop() {
    auto& s = state();
    cursor_set_shape(s.cursor_stack[--s.cursor_top]);
}

void cursor_hide() { cursor_set_shape(kCursorHidden); }

void cursor_edit_shape() {
    cursor_set_shape(state().insert_mode ? kCursorInsert : kCursorOverwrite);
}

// The box is lifted and the old background put back before the background at the new place is
// saved. Any other order would copy part of the box into the saved background wherever the old and
// new places overlap.
void shift_window(int& x, int& y, int nx, int ny, int w, int h, std::span<u8> box,
                  std::span<u8> background) {
    save_rect(box, x, y, w, h);
    restore_rect(background, x, y, w, h);
    x = nx;
    y = ny;
    save_rect(background, x, y, w, h);
    restore_rect(box, x, y, w, h);
}

// background must hold the screen under the window at (x, y). Moves keep row 0 free, keep the
// bottom edge at row 23 or above and keep the right edge on screen. Enter or Esc turns Scroll Lock
// off, which ends the loop.
void move_window(int& x, int& y, int w, int h, std::span<u8> background) {
    const size_t bytes = rect_bytes(w, h);
    if (bytes == 0 || background.size() < bytes) return;
    status_push(std::string("Move window with \x1B\x18\x19\x1A"), false);
    Buffer box = alloc_zeroed(bytes);
    if (!box) {
        status_pop();
        out_of_memory_message();
        // With Scroll Lock turned off, a caller that loops while it is on stops instead of trying
        // again.
        scroll_lock_off();
        return;
    }
    std::span<u8> box_cells(box.get(), bytes);
    cursor_push();
    cursor_hide();
    // The box is put together off screen and shown whole, so it never flickers.
    Buffer shadow = alloc_zeroed(kScreenBytes);
    u8* video = cells_of(nullptr);
    // If the shadow buffer cannot be had, drawing goes straight to the screen and only the
    // flicker-free display is lost.
    u8* previous = shadow ? set_target(shadow.get()) : state().target;
    while (scroll_lock_on()) {
        u16 key = 0;
        // No key yet: keep polling while Scroll Lock stays on.
        if (!next_move_key(key)) continue;
        if (shadow) std::memcpy(shadow.get(), video, kScreenBytes);
        int nx = x, ny = y;
        switch (key) {
            case key::kUp: ny = std::max(1, y - 1); break;
            case key::kDown: ny = std::min(std::max(1, 23 - h), y + 1); break;
            case key::kLeft: nx = std::max(0, x - 1); break;
            case key::kRight: nx = std::min(std::max(0, kScreenCols - 1 - w), x + 1); break;
            case key::kEnter:
            case key::kEsc: scroll_lock_off(); break;
            default: break;
        }
        shift_window(x, y, nx, ny, w, h, box_cells, background);
        if (shadow) std::memcpy(video, shadow.get(), kScreenBytes);
    }
    if (shadow) set_target(previous);
    cursor_pop();
    status_pop();
}

// Word characters are letters, digits, "_" and "$". The scan goes left from the cursor to the
// start of the word, then right to its end; the result is empty when the cursor is not on a word
// character.
std::string word_at_cursor() {
    Pos p = cursor_get_pos();
    if (!is_word_char(char_at(p.x, p.y))) return {};
    int start = p.x;
    while (start > 0 && is_word_char(char_at(start - 1, p.y))) --start;
    std::string word;
    for (int col = start; col < kScreenCols && is_word_char(char_at(col, p.y)); ++col) {
        word.push_back(static_cast<char>(char_at(col, p.y)));
    }
    return word;
}

bool is_mono() { return plat::video::is_mono(); }

void blink_off() {
    if (!is_mono()) plat::video::set_blink(false);
}

void blink_on() {
    if (!is_mono()) plat::video::set_blink(true);
}

// Reads bit 20h of the mode-control byte kept in the BIOS data area.
bool blink_is_on() {
    return (plat::mem::peek8(plat::mem::bda::kSegment, plat::mem::bda::kModeControl) & 0x20) != 0;
}

// In code page 437, 179-223 covers the box-drawing and block characters.
bool is_frame_char(u8 ch) { return ch >= 179 && ch <= 223; }

// Only the length of the shorter span is swapped.
void swap_memory(std::span<u8> a, std::span<u8> b) {
    std::swap_ranges(a.begin(),
                     a.begin() + static_cast<std::ptrdiff_t>(std::min(a.size(), b.size())),
                     b.begin());
}

void break_handler_on() {
    plat::kbd::set_break_hook(state().program == Program::Runtime ? break_seen : break_ignored);
}

void break_handler_off() { plat::kbd::set_break_hook(nullptr); }

// buf_ stays empty when the size is 0 or the allocation fails, and restore then does nothing.
// restore frees the buffer, so a second call does nothing, while release drops the saved cells
// without drawing them.
SavedRect::SavedRect(int x, int y, int w, int h) : x_(x), y_(y), w_(w), h_(h) {
    size_ = rect_bytes(w, h);
    if (size_ == 0) return;
    buf_ = alloc_zeroed(size_);
    if (buf_) save_rect(bytes(), x, y, w, h);
}

void SavedRect::restore() {
    if (!buf_) return;
    restore_rect(bytes(), x_, y_, w_, h_);
    buf_.reset();
}

void SavedRect::release() { buf_.reset(); }

}  // namespace zant::ui
