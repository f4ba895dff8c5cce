/*
 * Checks the terminal decoder and the key script reader against BIOS key words. Decoder cases feed
 * a byte string to `decode` in one final call and compare the rendered events; stateful cases
 * reuse one `DecoderState` across several calls to check what `pending` carries between reads and
 * how large it may grow. Script cases run `parse_script` and compare the words, events, waits,
 * dump labels and error texts of the items. Comparing rendered strings rather than the structs
 * makes a failing case print each event's fields.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zant::plat::kbd {
namespace {

using K = KeyEvent::Kind;

// Renders each event as "[kind word mods] ", so key(0x1E61) prints "[0 1E61 00] ". Row, col and
// the mouse fields are left out, so two mouse events differing only in cell look equal here; the
// mouse tests use show_mouse or == as well.
std::string show(const std::vector<KeyEvent>& v) {
    std::string s;
    char buf[64];
    for (auto& e : v) {
        std::snprintf(buf, sizeof buf, "[%d %04X %02X] ", static_cast<int>(e.kind), e.word, e.mods);
        s += buf;
    }
    return s;
}

// One call with `final` set, so a trailing lone ESC counts as the Esc key and an unfinished tail
// is not kept for a later read. `erase_ctrl_h` picks which of 08h and 7Fh is plain Backspace.
std::vector<KeyEvent> decode_all(std::string_view bytes, bool erase_ctrl_h = false) {
    DecoderState st;
    st.erase_is_ctrl_h = erase_ctrl_h;
    std::vector<KeyEvent> out;
    decode(st, bytes, true, out);
    return out;
}

// Each byte string is decoded on its own. An empty expectation means the decoder drops the input,
// as for "\x1b," (Alt-comma has no BIOS word) or F11. Inside bracketed paste, LF gives Enter 1C0D
// rather than the Ctrl-J 1C0A that a bare "\n" gives.
TEST(KeyDecoder, MapsTerminalBytesToBiosKeyWords) {
    struct Case {
        const char* bytes;
        std::vector<KeyEvent> expected;
    };
    const KeyEvent brk{K::Break};
    const Case cases[] = {
        {"a", {key(0x1E61)}},
        {"A", {key(0x1E41, kModShift)}},
        {"1", {key(0x0231)}},
        {" ", {key(0x3920)}},
        {"!", {key(0x0221, kModShift)}},
        {"\x1b", {key(0x011B)}},
        {"\r", {key(0x1C0D)}},
        {"\t", {key(0x0F09)}},
        {"\x1b[Z", {key(0x0F00, kModShift)}},
        {"\x7f", {key(0x0E08)}},
        {"\x08", {key(0x2308, kModCtrl)}},
        {"\x01", {key(0x1E01, kModCtrl)}},
        {"\x19", {key(0x1519, kModCtrl)}},
        {"\n", {key(0x1C0A, kModCtrl)}},
        {"\x1b\r", {key(0x320D, kModCtrl | kModAlt)}},
        {"\x1b\t", {key(0x1709, kModCtrl | kModAlt)}},
        {"\x1b\x08", {key(0x2308, kModCtrl | kModAlt)}},
        {"\x1b\n", {key(0x240A, kModCtrl | kModAlt)}},
        {"\x1d", {key(0x1B1D, kModCtrl)}},
        {"\x1e", {key(0x071E, kModCtrl)}},
        {"\x1f", {key(0x0C1F, kModCtrl)}},
        {"\x1c", {brk}},
        {"\x1b"
         "d",
         {key(0x2000, kModAlt)}},
        {"\x1b"
         "D",
         {key(0x2000, kModAlt | kModShift)}},
        {"\x1b"
         "x",
         {key(0x2D00, kModAlt)}},
        {"\x1b"
         "1",
         {key(0x7800, kModAlt)}},
        {"\x1b"
         "0",
         {key(0x8100, kModAlt)}},
        {"\x1b-", {key(0x8200, kModAlt)}},
        {"\x1b=", {key(0x8300, kModAlt)}},
        {"\x1b"
         ",",
         {}},
        {"\x1bOP", {key(0x3B00)}},
        {"\x1bOS", {key(0x3E00)}},
        {"\x1b[15~", {key(0x3F00)}},
        {"\x1b[21~", {key(0x4400)}},
        {"\x1b[1;2P", {key(0x5400, kModShift)}},
        {"\x1b[21;5~", {key(0x6700, kModCtrl)}},
        {"\x1b[20;3~", {key(0x7000, kModAlt)}},
        {"\x1b[23~", {}},
        {"\x1b[24~", {KeyEvent{K::ToggleScroll}}},
        {"\x1b[[A", {key(0x3B00)}},
        {"\x1b[[E", {key(0x3F00)}},
        {"\x1b[A", {key(0x4800)}},
        {"\x1bOB", {key(0x5000)}},
        {"\x1b[H", {key(0x4700)}},
        {"\x1b[F", {key(0x4F00)}},
        {"\x1b[1~", {key(0x4700)}},
        {"\x1b[4~", {key(0x4F00)}},
        {"\x1b[2~", {key(0x5200)}},
        {"\x1b[3~", {key(0x5300)}},
        {"\x1b[5~", {key(0x4900)}},
        {"\x1b[6~", {key(0x5100)}},
        {"\x1b[1;2A", {key(0x4800, kModShift)}},
        {"\x1b[1;5H", {key(0x7700, kModCtrl)}},
        {"\x1b[1;5D", {key(0x7300, kModCtrl)}},
        {"\x1b[1;5C", {key(0x7400, kModCtrl)}},
        {"\x1b[1;5F", {key(0x7500, kModCtrl)}},
        {"\x1b[6;5~", {key(0x7600, kModCtrl)}},
        {"\x1b[5;5~", {key(0x8400, kModCtrl)}},
        {"\x1b[1;5A", {}},  // Ctrl-Up: not a classic BIOS key
        {"\x1b[1;3D", {}},
        {"\x1b[13;5u", {key(0x1C0A, kModCtrl)}},
        {"\x1b[109;5u", {key(0x320D, kModCtrl)}},
        {"\x1b[105;5u", {key(0x1709, kModCtrl)}},
        {"\x1b[104;5u", {key(0x2308, kModCtrl)}},
        {"\x1b[106;5u", {key(0x240A, kModCtrl)}},
        {"\x1b[91;5u", {key(0x1A1B, kModCtrl)}},
        {"\x1b[27u", {key(0x011B)}},
        {"\x1b[100;3u", {key(0x2000, kModAlt)}},
        {"\x1b[97;6u", {key(0x1E01, kModCtrl | kModShift)}},
        {"\x1b[92;5u", {brk}},
        {"\x1b[57362u", {brk}},
        {"\x1b[27;5;109~", {key(0x320D, kModCtrl)}},
        {"\x1b[27;5;13~", {key(0x1C0A, kModCtrl)}},
        {"\x1b[?1u", {}},
        {"\xc3\xa9", {key(0x0082)}},
        {"\xe2\x94\x80", {key(0x00C4)}},
        {"\xe2\x82\xac", {}},  // the euro sign has no CP437 form
        {"\x1b[200~a\nb\x1b[201~", {key(0x1E61), key(0x1C0D), key(0x3062)}},
        {"\x1b\x1b", {key(0x011B), key(0x011B)}},
    };
    // Copying into a std::string lets PrintToString show the bytes, escapes included, in the trace
    // of a failing case.
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        SCOPED_TRACE(testing::PrintToString(bytes));
        auto got = decode_all(bytes);
        EXPECT_EQ(show(got), show(c.expected));
    }
    // NUL from Ctrl-@ / Ctrl-Space.
    EXPECT_EQ(show(decode_all(std::string("\0", 1))), show({key(0x0300, kModCtrl)}));
}

// Every function key in each form a terminal sends it (xterm's SS3 and CSI forms, the modifier
// parameter 2 Shift, 5 Ctrl, 3 Alt), against the BIOS words: F1-F10 3B00-4400, Shift 5400-5D00,
// Ctrl 5E00-6700, Alt 6800-7100. F11 has no BIOS word and is dropped in every form.
TEST(KeyDecoder, FunctionKeysInEveryForm) {
    // Each row gives the unmodified sequence and the stem and end that a modifier parameter goes
    // between, so one table covers the SS3 form of F1-F4 and the "~" form of F5-F10.
    const struct {
        const char* name;
        const char* plain;
        const char* stem;   // the sequence with a modifier parameter, before it
        const char* end;    // and after it
        uint16_t words[4];  // plain, Shift, Ctrl, Alt
    } keys[] = {
        {"F1", "\x1bOP", "\x1b[1;", "P", {0x3B00, 0x5400, 0x5E00, 0x6800}},
        {"F2", "\x1bOQ", "\x1b[1;", "Q", {0x3C00, 0x5500, 0x5F00, 0x6900}},
        {"F3", "\x1bOR", "\x1b[1;", "R", {0x3D00, 0x5600, 0x6000, 0x6A00}},
        {"F4", "\x1bOS", "\x1b[1;", "S", {0x3E00, 0x5700, 0x6100, 0x6B00}},
        {"F5", "\x1b[15~", "\x1b[15;", "~", {0x3F00, 0x5800, 0x6200, 0x6C00}},
        {"F6", "\x1b[17~", "\x1b[17;", "~", {0x4000, 0x5900, 0x6300, 0x6D00}},
        {"F7", "\x1b[18~", "\x1b[18;", "~", {0x4100, 0x5A00, 0x6400, 0x6E00}},
        {"F8", "\x1b[19~", "\x1b[19;", "~", {0x4200, 0x5B00, 0x6500, 0x6F00}},
        {"F9", "\x1b[20~", "\x1b[20;", "~", {0x4300, 0x5C00, 0x6600, 0x7000}},
        {"F10", "\x1b[21~", "\x1b[21;", "~", {0x4400, 0x5D00, 0x6700, 0x7100}},
    };
    // xterm's modifier parameter is 1 plus the bits Shift 1, Alt 2, Ctrl 4, so 2 is Shift, 3 Alt
    // and 5 Ctrl. The order here matches words[1..3].
    const struct {
        const char* param;
        uint8_t mods;
    } forms[] = {{"2", kModShift}, {"5", kModCtrl}, {"3", kModAlt}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(show(decode_all(k.plain)), show({key(k.words[0])}));
        // f picks the form and words[f + 1]. For F5 with f = 1, the bytes are "\x1b[15;5~" and the
        // expected event is 6200 with kModCtrl.
        for (int f = 0; f < 3; ++f) {
            const std::string bytes = std::string(k.stem) + forms[f].param + k.end;
            SCOPED_TRACE(testing::PrintToString(bytes));
            EXPECT_EQ(show(decode_all(bytes)), show({key(k.words[f + 1], forms[f].mods)}));
        }
    }
    // The older forms of F1-F4 (ESC [ 11~ to 14~) and the Linux console's F1-F5.
    const struct {
        const char* bytes;
        uint16_t word;
    } older[] = {
        {"\x1b[11~", 0x3B00}, {"\x1b[12~", 0x3C00}, {"\x1b[13~", 0x3D00},
        {"\x1b[14~", 0x3E00}, {"\x1b[[A", 0x3B00},  {"\x1b[[B", 0x3C00},
        {"\x1b[[C", 0x3D00},  {"\x1b[[D", 0x3E00},  {"\x1b[[E", 0x3F00},
    };
    for (const auto& o : older) {
        SCOPED_TRACE(testing::PrintToString(std::string(o.bytes)));
        EXPECT_EQ(show(decode_all(o.bytes)), show({key(o.word)}));
    }
    // F11 is dropped in its plain form and with each modifier parameter alike.
    for (const char* f11 : {"\x1b[23~", "\x1b[23;2~", "\x1b[23;5~", "\x1b[23;3~"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(f11)));
        EXPECT_EQ(show(decode_all(f11)), "");
    }
    // F12 is the window-move request: a Scroll Lock toggle, never a key word.
    EXPECT_EQ(show(decode_all("\x1b[24~")), show({KeyEvent{K::ToggleScroll}}));
}

// With VERASE ^H the default mapping is reversed. By default 7Fh is Backspace 0E08 and 08h is
// Ctrl-H 2308; here 08h is Backspace and 7Fh becomes Ctrl-Backspace 0E7F.
TEST(KeyDecoder, EraseCharacterDecidesBackspace) {
    EXPECT_EQ(show(decode_all("\x08", true)), show({key(0x0E08)}));
    EXPECT_EQ(show(decode_all("\x7f", true)), show({key(0x0E7F, kModCtrl)}));
}

// One state across calls: the first call leaves "\x1b[1;" in `pending` with no events, and "5H"
// completes it as Ctrl-Home 7700.
TEST(KeyDecoder, KeepsIncompleteInputUntilMoreArrives) {
    DecoderState st;
    std::vector<KeyEvent> out;
    decode(st, "\x1b[1;", false, out);
    EXPECT_TRUE(out.empty());
    decode(st, "5H", false, out);
    EXPECT_EQ(show(out), show({key(0x7700, kModCtrl)}));
    out.clear();
    decode(st, "\x1b", false, out);  // a lone ESC might start a sequence
    EXPECT_TRUE(out.empty());
    decode(st, "", true, out);  // ...until the pause says it was the Esc key
    EXPECT_EQ(show(out), show({key(0x011B)}));
    out.clear();
    // A UTF-8 lead byte waits for its continuation byte; C3 A9 together give the CP437 code 82h
    // with scan code 0.
    decode(st, "\xc3", false, out);
    decode(st, "\xa9", false, out);
    EXPECT_EQ(show(out), show({key(0x0082)}));
}

// 131 is odd and so coprime with 256, so each run of 256 values of i gives every byte value once,
// and 4096 bytes give sixteen such runs.
TEST(KeyDecoder, SurvivesArbitraryBytes) {
    // Garbage and cut sequences never crash or hang, and leave no state behind at a final call.
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 131 + 7) % 256);
    DecoderState st;
    std::vector<KeyEvent> out;
    decode(st, junk, true, out);
    EXPECT_TRUE(st.pending.empty());
}

TEST(KeyDecoder, AControlSequenceThatNeverEndsKeepsOnlyAShortTail) {
    // A stream stuck inside "ESC [" (line noise, a cat of a binary file) read a byte at a time:
    // the decoder drops what no key report can be instead of keeping it all, and gives the same
    // keys as when the bytes come at once.
    const std::string flood = "\x1b[" + std::string(20000, '1') + "\x1b[A";
    // The flood is fed one byte at a time with `final` unset, the case in which `pending` would
    // otherwise grow with the stream.
    DecoderState st;
    std::vector<KeyEvent> out;
    size_t longest = 0;
    for (char c : flood) {
        decode(st, std::string_view(&c, 1), false, out);
        // The largest tail seen after any single call is what the bound below checks.
        longest = std::max(longest, st.pending.size());
    }
    decode(st, "", true, out);
    // The bound is "ESC [" (2 bytes) plus kMaxSequenceBytes of parameters.
    EXPECT_LE(longest, kMaxSequenceBytes + 2);
    // A control byte right after "ESC [" cuts the sequence there, also while more bytes follow.
    std::vector<KeyEvent> cut;
    DecoderState cut_state;
    // The cut "ESC [" yields no event of its own; only Ctrl-A 1E01 comes out, and nothing is left
    // pending even though `final` is unset.
    decode(cut_state, "\x1b[\x01", false, cut);
    EXPECT_EQ(show(cut), show({key(0x1E01, kModCtrl)}));
    EXPECT_TRUE(cut_state.pending.empty());
    // A pasted line end CR LF that arrives in two reads is one Enter.
    std::vector<KeyEvent> pasted;
    DecoderState paste_state;
    // The first read ends on CR inside the paste; the test expects the same events as when "\r\n"
    // arrives whole, which is a single Enter.
    decode(paste_state, "\x1b[200~a\r", false, pasted);
    decode(paste_state, "\nb\x1b[201~", false, pasted);
    EXPECT_EQ(show(pasted), show(decode_all("\x1b[200~a\r\nb\x1b[201~")));
    // Byte-at-a-time decoding of the flood must match a single whole-buffer decode, including the
    // Up that ends it.
    EXPECT_EQ(show(out), show(decode_all(flood)));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(show({out.back()}), show({key(0x4800)}));  // the Up that follows is still read
}

// Builds an expected mouse event. The default clicks of 1 matches script events; terminal presses
// are expected with clicks 0.
KeyEvent mouse(Mouse::Action a, u8 button, u8 col, u8 row, u8 mods = 0, u8 clicks = 1) {
    KeyEvent e{K::Mouse};
    e.mouse = Mouse{a, button, col, row, mods, clicks};
    return e;
}

// The mouse counterpart of show: it prints action, button, cell, mods and clicks, but not word.
std::string show_mouse(const std::vector<KeyEvent>& v) {
    std::string s;
    char buf[64];
    for (auto& e : v) {
        const Mouse& m = e.mouse;
        std::snprintf(buf, sizeof buf, "[%d a%d b%d %d,%d m%02X c%d] ", static_cast<int>(e.kind),
                      static_cast<int>(m.action), m.button, m.col, m.row, m.mods, m.clicks);
        s += buf;
    }
    return s;
}

// SGR cells are 1-based and events are 0-based, so "\x1b[<0;13;4M" is column 12, row 3. In these
// cases the button code adds 4 for Shift, 8 for Alt, 16 for Ctrl, 32 for motion and 64 for the
// wheel, so 48 is a Ctrl drag. A final M is a press and m a release.
TEST(KeyDecoder, SgrMouseReportsBecomeMouseEventsOnThePage) {
    using A = Mouse::Action;
    struct Case {
        const char* bytes;
        std::vector<KeyEvent> expected;
    };
    // Presses from a terminal are counted later (clicks 0), when their time is known.
    const Case cases[] = {
        {"\x1b[<0;13;4M", {mouse(A::Press, 0, 12, 3, 0, 0)}},
        {"\x1b[<0;13;4m", {mouse(A::Release, 0, 12, 3)}},
        {"\x1b[<2;1;1M", {mouse(A::Press, 2, 0, 0, 0, 0)}},
        {"\x1b[<32;80;25M", {mouse(A::Drag, 0, 79, 24)}},
        {"\x1b[<64;41;11M", {mouse(A::WheelUp, 0, 40, 10)}},
        {"\x1b[<65;41;11M", {mouse(A::WheelDown, 0, 40, 10)}},
        {"\x1b[<4;2;2M", {mouse(A::Press, 0, 1, 1, kModShift, 0)}},
        {"\x1b[<8;2;2M", {mouse(A::Press, 0, 1, 1, kModAlt, 0)}},
        {"\x1b[<16;2;2M", {mouse(A::Press, 0, 1, 1, kModCtrl, 0)}},
        {"\x1b[<48;3;2M", {mouse(A::Drag, 0, 2, 1, kModCtrl)}},
        // Off the page, horizontal wheels, motion with no button: nothing, and the next key reads.
        {"\x1b[<0;81;4Ma", {key(0x1E61)}},
        {"\x1b[<0;5;26M\x1b[<0;0;1M", {}},
        {"\x1b[<66;5;5M\x1b[<67;5;5M", {}},
        {"\x1b[<35;5;5M", {}},
        // Two reports in one read, and a report beside keys.
        {"\x1b[<0;1;1M\x1b[<0;1;1mx",
         {mouse(A::Press, 0, 0, 0, 0, 0), mouse(A::Release, 0, 0, 0), key(0x2D78)}},
    };
    // Both renderings are compared, because each one leaves out fields that the other prints.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(show_mouse(decode_all(c.bytes)), show_mouse(c.expected));
        EXPECT_EQ(show(decode_all(c.bytes)), show(c.expected));
    }
    // A report split across reads waits for its end.
    DecoderState st;
    std::vector<KeyEvent> out;
    decode(st, "\x1b[<0;1", false, out);
    EXPECT_TRUE(out.empty());
    decode(st, "2;3M", false, out);
    EXPECT_EQ(show_mouse(out), show_mouse({mouse(A::Press, 0, 11, 2, 0, 0)}));
}

// Token names match without regard to case ("click", "Wheel Down"), and a space may follow the
// comma. DoubleClick gives four events, with clicks 2 only on the second press. A repeat suffix
// comes after the cell and repeats the whole token.
TEST(KeyScript, MouseTokensGiveTheirEvents) {
    using A = Mouse::Action;
    struct Case {
        const char* script;
        std::vector<KeyEvent> expected;
    };
    const Case cases[] = {
        {"{Click 12,3}", {mouse(A::Press, 0, 12, 3), mouse(A::Release, 0, 12, 3)}},
        {"{click 0, 24}", {mouse(A::Press, 0, 0, 24), mouse(A::Release, 0, 0, 24)}},
        {"{DoubleClick 5,6}",
         {mouse(A::Press, 0, 5, 6), mouse(A::Release, 0, 5, 6), mouse(A::Press, 0, 5, 6, 0, 2),
          mouse(A::Release, 0, 5, 6)}},
        {"{RightClick 79,24}", {mouse(A::Press, 2, 79, 24), mouse(A::Release, 2, 79, 24)}},
        {"{Drag 1,1 10,1}",
         {mouse(A::Press, 0, 1, 1), mouse(A::Drag, 0, 10, 1), mouse(A::Release, 0, 10, 1)}},
        {"{Wheel up 40,10}{Wheel Down 40,11}",
         {mouse(A::WheelUp, 0, 40, 10), mouse(A::WheelDown, 0, 40, 11)}},
        {"{Shift-Ctrl-Click 2,2}",
         {mouse(A::Press, 0, 2, 2, kModShift | kModCtrl),
          mouse(A::Release, 0, 2, 2, kModShift | kModCtrl)}},
        {"{Alt-Wheel down 1,2*2}",
         {mouse(A::WheelDown, 0, 1, 2, kModAlt), mouse(A::WheelDown, 0, 1, 2, kModAlt)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = parse_script(c.script);
        ASSERT_TRUE(r.ok()) << r.error;
        std::vector<KeyEvent> got;
        for (auto& it : r.items) got.push_back(it.event);
        EXPECT_EQ(show_mouse(got), show_mouse(c.expected));
        EXPECT_EQ(got, c.expected);
    }
    // Cells off the page and malformed tokens are unknown keys.
    for (const char* bad : {"{Click 80,0}", "{Click 0,25}", "{Click 3}", "{Drag 1,1}",
                            "{Wheel left 1,1}", "{Click x,y}", "{Clack 1,1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_script(bad).ok());
    }
}

// Only the words are compared. "{{" types "{" as 1A7B. The CR LF between x and y adds nothing.
// "{Shift-*}" equals "{*}" because "*" already implies Shift.
TEST(KeyScript, ParsesTokensToKeyWords) {
    struct Case {
        const char* script;
        std::vector<u16> words;
    };
    const Case cases[] = {
        {"ab", {0x1E61, 0x3062}},
        {"A", {0x1E41}},
        {"{{", {0x1A7B}},
        {"{Esc}{Enter}{Tab}{Shift-Tab}{Bksp}", {0x011B, 0x1C0D, 0x0F09, 0x0F00, 0x0E08}},
        {"{Ctrl-Y}{ctrl-y}{Alt-=}{Alt--}{Alt-D}", {0x1519, 0x1519, 0x8300, 0x8200, 0x2000}},
        {"{Shift-7}", {0x0826}},
        {"{Ctrl-M}{Ctrl-I}{Ctrl-H}{Ctrl-J}{Ctrl-Enter}", {0x320D, 0x1709, 0x2308, 0x240A, 0x1C0A}},
        {"{F1}{Shift-F2}{Ctrl-F9}{Alt-F10}", {0x3B00, 0x5500, 0x6600, 0x7100}},
        {"{Ctrl-Home}{Ctrl-PgUp}{Shift-Alt-X}", {0x7700, 0x8400, 0x2D00}},
        {"{Down*3}", {0x5000, 0x5000, 0x5000}},
        {"{Key 1C0A}", {0x1C0A}},
        {"{*}{Shift-*}", {0x092A, 0x092A}},
        {"x\r\ny", {0x2D78, 0x1579}},
        {"\xc3\xa9", {0x0082}},
        {"{# a comment}z", {0x2C7A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = parse_script(c.script);
        ASSERT_TRUE(r.ok()) << r.error;
        std::vector<u16> words;
        for (auto& it : r.items) words.push_back(it.event.word);
        EXPECT_EQ(words, c.words);
    }
}

// Six tokens give five items. {Wait 100} makes no item of its own; it marks the Esc that follows
// as timed, so items[0] is that Esc. The trailing {Wait 5} has no item to attach to and becomes a
// Nop carrying the delay.
TEST(KeyScript, CarriesWaitsDumpsAndEvents) {
    auto r = parse_script("{Wait 100}{Esc}{Dump after esc}{Ctrl-Break}{ScrollLock}{Wait 5}");
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.items.size(), 5u);
    EXPECT_TRUE(r.items[0].timed);
    EXPECT_EQ(r.items[0].delay_ms, 100u);
    EXPECT_EQ(r.items[1].event.kind, K::Dump);
    EXPECT_EQ(r.items[1].label, "after esc");
    EXPECT_FALSE(r.items[1].timed);
    EXPECT_EQ(r.items[2].event.kind, K::Break);
    EXPECT_EQ(r.items[3].event.kind, K::ToggleScroll);
    EXPECT_EQ(r.items[4].event.kind, K::Nop);
    EXPECT_EQ(r.items[4].delay_ms, 5u);
    // Waits add up, and stop at the longest wait there is instead of wrapping round to a short one.
    r = parse_script("{Wait 4000000000}{Wait 400000000}x");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.items[0].delay_ms, 4294967295u);
}

// Positions are 1-based and count characters, not bytes: in "é{Ctrl-Alt-Up}" the token is at
// position 2 although é takes two bytes. In "{a*1048576}b" the eleven-character token fills the
// limit, so "b" at position 12 is one item too many. Each error leaves `items` empty.
TEST(KeyScript, UnknownTokenNamesTokenAndPosition) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"ab{Fooo}", "key script: unknown key \"{Fooo}\" at position 3"},
        {"\xc3\xa9{Ctrl-Alt-Up}", "key script: unknown key \"{Ctrl-Alt-Up}\" at position 2"},
        {"{Esc", "key script: unknown key \"{Esc\" at position 1"},
        {"{Wait x}", "key script: unknown key \"{Wait x}\" at position 1"},
        {"{Down*0}", "key script: unknown key \"{Down*0}\" at position 1"},
        {"{Alt-,}", "key script: unknown key \"{Alt-,}\" at position 1"},
        {"\xe2\x82\xac", "key script: unknown key \"\xe2\x82\xac\" at position 1"},
        // A few bytes may not ask for more keys than a script can hold.
        {"x{Down*4000000000}",
         "key script: more than 1048576 keys with \"{Down*4000000000}\" at position 2"},
        {"{a*1048576}b", "key script: more than 1048576 keys with \"b\" at position 12"},
        {"{a*1048576}{Dump}", "key script: more than 1048576 keys with \"{Dump}\" at position 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto r = parse_script(c.script);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.items.empty());
    }
}

}  // namespace
}  // namespace zant::plat::kbd
