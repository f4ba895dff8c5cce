// zantrd -d end to end: knowledge bases written as ASCII listings are imported with zantlst, run
// headless in the debugger with a key script, and what the screen shows is checked on the dumps.
#include "runtime/debugger/debugger_e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace zant::debugger {
namespace {

const std::vector<RuleText> kCallingKb = {
    {"Main Program", {"X := 1", "= Sub", "Y$ := left$(\"abc\", 2)"}},
    {"Sub", {"X > 0", "Z := X + 1"}},
};

TEST(DebuggerE2e, FirstStopPictureMatchesItsGolden) {
    e2e::RunResult r = debug(kCallingKb, "{Dump}{Alt-X}", true);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(e2e::check_golden("tests/e2e/golden/debugger_first_stop.txt", r.dumps[0].body), "");
    // What the golden file holds, by the layout: the two top rows in 1Fh with bars (179) at
    // columns 50, 65 and 79 in 17h; in the rule window the status character in column 1, the
    // connective in 2-4, the breakpoint column 5, the label in 6-12, the execution marker (16) in
    // 13, the text from 14; the cursor row in 70h, the others in 07h with the status in 13h.
    const e2e::Dump& d = r.dumps[0];
    const auto line = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "\u2500";
        return s;
    };
    EXPECT_EQ(row(d, 1), "\u250C\u2524Main Program\u251C" + line(64) + "\u2510");
    EXPECT_TRUE(row(d, 2).starts_with("\u2502?If  [Expr ]\u25BAX := 1   ")) << d.body;
    EXPECT_TRUE(row(d, 3).starts_with("\u2502?And         Sub   ")) << d.body;
    EXPECT_TRUE(row(d, 4).starts_with("\u2502?And [Expr ] Y$ := left$(\"abc\", 2)   ")) << d.body;
    EXPECT_EQ(
        e2e::attr_cells(d, 40, 0, 40),
        e2e::attr_runs({{0x1F, 10}, {0x17, 1}, {0x1F, 14}, {0x17, 1}, {0x1F, 13}, {0x17, 1}}));
    EXPECT_EQ(e2e::attr_cells(d, 0, 1, 80), e2e::attr_runs({{0x1F, 80}}));
    // (Whether the status character keeps 13h on the cursor row the layout leaves open.)
    EXPECT_EQ(e2e::attr_cells(d, 0, 2, 1), e2e::attr_runs({{0x13, 1}}));
    EXPECT_EQ(e2e::attr_cells(d, 2, 2, 78), e2e::attr_runs({{0x70, 77}, {0x13, 1}}));
    EXPECT_EQ(e2e::attr_cells(d, 0, 3, 80), e2e::attr_runs({{0x13, 2}, {0x07, 77}, {0x13, 1}}));
    // The border row: " Memory : " at 45 and the free memory at 55, " Level : " at 66 and the
    // depth at 75, all in 13h.
    EXPECT_EQ(row(d, 15), "\u251C" + line(44) + " Memory : 327680 " + line(4) + " Level : 0 " +
                              line(2) + "\u2524");
    EXPECT_EQ(e2e::attr_cells(d, 0, 15, 80), e2e::attr_runs({{0x13, 80}}));
    // The key help on the bottom border: keys in 1Bh, labels in 13h.
    EXPECT_TRUE(row(d, 24).starts_with(
        "\u2514\u2500 F4-To here F5-Zoom F6-Switch F7-Trace F8-Step Ctrl-F4-Eval Ctrl-F7-Watch "));
    EXPECT_EQ(e2e::attr_cells(d, 3, 24, 10),
              e2e::attr_runs({{0x1B, 2}, {0x13, 8}}));  // "F4-To here"
    EXPECT_EQ(e2e::attr_cells(d, 49, 24, 12),
              e2e::attr_runs({{0x1B, 7}, {0x13, 5}}));  // "Ctrl-F4-Eval"
}

