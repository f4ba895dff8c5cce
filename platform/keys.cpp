// Key combinations to BIOS key words, the key-script parser and the terminal byte decoder.
#include "platform/keys.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "platform/cp437.h"

namespace zant::plat::kbd {
namespace {

// US layout: scan code of the key that types each printable ASCII character, and whether Shift
// is needed. Index c - 0x20.
struct AsciiKey {
    // Scan code of the key that types the character.
    u8 scan;
    // True when Shift must be held to type the character, as for 'A' or '!'.
    bool shifted;
};
// clang-format off
constexpr std::array<AsciiKey, 95> kAscii = {{
    {0x39, false}, {0x02, true},  {0x28, true},  {0x04, true},   //   ! " #
    {0x05, true},  {0x06, true},  {0x08, true},  {0x28, false},  // $ % & '
    {0x0A, true},  {0x0B, true},  {0x09, true},  {0x0D, true},   // ( ) * +
    {0x33, false}, {0x0C, false}, {0x34, false}, {0x35, false},  // , - . /
    {0x0B, false}, {0x02, false}, {0x03, false}, {0x04, false},  // 0 1 2 3
    {0x05, false}, {0x06, false}, {0x07, false}, {0x08, false},  // 4 5 6 7
    {0x09, false}, {0x0A, false}, {0x27, true},  {0x27, false},  // 8 9 : ;
    {0x33, true},  {0x0D, false}, {0x34, true},  {0x35, true},   // < = > ?
    {0x03, true},                                                // @
    {0x1E, true}, {0x30, true}, {0x2E, true}, {0x20, true}, {0x12, true}, {0x21, true},  // A-F
    {0x22, true}, {0x23, true}, {0x17, true}, {0x24, true}, {0x25, true}, {0x26, true},  // G-L
    {0x32, true}, {0x31, true}, {0x18, true}, {0x19, true}, {0x10, true}, {0x13, true},  // M-R
    {0x1F, true}, {0x14, true}, {0x16, true}, {0x2F, true}, {0x11, true}, {0x2D, true},  // S-X
    {0x15, true}, {0x2C, true},                                                          // Y-Z
    {0x1A, false}, {0x2B, false}, {0x1B, false}, {0x07, true},   // [ \ ] ^
    {0x0C, true},  {0x29, false},                                // _ `
    {0x1E, false}, {0x30, false}, {0x2E, false}, {0x20, false}, {0x12, false}, {0x21, false},
    {0x22, false}, {0x23, false}, {0x17, false}, {0x24, false}, {0x25, false}, {0x26, false},
    {0x32, false}, {0x31, false}, {0x18, false}, {0x19, false}, {0x10, false}, {0x13, false},
    {0x1F, false}, {0x14, false}, {0x16, false}, {0x2F, false}, {0x11, false}, {0x2D, false},
    {0x15, false}, {0x2C, false},
    {0x1A, true},  {0x2B, true},  {0x1B, true},  {0x29, true},   // { | } ~
}};
// clang-format on

// The character Shift turns an unshifted key into, on a US layout.
char shifted_of(char c) {
    // Lowercase letters become uppercase by subtracting 32, e.g. 'b' (62h) to 'B' (42h).
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
    static constexpr char kFrom[] = "1234567890-=[]\\;',./`";
    static constexpr char kTo[] = "!@#$%^&*()_+{}|:\"<>?~";
    // kFrom and kTo are parallel strings: '1' at index 0 of kFrom becomes '!' at index 0 of kTo.
    // The c != 0 test is needed because strchr also finds the terminating NUL.
    const char* p = std::strchr(kFrom, c);
    // Characters with no shifted form, including ones already shifted, come back unchanged.
    return (p != nullptr && c != 0) ? kTo[p - kFrom] : c;
}

// Packs a BIOS key word: scan code in the high byte, character in the low byte, e.g. word(0x1E,
// 'a') is 0x1E61.
u16 word(u8 scan, u8 ch) { return static_cast<u16>(scan << 8 | ch); }

}  // namespace

// Turns a printable ASCII character plus modifier bits into the key event a US keyboard would
// give, or nothing when the BIOS has no word for that combination.
std::optional<KeyEvent> char_key(char c, u8 mods) {
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    // Either of the two low modifier bits counts as Shift.
    bool shift = (mods & 0x03) != 0;
    bool ctrl = (mods & kModCtrl) != 0;
    bool alt = (mods & kModAlt) != 0;
    // Shift is applied to the character only when it is the sole modifier; with Ctrl or Alt the
    // unshifted key decides the word.
    if (shift && !ctrl && !alt) c = shifted_of(c);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    AsciiKey k = kAscii[static_cast<size_t>(c - 0x20)];
    // Keeps Ctrl and Alt, and sets Shift when it was pressed or when the character itself needs
    // it. So a plain '!' (kAscii[1] = scan 02h, shifted) reports Shift and yields 0x0221.
    u8 m = static_cast<u8>((mods & (kModCtrl | kModAlt)) | ((shift || k.shifted) ? kModShift : 0));
    if (!ctrl && !alt) return key(word(k.scan, static_cast<u8>(c)), m);
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (ctrl) {
        // Ctrl with or without Alt: the control code of the key (Ctrl-Alt is how terminals type
        // the Ctrl-letters that collide with Enter, Tab and Backspace).
        if (lower >= 'a' && lower <= 'z')
            return key(word(k.scan, static_cast<u8>(lower & 0x1F)), m);
        switch (c) {
            case '@':
            case '2':
            // Ctrl-@, Ctrl-2 and Ctrl-Space all give scan 03h with character 0.
            case ' ': return key(0x0300, m);
            case '[': return key(0x1A1B, m);
            case ']': return key(0x1B1D, m);
            case '^':
            case '6': return key(0x071E, m);
            case '_':
            case '-': return key(0x0C1F, m);
            case '\\': return KeyEvent{KeyEvent::Kind::Break};
            default: return std::nullopt;
        }
    }
    // Alt-letter gives the scan code with character 0, e.g. Alt-D is 0x2000.
    if (lower >= 'a' && lower <= 'z') return key(word(k.scan, 0), m);
    // Alt with a top-row digit uses scan codes 78h-80h: Alt-3 is 78h + 2 = 7Ah, so 0x7A00.
    if (c >= '1' && c <= '9') return key(word(static_cast<u8>(0x78 + (c - '1')), 0), m);
    if (c == '0') return key(0x8100, m);
    if (c == '-') return key(0x8200, m);
    if (c == '=') return key(0x8300, m);
    return std::nullopt;
}

// Turns a named key plus modifiers into its BIOS word, or into nothing when the BIOS has no word
// for that combination.
std::optional<KeyEvent> named_key(Named n, u8 mods) {
    bool shift = (mods & 0x03) != 0;
    bool ctrl = (mods & kModCtrl) != 0;
    bool alt = (mods & kModAlt) != 0;
    u8 m = static_cast<u8>((mods & (kModCtrl | kModAlt)) | (shift ? kModShift : 0));
    // Keys that have a word only when neither Ctrl nor Alt is held.
    auto plain = [&](u16 w) -> std::optional<KeyEvent> {
        if (ctrl || alt) return std::nullopt;
        return key(w, m);
    };
    switch (n) {
        case Named::Esc: return plain(0x011B);
        case Named::Enter:
            if (alt) return std::nullopt;
            // Ctrl-Enter carries LF (0Ah) instead of CR.
            return key(ctrl ? 0x1C0A : 0x1C0D, m);
        case Named::Tab:
            if (ctrl || alt) return std::nullopt;
            // Shift-Tab is scan 0Fh with character 0 (back tab).
            return key(shift ? 0x0F00 : 0x0F09, m);
        case Named::Bksp:
            if (alt) return std::nullopt;
            // Ctrl-Backspace carries DEL (7Fh) instead of BS.
            return key(ctrl ? 0x0E7F : 0x0E08, m);
        case Named::Space:
            // Ctrl-Space gives the same word as Ctrl-@; Alt or Shift leave Space unchanged.
            if (ctrl) return key(0x0300, m);
            return key(0x3920, m);
        case Named::Ins: return plain(0x5200);
        case Named::Del: return plain(0x5300);
        case Named::Up: return plain(0x4800);
        case Named::Down: return plain(0x5000);
        case Named::Home:
        case Named::End:
        case Named::PgUp:
        case Named::PgDn:
        case Named::Left:
        case Named::Right: {
            // clang-format off
            static constexpr struct { Named n; u16 plain, ctrl; } kNav[] = {
                {Named::Home, 0x4700, 0x7700}, {Named::End, 0x4F00, 0x7500},
                {Named::PgUp, 0x4900, 0x8400}, {Named::PgDn, 0x5100, 0x7600},
                {Named::Left, 0x4B00, 0x7300}, {Named::Right, 0x4D00, 0x7400},
            };
            // clang-format on
            for (auto e : kNav) {
                if (e.n != n) continue;
                // Alt has no word for the navigation keys, while Ctrl picks the second column of
                // the table.
                if (alt) return std::nullopt;
                return key(ctrl ? e.ctrl : e.plain, m);
            }
            return std::nullopt;
        }
        // F11 has no word in this layer, and F12 is turned into a scroll toggle instead of a key.
        case Named::F11: return std::nullopt;
        case Named::F12: return KeyEvent{KeyEvent::Kind::ToggleScroll};
        default: break;
    }
    // Takes the key's offset from F1, so it relies on F1 through F10 being listed consecutively in
    // Named.
    int i = static_cast<int>(n) - static_cast<int>(Named::F1);  // F1..F10
    // The first modifier held, in the order Alt, Ctrl, Shift, picks the scan base. Shift-F3 is 54h
    // + 2 = 56h, giving 0x5600.
    u8 base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
    return key(word(static_cast<u8>(base + i), 0), m);
}

// ---------------------------------------------------------------- key scripts
namespace {

struct NamedEntry {
    const char* name;
    Named key;
};
// Script names are matched in lowercase; several keys have a short and a long alias.
constexpr NamedEntry kNames[] = {
    {"esc", Named::Esc},     {"escape", Named::Esc}, {"enter", Named::Enter},
    {"tab", Named::Tab},     {"bksp", Named::Bksp},  {"backspace", Named::Bksp},
    {"space", Named::Space}, {"ins", Named::Ins},    {"insert", Named::Ins},
    {"del", Named::Del},     {"delete", Named::Del}, {"home", Named::Home},
    {"end", Named::End},     {"pgup", Named::PgUp},  {"pgdn", Named::PgDn},
    {"up", Named::Up},       {"down", Named::Down},  {"left", Named::Left},
    {"right", Named::Right}, {"f1", Named::F1},      {"f2", Named::F2},
    {"f3", Named::F3},       {"f4", Named::F4},      {"f5", Named::F5},
    {"f6", Named::F6},       {"f7", Named::F7},      {"f8", Named::F8},
    {"f9", Named::F9},       {"f10", Named::F10},    {"f11", Named::F11},
    {"f12", Named::F12},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Succeeds only if the whole view is a number in `base` that fits in u32; signs, spaces and
// overflow all fail.
bool parse_uint(std::string_view s, int base, u32& out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Strips spaces only; tabs stay.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Unknown means the token could not be read; TooMany means it would pass kMaxScriptItems.
enum class Token { Ok, Unknown, TooMany };

// "12,3" as a cell of the page.
bool parse_cell(std::string_view s, u8& col, u8& row) {
    s = trim(s);
    size_t comma = s.find(',');
    if (comma == std::string_view::npos) return false;
    u32 c = 0, r = 0;
    if (!parse_uint(trim(s.substr(0, comma)), 10, c) ||
        !parse_uint(trim(s.substr(comma + 1)), 10, r))
        return false;
    // Cells are 0-based and must fit an 80x25 page.
    if (c >= 80 || r >= 25) return false;
    col = static_cast<u8>(c);
    row = static_cast<u8>(r);
    return true;
}

// clicks is the press count carried with the event; it is 1 unless given.
KeyEvent mouse_event(Mouse::Action action, u8 button, u8 col, u8 row, u8 mods, u8 clicks = 1) {
    KeyEvent e{KeyEvent::Kind::Mouse};
    e.mouse = Mouse{action, button, col, row, mods, clicks};
    return e;
}

// The events of a mouse token without its modifiers ("Click 12,3", "Drag 1,1 10,1", ...); empty
// when `rest` is no mouse token or its cells are off the page.
std::vector<KeyEvent> mouse_token(std::string_view rest, u8 mods) {
    using A = Mouse::Action;
    // The lowered copy is used to match the keyword, but arguments are cut from the original,
    // which has the same length.
    std::string l = lower(rest);
    size_t space = l.find(' ');
    if (space == std::string::npos) return {};
    std::string word = l.substr(0, space);
    std::string_view args = trim(rest.substr(space + 1));
    u8 c = 0, r = 0;
    // For each click it emits a Press carrying the running count (1, then 2 for a double click)
    // followed by a Release. So DoubleClick gives four events.
    auto click = [&](u8 button, int times) -> std::vector<KeyEvent> {
        if (!parse_cell(args, c, r)) return {};
        std::vector<KeyEvent> out;
        for (int i = 1; i <= times; ++i) {
            out.push_back(mouse_event(A::Press, button, c, r, mods, static_cast<u8>(i)));
            out.push_back(mouse_event(A::Release, button, c, r, mods));
        }
        return out;
    };
    if (word == "click") return click(0, 1);
    if (word == "doubleclick") return click(0, 2);
    // Button 2 is used for the right button; Click and DoubleClick use button 0.
    if (word == "rightclick") return click(2, 1);
    if (word == "drag") {
        // The two cells are split at the first space, so neither cell may contain a space of its
        // own.
        size_t gap = args.find(' ');
        u8 c2 = 0, r2 = 0;
        if (gap == std::string_view::npos || !parse_cell(args.substr(0, gap), c, r) ||
            !parse_cell(args.substr(gap + 1), c2, r2))
            return {};
        // A drag is a press at the first cell, one Drag to the second cell, and a release there.
        return {mouse_event(A::Press, 0, c, r, mods), mouse_event(A::Drag, 0, c2, r2, mods),
                mouse_event(A::Release, 0, c2, r2, mods)};
    }
    if (word == "wheel") {
        std::string a = lower(args);
        A dir = A::WheelUp;
        // The direction word must be followed by a space; the cell comes after it.
        if (a.rfind("up ", 0) == 0) {
            args = args.substr(3);
        } else if (a.rfind("down ", 0) == 0) {
            dir = A::WheelDown;
            args = args.substr(5);
        } else {
            return {};
        }
        if (!parse_cell(args, c, r)) return {};
        return {mouse_event(dir, 0, c, r, mods)};
    }
    return {};
}

// One "{...}" body (without braces) to events.
Token parse_token(std::string_view body, std::vector<ScriptItem>& items, u32& pending_wait,
                  bool& have_wait) {
    // Adds one item; the first item pushed after a {Wait} takes the whole pending delay and clears
    // it, so the later copies of a repeat are untimed.
    auto push = [&](KeyEvent e, std::string label = {}) {
        ScriptItem it;
        it.event = e;
        it.label = std::move(label);
        if (have_wait) {
            it.timed = true;
            it.delay_ms = pending_wait;
            have_wait = false;
            pending_wait = 0;
        }
        items.push_back(std::move(it));
    };
    // A body starting with '#' is a comment and produces nothing.
    if (!body.empty() && body[0] == '#') return Token::Ok;
    std::string low = lower(body);
    if (low.rfind("wait ", 0) == 0) {
        u32 ms = 0;
        if (!parse_uint(trim(body.substr(5)), 10, ms)) return Token::Unknown;
        // Consecutive waits add up and stop at UINT32_MAX: {Wait 100}{Wait 50} gives the next item
        // a delay of 150 ms.
        pending_wait = ms > UINT32_MAX - pending_wait ? UINT32_MAX : pending_wait + ms;
        have_wait = true;
        return Token::Ok;
    }
    if (low == "dump" || low.rfind("dump ", 0) == 0) {
        if (items.size() >= kMaxScriptItems) return Token::TooMany;
        // The label is whatever follows "dump", trimmed; a bare {Dump} has an empty label.
        push(KeyEvent{KeyEvent::Kind::Dump}, std::string(trim(body.substr(4))));
        return Token::Ok;
    }
    // A repeat suffix "*n" (a lone "*" or "Shift-*" is the star key itself).
    u32 repeat = 1;
    // Takes the last '*' as a repeat only if something precedes it, digits follow, and it does not
    // follow a '-'. So "a*3" is three a's, while "*" and "Shift-*" name the star key.
    size_t star = body.rfind('*');
    if (star != std::string_view::npos && star > 0 && star + 1 < body.size() &&
        body[star - 1] != '-') {
        // A repeat of 0 or one that is not a number makes the token unknown.
        if (!parse_uint(body.substr(star + 1), 10, repeat) || repeat == 0) return Token::Unknown;
        body = body.substr(0, star);
        low = lower(body);
    }
    std::optional<KeyEvent> ev;
    if (low.rfind("key ", 0) == 0) {
        u32 w = 0;
        // {Key hhhh} sends a raw word given in hex, such as {Key 2D00}; values above FFFF are
        // rejected.
        if (!parse_uint(trim(body.substr(4)), 16, w) || w > 0xFFFF) return Token::Unknown;
        ev = key(static_cast<u16>(w));
    } else if (low == "ctrl-break") {
        ev = KeyEvent{KeyEvent::Kind::Break};
    } else if (low == "scrolllock") {
        ev = KeyEvent{KeyEvent::Kind::ToggleScroll};
    } else if (low == "capslock") {
        ev = KeyEvent{KeyEvent::Kind::ToggleCaps};
    } else if (low == "numlock") {
        ev = KeyEvent{KeyEvent::Kind::ToggleNum};
    } else {
        u8 mods = 0;
        std::string_view rest = body;
        // Strips Shift-, Ctrl- and Alt- prefixes in any case, order or number. Each must leave
        // something after it, so "{Ctrl-}" stays whole and is unknown.
        for (;;) {
            std::string l = lower(rest.substr(0, std::min<size_t>(rest.size(), 6)));
            if (rest.size() > 6 && l == "shift-") {
                mods |= kModShift;
                rest.remove_prefix(6);
            } else if (rest.size() > 5 && l.substr(0, 5) == "ctrl-") {
                mods |= kModCtrl;
                rest.remove_prefix(5);
            } else if (rest.size() > 4 && l.substr(0, 4) == "alt-") {
                mods |= kModAlt;
                rest.remove_prefix(4);
            } else {
                break;
            }
        }
        if (std::vector<KeyEvent> m = mouse_token(rest, mods); !m.empty()) {
            // Compares against the room left divided by events per repeat, so the product cannot
            // overflow. For example, a click yields 2 events per repeat.
            if (repeat > (kMaxScriptItems - items.size()) / m.size()) return Token::TooMany;
            for (u32 i = 0; i < repeat; ++i) {
                for (const KeyEvent& e : m) push(e);
            }
            return Token::Ok;
        }
        if (rest.size() == 1) {
            // Letters name keys: {Ctrl-Y} and {Ctrl-y} are the same; only Shift- adds Shift.
            char c = rest[0];
            if (mods != 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            ev = char_key(c, mods);
        } else {
            std::string l = lower(rest);
            for (auto& e : kNames) {
                if (l == e.name) {
                    ev = named_key(e.key, mods);
                    break;
                }
            }
        }
    }
    if (!ev) return Token::Unknown;
    // items never exceeds kMaxScriptItems at this point, so the subtraction gives the room left.
    if (repeat > kMaxScriptItems - items.size()) return Token::TooMany;
    for (u32 i = 0; i < repeat; ++i) push(*ev);
    return Token::Ok;
}

}  // namespace

ScriptParse parse_script(std::string_view s) {
    ScriptParse r;
    // A wait carries across tokens and plain characters until some item takes it.
    u32 pending_wait = 0;
    bool have_wait = false;
    size_t i = 0;
    // Positions in messages count characters from 1.
    auto fail = [&](std::string_view token, size_t at, bool too_many = false) {
        size_t pos = 1;
        // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx). In
        // "é{Bad}" the brace is at byte 2, which is reported as position 2.
        for (size_t k = 0; k < at; ++k) {
            if ((static_cast<u8>(s[k]) & 0xC0) != 0x80) ++pos;
        }
        r.error =
            (too_many ? "key script: more than " + std::to_string(kMaxScriptItems) + " keys with \""
                      : std::string("key script: unknown key \"")) +
            std::string(token) + "\" at position " + std::to_string(pos);
        r.items.clear();
    };
    // Every way of adding one item checks the limit first.
    auto full = [&](size_t at, size_t len) {
        if (r.items.size() < kMaxScriptItems) return false;
        fail(s.substr(at, len), at, true);
        return true;
    };
    while (i < s.size()) {
        char c = s[i];
        // Line breaks are skipped, so a script can be spread over several lines.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '{') {
            // "{{" stands for a literal '{'; a '}' on its own is an ordinary character.
            if (i + 1 < s.size() && s[i + 1] == '{') {
                if (full(i, 2)) return r;
                ScriptItem it;
                it.event = *char_key('{', 0);
                if (have_wait) {
                    it.timed = true;
                    it.delay_ms = pending_wait;
                    have_wait = false;
                    pending_wait = 0;
                }
                r.items.push_back(it);
                i += 2;
                continue;
            }
            // Braces do not nest: the body runs to the first '}'.
            size_t close = s.find('}', i + 1);
            if (close == std::string_view::npos) {
                // An unclosed brace reports everything from it to the end of the script.
                fail(s.substr(i), i);
                return r;
            }
            std::string_view body = s.substr(i + 1, close - i - 1);
            const Token t = parse_token(body, r.items, pending_wait, have_wait);
            if (t != Token::Ok) {
                // The reported token includes its braces.
                fail(s.substr(i, close - i + 1), i, t == Token::TooMany);
                return r;
            }
            i = close + 1;
            continue;
        }
        char32_t cp = 0;
        int n = cp437::decode_utf8(s, i, cp);
        if (n <= 0) {
            fail(s.substr(i, 1), i);
            return r;
        }
        std::optional<KeyEvent> ev;
        // Printable ASCII maps directly; a tab is the Tab key; any other control character,
        // including DEL, is rejected.
        if (cp >= 0x20 && cp < 0x7F) {
            ev = char_key(static_cast<char>(cp), 0);
        } else if (cp == '\t') {
            ev = named_key(Named::Tab, 0);
        } else if (cp >= 0x80) {
            // A non-ASCII character becomes a key only if it has a code page 437 byte.
            if (auto b = cp437::from_unicode(cp)) ev = key(*b);
        }
        if (!ev) {
            fail(s.substr(i, static_cast<size_t>(n)), i);
            return r;
        }
        // The limit is checked only once the character is known to be valid.
        if (full(i, static_cast<size_t>(n))) return r;
        ScriptItem it;
        it.event = *ev;
        if (have_wait) {
            it.timed = true;
            it.delay_ms = pending_wait;
            have_wait = false;
            pending_wait = 0;
        }
        r.items.push_back(it);
        i += static_cast<size_t>(n);
    }
    // A wait at the very end becomes a timed Nop, so the delay still passes before the script
    // counts as used up.
    if (have_wait) {
        ScriptItem it;
        it.event = KeyEvent{KeyEvent::Kind::Nop};
        it.timed = true;
        it.delay_ms = pending_wait;
        r.items.push_back(it);
    }
    return r;
}

// ---------------------------------------------------------------- terminal bytes
namespace {

// xterm sends the modifier parameter as 1 plus a bit mask (1 Shift, 2 Alt, 4 Ctrl). So 5 means
// Ctrl and 6 means Ctrl+Shift, while 0 or 1 mean none.
u8 xterm_mods(u32 param) {
    if (param < 2) return 0;
    u32 m = param - 1;
    u8 out = 0;
    if (m & 1) out |= kModShift;
    if (m & 2) out |= kModAlt;
    if (m & 4) out |= kModCtrl;
    return out;
}

// Combinations with no BIOS word arrive as nothing and are dropped here.
void emit(std::vector<KeyEvent>& out, std::optional<KeyEvent> e) {
    if (e) out.push_back(*e);
}

// A single byte outside escape sequences.
void control_or_char(u8 b, u8 extra_mods, const DecoderState& st, std::vector<KeyEvent>& out) {
    u8 alt = extra_mods;
    switch (b) {
        case 0x00:
            // NUL is Ctrl-Space/Ctrl-@; after an ESC it is dropped.
            if (!alt) out.push_back(key(0x0300, kModCtrl));
            return;
        case 0x09:
            // ESC followed by TAB, CR or LF is read as Ctrl-Alt with the matching letter, because
            // the BIOS has no Alt word for Tab or Enter.
            emit(out, alt ? char_key('i', kModCtrl | kModAlt) : named_key(Named::Tab, 0));
            return;
        case 0x0D:
            emit(out, alt ? char_key('m', kModCtrl | kModAlt) : named_key(Named::Enter, 0));
            return;
        case 0x0A:
            // A bare LF is what Ctrl-Enter sends, matching its 0x1C0A word.
            emit(out, alt ? char_key('j', kModCtrl | kModAlt) : named_key(Named::Enter, kModCtrl));
            return;
        case 0x08:
            if (alt) {
                emit(out, char_key('h', kModCtrl | kModAlt));
            } else {
                // Which of BS and DEL is Backspace depends on the terminal's erase character; the
                // other becomes the Ctrl form (Ctrl-H or Ctrl-Backspace).
                emit(out, st.erase_is_ctrl_h ? named_key(Named::Bksp, 0) : char_key('h', kModCtrl));
            }
            return;
        case 0x7F:
            if (alt) return;
            emit(out, named_key(Named::Bksp, st.erase_is_ctrl_h ? kModCtrl : 0));
            return;
        // 1Ch is Ctrl-\, which is a break event.
        case 0x1C: out.push_back(KeyEvent{KeyEvent::Kind::Break}); return;
        case 0x1D: emit(out, char_key(']', kModCtrl | alt)); return;
        case 0x1E: emit(out, char_key('6', kModCtrl | alt)); return;
        // 1Dh-1Fh map back to Ctrl-], Ctrl-6 and Ctrl--, giving 0x1B1D, 0x071E and 0x0C1F.
        case 0x1F: emit(out, char_key('-', kModCtrl | alt)); return;
        default: break;
    }
    if (b >= 0x01 && b <= 0x1A) {
        // 01h-1Ah are Ctrl-A to Ctrl-Z, e.g. 19h is Ctrl-Y.
        emit(out, char_key(static_cast<char>('a' + b - 1), static_cast<u8>(kModCtrl | alt)));
    } else if (b >= 0x20 && b < 0x7F) {
        emit(out, char_key(static_cast<char>(b), alt));
    }
}

// kitty "CSI code ; mods u" and xterm "CSI 27 ; mods ; code ~" reports.
void code_report(u32 code, u8 mods, std::vector<KeyEvent>& out) {
    switch (code) {
        case 27: emit(out, named_key(Named::Esc, mods)); return;
        case 13: emit(out, named_key(Named::Enter, mods)); return;
        case 9: emit(out, named_key(Named::Tab, mods)); return;
        case 127:
        case 8: emit(out, named_key(Named::Bksp, mods)); return;
        case 32: emit(out, named_key(Named::Space, mods)); return;
        case 57362: out.push_back(KeyEvent{KeyEvent::Kind::Break}); return;  // kitty Pause
        default: break;
    }
    if (code >= 0x20 && code < 0x7F) {
        emit(out, char_key(static_cast<char>(code), mods));
    } else if (code >= 0x80 && (mods & (kModCtrl | kModAlt)) == 0) {
        if (auto b = cp437::from_unicode(code)) out.push_back(key(*b));
    }
}

// Final letters of cursor and F1-F4 sequences, used both after "ESC [" and after "ESC O".
std::optional<Named> letter_key(char f) {
    switch (f) {
        case 'A': return Named::Up;
        case 'B': return Named::Down;
        case 'C': return Named::Right;
        case 'D': return Named::Left;
        case 'H': return Named::Home;
        case 'F': return Named::End;
        case 'P': return Named::F1;
        case 'Q': return Named::F2;
        case 'R': return Named::F3;
        case 'S': return Named::F4;
        default: return std::nullopt;
    }
}

// Numbers of "CSI n ~" keys; Home and End each have two numbers, and there is no entry for 16 or
// 22.
std::optional<Named> tilde_key(u32 n) {
    switch (n) {
        case 1:
        case 7: return Named::Home;
        case 2: return Named::Ins;
        case 3: return Named::Del;
        case 4:
        case 8: return Named::End;
        case 5: return Named::PgUp;
        case 6: return Named::PgDn;
        case 11: return Named::F1;
        case 12: return Named::F2;
        case 13: return Named::F3;
        case 14: return Named::F4;
        case 15: return Named::F5;
        case 17: return Named::F6;
        case 18: return Named::F7;
        case 19: return Named::F8;
        case 20: return Named::F9;
        case 21: return Named::F10;
        case 23: return Named::F11;
        case 24: return Named::F12;
        default: return std::nullopt;
    }
}

// Marks a sequence cut off by the end of the bytes; no real length can equal it.
constexpr size_t kIncomplete = SIZE_MAX;

// An SGR mouse report: button byte b (low bits the button, 4 Shift, 8 Alt, 16 Ctrl, 32 motion,
// 64 wheel), cell x;y from 1. Motion without a button (any-motion mode) is not asked for.
void sgr_mouse(u32 b, u32 x, u32 y, bool press, std::vector<KeyEvent>& out) {
    // Coordinates are 1-based and must fall on the 80x25 page. For example, "ESC [ < 0;12;3 M" is
    // a press of button 0 at column 11, row 2.
    if (x == 0 || y == 0 || x > 80 || y > 25) return;
    using A = Mouse::Action;
    u8 mods = 0;
    if (b & 4) mods |= kModShift;
    if (b & 8) mods |= kModAlt;
    if (b & 16) mods |= kModCtrl;
    const u8 button = static_cast<u8>(b & 3);
    A action = press ? A::Press : A::Release;
    if (b & 64) {
        // Only presses of wheel buttons 0 and 1 count; "ESC [ < 65;5;5 M" is a WheelDown at 4,4.
        if (!press || button > 1) return;  // horizontal wheels
        action = button == 0 ? A::WheelUp : A::WheelDown;
    } else if (b & 32) {
        // Motion with button code 3 reports no button held and is dropped.
        if (button == 3) return;
        action = A::Drag;
    }
    KeyEvent e{KeyEvent::Kind::Mouse};
    // Wheel events report button 0; a press carries 0 in the last field, every other action 1.
    e.mouse = Mouse{action,
                    static_cast<u8>(b & 64 ? 0 : button),
                    static_cast<u8>(x - 1),
                    static_cast<u8>(y - 1),
                    mods,
                    static_cast<u8>(action == A::Press ? 0 : 1)};
    out.push_back(e);
}

// Parses the CSI sequence s[start..] (after "ESC ["). Returns the length consumed including the
// final byte (0 when a control byte cuts the sequence right after "ESC ["), or kIncomplete when
// the bytes end before the sequence does.
size_t csi(std::string_view s, size_t start, DecoderState& st, std::vector<KeyEvent>& out) {
    size_t i = start;
    // Linux console F1-F5: ESC [ [ A-E
    if (i < s.size() && s[i] == '[') {
        if (i + 1 >= s.size()) return kIncomplete;
        char f = s[i + 1];
        if (f >= 'A' && f <= 'E') {
            emit(out, named_key(static_cast<Named>(static_cast<int>(Named::F1) + (f - 'A')), 0));
        }
        return i + 2 - start;
    }
    char priv = 0;
    // A private prefix marks replies and SGR mouse reports instead of keys.
    if (i < s.size() && (s[i] == '?' || s[i] == '>' || s[i] == '<' || s[i] == '=')) priv = s[i++];
    // Only the first four parameters are kept; later ones are read and ignored.
    std::array<u32, 4> p{};
    size_t np = 0;
    bool sub = false;  // inside a ':' sub-parameter (kitty): ignored
    bool have_digit = false;
    for (; i < s.size(); ++i) {
        // No key report is this long: what came so far is dropped, so a stream that never ends
        // its sequence cannot grow the pending bytes without bound.
        if (i - start >= kMaxSequenceBytes) return i - start;
        u8 c = static_cast<u8>(s[i]);
        if (c >= '0' && c <= '9') {
            if (!sub && np < p.size()) p[np] = p[np] * 10 + (c - '0');
            // Caps the value so a long run of digits cannot overflow.
            if (p[np < p.size() ? np : 0] > 1000000) p[np < p.size() ? np : 0] = 1000000;
            have_digit = true;
        } else if (c == ';') {
            // ';' starts the next parameter and ends any ':' sub-parameter.
            if (np < p.size()) ++np;
            sub = false;
        } else if (c == ':') {
            sub = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else if (c >= 0x20 && c < 0x40) {
            // other intermediate bytes: keep scanning
        } else {
            // a control byte inside a sequence: drop the sequence up to here
            return i - start;
        }
    }
    // The bytes ran out before the final byte, so the caller keeps them for the next read.
    if (i >= s.size()) return kIncomplete;
    // Counts the parameters given: "ESC [ A" has 0 and "ESC [ 1;5 C" has 2.
    size_t count = (have_digit || np > 0) ? np + 1 : 0;
    char f = s[i];
    size_t len = i + 1 - start;
    // SGR mouse reports end in 'M' for a press or motion and in 'm' for a release.
    if (priv == '<' && (f == 'M' || f == 'm') && count >= 3) {
        sgr_mouse(p[0], p[1], p[2], f == 'M', out);
        return len;
    }
    if (priv != 0) return len;  // replies to queries (kitty flags, device attributes)
    if (f == '~') {
        u32 n = p[0];
        // 200 starts bracketed paste; a 201 seen outside a paste is ignored.
        if (n == 200) {
            st.in_paste = true;
            return len;
        }
        if (n == 201) return len;
        // xterm's "CSI 27 ; mods ; code ~" form carries the code as the third parameter.
        if (n == 27 && count >= 3) {
            code_report(p[2], xterm_mods(p[1]), out);
            return len;
        }
        // Example: "ESC [ 5;5 ~" is PgUp with Ctrl, which is 0x8400.
        if (auto k = tilde_key(n)) emit(out, named_key(*k, xterm_mods(count >= 2 ? p[1] : 0)));
        return len;
    }
    if (f == 'u') {
        code_report(p[0], xterm_mods(count >= 2 ? p[1] : 0), out);
        return len;
    }
    if (f == 'Z') {
        emit(out, named_key(Named::Tab, kModShift));
        return len;
    }
    // A row of 1 is read as F3 instead, since "CSI 1;mods R" is how a modified F3 arrives.
    if (f == 'R' && count >= 2 && p[0] != 1) {
        KeyEvent e{KeyEvent::Kind::CursorReport};
        e.row = static_cast<u16>(p[0]);
        e.col = static_cast<u16>(p[1]);
        out.push_back(e);
        return len;
    }
    // Example: "ESC [ 1;5 C" is Right with Ctrl, which is 0x7400.
    if (auto k = letter_key(f)) emit(out, named_key(*k, xterm_mods(count >= 2 ? p[1] : 0)));
    return len;
}

}  // namespace

// Turns terminal bytes into key events. Bytes that could still start a longer sequence are kept in
// st.pending for the next call unless `final` is set.
void decode(DecoderState& st, std::string_view bytes, bool final, std::vector<KeyEvent>& out) {
    // Bytes held back from the previous call are prepended.
    std::string buf = st.pending + std::string(bytes);
    st.pending.clear();
    std::string_view s = buf;
    size_t i = 0;
    while (i < s.size()) {
        u8 b = static_cast<u8>(s[i]);
        if (st.in_paste) {
            // Pasted text is typed; its line ends are Enter.
            if (b == 0x1B) {
                // Inside a paste, ESC matters only as the start of the end marker "ESC [ 201 ~";
                // any other ESC is dropped.
                if (s.substr(i).rfind("\x1b[201~", 0) == 0) {
                    st.in_paste = false;
                    i += 6;
                    continue;
                }
                // A partial end marker at the end of the bytes is kept for the next call.
                if (!final && std::string_view("\x1b[201~").rfind(s.substr(i), 0) == 0) break;
                ++i;
                continue;
            }
            if (b == '\r' || b == '\n') {
                // A CR at the end of a read may be the first half of a CR LF.
                if (b == '\r' && i + 1 == s.size() && !final) break;
                emit(out, named_key(Named::Enter, 0));
                // CR LF counts as a single Enter.
                i += (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            if (b == '\t') {
                emit(out, named_key(Named::Tab, 0));
                ++i;
                continue;
            }
            // Other control bytes in a paste are dropped; printable bytes fall through and are
            // typed as usual.
            if (b < 0x20 || b == 0x7F) {
                ++i;
                continue;
            }
        }
        if (b == 0x1B && !st.in_paste) {
            if (i + 1 >= s.size()) {
                // A lone ESC at the end may start a sequence, so it waits for more bytes; on the
                // final call it is the Esc key.
                if (!final) break;
                emit(out, named_key(Named::Esc, 0));
                ++i;
                continue;
            }
            u8 n = static_cast<u8>(s[i + 1]);
            if (n == '[') {
                size_t used = csi(s, i + 2, st, out);
                if (used == kIncomplete) {
                    if (!final) break;
                    // On the final call only "ESC [" is dropped; the bytes after it are read again
                    // as plain input.
                    i += 2;  // a cut sequence: drop it
                    continue;
                }
                i += 2 + used;
                continue;
            }
            if (n == 'O') {
                if (i + 2 >= s.size()) {
                    if (!final) break;
                    // "ESC O" with nothing after it on the final call is read as Alt-O.
                    emit(out, char_key('O', kModAlt));
                    i += 2;
                    continue;
                }
                // An SS3 letter with no mapping is used up without a key.
                if (auto k = letter_key(s[i + 2])) emit(out, named_key(*k, 0));
                i += 3;
                continue;
            }
            if (n == 0x1B) {
                // In ESC ESC, the first is the Esc key and the second is looked at again.
                emit(out, named_key(Named::Esc, 0));
                ++i;
                continue;
            }
            if (n < 0x80) {
                // ESC followed by an ASCII byte is that byte with Alt.
                control_or_char(n, kModAlt, st, out);
                i += 2;
                continue;
            }
            // ESC + a non-ASCII character: an Alt combination the BIOS does not report.
            char32_t cp = 0;
            int len = cp437::decode_utf8(s, i + 1, cp);
            // A length of 0 is an unfinished UTF-8 character and is waited for; an invalid one is
            // skipped.
            if (len == 0 && !final) break;
            i += 1 + static_cast<size_t>(len > 0 ? len : 1);
            continue;
        }
        if (b < 0x80) {
            control_or_char(b, 0, st, out);
            ++i;
            continue;
        }
        char32_t cp = 0;
        int len = cp437::decode_utf8(s, i, cp);
        // An unfinished UTF-8 character at the end is kept unless this is the final call, when its
        // first byte is skipped.
        if (len == 0) {
            if (!final) break;
            ++i;
            continue;
        }
        if (len < 0) {
            ++i;
            continue;
        }
        // Characters with no code page 437 byte are dropped.
        if (auto c = cp437::from_unicode(cp)) out.push_back(key(*c));
        i += static_cast<size_t>(len);
    }
    // Whatever loop iteration broke off is kept for the next call.
    st.pending = std::string(s.substr(i));
}

}  // namespace zant::plat::kbd
