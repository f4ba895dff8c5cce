// zantrd -d end to end: the watch window, the Evaluate window and the debugger's lists, driven by
// key scripts and checked on what the screen shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/debugger/debugger_e2e.h"
#include "tests/e2e/e2e.h"

namespace zant::debugger {
namespace {

const std::vector<RuleText> kKb = {
    {"Main Program",
     {"X := 1", "S$ := \"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789\"",
      "S$ := S$ + \"ABCDEFGHIJKLMNOP\"", "= Sub"}},
    {"Sub", {"X > 0"}},
    // A and B call each other, C calls itself and D; none is reachable from "Main Program".
    {"A", {"= B"}},
    {"B", {"= A"}},
    {"C", {"= C", "= D"}},
    {"D", {"X := 2"}},
};

// The attribute of a cell, from the attribute grid that follows the screen lines.
std::string attr(const e2e::Dump& d, int x, int y) {
    const size_t grid = d.body.find("--- attributes\n");
    if (grid == std::string::npos) return {};
    size_t start = grid + 15;
    for (int i = 0; i < y; ++i) start = d.body.find('\n', start) + 1;
    return d.body.substr(start + static_cast<size_t>(2 * x), 2);
}

// The entries of the pick list titled `title` on the dump, or {"<no list>"}.
std::vector<std::string> list_entries(const e2e::Dump& d, const std::string& title) {
    int y = 0;
    while (y < 25 && row(d, y).find("\u2524" + title + "\u251C") == std::string::npos) ++y;
    if (y == 25) return {"<no list>"};
    std::vector<std::string> out;
    for (++y; y < 25 && row(d, y).starts_with("\u2502 "); ++y) {
        std::string text = row(d, y).substr(4);  // after the border (3 bytes) and a blank
        text = text.substr(0, text.find_last_not_of(" \u2502") + 1);
        while (!text.empty() && (text.back() == ' ')) text.pop_back();
        out.push_back(text);
    }
    return out;
}

using Names = std::vector<std::string>;

TEST(DebuggerWindowsE2e, WatchesShowTheirValuesAndCutLongStringsAtTheBorder) {
    // Ctrl-F7 offers the word under the text cursor (X); Ctrl-W starts from it as well.
    e2e::RunResult r = debug(kKb,
                             "{Ctrl-F7}{Dump offered}{Enter}{Ctrl-W}{Bksp}S${Enter}{Dump before}"
                             "{F7*3}{Dump after}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("\u2524Enter watch expression\u251C"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 11).starts_with("\u2502   \u2502X ")) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 16), "\u2502X: 0" + std::string(74, ' ') + "\u2502")
        << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[1], 17), "\u2502S$: \"\"" + std::string(72, ' ') + "\u2502")
        << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 16), "\u2502X: 1" + std::string(74, ' ') + "\u2502")
        << r.dumps[2].body;
    // 78 columns inside the borders: "S$: " and the quotes leave 72 characters of the 78.
    EXPECT_EQ(row(r.dumps[2], 17),
              "\u2502S$: "
              "\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ\"\u2502")
        << r.dumps[2].body;
    EXPECT_EQ(row(r.dumps[2], 18), "\u2502" + std::string(78, ' ') + "\u2502") << r.dumps[2].body;
}

