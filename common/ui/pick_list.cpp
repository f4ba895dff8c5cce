// Pick lists, the shared list descriptors and the colour schemes.
#include "common/ui/pick_list.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/ui/keyboard.h"
#include "common/ui/menu_bar.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"

namespace zant::ui {

namespace {

constexpr u8 kTrackChar = 177;
constexpr u8 kThumbChar = 254;
constexpr u8 kUpArrowChar = 30;
constexpr u8 kDownArrowChar = 31;
constexpr int kBottomLimit = 22;  // rows a list may fill below its top

std::array<ListDescriptor, kSharedListCount> g_shared;

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (fold(text[i]) != fold(prefix[i])) return false;
    }
    return true;
}

// The geometry and the moving parts of one open list.
struct ListView {
    ListView(std::span<const std::string_view> list, ListDescriptor& desc) : items(list), d(desc) {}
    std::span<const std::string_view> items;
    ListDescriptor& d;
    int n = 0;
    int width = 0, height = 0;
    int x = 0, y = 0, w = 0, h = 0;  // the box (offsets)
    int cur = 0, top = 0;
    std::string prefix;

    bool selectable(int i) const { return i >= 0 && i < n && !items[i].empty(); }
    bool fits() const { return n <= height; }

    int first() const {
        for (int i = 0; i < n; ++i) {
            if (selectable(i)) return i;
        }
        return 0;
    }
    int last() const {
        for (int i = n - 1; i >= 0; --i) {
            if (selectable(i)) return i;
        }
        return 0;
    }
    // The nearest selectable item at or after i (or before it when none follows).
    int settle(int i) const {
        i = std::clamp(i, 0, n - 1);
        for (int j = i; j < n; ++j) {
            if (selectable(j)) return j;
        }
        for (int j = i; j >= 0; --j) {
            if (selectable(j)) return j;
        }
        return i;
    }
    void show_selection() {
        if (cur < top) top = cur;
        if (cur >= top + height) top = cur - height + 1;
    }

    // The size from the longest item and the descriptor, the box kept left of the list's right
    // limit (moving the descriptor's column), and the first item shown.
    void lay_out() {
        n = static_cast<int>(items.size());
        size_t longest = 0;
        for (auto item : items) longest = std::max(longest, item.size());
        width = d.width ? d.width : static_cast<int>(std::min<size_t>(longest, kListRightLimit));
        width = std::max(width, 1);
        height = d.height ? d.height : std::min(n, kBottomLimit - d.row);
        height = std::max(height, 1);
        if (d.col + width > kListRightLimit)
            d.col = static_cast<u8>(std::max(0, kListRightLimit - width));
        x = d.col;
        y = d.row;
        w = width + 3;
        h = height + 1;
        cur = settle(std::min<int>(d.current, n - 1));
        top = std::max(0, cur - height + 1);
    }

    // The cursor keys: each forgets the search prefix. Up and Down wrap round only in a list
    // that fits its box. False for any other key.
    bool move(u16 k) {
        switch (k) {
            case key::kUp:
                if (cur == first()) {
                    if (fits()) cur = last();
                } else {
                    int i = cur - 1;
                    while (i >= 0 && !selectable(i)) --i;
                    if (i >= 0) cur = i;
                }
                break;
            case key::kDown:
                if (cur == last()) {
                    if (fits()) cur = first();
                } else {
                    int i = cur + 1;
                    while (i < n && !selectable(i)) ++i;
                    if (i < n) cur = i;
                }
                break;
            case key::kPgUp: cur = settle(cur - height); break;
            case key::kPgDn: cur = settle(cur + height); break;
            case key::kHome: cur = first(); break;
            case key::kEnd: cur = last(); break;
            default: return false;
        }
        prefix.clear();
        return true;
    }