TEST(DebuggerE2e, TraceStepAndTheViewStack) {
    // Trace into Sub (level 1), Shift-Tab back to the calling line in Main Program, Tab into Sub
    // again; Shift-Tab twice ends in Main Program with nothing stacked.
    e2e::RunResult r =
        debug(kCallingKb,
              "{F7}{F7}{Dump into}{Shift-Tab}{Dump back}{Tab}{Dump tab}"
              "{Shift-Tab*2}{Dump main}{Ctrl-O}{Dump again}{F8}{F8}{Dump stepped}{Alt-X}");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    const e2e::Dump& into = r.dumps[0];
    EXPECT_NE(row(into, 1).find("\u2524Sub\u251C"), std::string::npos) << into.body;
    EXPECT_NE(row(into, 15).find(" Level : 1 "), std::string::npos) << into.body;
    EXPECT_EQ(marker_row(into), 2) << into.body;

    const e2e::Dump& back = r.dumps[1];
    EXPECT_NE(row(back, 1).find("Main Program"), std::string::npos) << back.body;
    EXPECT_NE(back.header.find("cursor=14,3"), std::string::npos) << back.header;
    EXPECT_NE(row(back, 15).find(" Level : 0 "), std::string::npos) << back.body;
    // The first line was true; the call line is still being decided.
    EXPECT_TRUE(row(back, 2).starts_with("\u2502\u221AIf  [Expr ] X := 1")) << back.body;
    EXPECT_TRUE(row(back, 3).starts_with("\u2502?And         Sub")) << back.body;

    EXPECT_NE(row(r.dumps[2], 1).find("Sub"), std::string::npos) << r.dumps[2].body;
    EXPECT_NE(row(r.dumps[3], 1).find("Main Program"), std::string::npos) << r.dumps[3].body;
    EXPECT_NE(row(r.dumps[3], 15).find(" Level : 0 "), std::string::npos) << r.dumps[3].body;
    // Ctrl-O shows the line about to be executed again.
    EXPECT_NE(row(r.dumps[4], 1).find("Sub"), std::string::npos) << r.dumps[4].body;
    EXPECT_EQ(marker_row(r.dumps[4]), 2) << r.dumps[4].body;
    // Step stays in Sub: its second line, then its end.
    EXPECT_NE(row(r.dumps[5], 1).find("Sub"), std::string::npos) << r.dumps[5].body;
    EXPECT_EQ(marker_row(r.dumps[5]), 4) << r.dumps[5].body;
}

TEST(DebuggerE2e, SmartSwapKeepsTheDebuggerScreenOnlyForLinesThatLeaveTheScreenAlone) {
    // The dump is taken while the line waits for a key: it shows whichever screen is displayed.
    struct Case {
        std::string line;
        std::string key;
        bool debugger;
    } cases[] = {
        {"K := KBread()", "{F7}", true},  {"K := KBread()", "{Space}", true},
        {"K := KBread()", "{F8}", false}, {"X := INPUT(10, 5, 3, 0, 0)", "{F7}", false},
        {"K := KBread()", "{F9}", false},
    };
    for (const Case& c : cases) {
        e2e::RunResult r =
            debug({{"Main Program", {c.line, "X := 1"}}}, c.key + "{Dump}x{Enter}{Alt-X}");
        ASSERT_GE(r.dumps.size(), 1u) << c.line << c.key << r.err;
        EXPECT_EQ(debugger_shown(r.dumps[0]), c.debugger) << c.line << c.key << "\n"
                                                          << r.dumps[0].body;
    }
}

TEST(DebuggerE2e, ToHereRunsToTheCursorLineAndRefusesAnEmptyLine) {
    const std::vector<RuleText> kb = {{"Main Program", {"X := 1", "X := 2", "X := 3"}}};
    e2e::RunResult r =
        debug(kb, "{Down*2}{F4}{Dump here}{Down}{F4}{Dump refused}{Enter}{Dump after}{Alt-X}");
    EXPECT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(marker_row(r.dumps[0]), 4) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).find("Can't set a breakpoint here"), std::string::npos)
        << r.dumps[1].body;
    // The cursor stays on the empty line, the debugger waits on.
    EXPECT_NE(r.dumps[2].header.find("cursor=14,5"), std::string::npos) << r.dumps[2].header;
    EXPECT_TRUE(debugger_shown(r.dumps[2])) << r.dumps[2].body;
}