TEST(DebuggerWindowsE2e, TheWatchWindowSelectsDeletesAndAddsFromTheSelectedWatch) {
    // Three watches, the newest next to the selected one: X, then S$ after X, then X + 1 after S$.
    e2e::RunResult r =
        debug(kKb,
              "{F6}{Ctrl-W}{Enter}{Ctrl-W}{Bksp}S${Enter}{Ctrl-W}{Bksp}X + 1{Enter}"
              "{F6}{Dump focus}{Up}{Dump up}{Del}{Dump deleted}{Ctrl-F7}{Dump offered}{Esc}"
              "{Del}{Del}{Dump empty}{Down}{Dump rule}{F6}{Dump nofocus}{Alt-X}",
              true);
    ASSERT_EQ(r.dumps.size(), 7u) << r.err;
    const e2e::Dump& focus = r.dumps[0];
    EXPECT_TRUE(row(focus, 16).starts_with("\u2502X: 0 ")) << focus.body;
    EXPECT_TRUE(row(focus, 17).starts_with("\u2502S$: \"\" ")) << focus.body;
    EXPECT_TRUE(row(focus, 18).starts_with("\u2502X + 1: 1 ")) << focus.body;
    // The newest watch is selected.
    EXPECT_EQ(attr(focus, 1, 18), "70") << focus.body;
    EXPECT_EQ(attr(focus, 1, 17), "07") << focus.body;
    EXPECT_EQ(attr(r.dumps[1], 1, 17), "70") << r.dumps[1].body;
    // Deleting S$ selects the watch after it.
    const e2e::Dump& deleted = r.dumps[2];
    EXPECT_TRUE(row(deleted, 17).starts_with("\u2502X + 1: 1 ")) << deleted.body;
    EXPECT_EQ(attr(deleted, 1, 17), "70") << deleted.body;
    EXPECT_TRUE(row(r.dumps[3], 11).starts_with("\u2502   \u2502X + 1 ")) << r.dumps[3].body;
    // Deleting the last watch leaves the window: the next key moves the rule window's cursor.
    EXPECT_EQ(row(r.dumps[4], 16), "\u2502" + std::string(78, ' ') + "\u2502") << r.dumps[4].body;
    EXPECT_NE(r.dumps[5].header.find("cursor=14,3"), std::string::npos) << r.dumps[5].header;
    // F6 without watches stays in the rule window.
    EXPECT_NE(r.dumps[6].header.find("cursor=14,3"), std::string::npos) << r.dumps[6].header;
}

TEST(DebuggerWindowsE2e, ClicksSelectLinesAndWatchesAndTheWheelMovesTheCursorLine) {
    // A click on a rule line puts the cursor there; the wheel moves it three lines; with two
    // watches, a click on the first gives the watch window the focus with it selected, and a
    // click back in the rule window takes the focus back to the line clicked; a click on the bar
    // opens that menu, a click beside it closes it.
    e2e::RunResult r = debug(
        kKb,
        "{Click 20,4}{Dump line}{Wheel up 40,9}{Dump up}{Wheel down 40,9}{Dump down}"
        "{Click 14,2}{Ctrl-W}{Enter}{Ctrl-W}{Bksp}S${Enter}{Click 30,16}{Dump watch}{Click 14,2}"
        "{Dump back}{Click 2,0}{Dump menu}{Click 9,0}{Dump debug}{Click 60,20}{Alt-X}",
        true);
    ASSERT_EQ(r.dumps.size(), 7u) << r.err;
    EXPECT_NE(r.dumps[0].header.find("cursor=20,4"), std::string::npos) << r.dumps[0].header;
    EXPECT_NE(r.dumps[1].header.find("cursor=20,2"), std::string::npos) << r.dumps[1].header;
    EXPECT_NE(r.dumps[2].header.find(",5 "), std::string::npos) << r.dumps[2].header;
    const e2e::Dump& watch = r.dumps[3];
    EXPECT_TRUE(row(watch, 17).starts_with("\u2502S$: ")) << watch.body;
    EXPECT_EQ(attr(watch, 1, 16), "70") << watch.body;
    EXPECT_EQ(attr(watch, 1, 17), "07") << watch.body;
    EXPECT_NE(r.dumps[4].header.find("cursor=14,2"), std::string::npos) << r.dumps[4].header;
    EXPECT_NE(row(r.dumps[5], 2).find("Return to editor"), std::string::npos) << r.dumps[5].body;
    // A click on another item of the bar while a pull-down is open opens that one instead.
    EXPECT_EQ(row(r.dumps[6], 2).find("Return to editor"), std::string::npos) << r.dumps[6].body;
    EXPECT_NE(row(r.dumps[6], 2).find("Watch"), std::string::npos) << r.dumps[6].body;
}

