/*
 * Tests the keyboard layer end to end: the table from BIOS key words to key codes, what get_key
 * does with scripted keys, Insert and Scroll Lock, the editor and runtime differences, macro
 * recording, playback, nesting and the macro list, and the .mac format in both directions. Fixture
 * tests call start with a key script (and optionally a Program), then pull keys through get_key
 * and check state() and the screen helper h(). Plain TESTs call translate_key, write_mac and
 * parse_mac directly. Where a test calls start twice, it installs hooks again after each call.
 */
#include "common/ui/keyboard.h"

#include <vector>

#include "common/formats/mac_file.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mem.h"

namespace zant::ui {
namespace {

// Each case pairs a BIOS word (scan code high byte, character low byte) and shift flags with the
// expected code. For example, 0x0837 is '7' unshifted but 507 with Shift (500 + 7, the same code
// as Shift-Home), while 0x0826 '&' stays '&'. 0x1C0D gives 510 under the right Shift too, and
// 0x1C0A gives 700 whatever the shift state.
TEST(TranslateKey, KeyCodeTable) {
    constexpr u8 kNone = 0, kShift = plat::kbd::kLeftShift, kRShift = plat::kbd::kRightShift;
    struct Case {
        u16 word;
        u8 flags;
        u16 code;
    };
    // clang-format off
    for (Case c : {Case{0x011B, kNone, 27},   Case{0x011B, kShift, 27},
                   Case{0x0E08, kNone, 8},    Case{0x0F09, kShift, 9},
                   Case{0x1C0A, kNone, 700},  Case{0x1C0A, kShift, 700},
                   Case{0x1C0D, kNone, 13},   Case{0x1C0D, kRShift, 510},
                   Case{0x4700, kNone, 327},  Case{0x4700, kShift, 507},
                   Case{0x4900, kNone, 329},  Case{0x4900, kShift, 509},
                   Case{0x4F00, kNone, 335},  Case{0x4F00, kShift, 501},
                   Case{0x5100, kNone, 337},  Case{0x5100, kShift, 503},
                   Case{0x5200, kNone, 338},  Case{0x5200, kShift, 500},
                   Case{0x5300, kNone, 339},  Case{0x532E, kShift, 511},
                   Case{0x1E01, kNone, 601},  Case{0x1910, kNone, 616},   // Ctrl-A, Ctrl-P
                   Case{0x4800, kNone, 328},  Case{0x5000, kShift, 336},  // Up, Down
                   Case{0x4B00, kNone, 331},  Case{0x4D00, kNone, 333},
                   Case{0x3B00, kNone, 315},  Case{0x6800, kNone, 360},   // F1, Alt-F1
                   Case{0x2D00, kNone, 301},  Case{0x2000, kNone, 288},   // Alt-X, Alt-D
                   Case{0x8200, kNone, 386},  Case{0x8300, kNone, 387},   // Alt-minus, Alt-equals
                   Case{0x0F00, kShift, 271},                             // Shift-Tab
                   Case{0x0837, kNone, '7'},  Case{0x0837, kShift, 507},  // shifted digits move
                   Case{0x0826, kShift, '&'},                             // other characters do not
                   Case{0x1E41, kShift, 'A'}, Case{0x0B30, kShift, 500},
                   Case{0x0084, kNone, 0x84}}) {
        // clang-format on
        SCOPED_TRACE(c.word);
        // SCOPED_TRACE prints the word in decimal, so a failing case is found by converting it
        // back to hex.
        EXPECT_EQ(translate_key(c.word, c.flags), c.code);
    }
}

using KeyboardTest = UiTest;

// Braced names in the script stand for single keys. Each get_key consumes exactly one of them.
TEST_F(KeyboardTest, ScriptedKeysArriveAsKeyCodes) {
    start("a{Shift-Home}{Shift-7}{Ctrl-A}{F1}{Enter}");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), key::kShiftHome);
    EXPECT_EQ(get_key(), '&');
    EXPECT_EQ(get_key(), 601);
    EXPECT_EQ(get_key(), key::kF1);  // no help hook: the program sees F1
    EXPECT_EQ(get_key(), key::kEnter);
    // get_key keeps every code it returns as state().last_key, so this holds the final Enter.
    EXPECT_EQ(state().last_key, key::kEnter);
}

