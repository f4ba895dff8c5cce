// Key codes, get_key with macro recording and playback, and the macro files.
#include "common/ui/keyboard.h"

#include <algorithm>

#include "common/formats/mac_file.h"
#include "common/ui/dialogs.h"
#include "common/ui/files.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mem.h"

namespace zant::ui {

namespace {

// Either Shift key counts as Shift for translate_key.
constexpr u8 kShiftBits = plat::kbd::kLeftShift | plat::kbd::kRightShift;
constexpr u8 kInsStatusAttr = 0x17;

// A keyboard word that must be matched whole: word is the value as read, and plain and shifted are
// the codes returned without and with Shift. Two table words map to kDel and kShiftDel, so both
// translate alike.
struct Special {
    u16 word;
    u16 plain;
    u16 shifted;
};
// clang-format off
constexpr std::array<Special, 12> kSpecialKeys = {{
    {0x011B, key::kEsc,       key::kEsc},
    {0x0E08, key::kBackspace, key::kBackspace},
    {0x0F09, key::kTab,       key::kTab},
    {0x1C0A, key::kCtrlEnter, key::kCtrlEnter},
    {0x1C0D, key::kEnter,     key::kShiftEnter},
    {0x4700, key::kHome,      key::kShiftHome},
    {0x4900, key::kPgUp,      key::kShiftPgUp},
    {0x4F00, key::kEnd,       key::kShiftEnd},
    {0x5100, key::kPgDn,      key::kShiftPgDn},
    {0x5200, key::kIns,       key::kShiftIns},
    {0x5300, key::kDel,       key::kShiftDel},
    {0x532E, key::kDel,       key::kShiftDel},
}};
// clang-format on

// Editor: the keyboard's lock states on row 0 (Insert is the toolkit's own mode).
void show_lock_states() {
    // Called on every pass of read_raw_key while input is awaited, so the labels follow the lock
    // keys. Columns 67, 71 and 75 each get a three-letter label or three spaces that clear it.
    const u8 flags = plat::mem::kbd_flags();
    put_text_screen(67, 0, kInsStatusAttr, state().insert_mode ? "Ins" : "   ");
    put_text_screen(71, 0, kInsStatusAttr, flags & plat::kbd::kCapsLock ? "Cap" : "   ");
    put_text_screen(75, 0, kInsStatusAttr, flags & plat::kbd::kNumLock ? "Num" : "   ");
}

// The pending flag is cleared first. The break is handed on only in the Runtime program and only
// when a hook is set; otherwise it is dropped.
void take_break() {
    auto& s = state();
    if (!s.break_pending) return;
    s.break_pending = false;
    if (s.program == Program::Runtime && s.hooks.break_request) s.hooks.break_request();
}

// The next key of the innermost macro still playing, leaving the macros that have ended; false
// when none plays.
bool next_played_key(u16& k) {
    // Pops levels whose macro is used up or can no longer be found, moving out to the enclosing
    // macro, whose next key is returned in the same call.
    auto& s = state();
    while (!s.playing.empty()) {
        PlayLevel& level = s.playing.back();
        const Macro* m = find_macro(level.key);
        if (!m || level.pos >= m->keys.size()) {
            s.playing.pop_back();
            continue;
        }
        k = m->keys[level.pos++];
        return true;
    }
    return false;
}

// Step 1 of get_key: the next key of the innermost playing macro, or of the keyboard. `from_macro`
// tells which.
u16 fetch_key(bool& from_macro) {
    // A played Scroll Lock and a played Ins act on the state and are not returned. The one
    // exception is Scroll Lock turning on: it is returned once and marked as reported, so
    // read_raw_key does not report it again. When no macro has a key left, the key comes from the
    // keyboard.
    auto& s = state();
    u16 k = 0;
    while (next_played_key(k)) {
        from_macro = true;
        if (k == key::kScrollLock) {
            // A recorded Scroll Lock flips the state instead of being a key.
            plat::mem::set_kbd_flags(plat::mem::kbd_flags() ^ plat::kbd::kScrollLock);
            // Turning the lock off is silent, and the next played key follows.
            if (!scroll_lock_on()) continue;
            s.scroll_reported = true;
        }
        if (k == key::kIns) {
            // false: the key was played, not typed, so the keyboard flag is flipped as well.
            toggle_insert(false);
            continue;
        }
        return k;
    }
    from_macro = false;
    return read_raw_key();
}

// A message about the macro machinery itself; the key that dismisses it is not part of a recording.
void macro_message(u16 number) {
    // Recording is switched off for the message and then restored to its earlier state, whether on
    // or off.
    auto& s = state();
    const bool recording = s.recording;
    s.recording = false;
    show_message_number(toolkit_messages(), number);
    s.recording = recording;
}

// When kMacroNesting levels are already playing, the innermost one is dropped and the new macro is
// not started, leaving one level fewer than the limit.
void play(u16 macro_key) {
    auto& s = state();
    if (s.playing.size() >= kMacroNesting) {
        s.playing.pop_back();
        macro_message(msg::kMacrosTooDeep);
        return;
    }
    s.playing.push_back({macro_key, 0});
}

// An empty recording stores nothing, so a key that already had a macro keeps it. Otherwise the new
// macro replaces the one on the same key in its place in the list, or is appended.
void store_recording() {
    auto& s = state();
    s.recording = false;
    if (s.record.empty()) return;
    Macro m{s.defining_key, s.defining_name, std::move(s.record)};
    // The moved-from vector is cleared so it is surely empty for the next recording.
    s.record.clear();
    auto it = std::find_if(s.macros.begin(), s.macros.end(),
                           [&](const Macro& o) { return o.key == m.key; });
    if (it != s.macros.end()) {
        *it = std::move(m);
    } else {
        s.macros.push_back(std::move(m));
    }
}

// Step 2 of get_key. False when the key was consumed.
bool record_key(u16 k, bool from_macro) {
    auto& s = state();
    // The defining key or Alt-= ends the recording and is itself dropped.
    if (k == s.defining_key || k == key::kAltEquals) {
        store_recording();
        return false;
    }
    // A macro that is or can reach the one being defined would make the new macro play itself. Its
    // key is refused with a message, and it is neither recorded nor played.
    if (find_macro(k) && (k == s.defining_key || macro_reaches(k, s.defining_key))) {
        macro_message(msg::kMacroRecursion);
        return false;
    }
    // Keys played by a macro are not copied: the macro's own key was already recorded when it was
    // pressed.
    if (from_macro) return true;
    // At kMacroKeys the recording is stored as it stands. The key that overflowed is still
    // returned, but it is not recorded.
    if (s.record.size() >= kMacroKeys) {
        store_recording();
        macro_message(msg::kTooManyMacroKeys);
        return true;
    }
    s.record.push_back(k);
    return true;
}

void choose_macro() {
    auto& s = state();
    std::vector<std::string> names;
    // Names are listed in list order, so the chosen index is also the index into s.macros. A
    // nameless macro shows as <<No Name>>.
    for (const Macro& m : s.macros) names.push_back(m.name.empty() ? "<<No Name>>" : m.name);
    std::vector<std::string_view> items(names.begin(), names.end());
    int chosen = pick_list(items, shared_list(kListMacros));
    // A macro is played only when the list was closed with Enter.
    if (chosen >= 0 && s.last_key == key::kEnter) play(s.macros[static_cast<size_t>(chosen)].key);
}

// The next key from the macro being played or the keyboard, without any macro handling.
u16 plain_key() {
    // Bypasses recording and macro look-up. This lets define_macro take any key as the key to
    // assign, even one that already has a macro.
    bool from_macro = false;
    return fetch_key(from_macro);
}

// The last mouse event returned as kMouse. mouse(), mouse_click and mouse_wheel read it, and
// next_drag replaces it when a new press arrives.
plat::kbd::Mouse g_mouse;

// Presses of the left button and wheel turns are what a component acts on.
bool handed_on(const plat::kbd::Mouse& m) {
    using A = plat::kbd::Mouse::Action;
    return (m.action == A::Press && m.button == 0) || m.action == A::WheelUp ||
           m.action == A::WheelDown;
}

// True while a macro is being named and assigned, so that Alt-= inside that dialog is a plain key.
bool g_defining = false;

// Done's destructor clears g_defining on every return. Keys are read until Esc, an acceptable key,
// or a refusal to override. Codes 0 to 254, which find_macro never matches, and mouse events are
// refused and another key is asked for. Accepting starts an empty recording on that key;
// record_key collects the keys from the next get_key onward.
void define_macro() {
    auto& s = state();
    g_defining = true;
    struct Done {
        ~Done() { g_defining = false; }
    } done;
    std::string name;
    if (!text_box(-1, 18, static_cast<int>(kMacroNameLength), name, "Enter macro name")) return;
    for (;;) {
        status_push("Press key to assign macro to (<ESC> aborts)", false);
        u16 k = plain_key();
        status_pop();
        if (k == key::kEsc) return;
        if (k <= 254 || k == key::kMouse) {
            show_message("You cannot assign a macro to that key !", kErrorAttr, false, 0);
            continue;
        }
        if (find_macro(k) &&
            yes_no_box("Override previous macro on this key ?", 12) != YesNo::Yes) {
            return;
        }
        s.recording = true;
        s.defining_key = k;
        s.defining_name = name;
        s.record.clear();
        return;
    }
}

}  // namespace

// The table is checked first because its words carry a character byte that the rules below would
// misread. Otherwise a zero character byte gives 256 plus the high byte, a control character gives
// kCtrlBase plus it, and Shift with a digit gives 500 to 509. Any other character is its own code.
// For example, '3' with Shift gives 503 and without Shift gives 51.
u16 translate_key(u16 word, u8 flags) {
    const bool shift = (flags & kShiftBits) != 0;
    for (const Special& sp : kSpecialKeys) {
        if (sp.word == word) return shift ? sp.shifted : sp.plain;
    }
    const u8 ch = static_cast<u8>(word & 0xFF);
    if (ch == 0) return static_cast<u16>(256 + (word >> 8));
    if (ch < 32) return static_cast<u16>(key::kCtrlBase + ch);
    if (shift && ch >= '0' && ch <= '9') return static_cast<u16>(500 + (ch - '0'));
    return ch;
}

bool scroll_lock_on() { return (plat::mem::kbd_flags() & plat::kbd::kScrollLock) != 0; }

void scroll_lock_off() {
    plat::mem::set_kbd_flags(static_cast<u8>(plat::mem::kbd_flags() & ~plat::kbd::kScrollLock));
    // Clearing the report lets the lock's next turn on be reported again.
    state().scroll_reported = false;
}

// Only a call with from_bios false flips the keyboard's Insert flag, so the flag follows the
// toolkit's mode. The cursor shape is refreshed only when the cursor is not hidden.
void toggle_insert(bool from_bios) {
    auto& s = state();
    s.insert_mode = !s.insert_mode;
    if (cursor_get_shape() != kCursorHidden) cursor_edit_shape();
    if (!from_bios) {
        plat::mem::set_kbd_flags(plat::mem::kbd_flags() ^ plat::kbd::kInsert);
    }
}

u16 read_raw_key() {
    auto& s = state();
    for (;;) {
        take_break();
        // Scroll Lock going on is reported only when no key is waiting, so keys already typed are
        // served first.
        if (!scroll_lock_on()) s.scroll_reported = false;
        const bool waiting = plat::kbd::peek().has_value();
        // Scroll Lock going on is reported once; the component that handles it switches it off.
        if (scroll_lock_on() && !s.scroll_reported && !waiting) {
            s.scroll_reported = true;
            return key::kScrollLock;
        }
        if (s.program == Program::Editor && s.lock_states_shown) show_lock_states();
        if (!waiting) {
            (void)plat::kbd::wait(-1);
            continue;
        }
        const u16 word = plat::kbd::read();
        if (word == plat::kbd::kMouseWord) {
            const plat::kbd::Mouse* m = plat::kbd::mouse();
            // Mouse events other than left presses and wheel turns are dropped here.
            if (m == nullptr || !handed_on(*m)) continue;
            g_mouse = *m;
            return key::kMouse;
        }
        const u16 k = translate_key(word, plat::mem::kbd_flags());
        // Ins never reaches the caller; it only toggles the mode, with from_bios true.
        if (k == key::kIns) {
            toggle_insert(true);
            continue;
        }
        // Alt-D asks for a break in the Runtime program and is still returned as a key.
        if (s.program == Program::Runtime && k == key::kAltD && s.hooks.break_request) {
            s.hooks.break_request();
        }
        // In the Editor, F1, Ctrl-F1 and Alt-F1 go to the help hook and are not returned.
        // help_open stops them from reopening help while the hook runs, so inside the help window
        // they come back as plain keys.
        if (s.program == Program::Editor && s.hooks.help && !s.help_open &&
            (k == key::kF1 || k == key::kCtrlF1 || k == key::kAltF1)) {
            s.help_open = true;
            s.hooks.help(k == key::kF1 ? 0 : k == key::kCtrlF1 ? 1 : 2);
            s.help_open = false;
            continue;
        }
        return k;
    }
}

u16 get_key() {
    auto& s = state();
    for (;;) {
        // A press found by next_drag after a lost release is returned here before any new key is
        // read.
        if (s.mouse_again) {
            s.mouse_again = false;
            s.last_key = key::kMouse;
            return key::kMouse;
        }
        bool from_macro = false;
        const u16 k = fetch_key(from_macro);
        // A click means a place on the screen as it is now: nothing a macro could play back.
        if (k == key::kMouse) {
            s.last_key = k;
            return k;
        }
        // Recording comes before the macro checks, so pressing a macro's key records that one key
        // rather than the keys it plays.
        if (s.recording && !record_key(k, from_macro)) continue;
        if (k == key::kAltMinus && !s.macros.empty()) {
            choose_macro();
            continue;
        }
        // Alt-= starts a definition only when nothing is being recorded (there it ends the
        // recording in record_key) and no name is being asked for (there it is a plain key).
        if (k == key::kAltEquals && !s.recording && !g_defining) {
            define_macro();
            continue;
        }
        if (find_macro(k)) {
            play(k);
            continue;
        }
        s.last_key = k;
        return k;
    }
}

// Looks ahead without consuming anything. The innermost playing level with a key left gives that
// key; otherwise the keyboard's next word is translated. Waiting mouse words are read and
// discarded so they never hide a key, and 0 means nothing is waiting. Unlike fetch_key, a played
// Scroll Lock or Ins is returned as it is.
u16 key_ready() {
    auto& s = state();
    for (auto level = s.playing.rbegin(); level != s.playing.rend(); ++level) {
        const Macro* m = find_macro(level->key);
        if (m && level->pos < m->keys.size()) return m->keys[level->pos];
    }
    auto word = plat::kbd::peek();
    while (word && *word == plat::kbd::kMouseWord) {
        (void)plat::kbd::read();
        word = plat::kbd::peek();
    }
    return word ? translate_key(*word, plat::mem::kbd_flags()) : 0;
}

// Serves moves made while Scroll Lock is on. A played kScrollLock marks the recorded end of the
// move and switches the lock off. False from the keyboard means no key was waiting: it waits, and
// if the lock is off by then, recording stores a kScrollLock so playback ends the move at the same
// point.
bool next_move_key(u16& k) {
    auto& s = state();
    if (next_played_key(k)) {
        if (k != key::kScrollLock) return true;
        // The recorded end of the move.
        scroll_lock_off();
        return false;
    }
    if (!plat::kbd::peek()) {
        (void)plat::kbd::wait(-1);
        if (!scroll_lock_on() && s.recording && s.record.size() < kMacroKeys) {
            s.record.push_back(key::kScrollLock);
        }
        return false;
    }
    const u16 word = plat::kbd::read();
    // Mouse words are skipped by reading the next word.
    if (word == plat::kbd::kMouseWord) return next_move_key(k);
    k = translate_key(word, plat::mem::kbd_flags());
    // Typed keys are recorded here directly because they do not pass through get_key.
    if (s.recording && s.record.size() < kMacroKeys) s.record.push_back(k);
    return true;
}

const plat::kbd::Mouse& mouse() { return g_mouse; }

bool mouse_click() {
    // True only right after get_key returned kMouse for a press. Wheel turns also arrive as kMouse
    // but fail the action test.
    return state().last_key == key::kMouse && g_mouse.action == plat::kbd::Mouse::Action::Press;
}

bool mouse_click_in(int x, int y, int w, int h) {
    // The ranges are half-open: with x=10 and w=3, columns 10 to 12 count.
    return mouse_click() && g_mouse.col >= x && g_mouse.col < x + w && g_mouse.row >= y &&
           g_mouse.row < y + h;
}

int mouse_wheel() {
    // Reads the last event even when last_key is not kMouse.
    if (g_mouse.action == plat::kbd::Mouse::Action::WheelUp) return -1;
    return g_mouse.action == plat::kbd::Mouse::Action::WheelDown ? 1 : 0;
}

// Returns drag and release events of the button that began the drag. It returns false when a key
// is waiting, leaving the key in the buffer, or when a new press arrives. Other mouse events are
// read and skipped.
bool next_drag(plat::kbd::Mouse& m) {
    using A = plat::kbd::Mouse::Action;
    for (;;) {
        const auto word = plat::kbd::peek();
        if (!word) {
            (void)plat::kbd::wait(-1);
            continue;
        }
        if (*word != plat::kbd::kMouseWord) return false;
        (void)plat::kbd::read();
        const plat::kbd::Mouse* e = plat::kbd::mouse();
        if (e == nullptr) continue;
        if ((e->action == A::Drag || e->action == A::Release) && e->button == g_mouse.button) {
            m = *e;
            return true;
        }
        if (!handed_on(*e)) continue;
        // The release got lost (outside the window, say): this press starts something new.
        g_mouse = *e;
        state().mouse_again = true;
        return false;
    }
}

void mouse_again() { state().mouse_again = true; }

bool drag_window(int& x, int& y, int w, int h, std::span<u8> background) {
    // Only a press on the top frame row, w+1 cells wide from x, starts a drag. Once started, the
    // function returns true even if memory then runs out, so the caller does not treat the press
    // as anything else.
    if (!mouse_click_in(x, y, w + 1, 1)) return false;
    const size_t bytes = rect_bytes(w, h);
    if (bytes == 0 || background.size() < bytes) return false;
    Buffer box = alloc_zeroed(bytes);
    if (!box) {
        out_of_memory_message();
        return true;
    }
    // Keeps the grabbed cell under the pointer: with x=13 and a press at column 14, grab is 1, and
    // a drag to column 16 puts x at 15.
    const int grab = g_mouse.col - x;
    plat::kbd::Mouse m;
    while (next_drag(m)) {
        // The same limits as the arrow keys give.
        const int nx = std::clamp(m.col - grab, 0, std::max(0, kScreenCols - 1 - w));
        const int ny = std::clamp(static_cast<int>(m.row), 1, std::max(1, 23 - h));
        if (nx != x || ny != y) shift_window(x, y, nx, ny, w, h, {box.get(), bytes}, background);
        // The release's own position is applied before the loop ends.
        if (m.action == plat::kbd::Mouse::Action::Release) break;
    }
    return true;
}

const Macro* find_macro(u16 k) {
    // Codes 0 to 254 never carry a macro. The pointer returned points into state().macros, so it
    // is valid only until that vector changes.
    if (k <= 254) return nullptr;
    for (const Macro& m : state().macros) {
        if (m.key == k) return &m;
    }
    return nullptr;
}

bool macro_reaches(u16 macro_key, u16 target) {
    return macros_reach(state().macros, macro_key, target);
}

MacroLoad load_macros_from(std::string_view name) {
    auto file = plat::dos::read_file(name);
    MacParse parsed;
    if (file.ok()) parsed = parse_mac(file.value);
    // A file that cannot be read, or one that is damaged with no macros left, is refused and
    // changes nothing.
    if (!file.ok() || (parsed.damaged && parsed.macros.empty())) {
        show_message_number(toolkit_messages(), msg::kCannotOpenFile);
        return MacroLoad::Refused;
    }
    auto& s = state();
    // Playback stops because its levels name keys of the old list. A damaged file's partial list
    // still replaces the old list and is reported as Damaged.
    s.playing.clear();
    s.macros = std::move(parsed.macros);
    return parsed.damaged ? MacroLoad::Damaged : MacroLoad::Loaded;
}

bool save_macros_to(std::string_view name) {
    auto& s = state();
    // An empty list is not written. A write failure shows the same message as a failure to open.
    if (s.macros.empty()) {
        show_message_number(toolkit_messages(), msg::kNoMacros);
        return false;
    }
    const std::vector<u8> bytes = write_mac(s.macros);
    if (plat::dos::write_file_safely(name, bytes) != plat::dos::kOk) {
        show_message_number(toolkit_messages(), msg::kCannotOpenFile);
        return false;
    }
    return true;
}

void load_macros() {
    auto& s = state();
    std::string name;
    // A pick_file hook set by the program replaces the built-in chooser. An empty name loads
    // nothing.
    bool chosen = s.hooks.pick_file ? s.hooks.pick_file("*.mac", "Load macro file", name)
                                    : pick_file("*.mac", name, "Load macro file");
    if (chosen && !name.empty()) (void)load_macros_from(name);
}

void save_macros() {
    if (state().macros.empty()) {
        show_message_number(toolkit_messages(), msg::kNoMacros);
        return;
    }
    std::string name;
    if (!text_box(-1, 10, 64, name, "Name") || name.empty()) return;
    // The extension is set before the existence check, so the overwrite question is about the file
    // that will actually be written.
    name = set_extension(name, ".mac");
    if (plat::dos::exists(name) && yes_no_box("Overwrite this file ?", 12) != YesNo::Yes) return;
    (void)save_macros_to(name);
}

}  // namespace zant::ui
