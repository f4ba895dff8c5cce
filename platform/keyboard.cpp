// The BIOS keyboard service: the ring buffer at 0040:001E is the real key queue (so key stuffing
// by POKE works), fed by the key script or the terminal decoder, plus the break-event plumbing.
#include "platform/keyboard.h"

#include <array>
#include <deque>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/internal.h"
#include "platform/mem.h"

namespace zant::plat {
namespace detail {
volatile std::sig_atomic_t g_break_pending = 0;
}

namespace {

using kbd::KeyEvent;
using kbd::ScriptItem;

constexpr u64 kAfterScriptGraceMs = 60000;
// Mouse events waiting beside their words in the ring; more are dropped (a click is no type-ahead).
constexpr size_t kMouseQueue = 16;
// Two presses of a button on one cell this close together are a double click.
constexpr u64 kDoubleClickMs = 400;

struct KbdState {
    std::vector<ScriptItem> script;
    size_t next = 0;
    bool had_script = false;
    u64 last_taken_ms = 0;
    bool exhausted_seen = false;
    u64 exhausted_at = 0;
    std::deque<std::pair<u16, u8>> overflow;  // keys beyond the ring's 15 slots
    std::array<u8, 16> ring_mods{};           // modifier bits beside each ring slot
    kbd::BreakHook hook = nullptr;
    dos::BreakHandler dos_handler = nullptr;
    bool in_hook = false;
    u64 breaks = 0;               // break events dispatched so far, so waits can report them
    std::deque<kbd::Mouse> mice;  // one per mouse word in the ring or overflow, in order
    bool last_was_drag = false;   // the newest buffered word is a drag: motion replaces it
    kbd::Mouse taken{};           // the event of the mouse word read() took last
    bool have_taken = false;
    kbd::Mouse last_press{};  // for counting double clicks
    u64 last_press_ms = 0;
};
KbdState g_kbd;

u8* bda() { return detail::memory() + 0x400; }
u16 bda16(u16 off) { return static_cast<u16>(bda()[off] | bda()[off + 1] << 8); }
void set_bda16(u16 off, u16 v) {
    bda()[off] = static_cast<u8>(v);
    bda()[off + 1] = static_cast<u8>(v >> 8);
}

u16 ring_next(u16 p) {
    p = static_cast<u16>(p + 2);
    u16 end = bda16(mem::bda::kKbdBufEnd);
    return p >= end ? bda16(mem::bda::kKbdBufStart) : p;
}
size_t slot(u16 p) { return static_cast<size_t>((p - mem::bda::kKbdBuffer) / 2) & 15; }
bool ring_empty() { return bda16(mem::bda::kKbdHead) == bda16(mem::bda::kKbdTail); }
bool ring_full() { return ring_next(bda16(mem::bda::kKbdTail)) == bda16(mem::bda::kKbdHead); }

void ring_push(u16 word, u8 mods) {
    u16 tail = bda16(mem::bda::kKbdTail);
    mem::poke16(0x40, tail, word);
    g_kbd.ring_mods[slot(tail)] = mods;
    set_bda16(mem::bda::kKbdTail, ring_next(tail));
}

void refill() {
    while (!g_kbd.overflow.empty() && !ring_full()) {
        auto [w, m] = g_kbd.overflow.front();
        g_kbd.overflow.pop_front();
        ring_push(w, m);
    }
}

bool keys_waiting() { return !ring_empty() || !g_kbd.overflow.empty(); }

void enqueue(u16 word, u8 mods) {
    u8& flags = bda()[mem::bda::kKbdFlags];
    u8 ch = static_cast<u8>(word);
    // Caps Lock swaps the case of letters typed without Ctrl or Alt, as the BIOS does.
    if ((flags & kbd::kCapsLock) && (mods & (kbd::kModCtrl | kbd::kModAlt)) == 0 &&
        ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'))) {
        word = static_cast<u16>((word & 0xFF00) | (ch ^ 0x20));
    }
    if (word == 0x5200) flags ^= kbd::kInsert;
    g_kbd.last_was_drag = false;
    if (!g_kbd.overflow.empty() || ring_full()) {
        g_kbd.overflow.emplace_back(word, mods);
    } else {
        ring_push(word, mods);
    }
}

enum class Delivered { Key, Flags, Break, Other };

Delivered enqueue_mouse(kbd::Mouse m) {
    using A = kbd::Mouse::Action;
    if (m.action == A::Press && m.clicks == 0) {
        const u64 now = detail::layer_ms();
        const kbd::Mouse& p = g_kbd.last_press;
        const bool again = p.clicks == 1 && p.button == m.button && p.col == m.col &&
                           p.row == m.row && now - g_kbd.last_press_ms <= kDoubleClickMs;
        m.clicks = again ? 2 : 1;
        g_kbd.last_press_ms = now;
    }
    if (m.action == A::Press) g_kbd.last_press = m;
    // A drag reports every cell the pointer crosses; only where it is now matters.
    if (m.action == A::Drag && g_kbd.last_was_drag && !g_kbd.mice.empty()) {
        g_kbd.mice.back() = m;
        return Delivered::Key;
    }
    if (g_kbd.mice.size() >= kMouseQueue) return Delivered::Other;
    g_kbd.mice.push_back(m);
    enqueue(kbd::kMouseWord, m.mods);
    g_kbd.last_was_drag = m.action == A::Drag;
    return Delivered::Key;
}

Delivered deliver(const KeyEvent& e, const std::string& label) {
    u8& flags = bda()[mem::bda::kKbdFlags];
    switch (e.kind) {
        case KeyEvent::Kind::Key: enqueue(e.word, e.mods); return Delivered::Key;
        case KeyEvent::Kind::Break: detail::raise_break(); return Delivered::Break;
        case KeyEvent::Kind::ToggleScroll: flags ^= kbd::kScrollLock; return Delivered::Flags;
        case KeyEvent::Kind::ToggleCaps: flags ^= kbd::kCapsLock; return Delivered::Flags;
        case KeyEvent::Kind::ToggleNum: flags ^= kbd::kNumLock; return Delivered::Flags;
        case KeyEvent::Kind::Dump: detail::dump(label, "key-wait"); return Delivered::Other;
        case KeyEvent::Kind::Mouse: return enqueue_mouse(e.mouse);
        case KeyEvent::Kind::Nop:
        case KeyEvent::Kind::CursorReport: return Delivered::Other;
    }
    return Delivered::Other;
}

bool script_active() { return g_kbd.next < g_kbd.script.size(); }

u64 due_of(const ScriptItem& it) { return g_kbd.last_taken_ms + it.delay_ms; }

Delivered take_script_item() {
    const ScriptItem& it = g_kbd.script[g_kbd.next++];
    g_kbd.last_taken_ms = detail::layer_ms();
    return deliver(it.event, it.label);
}

// Timed items are typed at whatever layer call comes once they are due; dumps wait for a key wait.
void deliver_due_timed() {
    while (script_active()) {
        const ScriptItem& it = g_kbd.script[g_kbd.next];
        if (!it.timed || it.event.kind == KeyEvent::Kind::Dump) return;
        if (detail::layer_ms() < due_of(it)) return;
        (void)take_script_item();
    }
}

void check_break() {
    if (!detail::g_break_pending || g_kbd.in_hook) return;
    detail::g_break_pending = 0;
    ++g_kbd.breaks;
    bda()[mem::bda::kBreakFlag] |= 0x80;
    g_kbd.in_hook = true;
    if (g_kbd.hook != nullptr) {
        g_kbd.hook();
    } else if (g_kbd.dos_handler != nullptr) {
        g_kbd.dos_handler();
    }
    g_kbd.in_hook = false;
}

// Live terminal input, once any script has run out.
bool terminal_feeds() { return !detail::config().headless && !script_active(); }

bool poll_terminal(int timeout_ms) {
    std::vector<KeyEvent> events;
    if (!detail::terminal_input(timeout_ms, events)) return false;
    for (const auto& e : events) (void)deliver(e, {});
    return true;
}

struct FeedResult {
    enum Kind { Delivered_, NeedTime, Exhausted } kind;
    Delivered what = Delivered::Other;
    u64 due = 0;
};

// The program waits for a key with an empty buffer: the moment a user would type. Runs the
// script's dumps, then types its next plain item.
FeedResult feed_at_wait() {
    while (script_active()) {
        const ScriptItem& it = g_kbd.script[g_kbd.next];
        if (it.timed && detail::layer_ms() < due_of(it))
            return {FeedResult::NeedTime, {}, due_of(it)};
        Delivered d = take_script_item();
        if (d != Delivered::Other) return {FeedResult::Delivered_, d};
    }
    return {FeedResult::Exhausted};
}

void take_mouse() {
    g_kbd.have_taken = !g_kbd.mice.empty();
    if (!g_kbd.have_taken) return;
    g_kbd.taken = g_kbd.mice.front();
    g_kbd.mice.pop_front();
    if (g_kbd.mice.empty()) g_kbd.last_was_drag = false;
}

kbd::Wake wake_of(Delivered d) {
    switch (d) {
        case Delivered::Key: return kbd::Wake::Key;
        case Delivered::Flags: return kbd::Wake::Flags;
        case Delivered::Break: return kbd::Wake::Break;
        case Delivered::Other: break;
    }
    return kbd::Wake::Timeout;
}

}  // namespace

namespace detail {

void raise_break() { g_break_pending = 1; }

void reset_keyboard(const std::vector<ScriptItem>& script) {
    g_kbd = KbdState{};
    g_kbd.script = script;
    g_kbd.had_script = !script.empty();
    g_break_pending = 0;
}

void layer_call() {
    check_watchdog();
    check_break();
    deliver_due_timed();
    refill();
}

KeyboardSnapshot keyboard_snapshot() {
    KeyboardSnapshot s;
    s.script_rest.assign(g_kbd.script.begin() + static_cast<std::ptrdiff_t>(g_kbd.next),
                         g_kbd.script.end());
    u64 now = layer_ms();
    s.since_last_taken_ms = now > g_kbd.last_taken_ms ? now - g_kbd.last_taken_ms : 0;
    s.overflow.assign(g_kbd.overflow.begin(), g_kbd.overflow.end());
    s.ring_mods.assign(g_kbd.ring_mods.begin(), g_kbd.ring_mods.end());
    return s;
}

void restore_keyboard(const KeyboardSnapshot& s) {
    g_kbd.script = s.script_rest;
    g_kbd.next = 0;
    g_kbd.had_script = g_kbd.had_script || !s.script_rest.empty();
    u64 now = layer_ms();
    g_kbd.last_taken_ms = now > s.since_last_taken_ms ? now - s.since_last_taken_ms : 0;
    g_kbd.overflow.assign(s.overflow.begin(), s.overflow.end());
    for (size_t i = 0; i < g_kbd.ring_mods.size() && i < s.ring_mods.size(); ++i)
        g_kbd.ring_mods[i] = s.ring_mods[i];
}

void mark_script_given() { g_kbd.had_script = true; }

}  // namespace detail

namespace kbd {

std::optional<u16> peek() {
    detail::layer_call();
    detail::advance_virtual(1);
    if (terminal_feeds() && !keys_waiting()) (void)poll_terminal(0);
    detail::flush_display(false);
    detail::layer_call();
    if (ring_empty()) return std::nullopt;
    return mem::peek16(0x40, bda16(mem::bda::kKbdHead));
}

Wake wait(int timeout_ms) {
    const u64 breaks_before = g_kbd.breaks;
    detail::layer_call();
    if (g_kbd.breaks != breaks_before) return Wake::Break;
    detail::flush_display(true);
    if (keys_waiting()) return Wake::Key;
    const u8 flags_before = bda()[mem::bda::kKbdFlags] & 0xF0;
    const u64 start = detail::layer_ms();
    const bool virt = detail::clock_is_virtual();
    auto remaining = [&]() -> int64_t {
        if (timeout_ms < 0) return -1;
        int64_t left = static_cast<int64_t>(start + static_cast<u64>(timeout_ms)) -
                       static_cast<int64_t>(detail::layer_ms());
        return left < 0 ? 0 : left;
    };
    for (;;) {
        detail::layer_call();
        if (detail::g_break_pending) continue;
        if (g_kbd.breaks != breaks_before) return Wake::Break;
        if (keys_waiting()) return Wake::Key;
        if ((bda()[mem::bda::kKbdFlags] & 0xF0) != flags_before) return Wake::Flags;
        int64_t left = remaining();
        if (script_active()) {
            FeedResult r = feed_at_wait();
            if (r.kind == FeedResult::Delivered_) {
                detail::layer_call();
                return wake_of(r.what);
            }
            if (r.kind == FeedResult::NeedTime) {
                u64 now = detail::layer_ms();
                u64 until = r.due;
                if (left >= 0 && now + static_cast<u64>(left) < until)
                    until = now + static_cast<u64>(left);
                if (virt) {
                    detail::advance_virtual(until - now);
                } else {
                    clock::sleep_ms(static_cast<u32>(until - now));
                    detail::sleep_log().pop_back();  // not a sleep the program asked for
                }
                if (left >= 0 && until < r.due) return Wake::Timeout;
                continue;
            }
        }
        if (!detail::config().headless) {
            // The live keyboard (after any script).
            if (left == 0) return Wake::Timeout;
            detail::flush_display(false);  // a resize repaints here, not at the next key
            int slice = left < 0 ? 1000 : static_cast<int>(left > 1000 ? 1000 : left);
            (void)poll_terminal(slice);
            continue;
        }
        // Headless with the script used up: a blocking read can never be answered.
        if (timeout_ms < 0) detail::exit_with_dump("keys-exhausted", 90);
        u64 now = detail::layer_ms();
        if (!g_kbd.exhausted_seen) {
            g_kbd.exhausted_seen = true;
            g_kbd.exhausted_at = now;
        }
        if (now - g_kbd.exhausted_at >= kAfterScriptGraceMs)
            detail::exit_with_dump("keys-exhausted", 90);
        u64 step = static_cast<u64>(left);
        u64 grace_left = kAfterScriptGraceMs - (now - g_kbd.exhausted_at);
        if (step > grace_left) step = grace_left;
        detail::advance_virtual(step);
        if (static_cast<u64>(left) <= grace_left) return Wake::Timeout;
    }
}

u16 read() {
    for (;;) {
        detail::layer_call();
        if (!ring_empty()) {
            u16 head = bda16(mem::bda::kKbdHead);
            u16 word = mem::peek16(0x40, head);
            u8 mods = g_kbd.ring_mods[slot(head)];
            g_kbd.ring_mods[slot(head)] = 0;  // a key stuffed here later gets none
            set_bda16(mem::bda::kKbdHead, ring_next(head));
            if (word == kMouseWord) take_mouse();
            u8& flags = bda()[mem::bda::kKbdFlags];
            flags = static_cast<u8>((flags & 0xF0) | (mods & 0x0F));
            refill();
            return word;
        }
        (void)wait(-1);
    }
}

const Mouse* mouse() { return g_kbd.have_taken ? &g_kbd.taken : nullptr; }

void clear() {
    detail::layer_call();
    g_kbd.overflow.clear();
    g_kbd.mice.clear();
    g_kbd.last_was_drag = false;
    set_bda16(mem::bda::kKbdHead, bda16(mem::bda::kKbdTail));
}

void set_break_hook(BreakHook hook) { g_kbd.hook = hook; }

}  // namespace kbd

namespace dos {
void set_break_handler(BreakHandler handler) { g_kbd.dos_handler = handler; }
}  // namespace dos

}  // namespace zant::plat