// Insert is consumed by the keyboard layer and never returned. insert_mode is already flipped by
// the time 'x' arrives.
TEST_F(KeyboardTest, InsertIsHandledInsideAndScrollLockReportedOnce) {
    start("{Ins}x{ScrollLock}y");
    EXPECT_FALSE(state().insert_mode);
    EXPECT_EQ(get_key(), 'x');
    EXPECT_TRUE(state().insert_mode);
    EXPECT_EQ(get_key(), key::kScrollLock);
    // Scroll Lock turning on yields key::kScrollLock once; it stays on until scroll_lock_off is
    // called.
    EXPECT_EQ(get_key(), 'y');  // Scroll Lock still on, but reported only once
    scroll_lock_off();
    EXPECT_FALSE(scroll_lock_on());
}

TEST_F(KeyboardTest, EditorShowsLockStatesAndRuntimeTurnsAltDIntoABreak) {
    // The hooks are capture-less lambdas, so the counter needs static storage. It is reset because
    // a static keeps its value across runs.
    static int breaks = 0;
    breaks = 0;
    start("{Ins}a", Program::Editor);
    EXPECT_EQ(get_key(), 'a');
    // In the editor the lock states sit at column 67 of row 0, so "Ins" fills columns 67 to 69 in
    // attribute 0x17.
    EXPECT_EQ(h().row(0), std::string(67, ' ') + "Ins");
    EXPECT_EQ(h().attr(67, 0), 0x17);

    start("{Alt-D}", Program::Runtime);
    state().hooks.break_request = [] { ++breaks; };
    // In the runtime, Alt-D is both returned and reported as one break request. Row 0 stays blank
    // there.
    EXPECT_EQ(get_key(), key::kAltD);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(h().row(0), "");
}

// Alt-= starts recording: the script gives the name "abc mac", Enter, then F2 as the key. The
// recorded keys still reach the program, and a later F2 ends the recording.
TEST_F(KeyboardTest, RecordAMacroAndPlayItBack) {
    start("{Alt-=}abc mac{Enter}{F2}abc{F2}{F2}z");
    EXPECT_EQ(get_key(), 'a');  // recorded and passed on
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(get_key(), 'c');
    EXPECT_EQ(get_key(), 'a');  // F2 ended the recording, the next F2 plays it
    EXPECT_EQ(get_key(), 'b');
    // key_ready peeks at the playing macro's next key without taking it, so the following get_key
    // still returns 'c'.
    EXPECT_EQ(key_ready(), 'c');
    EXPECT_EQ(get_key(), 'c');
    EXPECT_EQ(get_key(), 'z');
    const Macro* m = find_macro(key::kF2);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->name, "abc mac");
    EXPECT_EQ(m->keys, (std::vector<u16>{'a', 'b', 'c'}));
}

// 'a' is printable and is refused as a macro key with an error. The script then continues with
// Enter and F3, and F3 becomes the key.
TEST_F(KeyboardTest, MacroOnACharacterKeyIsRefused) {
    start("{Alt-=}m{Enter}a{Enter}{F3}x{Alt-=}y");
    EXPECT_EQ(get_key(), 'x');
    EXPECT_EQ(state().last_error, "You cannot assign a macro to that key !");
    EXPECT_EQ(get_key(), 'y');  // Alt-= also ends a recording
    ASSERT_NE(find_macro(key::kF3), nullptr);
    EXPECT_EQ(find_macro(key::kF3)->keys, std::vector<u16>{'x'});
}

