/*
 * Tests of the keyboard layer, each run inside a Harness that types a key script. A test builds
 * the Harness, calls kbd::peek, read, wait and clear, and checks the key words returned, the shift
 * byte read through mem::kbd_flags, the BIOS ring pointers at 0040:001A and 0040:001C, screen
 * dumps and the break hooks. Plain script keys are typed only when the program waits for a key,
 * while items behind a {Wait n} arrive at any layer call once virtual time reaches them. A script
 * that runs out makes the process exit with code 90.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/mem.h"
#include "platform/testing.h"

namespace zant::plat {
namespace {

using testing::Harness;
using testing::HarnessOptions;

// Harness options whose only setting is the key script `k`.
HarnessOptions keys(std::string k) {
    HarnessOptions o;
    o.keys = std::move(k);
    return o;
}

TEST(ScriptDelivery, PlainKeysArriveOnlyWhenTheProgramWaits) {
    Harness h(keys("ab"));
    // Polls and clearing never swallow script keys: a user has not typed yet.
    EXPECT_FALSE(kbd::peek().has_value());
    kbd::clear();
    EXPECT_FALSE(kbd::peek().has_value());
    // 0x1E61 is scan code 1Eh with 'a' (61h); the read is what types the first script key.
    EXPECT_EQ(kbd::read(), 0x1E61);
    EXPECT_FALSE(kbd::peek().has_value());
    // The wait types 'b' and reports it, but only peek and read take a look at it; here peek
    // leaves it in place for the read that follows.
    EXPECT_EQ(kbd::wait(100), kbd::Wake::Key);
    EXPECT_EQ(kbd::peek(), std::optional<u16>(0x3062));
    EXPECT_EQ(kbd::read(), 0x3062);
}

TEST(ScriptDelivery, TimedItemsArriveAtAnyLayerCallOnceDue) {
    Harness h(keys("{Wait 500}{Esc}"));
    u64 start = clock::monotonic_ms();
    int polls = 0;
    while (!kbd::peek()) ++polls;  // each poll moves virtual time by 1 ms
    EXPECT_GE(clock::monotonic_ms() - start, 500u);
    // Each poll costs at least 1 ms of virtual time, so about 500 polls pass before the key is
    // due; the bound leaves some slack.
    EXPECT_GE(polls, 490);
    EXPECT_EQ(kbd::read(), 0x011B);
}

TEST(ScriptDelivery, WaitJumpsVirtualTimeToTheNextDueItem) {
    Harness h(keys("{Wait 2000}x"));
    // The key is due at 2000 ms, so a 100 ms wait can only time out.
    EXPECT_EQ(kbd::wait(100), kbd::Wake::Timeout);
    u64 before = clock::monotonic_ms();
    EXPECT_EQ(kbd::wait(-1), kbd::Wake::Key);
    // The unlimited wait needs at most the remaining 1900 ms of virtual time, which shows it
    // skipped ahead rather than running the whole delay again.
    EXPECT_LT(clock::monotonic_ms() - before, 2000u);
    EXPECT_EQ(kbd::read(), 0x2D78);
}

TEST(ScriptDelivery, SleepDeliversDueKeys) {
    Harness h(keys("{Wait 30}{Alt-D}"));
    clock::sleep_ms(50);
    // Alt with a letter gives the letter's scan code and character 0: 'd' is scan 20h, so the word
    // is 0x2000.
    EXPECT_EQ(kbd::peek(), std::optional<u16>(0x2000));
}

// The first read takes 'x'; the second finds nothing left in the script and must end the process.
TEST(ScriptDelivery, ExhaustedScriptExitsWithDumpAndCode90) {
    EXPECT_EXIT(
        {
            Harness h(keys("x"));
            (void)kbd::read();
            (void)kbd::read();
        },
        ::testing::ExitedWithCode(90), "reason=keys-exhausted");
}

// A thousand 100 ms waits add up to 100 s of virtual time, which is past the sixty-second limit
// once the script is empty.
TEST(ScriptDelivery, TimedWaitsAfterTheEndGiveUpAfterSixtySeconds) {
    EXPECT_EXIT(
        {
            Harness h(keys(""));
            for (int i = 0; i < 1000; ++i) (void)kbd::wait(100);
        },
        ::testing::ExitedWithCode(90), "keys-exhausted");
    // A single 59 s wait on an empty script stays under the limit and times out normally.
    Harness h(keys(""));
    EXPECT_EQ(kbd::wait(59000), kbd::Wake::Timeout);
}

TEST(ScriptDelivery, DumpsAtTheNextKeyWait) {
    Harness h(keys("{Dump first}x"));
    // Writes 'Z' into the first cell of the text page at B800:0000, so the dump's first screen
    // line is checked below.
    mem::poke8(0xB800, 0, 'Z');
    EXPECT_TRUE(h.dumps().empty());
    EXPECT_EQ(kbd::read(), 0x2D78);
    ASSERT_EQ(h.dumps().size(), 1u);
    EXPECT_EQ(h.dumps()[0].substr(0, h.dumps()[0].find('\n')),
              "=== dump 1 \"first\" reason=key-wait cursor=0,0 shape=0607 hidden=0 mode=3 blink=1");
    EXPECT_EQ(h.dumps()[0].substr(h.dumps()[0].find('\n') + 1, 2), "Z\n");
}

TEST(Keyboard, ShiftBitsFollowTheKeyRead) {
    Harness h(keys("A{Ctrl-Y}{Alt-X}b"));
    (void)kbd::read();
    // 'A' needs Shift on a US layout, and the shift byte reports it as the left Shift bit.
    EXPECT_EQ(mem::kbd_flags() & 0x0F, kbd::kLeftShift);
    (void)kbd::read();
    EXPECT_EQ(mem::kbd_flags() & 0x0F, kbd::kCtrl);
    (void)kbd::read();
    EXPECT_EQ(mem::kbd_flags() & 0x0F, kbd::kAlt);
    (void)kbd::read();
    EXPECT_EQ(mem::kbd_flags() & 0x0F, 0);
}

TEST(Keyboard, ToggleKeysChangeFlagsAndWakeWaits) {
    Harness h(keys("{ScrollLock}{Ins}{CapsLock}a{Shift-B}"));
    // Scroll Lock types no key; it only flips a shift-byte bit, and the wait wakes for that
    // change.
    EXPECT_EQ(kbd::wait(-1), kbd::Wake::Flags);
    EXPECT_EQ(mem::kbd_flags() & kbd::kScrollLock, kbd::kScrollLock);
    EXPECT_EQ(kbd::read(), 0x5200);
    EXPECT_EQ(mem::kbd_flags() & kbd::kInsert, kbd::kInsert);
    // Caps Lock swaps the case of typed letters.
    EXPECT_EQ(kbd::read(), 0x1E41);
    // With Caps Lock on, Shift-B reads back lowercase: scan 30h with 'b' (62h).
    EXPECT_EQ(kbd::read(), 0x3062);
}

TEST(Keyboard, StuffedKeysThroughTheBiosBuffer) {
    Harness h;
    // As a program stuffs a key: write the word at the tail, advance the tail.
    u16 tail = mem::peek16(0x40, 0x1C);
    mem::poke16(0x40, tail, 0x2D00);
    mem::poke16(0x40, 0x1C, static_cast<u16>(tail + 2));
    EXPECT_EQ(kbd::peek(), std::optional<u16>(0x2D00));
    EXPECT_EQ(kbd::read(), 0x2D00);
    EXPECT_EQ(mem::kbd_flags() & 0x0F, 0);
    // After the read, head equals tail, which means the ring is empty.
    EXPECT_EQ(mem::peek16(0x40, 0x1A), mem::peek16(0x40, 0x1C));
}

TEST(Keyboard, KeysBeyondTheRingWaitInOrder) {
    // Twenty keys are more than the ring holds, so the rest must wait beside it and still come out
    // in order.
    Harness h(keys("{Wait 1}abcdefghijklmnopqrst"));
    // The first key is timed; the rest are typed at waits, so push them all through one wait each
    // without reading, as a user typing ahead would fill the buffer.
    for (int i = 0; i < 20; ++i) (void)kbd::wait(-1);
    std::string got;
    for (int i = 0; i < 20; ++i) got += static_cast<char>(kbd::read() & 0xFF);
    EXPECT_EQ(got, "abcdefghijklmnopqrst");
}

TEST(Keyboard, MouseEventsTravelAsAReservedWordWithTheirEventBeside) {
    // A click becomes two mouse words, one Press and one Release; a wheel turn is one word.
    Harness h(keys("{Click 3,4}x{Wheel down 7,8}"));
    EXPECT_EQ(kbd::read(), kbd::kMouseWord);
    ASSERT_NE(kbd::mouse(), nullptr);
    EXPECT_EQ(kbd::mouse()->action, kbd::Mouse::Action::Press);
    EXPECT_EQ(kbd::mouse()->col, 3);
    EXPECT_EQ(kbd::mouse()->row, 4);
    EXPECT_EQ(kbd::read(), kbd::kMouseWord);
    EXPECT_EQ(kbd::mouse()->action, kbd::Mouse::Action::Release);
    EXPECT_EQ(kbd::read(), 0x2D78);
    EXPECT_EQ(kbd::read(), kbd::kMouseWord);
    EXPECT_EQ(kbd::mouse()->action, kbd::Mouse::Action::WheelDown);
    // A mouse word a program stuffs has no event behind it.
    u16 tail = mem::peek16(0x40, 0x1C);
    mem::poke16(0x40, tail, kbd::kMouseWord);
    mem::poke16(0x40, 0x1C, static_cast<u16>(tail + 2));
    EXPECT_EQ(kbd::read(), kbd::kMouseWord);
    EXPECT_EQ(kbd::mouse(), nullptr);
}

// Twenty wheel turns are queued with nobody reading them, then three keys.
TEST(Keyboard, MouseEventsNobodyReadsAreDroppedButKeysAreKept) {
    std::string script;
    for (int i = 0; i < 20; ++i) script += "{Wait 1}{Wheel up 1,1}";
    Harness h(keys(script + "{Wait 1}a{Wait 1}b{Wait 1}c"));
    // Nobody reads: wheel turns pile up beyond their small queue, and the keys after them count.
    for (int i = 0; i < 100; ++i) (void)kbd::peek();
    int mice = 0;
    std::string typed;
    while (kbd::peek()) {
        u16 w = kbd::read();
        if (w == kbd::kMouseWord) {
            ASSERT_NE(kbd::mouse(), nullptr);
            ++mice;
        } else {
            typed += static_cast<char>(w & 0xFF);
        }
    }
    // Only 16 of the 20 turns keep an event; every word read here still has one, and no key is
    // lost.
    EXPECT_EQ(mice, 16);
    EXPECT_EQ(typed, "abc");
}

TEST(Keyboard, ClearingTheBufferForgetsWaitingMouseEvents) {
    // The three polls deliver the first wheel turn and 'z'; the later turn is still 50 ms away
    // when clear() runs.
    Harness h(keys("{Wait 1}{Wheel up 1,1}{Wait 1}z{Wait 50}{Wheel down 2,2}"));
    for (int i = 0; i < 3; ++i) (void)kbd::peek();
    kbd::clear();
    // The turn typed after the clear is the one its word brings, not one from before.
    EXPECT_EQ(kbd::read(), kbd::kMouseWord);
    ASSERT_NE(kbd::mouse(), nullptr);
    EXPECT_EQ(kbd::mouse()->action, kbd::Mouse::Action::WheelDown);
}

// Counts calls to the break hook so tests can check it ran exactly once.
int g_hook_calls = 0;
void count_break() { ++g_hook_calls; }

TEST(Keyboard, BreakCallsTheHookAndIsNeverAKey) {
    Harness h(keys("{Ctrl-Break}x"));
    g_hook_calls = 0;
    kbd::set_break_hook(count_break);
    EXPECT_EQ(kbd::wait(-1), kbd::Wake::Break);
    EXPECT_EQ(g_hook_calls, 1);
    // Bit 7 of 0040:0071 is the BIOS Ctrl-Break flag, which a break event sets.
    EXPECT_EQ(mem::peek8(0x40, 0x71) & 0x80, 0x80);
    EXPECT_EQ(kbd::read(), 0x2D78);
    kbd::set_break_hook(nullptr);
}

TEST(Keyboard, BreakDuringATimedWaitEndsTheWait) {
    Harness h(keys("{Wait 50}{Ctrl-Break}{Wait 10000}x"));
    g_hook_calls = 0;
    kbd::set_break_hook(count_break);
    // The break is due at 50 ms, inside the 1000 ms wait, so the wait ends early with Break.
    EXPECT_EQ(kbd::wait(1000), kbd::Wake::Break);
    EXPECT_EQ(g_hook_calls, 1);
    // 'x' is due 10 s after the break, so a second 1000 ms wait runs to its end.
    EXPECT_EQ(kbd::wait(1000), kbd::Wake::Timeout);
    kbd::set_break_hook(nullptr);
}

int g_dos_breaks = 0;
void count_dos_break() { ++g_dos_breaks; }

// With no keyboard hook, a break goes to the DOS handler; once that is gone too, the second break
// reaches nobody.
TEST(Keyboard, BreakFallsBackToTheDosHandlerThenIsDropped) {
    Harness h(keys("{Ctrl-Break}{Ctrl-Break}x"));
    g_dos_breaks = 0;
    dos::set_break_handler(count_dos_break);
    EXPECT_EQ(kbd::wait(-1), kbd::Wake::Break);
    EXPECT_EQ(g_dos_breaks, 1);
    dos::set_break_handler(nullptr);
    EXPECT_EQ(kbd::wait(-1), kbd::Wake::Break);  // nobody listens: the event goes nowhere
    EXPECT_EQ(g_dos_breaks, 1);
    EXPECT_EQ(kbd::read(), 0x2D78);
}

}  // namespace
}  // namespace zant::plat