    void draw_line(int i) {
        const int idx = top + i;
        const int ry = y + 1 + i;
        const auto& frame = frame_chars(d.frame_style);
        if (idx < n && items[idx].empty()) {
            put_cell(x, ry, d.frame_colour, frame[kLeftTee]);
            put_text(x + 1, ry, d.frame_colour,
                     std::string(width + 2, static_cast<char>(frame[kHorizontal])));
            put_cell(x + w, ry, d.frame_colour, frame[kRightTee]);
            return;
        }
        std::string line(width + 2, ' ');
        if (idx < n)
            line.replace(1, std::min<size_t>(items[idx].size(), width),
                         items[idx].substr(0, width));
        if (idx == cur) {
            put_text(x + 1, ry, d.selected_colour, line);
            if (d.search_mode == kSearchPrefix && !prefix.empty()) {
                size_t match = 0;
                while (match < prefix.size() && match < items[idx].size() &&
                       fold(prefix[match]) == fold(items[idx][match])) {
                    ++match;
                }
                put_attrs(x + 2, ry, d.search_colour, static_cast<int>(match));
            }
        } else {
            put_text(x + 1, ry, d.normal_colour, line);
            if (idx < n) put_attrs(x + 2, ry, d.hotkey_colour, 1);
        }
    }

    void draw() {
        for (int i = 0; i < height; ++i) draw_line(i);
        if (n > height) {
            const auto& frame = frame_chars(d.frame_style);
            for (int r = y + 1; r <= y + height; ++r)
                put_cell(x + w, r, d.frame_colour, kTrackChar);
            put_cell(x + w, y + 1 + (height - 1) * cur / (n - 1), d.frame_colour, kThumbChar);
            put_cell(x + w, y, d.frame_colour, top > 0 ? kUpArrowChar : frame[kTopRight]);
            put_cell(x + w, y + h, d.frame_colour,
                     top + height < n ? kDownArrowChar : frame[kBottomRight]);
        }
        cursor_set_pos(x + 2, y + 1 + cur - top);
    }

    // Appends c to the search prefix when an item from the current one on (wrapping) starts with
    // the longer prefix; selects that item.
    void search(char c) {
        if (prefix.size() >= static_cast<size_t>(width)) return;
        std::string longer = prefix + c;
        for (int k = 0; k < n; ++k) {
            int i = (cur + k) % n;
            if (selectable(i) && starts_with_folded(items[i], longer)) {
                prefix = std::move(longer);
                cur = i;
                return;
            }
        }
    }

    // The next item after the current one (wrapping) whose first letter is c; -1 when none.
    int pick(char c) const {
        for (int k = 1; k <= n; ++k) {
            int i = (cur + k) % n;
            if (selectable(i) && fold(items[i][0]) == fold(c)) return i;
        }
        return -1;
    }
};

bool is_bar_hotkey(u16 k) {
    const MenuBar* bar = state().active_bar;
    if (!bar) return false;
    for (const MenuItem& item : bar->items) {
        if (item.hotkey == k) return true;
    }
    return false;
}

const KeyBinding* find_binding(const ListDescriptor& d, u16 k) {
    auto& s = state();
    if (s.program == Program::Editor && s.dialog_count != 0) return nullptr;
    for (const KeyBinding& b : d.keys) {
        if (b.key == 0) break;
        if (b.key == k) return &b;
    }
    return nullptr;
}

// Scroll Lock: a movable list follows the keys that move it, taking its background along.
void move_list(ListView& v, std::span<u8> background) {
    ListDescriptor& d = v.d;
    if (d.flags & kListMovable) {
        move_window(v.x, v.y, v.w, v.h, background);
        d.col = static_cast<u8>(v.x);
        d.row = static_cast<u8>(v.y);
    } else {
        show_message_number(toolkit_messages(), msg::kNotMovable);
        scroll_lock_off();
    }
}

// Keys without a fixed meaning: Ctrl-P prints the list (editor), a hotkey of the menu bar closes
// the list, and a printable key searches or picks the next item with that first letter. True
// when the list closes (`chosen` set when an item was picked).
bool other_key(ListView& v, u16 k, int& chosen) {
    auto& s = state();
    ListDescriptor& d = v.d;
    if (k == key::kCtrlP && s.program == Program::Editor) {
        if (d.printer && s.hooks.print_list) s.hooks.print_list(v.items, d.printer);
    } else if (is_bar_hotkey(k)) {
        return true;
    } else if (is_printable(k) && d.search_mode == kSearchPrefix) {
        v.search(static_cast<char>(k));
    } else if (is_printable(k)) {
        int i = v.pick(static_cast<char>(k));
        if (i >= 0) {
            v.cur = i;
            chosen = i;
            s.last_key = key::kEnter;
            return true;
        }
    }
    return false;
}

