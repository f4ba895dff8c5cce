// Drawing on the 80 x 25 text screen: the screen target, cell writes, rectangle save and restore,
// framed and exploding boxes, titles, the cursor stack, moving a box, blink control and the word
// under the cursor. Every primitive clips to the screen, so no write leaves the 4000-byte target.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/ui/ui.h"

namespace zant::ui {

constexpr int kFrameStyles = 8;
// Positions in a frame style's twelve characters.
enum FramePart : int {
    kTopLeft,
    kTop,
    kTopRight,
    kLeft,
    kFill,
    kRight,
    kBottomLeft,
    kBottom,
    kBottomRight,
    kLeftTee,
    kHorizontal,
    kRightTee,
};
// The twelve characters of a frame style (0-7; anything else draws style 0).
const std::array<u8, 12>& frame_chars(int style);

// Cursor shapes (start line * 256 + end line).
constexpr u16 kCursorHidden = 0x2233;
constexpr u16 kCursorOverwrite = 0x0607;
constexpr u16 kCursorInsert = 0x0407;

// Attributes of the toolkit's own lines.
constexpr u8 kErrorAttr = 0x4F;      // white on red
constexpr u8 kErrorCellAttr = 0x4E;  // the character an error points at
constexpr u8 kStatusAttr = 0x1E;
constexpr u8 kHighlightAttr = 0x70;

// All drawing goes to `cells` (4000 bytes) from now on; null means the video memory. Returns the
// previous target (null for the video memory).
u8* set_target(u8* cells);
// The current target's cells.
std::span<u8, kScreenBytes> target_cells();

// Bytes a rectangle with offsets w and h needs in a save buffer (0 for a negative extent).
size_t rect_bytes(int w, int h);
// Copies the rectangle's cells row by row into buf (cells outside the screen are skipped, their
// slots left as they are). Returns rect_bytes(w, h), or 0 when buf is too small.
size_t save_rect(std::span<u8> buf, int x, int y, int w, int h);
void restore_rect(std::span<const u8> buf, int x, int y, int w, int h);

// A box with offsets w and h (w + 1 by h + 1 cells) in one attribute; fill false leaves the
// interior untouched.
void draw_box(int x, int y, int w, int h, u8 attr, int style, bool fill = true);
// As draw_box; when `explode` is set and exploding windows are on, grows the box first.
void explode_box(int x, int y, int w, int h, u8 attr, int style, bool explode, bool fill = true);
// "┤title├" at row y from column x + 1, at most width - 1 title characters; nothing for an empty
// title. The tees are always those of style 0.
void draw_title(std::string_view title, int x, int y, int width, u8 frame_attr, u8 title_attr);

void put_text(int x, int y, u8 attr, std::string_view text);
// "%c" switches the attribute to the code of c for the rest of the text; "%%" writes "%"; a final
// lone "%" is written as itself.
void put_text_esc(int x, int y, u8 attr, std::string_view text);
void put_cell(int x, int y, u8 attr, u8 ch);
void put_chars(int x, int y, std::string_view text);
void put_char(int x, int y, u8 ch);
void put_attrs(int x, int y, u8 attr, int count);
void put_attrs_screen(int x, int y, u8 attr,
                      int count);  // on the video memory, whatever the target
void fill_rect_attrs(int x, int y, int w, int h, u8 attr);
void invert_rect(int x, int y, int w, int h);  // attribute ^ 7Fh
void put_text_screen(int x, int y, u8 attr, std::string_view text);
u8 char_at(int x, int y);  // on the target; 0 outside the screen
u8 attr_at(int x, int y);

u16 cursor_get_shape();
void cursor_set_shape(u16 shape);
struct Pos {
    int x = 0;
    int y = 0;
};
Pos cursor_get_pos();
void cursor_set_pos(int x, int y);
void cursor_push();
void cursor_pop();
void cursor_hide();
// The insert-mode block or the overwrite underline.
void cursor_edit_shape();

// Lets the user move a box (offsets w, h) at x, y with the arrow keys while Scroll Lock stays on;
// `background` holds the cells the box covers (rect_bytes(w, h)) and follows it. Updates x and y.
void move_window(int& x, int& y, int w, int h, std::span<u8> background);
// One step of a move: the window at x, y (its cells go through `box`, room for them) goes to
// nx, ny; `background` gives back what it covered and takes what it now covers.
void shift_window(int& x, int& y, int nx, int ny, int w, int h, std::span<u8> box,
                  std::span<u8> background);

// The word (letters, digits, "_", "$") on the target under the cursor, or "".
std::string word_at_cursor();

bool is_mono();
void blink_off();
void blink_on();
bool blink_is_on();
bool is_frame_char(u8 ch);
// Exchanges the contents of two areas of the same length.
void swap_memory(std::span<u8> a, std::span<u8> b);

// Ctrl-Break: in the runtime it becomes a debugger break request at the next key read; in the
// editor it is swallowed.
void break_handler_on();
void break_handler_off();

// A saved screen rectangle that puts itself back: the way components cover and uncover the
// screen. ok() is false when the buffer could not be allocated (the out-of-memory flag is set).
class SavedRect {
  public:
    SavedRect() = default;
    SavedRect(int x, int y, int w, int h);
    ~SavedRect() { restore(); }
    SavedRect(SavedRect&&) = default;
    SavedRect& operator=(SavedRect&&) = default;

    bool ok() const { return buf_ != nullptr; }
    void restore();  // once; later calls do nothing
    void release();  // forget without restoring
    std::span<u8> bytes() { return {buf_.get(), size_}; }
    void move_to(int x, int y) { x_ = x, y_ = y; }
    Buffer take() { return std::move(buf_); }

  private:
    Buffer buf_;
    size_t size_ = 0;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

}  // namespace zant::ui
