// The box shared by the text box and the number box.
#pragma once

#include <algorithm>
#include <string_view>

#include "common/ui/dialogs.h"
#include "common/ui/screen.h"

namespace zant::ui {

// The frame of a text or number box: inner width for the field or the title with its tees.
struct FieldBox {
    int x = 0, y = 0, w = 0, h = 2;
};

inline FieldBox field_box(int x, int y, int width, std::string_view title) {
    FieldBox b;
    const int inner = std::max(width, static_cast<int>(title.size()) + 2);
    b.w = inner + 1;
    b.x = x < 0 ? (kScreenCols - (b.w + 1)) / 2 : x;
    b.y = y;
    return b;
}

inline void draw_field_box(const FieldBox& b, std::string_view title, bool explode) {
    explode_box(b.x, b.y, b.w, b.h, kBoxAttr, 0, explode);
    draw_title(title, b.x, b.y, b.w - 1, kBoxAttr, kBoxTitleAttr);
}

}  // namespace zant::ui
