// The number field of the line editor and the number box around it.
#include <algorithm>

#include "common/expr/number_format.h"
#include "common/ui/dialogs.h"
#include "common/ui/dialogs_internal.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"

namespace zant::ui {

namespace {

// A number field: the text, its decimal point and the part of the field a position belongs to.
struct NumberField {
    std::string text;
    int width = 0;
    int point = -1;  // position of the ".", -1 without decimals

    // [begin, end) of the digits on the same side of the point as pos.
    std::pair<int, int> part(int pos) const {
        if (point < 0) return {0, width};
        return pos < point ? std::pair{0, point} : std::pair{point + 1, width};
    }
    void insert(int pos, char c) {
        auto [b, e] = part(pos);
        for (int i = e - 1; i > pos; --i) text[i] = text[i - 1];
        text[pos] = c;
        (void)b;
    }
    void erase(int pos) {
        auto [b, e] = part(pos);
        for (int i = pos; i < e - 1; ++i) text[i] = text[i + 1];
        text[e - 1] = ' ';
        (void)b;
    }
    int right(int pos) const {
        int next = pos + 1;
        if (next == point) ++next;
        return next < width ? next : pos;
    }
    int left(int pos) const {
        int prev = pos - 1;
        if (prev == point) --prev;
        return prev >= 0 ? prev : pos;
    }
};

// Keys that end a number field besides every code above 254.
bool ends_number(u16 k) { return k == key::kTab || k == key::kEnter || k == key::kEsc || k > 254; }

}  // namespace

double edit_number(int x, int y, u8 attr, int width, int decimals, double value) {
    width = std::clamp(width, 0, expr::kMaxFieldWidth);
    if (width == 0) return value;
    const auto w16 = static_cast<int16_t>(width);
    const auto d16 = static_cast<int16_t>(std::clamp(decimals, 0, expr::kMaxFieldDecimals));
    NumberField f{expr::dbl2fld(value, w16, d16), width, -1};
    const size_t dot = f.text.find('.');
    if (d16 > 0 && dot != std::string::npos) f.point = static_cast<int>(dot);

    int pos = f.point == 0 ? 1 : 0;
    if (pos >= width) pos = 0;
    bool fresh = true;
    cursor_push();
    cursor_edit_shape();
    for (;;) {
        put_text(x, y, attr, f.text);
        cursor_set_pos(x + pos, y);
        const u16 k = get_key();
        if ((k >= '0' && k <= '9') || k == '-') {
            if (fresh) {
                for (int i = 0; i < width; ++i) {
                    if (i != f.point) f.text[i] = ' ';
                }
                fresh = false;
            }
            if (pos == f.point) pos = f.right(pos);
            if (state().insert_mode) {
                f.insert(pos, static_cast<char>(k));
            } else {
                f.text[pos] = static_cast<char>(k);
            }
            pos = f.right(pos);
            continue;
        }
        if (k == '.') {
            if (f.point < 0) continue;
            if (pos <= f.point) {
                // The digits before the cursor become the integer part.
                fresh = false;
                double typed = read_number(trim(f.text.substr(0, pos), true));
                f.text = expr::dbl2fld(typed, w16, d16);
            }
            pos = f.point + 1 < width ? f.point + 1 : pos;
            continue;
        }
        bool done = false;
        switch (k) {
            case key::kBackspace: {
                int target = pos - 1;
                if (target == f.point) --target;
                if (target >= 0) {
                    f.erase(target);
                    pos = target;
                }
                break;
            }
            case key::kDel:
                if (pos != f.point) f.erase(pos);
                break;
            case key::kLeft: pos = f.left(pos); break;
            case key::kRight: pos = f.right(pos); break;
            case key::kHome: pos = f.point == 0 ? f.right(0) : 0; break;
            case key::kEnd: pos = width - 1 == f.point ? f.left(width - 1) : width - 1; break;
            case key::kMouse:
                // A click in the field places the cursor (never on the point); any other ends
                // editing for the caller.
                if (mouse_click_in(x, y, width, 1)) {
                    pos = mouse().col - x;
                    if (pos == f.point) pos = f.right(pos);
                } else {
                    done = true;
                }
                break;
            default: done = ends_number(k); break;
        }
        if (done) break;
    }
    cursor_pop();
    const double result = read_number(trim(f.text, true));
    put_text(x, y, attr, expr::dbl2fld(result, w16, d16));
    return result;
}

double number_box(int x, int y, int width, int decimals, std::string_view title, double value) {
    DialogScope dialog;
    FieldBox b = field_box(x, y, width, title);
    SavedRect under(b.x, b.y, b.w, b.h);
    if (!under.ok()) {
        out_of_memory_message();
        return value;
    }
    draw_field_box(b, title, true);
    // Clicks outside the field leave the box open.
    double result = value;
    do {
        result = edit_number(b.x + 1, b.y + 1, kBoxFieldAttr, width, decimals, result);
    } while (state().last_key == key::kMouse);
    return result;
}

}  // namespace zant::ui