TEST(DebuggerWindowsE2e, ZoomedTheWatchWindowTakesTheRuleWindowsPlaceWhileItHasTheFocus) {
    e2e::RunResult r =
        debug(kKb, "{Ctrl-W}{Enter}{F6}{F5}{Dump focus}{Esc}{Dump rule}{F5}{Dump back}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 1), "X: 0") << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[0], 2), "") << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 2).starts_with("?If  [Expr ]\u25BAX := 1")) << r.dumps[1].body;
    EXPECT_TRUE(row(r.dumps[2], 16).starts_with("\u2502X: 0 ")) << r.dumps[2].body;
}

TEST(DebuggerWindowsE2e, TheWatchWindowUsesAllItsRowsAndZoomedShowsAllThatFit) {
    // Ten watches, "1" to "10", the newest selected: eight rows show the last eight.
    std::string keys;
    for (int i = 1; i <= 10; ++i) keys += "{Ctrl-W}{Bksp*5}" + std::to_string(i) + "{Enter}";
    keys += "{Dump ten}{F6}{F5}{Dump zoomed}{F5}{Del}{Del}{Dump eight}{Esc}{Alt-X}";
    e2e::RunResult r = debug(kKb, keys);
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    const auto watch_row = [](int n) {
        const std::string text = std::to_string(n) + ": " + std::to_string(n);
        return "\u2502" + text + std::string(78 - text.size(), ' ') + "\u2502";
    };
    for (int y = 16; y <= 23; ++y) {
        EXPECT_EQ(row(r.dumps[0], y), watch_row(y - 13)) << r.dumps[0].body;
        // Two deleted: nothing is left out of sight while rows are free.
        EXPECT_EQ(row(r.dumps[2], y), watch_row(y - 15)) << r.dumps[2].body;
    }
    // Zoomed, all ten fit: none stays scrolled away.
    for (int y = 1; y <= 10; ++y)
        EXPECT_EQ(row(r.dumps[1], y), std::to_string(y) + ": " + std::to_string(y))
            << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[1], 11), "") << r.dumps[1].body;
}

TEST(DebuggerWindowsE2e, AWatchThatDoesNotCompileIsRefusedAndStaysInTheInputLine) {
    e2e::RunResult r = debug(kKb,
                             "{Ctrl-W}{Bksp}NOPE + 1{Enter}{Dump message}{Enter}{Dump stays}"
                             "{End}{Bksp*8}X * 2{Enter}{Dump added}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Unknown symbol : NOPE"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 11).starts_with("\u2502   \u2502NOPE + 1 ")) << r.dumps[1].body;
    EXPECT_TRUE(row(r.dumps[2], 16).starts_with("\u2502X * 2: 0 ")) << r.dumps[2].body;
}

TEST(DebuggerWindowsE2e, EvaluateShowsAValueAndStoresANewOne) {
    // X (the word under the cursor) is a variable: its value goes to Result and New Value; the
    // text 2+3 as the new value stores 5. A string variable takes a string expression.
    e2e::RunResult r = debug(kKb,
                             "{F7}{Up}{Ctrl-F4}{Enter}{Dump shown}2+3{Enter}{Dump stored}{Esc}"
                             "{Down}{Ctrl-E}{Enter}\"hi\" + \"!\"{Enter}{Dump string}{Esc}"
                             "{Ctrl-W}{Bksp*2}X{Enter}{Ctrl-W}{Enter}{Dump watches}{Alt-X}",
                             true);
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    const e2e::Dump& shown = r.dumps[0];
    EXPECT_TRUE(row(shown, 4).starts_with("\u2502?And [\u2502  Evaluate ")) << shown.body;
    EXPECT_NE(row(shown, 5).find("\u2502  X "), std::string::npos) << shown.body;
    EXPECT_NE(row(shown, 7).find("\u2502  Result "), std::string::npos) << shown.body;
    EXPECT_NE(row(shown, 8).find("\u2502  1 "), std::string::npos) << shown.body;
    EXPECT_NE(row(shown, 10).find("\u2502  New Value "), std::string::npos) << shown.body;
    EXPECT_EQ(attr(shown, 10, 10), "1B") << shown.body;  // enabled for a variable
    EXPECT_NE(row(shown, 11).find("\u2502  1 "), std::string::npos) << shown.body;
    EXPECT_NE(row(r.dumps[1], 8).find("\u2502  5 "), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 8).find("\u2502  \"hi!\" "), std::string::npos) << r.dumps[2].body;
    EXPECT_TRUE(row(r.dumps[3], 16).starts_with("\u2502X: 5 ")) << r.dumps[3].body;
    EXPECT_TRUE(row(r.dumps[3], 17).starts_with("\u2502S$: \"hi!\" ")) << r.dumps[3].body;
}