TEST(DebuggerE2e, BreakpointStopsARun) {
    const std::vector<RuleText> kb = {{"Main Program", {"X := 1", "X := 2", "X := 3", "X := 4"}}};
    // Set on the third line, set and cleared again on the second.
    e2e::RunResult r =
        debug(kb, "{Down*2}{Ctrl-F8}{Up}{Ctrl-F8}{Ctrl-F8}{Dump set}{F9}{Dump stop}{F9}");
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 4).starts_with("\u2502?And\u25A0[Expr ]")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 3).starts_with("\u2502?And [Expr ]")) << r.dumps[0].body;
    EXPECT_EQ(marker_row(r.dumps[1]), 4) << r.dumps[1].body;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(DebuggerE2e, AnimationWaitsAtEveryLineAndHaltsAtTheFirstKey) {
    const std::vector<RuleText> kb = {
        {"Main Program", {"N := 1", "N := 2", "N := 3", "N := 4", "N := 5", "N := 6", "N := 7"}}};
    // Animation leaves the first stop at once and waits 300 ms at each later one: a key after 700
    // ms falls into the wait at the fourth line, so the run halts at the fifth; after 1000 ms at
    // the sixth. The Debug menu's Animate sets the delay (here 3 tenths) and starts the same way.
    struct Case {
        std::string keys;
        int row;
        std::string value;  // of N, shown by the variable list
    } cases[] = {
        {"{Alt-F4}{Wait 700}x", 6, "4"},
        {"{Alt-F4}{Wait 1000}x", 7, "5"},
        {"{Alt-D}a{Bksp}{Bksp}3{Enter}{Wait 700}x", 6, "4"},
        {"{Alt-D}a{Bksp}{Bksp}1{Enter}{Wait 150}x", 5, "3"},
    };
    for (const Case& c : cases) {
        e2e::RunResult r = debug(kb, c.keys + "{Dump}{Alt-V}{Dump}{Esc}{Alt-X}");
        ASSERT_EQ(r.dumps.size(), 2u) << c.keys << r.err;
        EXPECT_EQ(marker_row(r.dumps[0]), c.row) << c.keys << "\n" << r.dumps[0].body;
        EXPECT_EQ(row(r.dumps[1], 24), c.value) << c.keys << "\n" << r.dumps[1].body;
    }
}

TEST(DebuggerE2e, ListsShowFunctionSyntaxAndVariableValues) {
    e2e::RunResult r = debug(kCallingKb,
                             "{Down*2}{Right*7}{Shift-F7}{Dump functions}{Esc}"
                             "{Alt-V}{Dump variables}{Down}{Dump second}{Esc}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24), " Syntax : left$(string, number)") << r.dumps[0].body;
    // X, Y$ and Z, nothing run yet.
    EXPECT_EQ(row(r.dumps[1], 24), "0") << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 24), "\"\"") << r.dumps[2].body;
}