TEST_F(KeyboardTest, ReRecordingRefusesAMacroThatPlaysTheKeyBeingDefined) {
    start("{Alt-=}n{Enter}{F2}y{F3}{Enter}q{F2}z");
    // The macros are installed after start and before the first get_key. F3 plays F2, so once F2
    // is being redefined, F3 reaches it.
    state().macros = {Macro{key::kF2, "old", {'o'}}, Macro{key::kF3, "calls F2", {key::kF2}}};
    // After the recursion error and the Enter that follows, only 'q' is recorded before F2 ends
    // the recording.
    EXPECT_EQ(get_key(), 'q');
    EXPECT_EQ(state().last_error_number, msg::kMacroRecursion);
    EXPECT_EQ(state().last_error, "Macro recursion not allowed");
    EXPECT_EQ(get_key(), 'z');
    EXPECT_EQ(find_macro(key::kF2)->keys, std::vector<u16>{'q'});
}

// kMacroNesting is 20. F2 counts as level 1, so 1001 to 1020 make 21 levels, and the chain is cut
// at the 21st.
TEST_F(KeyboardTest, NestingStopsAtTwentyLevels) {
    start("{F2}{Enter}z");
    // F2 plays 1001, which plays 1002, ... up to 1020: 21 macros in a chain.
    state().macros.push_back(Macro{key::kF2, "", {1001}});
    for (u16 k = 1001; k <= 1020; ++k) {
        state().macros.push_back(Macro{k, "", {static_cast<u16>(k == 1020 ? 'w' : k + 1)}});
    }
    EXPECT_EQ(get_key(), 'z');  // the 21st level was dropped, so 'w' never plays
    EXPECT_EQ(state().last_error, "Macros nested too deep (20=max)");

    // The second chain, F2 plus 1001 to 1019, is exactly 20 levels, so 'w' at its end plays.
    start("{F2}");
    state().macros.push_back(Macro{key::kF2, "", {1001}});
    for (u16 k = 1001; k <= 1019; ++k) {
        state().macros.push_back(Macro{k, "", {static_cast<u16>(k == 1019 ? 'w' : k + 1)}});
    }
    EXPECT_EQ(get_key(), 'w');  // twenty levels play
}

// The recording is seeded with kMacroKeys (500) keys, so 'x' is the 501st.
TEST_F(KeyboardTest, TheFiveHundredFirstKeyEndsTheRecording) {
    start("x{Enter}");
    auto& s = state();
    s.recording = true;
    s.defining_key = key::kF2;
    s.defining_name = "long";
    s.record.assign(kMacroKeys, 'k');
    // 'x' is still returned to the program, but it is not stored. The macro is saved with its 500
    // keys and recording stops.
    EXPECT_EQ(get_key(), 'x');
    EXPECT_EQ(s.last_error_number, msg::kTooManyMacroKeys);
    EXPECT_FALSE(s.recording);
    ASSERT_NE(find_macro(key::kF2), nullptr);
    EXPECT_EQ(find_macro(key::kF2)->keys.size(), kMacroKeys);
}

TEST_F(KeyboardTest, ChooseAMacroFromTheList) {
    // Alt-minus opens the list of macros, Down moves to the second entry, and Enter plays it.
    start("{Alt--}{Down}{Enter}{Alt--}{Esc}q");
    state().macros = {Macro{1001, "", {'1'}}, Macro{1002, "second", {'2'}}};
    EXPECT_EQ(get_key(), '2');
    EXPECT_EQ(get_key(), 'q');  // Esc in the list plays nothing

    start("{Alt--}");
    // With no macros defined, Alt-minus is not intercepted and arrives as an ordinary key.
    EXPECT_EQ(get_key(), key::kAltMinus);  // no macros: an ordinary key
}

TEST_F(KeyboardTest, MacFileRoundTripThroughTheDisk) {
    start("");
    // The cases cover an empty key list, a name of the full kMacroNameLength characters and a key
    // code with no name (1234).
    std::vector<Macro> macros = {Macro{key::kF2, "first", {'a', key::kDown, key::kEnter}},
                                 Macro{key::kF3, "", {}},
                                 Macro{1234, std::string(kMacroNameLength, 'n'), {key::kF2}}};
    state().macros = macros;
    ASSERT_TRUE(save_macros_to("C:\\KEYS.MAC"));
    state().macros.clear();
    EXPECT_EQ(load_macros_from("C:\\KEYS.MAC"), MacroLoad::Loaded);
    ASSERT_EQ(state().macros.size(), macros.size());
    for (size_t i = 0; i < macros.size(); ++i) {
        EXPECT_EQ(state().macros[i].key, macros[i].key);
        EXPECT_EQ(state().macros[i].name, macros[i].name);
        EXPECT_EQ(state().macros[i].keys, macros[i].keys);
    }
}

