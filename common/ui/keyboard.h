// Keyboard input: the toolkit's key codes, the one routine all input goes through (get_key), and
// keyboard macros (recording, nested playback, the .mac files).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/ui.h"
#include "platform/keys.h"

namespace zant::ui {

// Key codes. Characters 32-254 are themselves; the rest are named here.
namespace key {
// clang-format off
constexpr u16 kBackspace  = 8;
constexpr u16 kTab        = 9;
constexpr u16 kEnter      = 13;
constexpr u16 kEsc        = 27;
constexpr u16 kScrollLock = 256;  // not a key: Scroll Lock went on (move the active window)
constexpr u16 kShiftTab   = 271;
constexpr u16 kAltE       = 274;
constexpr u16 kAltD       = 288;
constexpr u16 kAltX       = 301;
constexpr u16 kF1         = 315;
constexpr u16 kF2         = 316;
constexpr u16 kF3         = 317;
constexpr u16 kF10        = 324;
constexpr u16 kHome       = 327;
constexpr u16 kUp         = 328;
constexpr u16 kPgUp       = 329;
constexpr u16 kLeft       = 331;
constexpr u16 kRight      = 333;
constexpr u16 kEnd        = 335;
constexpr u16 kDown       = 336;
constexpr u16 kPgDn       = 337;
constexpr u16 kIns        = 338;
constexpr u16 kDel        = 339;
constexpr u16 kCtrlF1     = 350;
constexpr u16 kAltF1      = 360;
constexpr u16 kCtrlLeft   = 371;
constexpr u16 kCtrlRight  = 372;
constexpr u16 kCtrlEnd    = 373;
constexpr u16 kCtrlPgDn   = 374;
constexpr u16 kCtrlHome   = 375;
constexpr u16 kAltMinus   = 386;
constexpr u16 kAltEquals  = 387;
constexpr u16 kShiftIns   = 500;  // also Shift+0; Shift+digit d is 500 + d
constexpr u16 kShiftEnd   = 501;
constexpr u16 kShiftPgDn  = 503;
constexpr u16 kShiftHome  = 507;
constexpr u16 kShiftPgUp  = 509;
constexpr u16 kShiftEnter = 510;
constexpr u16 kShiftDel   = 511;
constexpr u16 kCtrlBase   = 600;  // Ctrl-A is 601
// Ctrl with a letter, and Alt with a key's scan code, as the keyboard layer codes them.
constexpr u16 ctrl(char letter) { return static_cast<u16>(kCtrlBase + (letter - 'A' + 1)); }
constexpr u16 alt(u8 scan) { return static_cast<u16>(256 + scan); }
constexpr u16 kSpace      = 32;
constexpr u16 kAltB       = alt(0x30);
constexpr u16 kAltC       = alt(0x2E);
constexpr u16 kAltF       = alt(0x21);
constexpr u16 kAltG       = alt(0x22);
constexpr u16 kAltI       = alt(0x17);
constexpr u16 kAltL       = alt(0x26);
constexpr u16 kAltM       = alt(0x32);
constexpr u16 kAltO       = alt(0x18);
constexpr u16 kAltR       = alt(0x13);
constexpr u16 kAltS       = alt(0x1F);
constexpr u16 kAltT       = alt(0x14);
constexpr u16 kAltU       = alt(0x16);
constexpr u16 kAltV       = alt(0x2F);
constexpr u16 kAltZ       = alt(0x2C);
constexpr u16 kAlt1       = alt(0x78);
constexpr u16 kAlt2       = alt(0x79);
constexpr u16 kAlt3       = alt(0x7A);
constexpr u16 kAlt4       = alt(0x7B);
constexpr u16 kF4         = alt(0x3E);
constexpr u16 kF5         = alt(0x3F);
constexpr u16 kF6         = alt(0x40);
constexpr u16 kF7         = alt(0x41);
constexpr u16 kF8         = alt(0x42);
constexpr u16 kF9         = alt(0x43);
constexpr u16 kShiftF2    = alt(0x55);
constexpr u16 kShiftF3    = alt(0x56);
constexpr u16 kShiftF4    = alt(0x57);
constexpr u16 kShiftF5    = alt(0x58);
constexpr u16 kShiftF6    = alt(0x59);
constexpr u16 kShiftF7    = alt(0x5A);
constexpr u16 kCtrlF3     = alt(0x60);
constexpr u16 kCtrlF4     = alt(0x61);
constexpr u16 kCtrlF7     = alt(0x64);
constexpr u16 kCtrlF8     = alt(0x65);
constexpr u16 kCtrlF9     = alt(0x66);
constexpr u16 kAltF4      = alt(0x6B);
constexpr u16 kAltF5      = alt(0x6C);
constexpr u16 kCtrlPgUp   = alt(0x84);
constexpr u16 kCtrlE      = ctrl('E');
constexpr u16 kCtrlF      = ctrl('F');
constexpr u16 kCtrlO      = ctrl('O');
constexpr u16 kCtrlP      = ctrl('P');
constexpr u16 kCtrlR      = ctrl('R');
constexpr u16 kCtrlU      = ctrl('U');
constexpr u16 kCtrlW      = ctrl('W');
constexpr u16 kCtrlY      = ctrl('Y');
constexpr u16 kCtrlEnter  = 700;
constexpr u16 kMouse      = 800;  // not a key: a click or a wheel turn, mouse() says which
// clang-format on
}  // namespace key

constexpr bool is_printable(u16 k) { return k >= 32 && k <= 254; }

constexpr size_t kMacroKeys = 500;       // keys per macro
constexpr size_t kMacroNameLength = 68;  // characters of a macro name
constexpr size_t kMacroNesting = 20;     // macros playing inside each other

// The key code of a BIOS key word (scan code * 256 + character) with the shift-state byte.
u16 translate_key(u16 word, u8 flags);

// The next key code from the keyboard. Handles Insert itself; reports Scroll Lock going on as 256.
// Editor: shows the Ins/Cap/Num states on row 0 while waiting (unless state().lock_states_shown
// is off) and opens help on F1, Ctrl-F1 and Alt-F1. Runtime: Alt-D and Ctrl-Break become break
// requests (Alt-D is returned as well).
u16 read_raw_key();

// The next key code for the program: plays macros, records them, runs the macro keys. The code is
// also kept as the last key.
u16 get_key();

// The next key code without taking it (a playing macro's next key), or 0 when none is waiting.
u16 key_ready();

// Flips insert mode and shows the matching cursor (unless it is hidden). from_bios: the keyboard
// already flipped its Insert state.
void toggle_insert(bool from_bios);

bool scroll_lock_on();
void scroll_lock_off();

// For move_window: the next key while a box is moved (from a playing macro or the keyboard;
// recorded while recording). False when Scroll Lock went off instead.
bool next_move_key(u16& key);

// --- The mouse ---
// get_key hands on left-button presses and wheel turns as key::kMouse; releases and motion only
// reach a component that follows a drag (next_drag). Clicks are no type-ahead: key_ready() drops
// those waiting, and macros neither record nor play them.

// The event behind the last key::kMouse.
const plat::kbd::Mouse& mouse();
// The last key::kMouse was a click (a left press), and one inside the cells x..x+w-1, y..y+h-1.
bool mouse_click();
bool mouse_click_in(int x, int y, int w, int h);
// -1 for the wheel turned up, 1 down, 0 for a click.
int mouse_wheel();
// After a press: the next motion or the release of the same button (true), or false when a key
// or another click comes first (left waiting).
bool next_drag(plat::kbd::Mouse& m);
// The next get_key gives the last mouse event again: a component that a click closes hands the
// click on to the one under it.
void mouse_again();
// Follows a drag that started on the top frame of the box at x, y (offsets w, h), moving the box
// as move_window does; `background` holds the cells under it. False when the press was not on
// the top frame.
bool drag_window(int& x, int& y, int w, int h, std::span<u8> background);

// --- Macros ---

enum class MacroLoad { Loaded, Damaged, Refused };

// Replaces every macro by those of the .mac file `name`. A file whose tail is cut off or damaged
// keeps the records before the damage (Damaged); a file that cannot be opened or whose first record
// is already damaged leaves the macros as they were (Refused, message 176 shown).
MacroLoad load_macros_from(std::string_view name);
// Writes every macro to `name`; false (message 176) when it cannot be written, false (message 187)
// when there is no macro.
bool save_macros_to(std::string_view name);

// The interactive forms: ask for the file, then load or save.
void load_macros();
void save_macros();

// True when `macro_key`'s macro (or any macro it plays, at any depth) contains `target`.
bool macro_reaches(u16 macro_key, u16 target);

// The macro assigned to `k`, or null.
const Macro* find_macro(u16 k);

}  // namespace zant::ui
