// The line editor.
#include "common/ui/line_edit.h"

#include <algorithm>
#include <charconv>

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

constexpr u8 kBracketBits = 0x0E;

}  // namespace

int matching_bracket(std::string_view text, int pos) {
    if (pos < 0 || static_cast<size_t>(pos) >= text.size()) return -1;
    const char here = text[static_cast<size_t>(pos)];
    char partner = 0;
    int step = 1;
    switch (here) {
        case '(': partner = ')'; break;
        case '[': partner = ']'; break;
        case ')':
            partner = '(';
            step = -1;
            break;
        case ']':
            partner = '[';
            step = -1;
            break;
        default: return -1;
    }
    const int size = static_cast<int>(text.size());
    int level = 1;
    for (int i = pos + step; i >= 0 && i < size; i += step) {
        const char c = text[static_cast<size_t>(i)];
        if (c == '"') {
            // A string is passed over whole; one that never ends hides everything after it.
            i += step;
            while (i >= 0 && i < size && text[static_cast<size_t>(i)] != '"') i += step;
            if (i < 0 || i >= size) return -1;
        } else if (c == here) {
            ++level;
        } else if (c == partner && --level == 0) {
            return i;
        }
    }
    return -1;
}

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

namespace {

// One edit under way: the text padded with blanks to its maximum length, the cursor (the shared
// edit position) and the first character shown.
struct LineView {
    int x = 0, y = 0;
    int max_len = 0, visible_width = 0;
    u8 attr = 0;
    std::string buf;
    int& pos;
    int offset = 0;
    // The next printable key replaces the whole text (which is shown highlighted until then).
    bool replace = false;

    // Scrolls the cursor into view and draws the visible part, with the brackets around the cursor
    // marked while bracket matching is on.
    void draw() {
        if (pos < offset) offset = pos;
        if (pos >= offset + visible_width) offset = pos - visible_width + 1;
        put_text(x, y, attr, std::string_view(buf).substr(offset, visible_width));
        if (replace) {
            put_attrs(x, y, kHighlightAttr, std::min(end_of_text(buf) - offset, visible_width));
        }
        if (state().bracket_match) {
            const int partner = matching_bracket(buf, pos);
            if (partner >= 0) {
                for (const int at : {pos, partner}) {
                    if (at >= offset && at < offset + visible_width) {
                        put_attrs(x + at - offset, y, static_cast<u8>(attr | kBracketBits), 1);
                    }
                }
            }
        }
        cursor_set_pos(x + pos - offset, y);
    }

    // A printable key: inserted or typed over as the insert mode says.
    void type(char c) {
        if (replace) {
            buf.assign(buf.size(), ' ');
            pos = 0;
        }
        replace = false;
        if (state().insert_mode) {
            buf.insert(buf.begin() + pos, c);
            buf.pop_back();
        } else {
            buf[pos] = c;
        }
        if (pos < max_len - 1) ++pos;
    }

    // The Ctrl-arrow keys: to the start of the word before, or of the next word (when one follows).
    void word_left() {
        while (pos > 0 && !is_word(buf[pos - 1])) --pos;
        while (pos > 0 && is_word(buf[pos - 1])) --pos;
    }
    void word_right() {
        int p = pos;
        while (p < max_len && is_word(buf[p])) ++p;
        while (p < max_len && !is_word(buf[p])) ++p;
        if (p < max_len) pos = p;
    }

    // Any other key. False when the key ends the edit: keys without a meaning here, and Scroll
    // Lock when the caller moves the box.
    bool edit(u16 k, const std::string& initial, unsigned flags) {
        replace = false;
        switch (k) {
            case key::kBackspace:
                if (pos > 0) {
                    buf.erase(buf.begin() + --pos);
                    buf.push_back(' ');
                }
                return true;
            case key::kDel:
                buf.erase(buf.begin() + pos);
                buf.push_back(' ');
                return true;
            case key::kLeft:
                if (pos > 0) --pos;
                return true;
            case key::kRight:
                if (pos < max_len - 1) ++pos;
                return true;
            case key::kHome: pos = 0; return true;
            case key::kEnd: pos = std::min(end_of_text(buf), max_len - 1); return true;
            case key::kCtrlLeft: word_left(); return true;
            case key::kCtrlRight: word_right(); return true;
            case key::kMouse:
                // A click in the field places the cursor; any other ends editing for the caller.
                if (!mouse_click_in(x, y, visible_width, 1)) return false;
                pos = std::min(offset + mouse().col - x, max_len - 1);
                return true;
            case key::kCtrlU:
                buf = initial;
                pos = 0;
                return true;
            case key::kScrollLock:
                if (flags & kEditMovable) return false;
                scroll_lock_off();
                return true;
            default: return false;
        }
    }
};

}  // namespace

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
    LineView v{
        x,         y, max_len, visible_width, attr, std::string(static_cast<size_t>(max_len), ' '),
        s.edit_pos};
    v.buf.replace(0, std::min(text.size(), v.buf.size()), text.substr(0, v.buf.size()));
    const std::string initial = v.buf;
    v.pos = std::clamp(v.pos, 0, max_len - 1);
    v.replace = (flags & kEditReplaceOnType) != 0;

    cursor_push();
    cursor_edit_shape();
    u16 k = 0;
    for (;;) {
        v.draw();
        k = get_key();
        if (is_printable(k)) {
            v.type(static_cast<char>(k));
        } else if (!v.edit(k, initial, flags)) {
            break;
        }
    }
    if (v.pos < v.offset) v.offset = v.pos;
    put_text(x, y, attr, std::string_view(v.buf).substr(v.offset, visible_width));
    cursor_pop();
    text = trim(v.buf, false);
    return k;
}

}  // namespace zant::ui
