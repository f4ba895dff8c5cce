// The menu bar with its pull-down menus.
#pragma once

#include <span>
#include <string_view>

#include "common/ui/ui.h"

namespace zant::ui {

struct MenuItem {
    std::string_view text;      // its first character is the hot-key letter
    u16 hotkey = 0;             // usually an Alt key
    int (*action)() = nullptr;  // nonzero closes the bar
};

struct MenuBar {
    u8 col = 0, row = 0;
    u8 selected_colour = 0x70;
    u8 normal_colour = 0x17;
    u8 hotkey_colour = 0x1F;
    u8 spare = 0;
    std::span<const MenuItem> items;
    int help_context = 149;
    // Esc on the bar: when set, runs instead of leaving the bar and returns a key for the bar to
    // act on next (a hot key opens its menu), or 0 (or Esc) to wait on the bar.
    u16 (*on_esc)() = nullptr;
};

// Draws the bar with `selected` highlighted (-1: none).
void menu_bar_draw(const MenuBar& bar, int selected);

// Runs the bar until an action closes it (returns true) or Esc leaves it (returns false; a bar with
// an Esc action never leaves on Esc).
bool menu_bar_run(const MenuBar& bar);

// Column of item i on the bar.
int menu_item_col(const MenuBar& bar, int i);

// The item the last click (key::kMouse) landed on, or -1.
int menu_item_clicked(const MenuBar& bar);

}  // namespace zant::ui
