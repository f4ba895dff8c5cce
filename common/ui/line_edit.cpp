// The line editor.
#include "common/ui/line_edit.h"

#include <algorithm>
#include <charconv>

#include "common/expr/number_format.h"
#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"

namespace zant::ui {

namespace {

bool is_word(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

int end_of_text(const std::string& buf) {
    size_t last = buf.find_last_not_of(' ');
    return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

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

int& edit_pos() { return state().edit_pos; }

std::string trim(std::string_view text, bool leading) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return {};
    size_t begin = leading ? text.find_first_not_of(' ') : 0;
    return std::string(text.substr(begin, end + 1 - begin));
}

double read_number(std::string_view text) {
    size_t i = 0;
    std::string norm;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') norm.push_back('-');
        ++i;
    }
    std::string digits;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') digits.push_back(text[i++]);
    std::string fraction;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') fraction.push_back(text[i++]);
    }
    if (digits.empty() && fraction.empty()) return 0.0;
    norm += digits.empty() ? "0" : digits;
    if (!fraction.empty()) norm += "." + fraction;
    double value = 0.0;
    (void)std::from_chars(norm.data(), norm.data() + norm.size(), value);
    return value;
}

u16 edit_text(int x, int y, int max_len, int visible_width, u8 attr, std::string& text,
              unsigned flags) {
    auto& s = state();
    if (max_len <= 0) max_len = visible_width;
    if (visible_width <= 0) visible_width = max_len;
    visible_width = std::min(visible_width, max_len);
    if (max_len <= 0) return 0;
    Buffer room = alloc_zeroed(static_cast<size_t>(max_len) + 1);
    if (!room) {
        out_of_memory_message();
        return s.last_key;
    }
    std::string buf(static_cast<size_t>(max_len), ' ');
    buf.replace(0, std::min(text.size(), buf.size()), text.substr(0, buf.size()));
    const std::string initial = buf;
    int& pos = s.edit_pos;
    pos = std::clamp(pos, 0, max_len - 1);
    int offset = 0;
    bool replace = (flags & kEditReplaceOnType) != 0;

    cursor_push();
    cursor_edit_shape();
    u16 k = 0;
    for (;;) {
        if (pos < offset) offset = pos;
        if (pos >= offset + visible_width) offset = pos - visible_width + 1;
        put_text(x, y, attr, std::string_view(buf).substr(offset, visible_width));
        if (replace) {
            put_attrs(x, y, kHighlightAttr, std::min(end_of_text(buf) - offset, visible_width));
        }
        cursor_set_pos(x + pos - offset, y);
        k = get_key();
        if (is_printable(k)) {
            if (replace) {
                buf.assign(buf.size(), ' ');
                pos = 0;
            }
            replace = false;
            if (s.insert_mode) {
                buf.insert(buf.begin() + pos, static_cast<char>(k));
                buf.pop_back();
            } else {
                buf[pos] = static_cast<char>(k);
            }
            if (pos < max_len - 1) ++pos;
            continue;
        }
        replace = false;
        bool done = false;
        switch (k) {
            case key::kBackspace:
                if (pos > 0) {
                    buf.erase(buf.begin() + --pos);
                    buf.push_back(' ');
                }
                break;
            case key::kDel:
                buf.erase(buf.begin() + pos);
                buf.push_back(' ');
                break;
            case key::kLeft:
                if (pos > 0) --pos;
                break;
            case key::kRight:
                if (pos < max_len - 1) ++pos;
                break;
            case key::kHome: pos = 0; break;
            case key::kEnd: pos = std::min(end_of_text(buf), max_len - 1); break;
            case key::kCtrlLeft:
                while (pos > 0 && !is_word(buf[pos - 1])) --pos;
                while (pos > 0 && is_word(buf[pos - 1])) --pos;
                break;
            case key::kCtrlRight: {
                int p = pos;
                while (p < max_len && is_word(buf[p])) ++p;
                while (p < max_len && !is_word(buf[p])) ++p;
                if (p < max_len) pos = p;
                break;
            }
            case key::kCtrlU:
                buf = initial;
                pos = 0;
                break;
            case key::kScrollLock:
                if (flags & kEditMovable) {
                    done = true;
                } else {
                    scroll_lock_off();
                }
                break;
            default: done = true; break;
        }
        if (done) break;
    }
    if (pos < offset) offset = pos;
    put_text(x, y, attr, std::string_view(buf).substr(offset, visible_width));
    cursor_pop();
    text = trim(buf, false);
    return k;
}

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
            default: done = ends_number(k); break;
        }
        if (done) break;
    }
    cursor_pop();
    const double result = read_number(trim(f.text, true));
    put_text(x, y, attr, expr::dbl2fld(result, w16, d16));
    return result;
}

}  // namespace zant::ui