TEST_F(KeyboardTest, ABadMacFileKeepsTheMacrosAndTellsTheUser) {
    start("{Enter}{Enter}{Enter}");
    state().macros = {Macro{key::kF2, "kept", {'k'}}};
    // The key-list byte count is 2 and the record key is 0x0061. A key below 255 damages the first
    // record, so the load is refused.
    std::vector<u8> bad = {2, 0, 'a', 0, 1, 0, 'x', 0};  // assigned to the key "a"
    ASSERT_EQ(plat::dos::write_file_safely("BAD.MAC", bad), plat::dos::kOk);
    EXPECT_EQ(load_macros_from("BAD.MAC"), MacroLoad::Refused);
    EXPECT_EQ(state().last_error_number, msg::kCannotOpenFile);
    // A file that cannot be opened is refused as well, and the macro already loaded survives both
    // refusals.
    EXPECT_EQ(load_macros_from("MISSING.MAC"), MacroLoad::Refused);
    ASSERT_EQ(state().macros.size(), 1u);
    EXPECT_EQ(state().macros[0].name, "kept");

    state().macros.clear();
    EXPECT_FALSE(save_macros_to("NONE.MAC"));
    EXPECT_EQ(state().last_error, "No macros defined");
}

// Each record is a u16 byte count of its keys, the u16 macro key, a u8 name length that counts the
// NUL, the name with its NUL, then the keys. All u16 values are little-endian.
TEST(MacFile, GoldenBytes) {
    std::vector<Macro> macros = {Macro{0x013C, "ab", {0x0061, 0x0150}}, Macro{0x0400, "", {}}};
    const std::vector<u8> expected = {
        0x04, 0x00, 0x3C, 0x01, 0x03, 'a',  'b', 0x00, 0x61, 0x00, 0x50, 0x01,  // F2, "ab", a Down
        0x00, 0x00, 0x00, 0x04, 0x01, 0x00,                                     // no keys, no name
    };
    EXPECT_EQ(write_mac(macros), expected);
    MacParse back = parse_mac(expected);
    EXPECT_FALSE(back.damaged);
    ASSERT_EQ(back.macros.size(), 2u);
    EXPECT_EQ(back.macros[0].name, "ab");
    EXPECT_EQ(back.macros[0].keys, (std::vector<u16>{0x61, 0x150}));
}

TEST(MacFile, ATruncatedFileKeepsItsCompleteRecords) {
    std::vector<Macro> macros = {Macro{316, "one", {'a', 'b'}}, Macro{317, "two", {'c'}}};
    const std::vector<u8> bytes = write_mac(macros);
    // Record "one" takes 2 + 2 + 1 + 4 ("one" plus its NUL) + 4 (two keys) = 13 bytes.
    const size_t first_record = 2 + 2 + 1 + 4 + 4;
    for (size_t len = 0; len <= bytes.size(); ++len) {
        SCOPED_TRACE(len);
        MacParse p = parse_mac(std::span<const u8>(bytes.data(), len));
        const size_t complete = len == bytes.size() ? 2 : len >= first_record ? 1 : 0;
        EXPECT_EQ(p.macros.size(), complete);
        // A cut exactly at a record boundary (0, 13 or the full length) is not damage. Any other
        // cut is.
        EXPECT_EQ(p.damaged, len != bytes.size() && len != first_record && len != 0);
    }
}