// A key not bound by the descriptor. True when it closes the list (`chosen` set when it picks an
// item); `background` is what the box covers.
bool press_key(ListView& v, u16 k, std::span<u8> background, int& chosen) {
    if (v.move(k)) return false;
    switch (k) {
        case key::kBackspace:
            if (!v.prefix.empty()) v.prefix.pop_back();
            return false;
        case key::kEnter: chosen = v.cur; return true;
        case key::kEsc:
        case key::kLeft:
        case key::kRight: return true;
        case key::kScrollLock: move_list(v, background); return false;
        case key::kAltX:
            if (state().hooks.quit) state().hooks.quit();
            return false;
        default: return other_key(v, k, chosen);
    }
}

// The key a click or a wheel turn in an open list stands for, or 0 when it was dealt with here. A
// click on an item selects it; one on the selected item, a double click, or any click in a menu
// (a list that picks by letter) chooses it as Enter does. A click outside the list closes it as
// Esc does, with the click as the last key so whatever lies under it can take it.
u16 list_mouse(ListView& v, std::span<u8> under) {
    auto& s = state();
    const ListDescriptor& d = v.d;
    if (const int turn = mouse_wheel()) {
        v.prefix.clear();
        constexpr int kWheelLines = 3;
        v.top = std::clamp(v.top + kWheelLines * turn, 0, std::max(0, v.n - v.height));
        v.cur = v.settle(std::clamp(v.cur, v.top, v.top + v.height - 1));
        return 0;
    }
    if ((d.flags & kListMovable) && drag_window(v.x, v.y, v.w, v.h, under)) {
        v.d.col = static_cast<u8>(v.x);
        v.d.row = static_cast<u8>(v.y);
        return 0;
    }
    if (!mouse_click_in(v.x, v.y, v.w + 1, v.h + 1)) return key::kEsc;
    const plat::kbd::Mouse& m = mouse();
    const int line = m.row - v.y - 1;
    if (m.col == v.x + v.w && !v.fits()) {
        // The scroll bar: its arrows step, the track pages.
        if (line < 0) return key::kUp;
        if (line >= v.height) return key::kDown;
        return line < (v.height - 1) * v.cur / (v.n - 1) ? key::kPgUp : key::kPgDn;
    }
    const int i = v.top + line;
    if (line < 0 || line >= v.height || m.col == v.x || m.col == v.x + v.w || !v.selectable(i))
        return 0;
    v.prefix.clear();
    if (i == v.cur || m.clicks >= 2 || d.search_mode == kSearchPick) {
        v.cur = i;
        s.last_key = key::kEnter;
        return key::kEnter;
    }
    v.cur = i;
    return 0;
}

}  // namespace

int pick_list(std::span<const std::string_view> items, ListDescriptor& d) {
    auto& s = state();
    if (items.empty()) return -1;
    ListView v{items, d};
    v.lay_out();

    HelpScope help(d.help_context);
    cursor_push();
    cursor_hide();

    const bool reuse = !d.marks.empty() && static_cast<size_t>(v.cur) < d.marks.size() &&
                       d.marks[v.cur] == (kMarkSubmenu | kMarkSubmenuOpen) && d.kept;
    const size_t bytes = rect_bytes(v.w, v.h);
    Buffer saved;
    if (reuse) {
        saved = std::move(d.kept);
    } else {
        saved = alloc_zeroed(bytes);
        if (!saved) {
            cursor_pop();
            out_of_memory_message();
            return -1;
        }
        save_rect({saved.get(), bytes}, v.x, v.y, v.w, v.h);
        explode_box(v.x, v.y, v.w, v.h, d.frame_colour, d.frame_style,
                    (d.flags & kListExplodes) != 0);
        draw_title(d.title, v.x, v.y, v.width + 1, d.frame_colour, d.title_colour);
    }

    std::array<u8, kScreenCols * 2> row23{};
    if (d.on_move) {
        save_rect(row23, 0, kStatusRow, kScreenCols - 1, 0);
        d.on_move(items[v.cur]);
    }

    int chosen = -1;
    for (;;) {
        v.show_selection();
        v.draw();
        const int before = v.cur;
        u16 k = get_key();
        if (k == key::kMouse) k = list_mouse(v, {saved.get(), bytes});
        if (const KeyBinding* b = find_binding(d, k)) {
            if (b->fn(items[v.cur]) != 0) continue;
            s.last_key = k;
            if (k == key::kEnter) chosen = v.cur;
            break;
        }
        const bool done = press_key(v, k, {saved.get(), bytes}, chosen);
        if (v.cur != before && d.on_move) d.on_move(items[v.cur]);
        if (done) break;
    }
    v.show_selection();
    v.draw();

    for (u8& m : d.marks) m = static_cast<u8>(m & ~kMarkSubmenuOpen);
    const bool keep = chosen >= 0 && static_cast<size_t>(chosen) < d.marks.size() &&
                      (d.marks[chosen] & kMarkSubmenu) != 0;
    if (keep) {
        d.marks[chosen] |= kMarkSubmenuOpen;
        d.kept = std::move(saved);
    } else {
        restore_rect({saved.get(), bytes}, v.x, v.y, v.w, v.h);
        d.kept.reset();
    }
    if (d.on_move) restore_rect(row23, 0, kStatusRow, kScreenCols - 1, 0);
    d.current = static_cast<u16>(v.cur);
    cursor_pop();
    return chosen;
}

