// The line editor: one-line text fields that scroll horizontally, and number fields whose decimal
// point stays in place. Both edit in place on the screen, follow the shared insert mode and return
// on the first key they do not handle, which stays the last key for the caller.
#pragma once

#include <string>
#include <string_view>

#include "common/ui/ui.h"

namespace zant::ui {

// edit_text flags.
constexpr unsigned kEditMovable = 0x01;        // Scroll Lock ends editing so the box can move
constexpr unsigned kEditReplaceOnType = 0x02;  // the first character typed replaces the text

// Edits `text` in a field at x, y: at most max_len characters, visible_width of them on the screen
// (a 0 takes the other value). Editing starts at the shared cursor position (edit_pos, clamped to
// the field). On return `text` holds the result without trailing blanks; the ending key is
// returned.
u16 edit_text(int x, int y, int max_len, int visible_width, u8 attr, std::string& text,
              unsigned flags);

// The position of the partner of the bracket at `pos` of `text` ("(" and "[" are searched forward,
// ")" and "]" backward, never past either end, passing over stretches between double quotes), or
// -1 when there is no bracket at `pos` or it has no partner. While state().bracket_match is on,
// edit_text highlights both brackets (attribute OR 0Eh) before it waits for each key.
int matching_bracket(std::string_view text, int pos);

// The shared cursor position of text fields; callers may preset it.
int& edit_pos();

// Edits a number of `width` characters with `decimals` fixed decimals at x, y; returns the value,
// which the field then shows formatted.
double edit_number(int x, int y, u8 attr, int width, int decimals, double value);

// Trailing blanks removed, with `leading` also the leading ones.
std::string trim(std::string_view text, bool leading);

// The longest numeric prefix of a text (sign, digits, point, digits), 0 when there is none.
double read_number(std::string_view text);

}  // namespace zant::ui