TEST(MacFile, InvalidRecordsEndTheLoad) {
    struct Case {
        const char* what;
        std::vector<u8> record;
    };
    // The good record is F2 (0x013C) named "g", playing 'x'. Each bad record sits between two
    // copies, so parsing must stop at the bad one and keep only the first.
    const std::vector<u8> good = {2, 0, 0x3C, 1, 2, 'g', 0, 'x', 0};
    // 0x03EA is 1002 bytes, which is 501 keys and one over kMacroKeys.
    std::vector<u8> too_many = {0xEA, 0x03, 0x3D, 1, 1, 0};  // 501 keys
    too_many.resize(too_many.size() + 1002, 0x41);
    // A name length byte of 70 holds 69 characters plus the NUL, which is one over
    // kMacroNameLength.
    std::vector<u8> long_name = {0, 0, 0x3D, 1, 70};
    long_name.resize(long_name.size() + 70, 'n');
    long_name.back() = 0;
    for (const Case& c :
         {Case{"odd key list", {3, 0, 0x3D, 1, 1, 0, 'x', 0, 0}}, Case{"501 keys", too_many},
          Case{"empty name length", {0, 0, 0x3D, 1, 0}}, Case{"name of 69 characters", long_name},
          Case{"name without its NUL", {0, 0, 0x3D, 1, 2, 'a', 'b'}},
          Case{"key below 255", {0, 0, 0xFE, 0, 1, 0}},
          Case{"plays itself", {2, 0, 0x3D, 1, 1, 0, 0x3D, 1}},
          Case{"plays itself through F2", {2, 0, 0x3C, 1, 1, 0, 0x3C, 1}}}) {
        SCOPED_TRACE(c.what);
        std::vector<u8> file = good;
        file.insert(file.end(), c.record.begin(), c.record.end());
        file.insert(file.end(), good.begin(), good.end());
        MacParse p = parse_mac(file);
        EXPECT_TRUE(p.damaged);
        ASSERT_EQ(p.macros.size(), 1u);
        EXPECT_EQ(p.macros[0].name, "g");
    }
}

// Each record alone is valid. The second is rejected only because F2, loaded earlier, already
// plays F3.
TEST(MacFile, MutualRecursionAcrossRecordsIsCaught) {
    // F2 plays F3; a later F3 that plays F2 would loop.
    const std::vector<u8> file = {2, 0, 0x3C, 1, 1, 0, 0x3D, 1,  //
                                  2, 0, 0x3D, 1, 1, 0, 0x3C, 1};
    MacParse p = parse_mac(file);
    EXPECT_TRUE(p.damaged);
    EXPECT_EQ(p.macros.size(), 1u);
}

// The first session runs under start's default program, and Ctrl-Break reaches the break hook
// once. In the editor the hook is not called, so the count stays at 1.
TEST_F(KeyboardTest, CtrlBreakBecomesABreakRequestInTheRuntimeOnly) {
    static int breaks = 0;
    breaks = 0;
    start("{Ctrl-Break}a");
    state().hooks.break_request = [] { ++breaks; };
    break_handler_on();
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(breaks, 1);
    break_handler_off();

    start("{Ctrl-Break}a", Program::Editor);
    state().hooks.break_request = [] { ++breaks; };
    break_handler_on();
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(breaks, 1);
    break_handler_off();
}

TEST_F(KeyboardTest, SaveAndLoadAskForTheFile) {
    // The script answers three prompts. "keys.txt" is saved as KEYS.MAC, "keys" finds KEYS.MAC
    // already there and 'y' allows the overwrite, and "keys.mac" is loaded.
    start("keys.txt{Enter}keys{Enter}ykeys.mac{Enter}");
    state().macros = {Macro{key::kF2, "one", {'1'}}};
    save_macros();  // named keys.txt: written as keys.mac
    EXPECT_TRUE(plat::dos::exists("KEYS.MAC"));
    state().macros[0].name = "two";
    save_macros();  // exists: "Overwrite this file ?" answered y
    state().macros.clear();
    load_macros();
    ASSERT_EQ(state().macros.size(), 1u);
    EXPECT_EQ(state().macros[0].name, "two");
    // The prompts leave nothing on screen: all 25 rows are blank.
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));
}

}  // namespace
}  // namespace zant::ui
