/*
 * Tests the line editor by feeding scripted keys through the UI test harness, then checking the
 * edited text, the shared cursor position, the screen rows and the attribute bytes in text video
 * memory. Each fixture test calls start() with a key script before anything else. Tests that must
 * see the field while edit_text waits press F1 and read the screen from the help hook. Plain tests
 * cover matching_bracket, read_number and trim, and the last three tests drive text_box with its
 * validator callback, move mode and restored screen.
 */
#include "common/ui/line_edit.h"

#include <algorithm>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"
#include "platform/mem.h"

namespace zant::ui {
namespace {

using LineEditTest = UiTest;

// One edit_text run: the key script, the insert mode, the starting text and cursor, then the text
// and cursor expected after Enter.
struct TextCase {
    const char* keys;
    bool insert;
    const char* initial;
    int start;
    const char* result;
    int pos;
};

// Every case uses a 10-character field at 5,5 with visible_width 0, so the cursor stops at 9.
// Overwriting "hello" from End puts a to e at 5 to 9, and then f, g and h each land on cell 9,
// giving "helloabcdh". In insert mode e enters at 9, and f, inserted there too, pushes it out.
// Ctrl-Left from 8 in "ab cd1 ef" stops at 7, then at 3. Ctrl-Right stops at 3, then at 7, and
// stays there.
TEST_F(LineEditTest, TextEdits) {
    // clang-format off
    const TextCase cases[] = {
        {"xy{Enter}",                 false, "hello", 0, "xyllo",      2},
        {"xy{Enter}",                 true,  "hello", 0, "xyhello",    2},
        {"{End}!{Enter}",             false, "hello", 0, "hello!",     6},
        {"{End}{Bksp}{Bksp}{Enter}",  false, "hello", 0, "hel",        3},
        {"{Home}{Del}{Enter}",        false, "hello", 3, "ello",       0},
        {"{Bksp}{Enter}",             false, "hello", 0, "hello",      0},
        {"{End}abcdefgh{Enter}",      false, "hello", 0, "helloabcdh", 9},   // last cell overwritten
        {"{End}abcdef{Enter}",        true,  "hello", 0, "helloabcdf", 9},   // insert drops the tail
        {"zz{Left}q{Ctrl-U}{Enter}",  false, "hello", 2, "hello",      0},
        {"{Ctrl-Left}{Enter}",        false, "ab cd1 ef", 8, "ab cd1 ef", 7},
        {"{Ctrl-Left}{Ctrl-Left}{Enter}", false, "ab cd1 ef", 8, "ab cd1 ef", 3},
        {"{Ctrl-Right}{Ctrl-Right}{Enter}", false, "ab cd1 ef", 0, "ab cd1 ef", 7},
        {"{Ctrl-Right}{Ctrl-Right}{Ctrl-Right}{Enter}", false, "ab cd1 ef", 0, "ab cd1 ef", 7},
        {"{Right*20}{Enter}",         false, "ab", 0, "ab", 9},
    };
    // clang-format on
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        state().insert_mode = c.insert;
        std::string text = c.initial;
        // edit_pos is shared state, so each case sets it before editing.
        edit_pos() = c.start;
        EXPECT_EQ(edit_text(5, 5, 10, 0, 0x1E, text, 0), key::kEnter);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(edit_pos(), c.pos);
    }
}

// Five cells show a 10-character field. End puts the cursor at 5, one past the window, so the
// window starts at "e" and the cursor sits on screen column 4. Home brings the whole word back.
TEST_F(LineEditTest, ScrollsWhenTheCursorLeavesTheWindow) {
    start("{End}{Esc}{Home}{Esc}");
    std::string text = "hello";
    edit_pos() = 0;
    EXPECT_EQ(edit_text(0, 2, 10, 5, 0x1E, text, 0), key::kEsc);
    EXPECT_EQ(h().row(2), "ello");  // the cursor after "o" pushed the window one on
    EXPECT_EQ(h().cursor().col, 4);
    EXPECT_EQ(edit_text(0, 2, 10, 5, 0x1E, text, 0), key::kEsc);
    EXPECT_EQ(h().row(2), "hello");
    EXPECT_EQ(h().cursor().col, 0);
}

// The help hooks are lambdas without captures, so what they read goes out through this global.
std::string g_attrs_seen;

// The first run ends on Esc after F1, so the text and its normal attribute come back. The second
// replaces "old" as soon as x is typed.
TEST_F(LineEditTest, ReplaceOnTyping) {
    start("{F1}{Esc}xy{Enter}{Right}z{Enter}", Program::Editor);
    // Help (F1) sees the field while it waits: the old text highlighted.
    state().hooks.help = [](int) {
        g_attrs_seen.clear();
        // Row 1 begins 80 cells into the text video memory and each cell's attribute is its odd
        // byte, hence (80 + x) * 2 + 1.
        for (int x = 0; x < 4; ++x)
            g_attrs_seen +=
                std::to_string(plat::mem::peek8(0xB800, static_cast<u16>((80 + x) * 2 + 1))) + " ";
    };
    std::string text = "old";
    edit_pos() = 0;
    EXPECT_EQ(edit_text(0, 1, 8, 0, 0x1E, text, kEditReplaceOnType), key::kEsc);
    EXPECT_EQ(g_attrs_seen, "112 112 112 30 ");  // 70h over "old", 1Eh after it
    EXPECT_EQ(text, "old");
    EXPECT_EQ(attrs(0, 1, 4), "1E 1E 1E 1E");
    edit_pos() = 0;
    EXPECT_EQ(edit_text(0, 1, 8, 0, 0x1E, text, kEditReplaceOnType), key::kEnter);
    EXPECT_EQ(text, "xy");
    edit_pos() = 0;
    EXPECT_EQ(edit_text(0, 1, 8, 0, 0x1E, text, kEditReplaceOnType), key::kEnter);
    EXPECT_EQ(text, "xz");  // Right kept the text, then typing edited it
}

// Without kEditMovable, Scroll Lock does not end the field: "a" is still typed, Enter returns, and
// Scroll Lock is left off afterwards. With the flag, the same key comes back as the ending key.
TEST_F(LineEditTest, ScrollLockEndsOnlyAMovableField) {
    start("{ScrollLock}a{Enter}{ScrollLock}");
    std::string text;
    edit_pos() = 0;
    EXPECT_EQ(edit_text(0, 1, 8, 0, 0x1E, text, 0), key::kEnter);
    EXPECT_EQ(text, "a");
    EXPECT_FALSE(scroll_lock_on());
    EXPECT_EQ(edit_text(0, 1, 8, 0, 0x1E, text, kEditMovable), key::kScrollLock);
}

// Positions are zero-based. In LEN(")(") + 1 the "(" at 3 pairs with the ")" at 8, because the
// ")(" between the quotes at 4 to 7 is skipped.
TEST(MatchingBracket, FindsThePartnerOfTheSameKind) {
    struct Case {
        const char* text;
        int pos;
        int partner;
    } cases[] = {
        {"A(B(C)D)E", 1, 7},  // nested brackets of the same kind
        {"A(B(C)D)E", 7, 1},  // backward from the closing one
        {"A(B(C)D)E", 5, 3},
        {"X[(1)]", 1, 5},            // the other kind does not count
        {"X[(1]", 2, -1},            // a "(" without its ")"
        {"LEN(\")(\") + 1", 3, 8},   // brackets in a string are passed over
        {"(\"a\" + \"(\")", 10, 0},  // backward over strings too
        {"(\"never ends )", 0, -1},  // an unterminated string hides the rest
        {"A + B", 2, -1},            // no bracket under the cursor
        {"(", 0, -1},
        {"((", 5, -1},  // past the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching_bracket(c.text, c.pos), c.partner) << c.text << " at " << c.pos;
    }
}

// The field holds F(A[1], B) with attribute 10h, and a lit bracket reads 1Eh, which is 10h OR 0Eh.
// At 1 the "(" pairs with the ")" at 9, and at 5 the "]" pairs with the "[" at 3. Cell 10, past
// the text, stays 10h.
TEST_F(LineEditTest, BracketMatchHighlightsBothBracketsWhileOn) {
    // The help hook looks at the field while edit_text waits for a key.
    const std::string text = "F(A[1], B)";
    struct Expect {
        bool on;
        int pos;
        std::vector<int> lit;
    } expects[] = {
        {true, 1, {1, 9}},
        {true, 5, {3, 5}},
        {true, 4, {}},   // not on a bracket
        {false, 1, {}},  // the option is off
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.pos);
        start("{F1}{Enter}", Program::Editor);
        state().bracket_match = e.on;
        state().hooks.help = [](int) {
            g_attrs_seen.clear();
            for (int x = 0; x < 11; ++x) {
                g_attrs_seen +=
                    std::to_string(plat::mem::peek8(0xB800, static_cast<u16>((80 + x) * 2 + 1))) +
                    " ";
            }
        };
        std::string edited = text;
        edit_pos() = e.pos;
        EXPECT_EQ(edit_text(0, 1, 20, 0, 0x10, edited, 0), key::kEnter);
        std::string expected;
        for (int x = 0; x < 11; ++x) {
            const bool lit = std::find(e.lit.begin(), e.lit.end(), x) != e.lit.end();
            expected += std::to_string(lit ? 0x1E : 0x10) + " ";
        }
        EXPECT_EQ(g_attrs_seen, expected);
    }
}

