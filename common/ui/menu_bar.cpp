// The menu bar.
#include "common/ui/menu_bar.h"

#include <string>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"

namespace zant::ui {

namespace {

// Upper-cases ASCII letters only, so hot-letter matching ignores case; other codes pass through
// unchanged.
char fold(u16 c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c); }

// Explicit hotkeys win over first letters. Only codes 33 to 254 are compared with an item's first
// character, so "f" and "F" both pick "File", while extended keys match by hotkey alone. The first
// matching item is returned.
int item_for_key(const MenuBar& bar, u16 k) {
    const int n = static_cast<int>(bar.items.size());
    for (int i = 0; i < n; ++i) {
        if (bar.items[i].hotkey == k) return i;
    }
    if (k >= 33 && k <= 254) {
        for (int i = 0; i < n; ++i) {
            const auto& text = bar.items[i].text;
            if (!text.empty() && fold(static_cast<u8>(text[0])) == fold(k)) return i;
        }
    }
    return -1;
}

}  // namespace

// Each item takes its text plus three columns: a blank on either side and one gap. With col 0 and
// items "File", "Edit", item 1 is at 0 + 4 + 3 = 7. An i past the end gives the column after the
// last item.
int menu_item_col(const MenuBar& bar, int i) {
    int col = bar.col;
    for (int j = 0; j < i && j < static_cast<int>(bar.items.size()); ++j) {
        col += static_cast<int>(bar.items[j].text.size()) + 3;
    }
    return col;
}

int menu_item_clicked(const MenuBar& bar) {
    for (int i = 0; i < static_cast<int>(bar.items.size()); ++i) {
        // The clickable width covers the blank-padded text but not the gap.
        const int width = static_cast<int>(bar.items[i].text.size()) + 2;
        if (mouse_click_in(menu_item_col(bar, i), bar.row, width, 1)) return i;
    }
    return -1;
}

void menu_bar_draw(const MenuBar& bar, int selected) {
    const int n = static_cast<int>(bar.items.size());
    for (int i = 0; i < n; ++i) {
        const auto& text = bar.items[i].text;
        const int col = menu_item_col(bar, i);
        const u8 attr = i == selected ? bar.selected_colour : bar.normal_colour;
        put_text(col, bar.row, attr, " " + std::string(text) + " ");
        // The hot letter, at col + 1 after the leading blank, is coloured only on unselected
        // items.
        if (i != selected && !text.empty()) put_attrs(col + 1, bar.row, bar.hotkey_colour, 1);
    }
}

bool menu_bar_run(const MenuBar& bar) {
    auto& s = state();
    const int n = static_cast<int>(bar.items.size());
    if (n == 0) return false;
    // The outer bar is kept so that nested bars put it back on return.
    const MenuBar* outer = s.active_bar;
    s.active_bar = &bar;
    HelpScope help(bar.help_context);
    cursor_push();
    cursor_hide();

    int selected = -1;
    bool closed = false;
    u16 pending = 0;  // a key that ended a pull-down and belongs to the bar
    for (;;) {
        menu_bar_draw(bar, selected);
        u16 k = pending ? pending : get_key();
        pending = 0;
        // The key on_esc returns is handled on the next pass. An Esc from it would lead straight
        // back here, so it becomes 0, meaning wait on the bar.
        if (k == key::kEsc && bar.on_esc != nullptr) {
            selected = -1;
            menu_bar_draw(bar, selected);
            pending = bar.on_esc();
            if (pending == key::kEsc) pending = 0;
            continue;
        }
        int run = k == key::kMouse ? menu_item_clicked(bar) : item_for_key(bar, k);
        if (k == key::kMouse && run < 0 && mouse_click() && bar.on_esc != nullptr) {
            // A click below the bar goes where Esc leads, and is taken there.
            mouse_again();
            pending = key::kEsc;
            continue;
        }
        // Navigation keys act only while an item is highlighted. Left and Right wrap, so with four
        // items Left from 0 gives (0 + 3) % 4 = 3.
        if (run < 0 && selected >= 0) {
            if (k == key::kEnter || k == key::kDown) run = selected;
            if (k == key::kLeft) run = (selected + n - 1) % n;
            if (k == key::kRight) run = (selected + 1) % n;
        }
        if (run >= 0) {
            selected = run;
            menu_bar_draw(bar, selected);
            // An action that reads no key must not leave the key that started it behind.
            s.last_key = 0;
            if (bar.items[selected].action && bar.items[selected].action() != 0) {
                closed = true;
                break;
            }
            // The key that ended the action's pull-down decides what follows. Left and Right move
            // to the neighbouring item, and an item's key above 254 opens that item. A plain
            // letter is not carried back to the bar.
            const u16 last = s.last_key;
            if (last == key::kMouse && menu_item_clicked(bar) >= 0) {
                // A pull-down closed by a click on the bar: that item opens next.
                pending = key::kMouse;
                continue;
            }
            if (last == key::kLeft || last == key::kRight ||
                (last != key::kEsc && item_for_key(bar, last) >= 0 && last > 254)) {
                pending = last;
            }
            continue;
        }
        // Other keys are dropped, except Alt-X, which runs the quit hook, and Scroll Lock, which
        // is switched off.
        if (k == key::kEsc) break;
        if (k == key::kAltX && s.hooks.quit) s.hooks.quit();
        if (k == key::kScrollLock) scroll_lock_off();
    }
    menu_bar_draw(bar, -1);
    cursor_pop();
    s.active_bar = outer;
    return closed;
}

}  // namespace zant::ui