TEST(DebuggerE2e, ZoomAndTheUserScreen) {
    e2e::RunResult r =
        debug(kCallingKb, "{F5}{Dump zoom}{F5}{Alt-F5}{Dump user}x{Dump back}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 2).starts_with("?If  [Expr ]\u25BAX := 1")) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[0], 15), "") << r.dumps[0].body;
    EXPECT_FALSE(debugger_shown(r.dumps[1])) << r.dumps[1].body;
    EXPECT_TRUE(debugger_shown(r.dumps[2])) << r.dumps[2].body;
    EXPECT_NE(row(r.dumps[2], 15).find(" Memory : "), std::string::npos) << r.dumps[2].body;
}

TEST(DebuggerE2e, MovingThroughALongRule) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i) lines.push_back("X := " + std::to_string(i));
    // 13 rows: PgDn moves window and cursor by 13 lines; the last window ends at the rule's
    // final (empty) line; Ctrl-Home and Ctrl-End reach the first and last line shown, Ctrl-PgUp
    // the rule's first line; End puts the text column after the text.
    e2e::RunResult r =
        debug({{"Main Program", lines}},
              "{PgDn}{Dump pgdn}{PgDn*2}{Dump end}{Ctrl-Home}{Dump home}{Ctrl-End}{End}"
              "{Dump ctrlend}{PgUp}{Dump pgup}{Ctrl-PgUp}{Dump first}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 2).starts_with("\u2502?And [Expr ] X := 14")) << r.dumps[0].body;
    EXPECT_NE(r.dumps[0].header.find("cursor=14,2"), std::string::npos) << r.dumps[0].header;
    EXPECT_TRUE(row(r.dumps[1], 2).starts_with("\u2502?And [Expr ] X := 19")) << r.dumps[1].body;
    EXPECT_NE(r.dumps[1].header.find("cursor=14,14"), std::string::npos) << r.dumps[1].header;
    EXPECT_NE(r.dumps[2].header.find("cursor=14,2"), std::string::npos) << r.dumps[2].header;
    EXPECT_NE(r.dumps[3].header.find("cursor=14,14"), std::string::npos) << r.dumps[3].header;
    EXPECT_TRUE(row(r.dumps[4], 2).starts_with("\u2502?And [Expr ] X := 6")) << r.dumps[4].body;
    EXPECT_TRUE(row(r.dumps[5], 2).starts_with("\u2502?If  [Expr ]\u25BAX := 1"))
        << r.dumps[5].body;
    EXPECT_NE(r.dumps[5].header.find("cursor=14,2"), std::string::npos) << r.dumps[5].header;
}

TEST(DebuggerE2e, OptionsShowTheirSettingsAndScreenSwapNoneKeepsTheDebugger) {
    // Screen swap cycles Smart -> Always -> None; with None even a screen function leaves the
    // debugger's screen displayed.
    const std::vector<RuleText> kb = {{"Main Program", {"X := INPUT(10, 5, 3, 0, 0)", "X := 1"}}};
    e2e::RunResult r = debug(kb,
                             "{Alt-O}{Dump options}{Down*5}{Enter}{Alt-O}{Down*5}{Enter}{Alt-O}"
                             "{Dump none}{Esc}{F7}{Dump input}x{Enter}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    const e2e::Dump& options = r.dumps[0];
    const char* items[] = {"Load macros",         "Save macros",           "Beep off",
                           "Function lower case", "Exploding windows on ", "Screen swap: Smart ",
                           "Repaint screen"};
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(row(options, 2 + i).find(std::string(" ") + items[i] + " "), std::string::npos)
            << items[i] << "\n"
            << options.body;
    EXPECT_NE(row(r.dumps[1], 7).find("Screen swap: None  "), std::string::npos) << r.dumps[1].body;
    EXPECT_TRUE(debugger_shown(r.dumps[2])) << r.dumps[2].body;
}

TEST(DebuggerE2e, QuitEndsWithZeroAndAltXWithOne) {
    e2e::RunResult quit = debug(kCallingKb, "{Alt-F}{Dump menu}q");
    EXPECT_EQ(quit.exit_code, 0) << quit.err;
    ASSERT_EQ(quit.dumps.size(), 1u);
    EXPECT_NE(row(quit.dumps[0], 4).find("Quit"), std::string::npos) << quit.dumps[0].body;
    EXPECT_EQ(debug(kCallingKb, "{Alt-X}").exit_code, 1);
}

TEST(DebuggerE2e, ADeepCallPathKeepsItsInnermostHundredViews) {
    constexpr int kDepth = 150;
    std::vector<RuleText> kb = {{"Main Program", {"= R1"}}};
    for (int i = 1; i < kDepth; ++i)
        kb.push_back({"R" + std::to_string(i), {"= R" + std::to_string(i + 1)}});
    kb.push_back({"R" + std::to_string(kDepth), {"X := 1"}});
    e2e::RunResult r =
        debug(kb, "{F7*150}{Dump deep}{Shift-Tab*100}{Dump popped}{Shift-Tab}{Dump main}{Alt-X}",
              false, "-s200");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 1).find("\u2524R150\u251C"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], 15).find(" Level : 100 "), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 1).find("\u2524R50\u251C"), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[1], 15).find(" Level : 0 "), std::string::npos) << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 1).find("Main Program"), std::string::npos) << r.dumps[2].body;
}

}  // namespace
}  // namespace zant::debugger