TEST(DebuggerWindowsE2e, EnterOnTheNewValueAsShownLeavesTheVariableAsItIs) {
    // The shown value is a display: an 80-character text cut to 48, a text holding quotes shown
    // with them unescaped, a number to 15 digits. Enter on it stores nothing; typing stores.
    const std::vector<RuleText> kb = {
        {"Main Program",
         {"S$ := REPEAT$(\"0123456789\", 7) + \"abcdefghij\"",
          "Q$ := \"say \" + CHAR$(34) + \"hi\" + CHAR$(34)", "N := 1 / 3", "X := 1"}}};
    e2e::RunResult r =
        debug(kb,
              "{F7*3}{Ctrl-E}{Bksp*5}S${Enter}{Dump shown}{Enter}"
              "{Bksp*5}LENGTH(S$) + 1000 * (RIGHT$(S$, 10) = \"abcdefghij\"){Enter}{Dump length}"
              "{Bksp*60}Q${Enter}{Enter}{Dump quote}"
              "{Bksp*5}LENGTH(Q$) * 100 + CODE(RIGHT$(Q$, 1)){Enter}{Dump same}"
              "{Bksp*60}N{Enter}{Enter}{Bksp}N * 3 = 1{Enter}{Dump third}"
              "{Bksp*20}S${Enter}\"typed\"{Enter}{Dump typed}{Esc}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    // Shown cut to 48 characters (the field scrolls one to the end of its 50).
    EXPECT_NE(
        row(r.dumps[0], 8).find("\u2502  \"012345678901234567890123456789012345678901234567\" "),
        std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 11).find("12345678901234567890123456789012345678901234567\" "),
              std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 8).find("\u2502  1080 "), std::string::npos) << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 24), row(r.dumps[0], 24)) << r.dumps[2].body;  // no message
    EXPECT_NE(row(r.dumps[2], 8).find("\u2502  \"say \"hi\"\" "), std::string::npos)
        << r.dumps[2].body;
    EXPECT_NE(row(r.dumps[3], 8).find("\u2502  834 "), std::string::npos) << r.dumps[3].body;
    EXPECT_NE(row(r.dumps[4], 8).find("\u2502  1 "), std::string::npos) << r.dumps[4].body;
    EXPECT_NE(row(r.dumps[5], 8).find("\u2502  \"typed\" "), std::string::npos) << r.dumps[5].body;
}

TEST(DebuggerWindowsE2e, TheEvaluateWindowOpensWhereItWasMovedTo) {
    // Moved with the arrows while Scroll Lock is on, or dragged by its top frame (from 7,3).
    for (const char* move : {"{ScrollLock}{Right*3}{Down*2}{ScrollLock}", "{Drag 9,3 12,5}"}) {
        SCOPED_TRACE(move);
        e2e::RunResult r =
            debug(kKb, std::string("{Ctrl-E}{Dump first}") + move +
                           "{Dump moved}{Esc}{Dump closed}{Ctrl-E}{Dump again}{Esc}{Alt-X}");
        ASSERT_EQ(r.dumps.size(), 4u) << r.err;
        const std::string top = "\u250C";
        EXPECT_TRUE(row(r.dumps[0], 3).starts_with("\u2502?And [" + top)) << r.dumps[0].body;
        EXPECT_TRUE(row(r.dumps[1], 5).starts_with("\u2502?And     " + top)) << r.dumps[1].body;
        // Closing it puts back what it covered.
        EXPECT_TRUE(row(r.dumps[2], 5).starts_with("\u2502?And         Sub ")) << r.dumps[2].body;
        EXPECT_EQ(row(r.dumps[3], 5), row(r.dumps[1], 5)) << r.dumps[3].body;
        EXPECT_EQ(r.dumps[3].header.substr(r.dumps[3].header.find("cursor=")),
                  r.dumps[1].header.substr(r.dumps[1].header.find("cursor=")));
    }
}