// Reading stops at the first character that cannot continue the number. "7 .5" gives 7 at the
// blank, "1-2" gives 1 because a sign counts only first, and a lone "-" gives 0.
TEST(ReadNumber, LongestNumericPrefix) {
    struct Case {
        const char* text;
        double value;
    };
    for (Case c : {Case{"12.5", 12.5}, Case{"-3", -3}, Case{"4.", 4}, Case{".25", 0.25},
                   Case{"7 .5", 7}, Case{"-", 0}, Case{"", 0}, Case{"1-2", 1}, Case{"x1", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(read_number(c.text), c.value);
    }
    EXPECT_EQ(trim("  a b  ", false), "  a b");
    EXPECT_EQ(trim("  a b  ", true), "a b");
    EXPECT_EQ(trim("   ", true), "");
}

// A validator accepting only texts longer than two characters.
int accept_long(std::string_view text, void*) { return text.size() > 2; }

// The first box deletes "ab" and offers "x", which is refused, so editing continues and "yz" makes
// "xyz". The second box ends on Esc, returns false and keeps the text. Row 9 of dots and row 8 are
// as they were before the boxes.
TEST_F(LineEditTest, TextBoxValidatesAndPutsTheScreenBack) {
    start("{Bksp}{Bksp}x{Enter}yz{Enter}{Esc}");
    put_text(0, 9, 0x07, std::string(80, '.'));
    std::string text = "ab";
    EXPECT_TRUE(text_box(-1, 8, 20, text, "Name", accept_long));
    EXPECT_EQ(text, "xyz");  // "x" alone was refused, editing went on
    EXPECT_FALSE(text_box(-1, 8, 20, text, "Name"));
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(h().row(9), std::string(80, '.'));
    EXPECT_EQ(h().row(8), "");
}

std::string g_box;
// Records the whole screen while the box is up and accepts every text.
int text_box_seen(std::string_view, void*) {
    g_box = plat::testing::dump_text(false);
    return 1;
}

// With x at -1 the 22-column frame stands at column 29, leaving 29 columns on each side. The title
// sits in the top border, and "c" is typed after "ab".
TEST_F(LineEditTest, TextBoxGolden) {
    start("c{Enter}");
    std::string text = "ab";
    EXPECT_TRUE(text_box(-1, 8, 20, text, "Name", text_box_seen));
    EXPECT_EQ(g_box.substr(0, g_box.find("---")),
              "\n\n\n\n\n\n\n\n"
              "                             ┌┤Name├──────────────┐\n"
              "                             │abc                 │\n"
              "                             └────────────────────┘\n"
              "\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    EXPECT_EQ(state().dialog_count, 0);
}

// Scroll Lock starts moving the box, Up Up Left move it, and the second Scroll Lock returns to
// editing. The all-blank screen afterwards shows that the area under the moved box was put back
// too.
TEST_F(LineEditTest, AMovableTextBox) {
    start("{ScrollLock}{Up}{Up}{Left}{ScrollLock}x{Enter}");
    std::string text;
    EXPECT_TRUE(text_box(10, 5, 20, text, "Name", nullptr, nullptr, kBoxMovable));
    EXPECT_EQ(text, "x");
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));  // put back at the place it moved to
}

}  // namespace
}  // namespace zant::ui