ListDescriptor& shared_list(int which) {
    return g_shared[static_cast<size_t>(std::clamp(which, 0, kSharedListCount - 1))];
}

void reset_shared_lists() {
    struct Init {
        std::string_view title;
        u8 col, row;
        u8 width, height;
        u16 flags;
    };
    // clang-format off
    static constexpr std::array<Init, kSharedListCount> kInit = {{
        {"Choose macro to execute", 0, 14, 76, 0, 0},
        {"Rule list",               0, 13, 76, 0, 3},
        {"Screen list",             0, 13, 76, 0, 3},
        {"Unused rule list",        0, 13, 76, 0, 3},
        {"Variable list",           0, 13, 76, 0, 3},
        {"Functions",               1, 13, 14, 7, 3},
        {"",                        0, 13, 76, 0, 3},
        {"",                        0, 13, 76, 0, 3},
        {"Change Directory",        4,  5, 21, 0, 1},
        {"Change Drive",            4,  5, 21, 0, 1},
        {"",                        5,  5, 12, 10, 1},
        {"",                        0,  0,  0, 0, 0},
        {"Unused screen list",      0, 13, 76, 0, 3},
    }};
    // clang-format on
    for (int i = 0; i < kSharedListCount; ++i) {
        const Init& in = kInit[static_cast<size_t>(i)];
        ListDescriptor& d = g_shared[static_cast<size_t>(i)];
        d = ListDescriptor{};
        d.title = in.title;
        d.col = in.col;
        d.row = in.row;
        d.width = in.width;
        d.height = in.height;
        d.flags = in.flags;
        d.selected_colour = 0x70;
        d.normal_colour = 0x13;
        d.frame_colour = 0x13;
        d.hotkey_colour = 0x13;
        d.title_colour = 0x1F;
        d.search_colour = 0x30;
    }
    g_shared[kListMacros].hotkey_colour = 0x1B;
    ListDescriptor& choices = g_shared[kListChoices];
    choices.normal_colour = 0x1F;
    choices.hotkey_colour = 0x1F;
    choices.title_colour = 0x00;
    choices.frame_style = 4;
    choices.search_mode = kSearchPick;
}

void apply_scheme(ListDescriptor& d, Scheme scheme, Program program) {
    switch (scheme) {
        case Scheme::Normal: return;
        case Scheme::Lcd:
            d.selected_colour = 0x01;
            d.normal_colour = program == Program::Runtime ? 0x18 : 0x10;
            d.frame_colour = 0x10;
            d.hotkey_colour = 0x18;
            return;
        case Scheme::Mono:
            d.selected_colour = 0x02;
            d.normal_colour = 0x10;
            d.frame_colour = 0x10;
            d.hotkey_colour = 0x19;
            return;
    }
}

void apply_scheme(MenuBar& bar, Scheme scheme) {
    switch (scheme) {
        case Scheme::Normal: return;
        case Scheme::Lcd:
            bar.selected_colour = 0x10;
            bar.normal_colour = 0x01;
            bar.hotkey_colour = 0x08;
            return;
        case Scheme::Mono:
            bar.selected_colour = 0x02;
            bar.normal_colour = 0x10;
            bar.hotkey_colour = 0x19;
            return;
    }
}

}  // namespace zant::ui