TEST(DebuggerWindowsE2e, EvaluateShowsErrorsTheKnowledgeBaseSwitchedOffAndKeepsItsLastError) {
    const std::vector<RuleText> kb = {{"Main Program", {"X := ERwatch(0)", "A[1] := 5", "X := 1"}}};
    e2e::RunResult r =
        debug(kb,
              "{F7*2}{Ctrl-E}{Bksp}A[20]{Enter}{Dump bounds}{Enter}{Dump result}{Esc}"
              "{Bksp*5}ERnum(){Enter}{Dump ernum}{Bksp*7}X + 1{Enter}{Dump expr}{Esc}{Alt-X}",
              true);
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Array bounds overflow"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 8).find("\u2502  0 "), std::string::npos) << r.dumps[1].body;
    // The error shown for the debugger is not the knowledge base's last error.
    EXPECT_NE(row(r.dumps[2], 8).find("\u2502  0 "), std::string::npos) << r.dumps[2].body;
    // An expression has no new value: the field is disabled and empty.
    EXPECT_EQ(attr(r.dumps[3], 10, 10), "13") << r.dumps[3].body;
    EXPECT_NE(row(r.dumps[3], 11).find("\u2502" + std::string(54, ' ') + "\u2502"),
              std::string::npos)
        << r.dumps[3].body;
}

// Cells x to x + n - 1 of a screen row (UTF-8, one character per cell).
std::string cells(const std::string& text, int x, int n) {
    std::string out;
    int col = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80)
            ++len;
        if (col >= x && col < x + n) out += text.substr(i, len);
        i += len;
        ++col;
    }
    return out;
}

std::string repeat(const std::string& glyph, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += glyph;
    return s;
}

