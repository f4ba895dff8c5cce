// The standard small dialogs: text box, number box, Yes/No box and choice box.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/ui/ui.h"

namespace zant::ui {

constexpr u8 kBoxAttr = 0x17;
constexpr u8 kBoxTitleAttr = 0x1F;
constexpr u8 kBoxFieldAttr = 0x1E;
constexpr u8 kQuestionFrameAttr = 0x13;
constexpr unsigned kBoxMovable = 0x01;
constexpr unsigned kBoxReplaceOnType = 0x02;  // the first character typed replaces the text

// Validates an entered text: nonzero accepts it.
using Validator = int (*)(std::string_view text, void* arg);

// A box three rows high around a text field of `width` characters at column x (-1 centres it), row
// y, with the title on its frame. Editing starts at the end of the text. Enter with a non-empty
// text asks `validate` (when given) and closes only when it accepts; Enter returns true, every
// other ending key false (the key stays the last key). With kBoxMovable, Scroll Lock moves the box.
bool text_box(int x, int y, int width, std::string& text, std::string_view title,
              Validator validate = nullptr, void* arg = nullptr, unsigned flags = 0);

// The same box around a number field; returns the number.
double number_box(int x, int y, int width, int decimals, std::string_view title,
                  double value = 0.0);

// Yes, No, or Cancel when the box was left with Esc (or another key); boolean callers treat
// Cancel as No.
enum class YesNo { Yes, No, Cancel };
YesNo yes_no_box(std::string_view question, int row);

// Editor: the question with a list of choices; the chosen index when the list ended with Enter,
// else -1.
int choice_box(std::string_view question, int row, std::span<const std::string_view> items);

}  // namespace zant::ui
