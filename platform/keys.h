// The forms keys arrive in before they become BIOS key words: key combinations (name plus
// modifiers), key scripts for scripted runs, and the byte strings a terminal sends. All three map
// through one table to the words the classic BIOS keyboard service delivers.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace zant::plat::kbd {

// Modifier bits as in the shift-state byte (Shift is reported as the left Shift key).
constexpr u8 kModShift = 0x02;
constexpr u8 kModCtrl = 0x04;
constexpr u8 kModAlt = 0x08;

// A mouse report at a cell of the 80 x 25 page (column and row from 0). Wheel turns have no
// button; a drag is motion with a button held.
struct Mouse {
    enum class Action : u8 { Press, Release, Drag, WheelUp, WheelDown };
    Action action = Action::Press;
    u8 button = 0;  // 0 left, 1 middle, 2 right
    u8 col = 0, row = 0;
    u8 mods = 0;    // kModShift, kModCtrl, kModAlt
    u8 clicks = 1;  // 2 on the second press of a double click; 0: not yet counted (terminal)
    bool operator==(const Mouse&) const = default;
};

struct KeyEvent {
    enum class Kind : u8 {
        Key,           // word + mods
        Break,         // Ctrl-Break: never a key word
        ToggleScroll,  // F12 / {ScrollLock}
        ToggleCaps,
        ToggleNum,
        Dump,          // scripts only: dump at the next key wait
        Nop,           // scripts only: a trailing {Wait n}
        CursorReport,  // terminals only: answer to a cursor position query (row, col 1-based)
        Mouse,         // a click, drag or wheel turn: `mouse`
    };
    Kind kind = Kind::Key;
    u16 word = 0;
    u8 mods = 0;
    u16 row = 0, col = 0;  // CursorReport
    Mouse mouse{};
    bool operator==(const KeyEvent&) const = default;
};

inline KeyEvent key(u16 word, u8 mods = 0) { return KeyEvent{KeyEvent::Kind::Key, word, mods}; }

// Keys other than characters.
enum class Named : u8 {
    Esc,
    Enter,
    Tab,
    Bksp,
    Space,
    Ins,
    Del,
    Home,
    End,
    PgUp,
    PgDn,
    Up,
    Down,
    Left,
    Right,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// The event a named key with modifiers gives, or nothing when the BIOS service does not report
// that combination.
std::optional<KeyEvent> named_key(Named k, u8 mods);
// The event a printable ASCII character key gives with modifiers. `c` is the character as typed
// (an upper-case letter or a shifted symbol already implies Shift); Ctrl-\ gives a break event.
std::optional<KeyEvent> char_key(char c, u8 mods);

// ---- key scripts
// Notation (UTF-8): a character types itself; "{{" types "{"; "{Key}" with modifiers Shift-,
// Ctrl-, Alt- in any order (Esc Enter Tab Bksp Space Ins Del Home End PgUp PgDn Up Down Left Right
// F1..F12, a letter, digit or symbol); {Ctrl-Break}, {ScrollLock}, {CapsLock}, {NumLock};
// {Key 1C0A} a raw word; a suffix *n repeats; {Wait n} delays the next item by n ms of layer time;
// {Dump} / {Dump label}; {# comment}. CR and LF in the script are ignored.
// The mouse (column,row from 0, optional Shift-/Ctrl-/Alt- prefixes): {Click 12,3} (left press and
// release), {DoubleClick 12,3}, {RightClick 12,3}, {Drag 1,1 10,1} (press, motion, release),
// {Wheel up 40,10} and {Wheel down 40,10}.
// A script may type at most this many items (a repeat suffix would otherwise let a few bytes
// ask for billions); more is an error naming the token.
inline constexpr size_t kMaxScriptItems = size_t{1} << 20;

struct ScriptItem {
    KeyEvent event;
    bool timed = false;  // preceded by {Wait n}: typed at the first layer call once due
    u32 delay_ms = 0;
    std::string label;  // Dump label
    bool operator==(const ScriptItem&) const = default;
};
struct ScriptParse {
    std::vector<ScriptItem> items;
    std::string error;  // empty when the script is good; else names the token and its position
    bool ok() const { return error.empty(); }
};
ScriptParse parse_script(std::string_view utf8);

// ---- terminal input
struct DecoderState {
    std::string pending;           // an incomplete sequence kept for the next call
    bool in_paste = false;         // inside bracketed paste: bytes are text
    bool erase_is_ctrl_h = false;  // termios VERASE is ^H: 08h is Backspace, 7Fh Ctrl-Backspace
};
// The parameters and intermediates of a control sequence longer than this are dropped unread
// (the longest report a key gives is far shorter), so `pending` stays small.
inline constexpr size_t kMaxSequenceBytes = 64;
// SGR mouse reports ("ESC [ < b ; x ; y M" or "m") become Mouse events; reports outside the page
// are dropped.
// Decodes terminal bytes into events, appending to `out`. An incomplete escape sequence or UTF-8
// character at the end waits in `state` unless `final` is set (no more bytes came in time), in
// which case a lone ESC is the Esc key. Pure: no terminal or clock access.
void decode(DecoderState& state, std::string_view bytes, bool final, std::vector<KeyEvent>& out);

}  // namespace zant::plat::kbd