// The windows by their layout. The watch expression's input line: a box centred on row 10 around
// 70 columns, frame in 17h, title in 1Fh, text in 1Eh. The Evaluate window: 56 x 11 cells from
// column 7, row 3, in 1Fh, its "Evaluate" field 50 wide being edited in 1Eh, "New Value" in 13h
// until a variable makes it 1Bh. The debugger's rule list: a pick list from column 0, row 13, 80
// cells wide, frame 13h, title 1Fh, the selected line in 70h between the borders.
TEST(DebuggerWindowsE2e, WindowsStandWhereTheLayoutPutsThem) {
    e2e::RunResult r =
        debug(kKb,
              "{Ctrl-F7}{Dump input}{Esc}{Ctrl-F4}{Dump open}{Enter}{Dump value}{Esc}{Esc}"
              "{Alt-Z}{Dump rules}{Esc}{Alt-X}",
              true);
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    const std::string line = "\u2500", bar = "\u2502";
    const e2e::Dump& input = r.dumps[0];
    EXPECT_EQ(row(input, 10), bar + "   \u250C\u2524Enter watch expression\u251C" +
                                  repeat(line, 46) + "\u2510   " + bar);
    EXPECT_EQ(row(input, 11), bar + "   " + bar + "X" + std::string(69, ' ') + bar + "   " + bar);
    EXPECT_EQ(row(input, 12), bar + "   \u2514" + repeat(line, 70) + "\u2518   " + bar);
    EXPECT_EQ(e2e::attr_cells(input, 0, 10, 80),
              e2e::attr_runs(
                  {{0x13, 1}, {0x07, 3}, {0x17, 2}, {0x1F, 22}, {0x17, 48}, {0x07, 3}, {0x13, 1}}));
    EXPECT_EQ(e2e::attr_cells(input, 0, 11, 80),
              e2e::attr_runs(
                  {{0x13, 1}, {0x07, 3}, {0x17, 1}, {0x1E, 70}, {0x17, 1}, {0x07, 3}, {0x13, 1}}));

    const auto inside = [&](const std::string& text) {
        return bar + text + std::string(54 - text.size(), ' ') + bar;
    };
    const e2e::Dump& open = r.dumps[1];
    EXPECT_EQ(cells(row(open, 3), 7, 56), "\u250C" + repeat(line, 54) + "\u2510");
    EXPECT_EQ(cells(row(open, 4), 7, 56), inside("  Evaluate"));
    EXPECT_EQ(cells(row(open, 5), 7, 56), inside("  X"));
    EXPECT_EQ(cells(row(open, 7), 7, 56), inside("  Result"));
    EXPECT_EQ(cells(row(open, 8), 7, 56), inside(""));
    EXPECT_EQ(cells(row(open, 10), 7, 56), inside("  New Value"));
    EXPECT_EQ(cells(row(open, 13), 7, 56), "\u2514" + repeat(line, 54) + "\u2518");
    EXPECT_EQ(cells(row(open, 14), 0, 7), bar + "      ");  // under the window: the rule window
    EXPECT_EQ(e2e::attr_cells(open, 7, 3, 56), e2e::attr_runs({{0x1F, 56}}));
    EXPECT_EQ(e2e::attr_cells(open, 7, 5, 56), e2e::attr_runs({{0x1F, 3}, {0x1E, 50}, {0x1F, 3}}));
    EXPECT_EQ(e2e::attr_cells(open, 7, 10, 56), e2e::attr_runs({{0x1F, 3}, {0x13, 9}, {0x1F, 44}}));
    EXPECT_EQ(e2e::attr_cells(open, 7, 11, 56), e2e::attr_runs({{0x1F, 3}, {0x13, 50}, {0x1F, 3}}));
    const e2e::Dump& value = r.dumps[2];
    EXPECT_EQ(cells(row(value, 8), 7, 56), inside("  0"));
    EXPECT_EQ(cells(row(value, 11), 7, 56), inside("  0"));
    EXPECT_EQ(e2e::attr_cells(value, 7, 10, 56),
              e2e::attr_runs({{0x1F, 3}, {0x1B, 9}, {0x1F, 44}}));

    const e2e::Dump& rules = r.dumps[3];
    EXPECT_EQ(row(rules, 13), "\u250C\u2524Rule list\u251C" + repeat(line, 67) + "\u2510");
    EXPECT_EQ(row(rules, 14), bar + " A" + std::string(76, ' ') + bar);
    EXPECT_EQ(row(rules, 19), bar + " Sub" + std::string(74, ' ') + bar);
    EXPECT_EQ(row(rules, 20), "\u2514" + repeat(line, 78) + "\u2518");
    EXPECT_EQ(e2e::attr_cells(rules, 0, 13, 80),
              e2e::attr_runs({{0x13, 2}, {0x1F, 9}, {0x13, 69}}));
    EXPECT_EQ(e2e::attr_cells(rules, 0, 14, 80),
              e2e::attr_runs({{0x13, 1}, {0x70, 78}, {0x13, 1}}));
    EXPECT_EQ(e2e::attr_cells(rules, 0, 15, 80), e2e::attr_runs({{0x13, 80}}));
}

// With -l the shared lists take the runtime's LCD colours: frame 10h, lines 18h, the selected
// line 01h; the title keeps its 1Fh.
TEST(DebuggerWindowsE2e, ListsTakeTheLcdColoursWithOptionL) {
    e2e::RunResult r = debug(kKb, "{Alt-Z}{Dump rules}{Esc}{Alt-X}", true, "-l");
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    const e2e::Dump& d = r.dumps[0];
    EXPECT_TRUE(row(d, 13).starts_with("\u250C\u2524Rule list\u251C")) << d.body;
    EXPECT_EQ(e2e::attr_cells(d, 0, 13, 80), e2e::attr_runs({{0x10, 2}, {0x1F, 9}, {0x10, 69}}));
    EXPECT_EQ(e2e::attr_cells(d, 0, 14, 80), e2e::attr_runs({{0x10, 1}, {0x01, 78}, {0x10, 1}}));
    EXPECT_EQ(e2e::attr_cells(d, 0, 15, 80), e2e::attr_runs({{0x10, 1}, {0x18, 78}, {0x10, 1}}));
    EXPECT_EQ(e2e::attr_cells(d, 0, 20, 80), e2e::attr_runs({{0x10, 80}}));
}

TEST(DebuggerWindowsE2e, TheListsOfRulesScreensUnusedRulesUnusedScreensAndTheCallStack) {
    e2e::RunResult r =
        debug(kKb,
              "{Alt-Z}{Dump rules}{Esc}{Alt-S}{Dump screens}{Enter}{Alt-U}{Dump unused}"
              "{Esc}{Shift-F5}{Dump unusedscr}{Enter}{F7*4}{Ctrl-F3}{Dump stack}{Esc}"
              "{Alt-L}{Down*6}{Enter}{Dump menu}{Esc}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    EXPECT_EQ(list_entries(r.dumps[0], "Rule list"),
              (Names{"A", "B", "C", "D", "Main Program", "Sub"}))
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).find("No screens defined"), std::string::npos) << r.dumps[1].body;
    // C calls itself and is listed; D, called by C, is not; nor are A and B, which call each other.
    EXPECT_EQ(list_entries(r.dumps[2], "Unused rule list"), (Names{"C"})) << r.dumps[2].body;
    EXPECT_NE(row(r.dumps[3], 24).find("No unused screens available"), std::string::npos)
        << r.dumps[3].body;
    for (const e2e::Dump* d : {&r.dumps[4], &r.dumps[5]})
        EXPECT_EQ(list_entries(*d, "Call stack"), (Names{"Main Program", "Sub"})) << d->body;
}

TEST(DebuggerWindowsE2e, ListsHoldNoMoreThanTheDictionaryAllows) {
    std::vector<RuleText> kb = {{"Main Program", {"X := 1"}}};
    for (int i = 10; i < 30; ++i) kb.push_back({"R" + std::to_string(i), {"X := 2"}});
    e2e::RunResult r =
        debug(kb, "{Alt-Z}{Dump rules}{Esc}{Alt-U}{Dump unused}{Esc}{Alt-X}", false, "-!D10");
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    // Nine names: the list buffer of ten entries keeps one for its end.
    EXPECT_EQ(list_entries(r.dumps[0], "Rule list"),
              (Names{"Main Program", "R10", "R11", "R12", "R13", "R14", "R15", "R16", "R17"}))
        << r.dumps[0].body;
    EXPECT_EQ(list_entries(r.dumps[1], "Unused rule list"),
              (Names{"R10", "R11", "R12", "R13", "R14", "R15", "R16", "R17", "R18"}))
        << r.dumps[1].body;
}

TEST(DebuggerWindowsE2e, WatchesEndWithTheListingThatLoadReplaces) {
    e2e::Sandbox box;
    ASSERT_EQ(e2e::write_and_import(box, "second.lst",
                                    ascii_listing({{"Main Program", {"Z := 2", "Z := 3"}}})),
              "");
    import_kb(box, {{"Main Program", {"X := 1", "Y := LOAD(\"second\")", "X := 2"}}});
    e2e::RunOptions o;
    o.args = {"-d", "kb"};
    o.keys = "{Ctrl-W}{Enter}{Dump watch}{F7}{F7}{Dump loaded}{Ctrl-W}{Enter}{Dump new}{Alt-X}";
    e2e::RunResult r = box.run("zantrd", o);
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 16).starts_with("\u2502X: 0 ")) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 16), "\u2502" + std::string(78, ' ') + "\u2502") << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[1], 2).find("Z := 2"), std::string::npos) << r.dumps[1].body;
    EXPECT_TRUE(row(r.dumps[2], 16).starts_with("\u2502Z: 0 ")) << r.dumps[2].body;
}

}  // namespace
}  // namespace zant::debugger
