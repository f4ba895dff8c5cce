// The rule outliner run end to end: zant headless with a key script, what the rule window shows,
// and what the saved listing holds (exported as text with zantlst).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

using e2e::source_file;
constexpr auto row = e2e::screen_row;

void import_example(const e2e::Sandbox& box) {
    ASSERT_EQ(e2e::write_and_import(box, "kb.lst", source_file("examples/animals.lst")), "");
}

// Rows 1-23: the title and the rule window, trailing blank rows dropped.
std::string window(const e2e::Dump& d) {
    std::string out;
    for (int y = 1; y <= 23; ++y) out += row(d, y) + "\n";
    while (out.size() >= 2 && out.substr(out.size() - 2) == "\n\n") out.pop_back();
    return out;
}

using e2e::shows;

// The rules of a saved listing as its ASCII form writes them, without carriage returns.
std::string saved_rules(const e2e::Sandbox& box, const std::string& name) {
    e2e::RunOptions o;
    o.args = {"export", "--force", name + ".znt"};
    e2e::RunResult r = box.run("zantlst", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string text = box.read_file(name + ".lst");
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    const size_t from = out.find("*[RULES]\n\n");
    const size_t to = out.find("*[VARS]");
    if (from == std::string::npos || to == std::string::npos) return out;
    return out.substr(from + 10, to - from - 10);
}

std::string saved_vars(const e2e::Sandbox& box, const std::string& name) {
    std::string text = box.read_file(name + ".lst");
    const size_t from = text.find("*[VARS]");
    return from == std::string::npos ? std::string() : text.substr(from);
}

constexpr const char* kEdit = "{Alt-E}{Enter}";
constexpr const char* kSaveAndQuit = "{F2}{Alt-X}";

TEST(OutlinerE2e, NameTypedOnTheFirstLineCallsANewRule) {
    e2e::Sandbox box;
    // Down and Enter on the only, empty line do nothing.
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down}{Enter}{Dump empty}Ask Name{Enter}{Dump typed}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(window(r.dumps[0]), "             Main Program\n");
    EXPECT_EQ(r.dumps[0].header.find("cursor=12,2") != std::string::npos, true)
        << r.dumps[0].header;
    EXPECT_EQ(window(r.dumps[1]), "             Main Program\nIf          Ask Name\n");
    // Enter moved on to a new line below.
    EXPECT_NE(r.dumps[1].header.find("cursor=12,3"), std::string::npos) << r.dumps[1].header;
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Ask Name\n\n[0000] Main Program\n       If          Ask Name\n\n");
}

TEST(OutlinerE2e, ExpressionsAreCompiledAsTyped) {
    e2e::Sandbox box;
    // F4 makes the typed text an expression; a compile error shows the compiler's message and
    // puts the cursor at the error, and the line is edited again with what was typed.
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "AGE := (1 +{F4}{Dump error}{Enter}{Dump again}2){Down}" +
                 "AGE > 2{Ctrl-E}{Down}{Dump done}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Numeric expression expected"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(r.dumps[1].header.find("cursor=23,2"), std::string::npos) << r.dumps[1].header;
    EXPECT_EQ(row(r.dumps[1], 2), "            AGE := (1 +");
    EXPECT_EQ(window(r.dumps[2]),
              "             Main Program\n"
              "If  [Expr ] AGE := (1 +2)\n"
              "And [Expr ] AGE > 2\n");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Main Program\n"
              "       If  [Expr ] AGE := (1 +2)\n"
              "       And [Expr ] AGE > 2\n\n");
    EXPECT_NE(saved_vars(box, "NONAME").find("AGE"), std::string::npos);
}

TEST(OutlinerE2e, EmptyLinesSeparateGroups) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "One{Down}Two{Down}{Down}Three{Down}{Dump}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(window(r.dumps[0]),
              "             Main Program\n"
              "If          One\n"
              "And         Two\n"
              "\n"
              "Or          Three\n");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Main Program\n"
              "       If          One\n"
              "       And         Two\n\n"
              "       Or          Three\n\n"
              "[0000] One\n\n[0000] Three\n\n[0000] Two\n\n");
}

// Tab walks down the call tree and Shift-Tab back up to the call line; Shift-Tab at level 0 goes
// to "Main Program" and its first line.
TEST(OutlinerE2e, TabEntersCalledRulesAndShiftTabLeavesThem) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r =
        e2e::run_zant(box,
                      std::string(kEdit) +
                          "{Down*2}{Tab}{Dump in}{Tab}{Dump deeper}{Shift-Tab}{Shift-Tab}"
                          "{Dump out}{Shift-Tab}{Dump main}{Alt-X}",
                      {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 1), "             Identify");
    EXPECT_EQ(row(r.dumps[0], 2), "If          Mammal");
    EXPECT_TRUE(row(r.dumps[0], 24).ends_with("Level :   1")) << row(r.dumps[0], 24);
    EXPECT_EQ(window(r.dumps[1]),
              "[OnePass]    Mammal\nIf  [Expr ] HAIR = 1\n\nOr  [Expr ] MILK = 1\n");
    EXPECT_TRUE(row(r.dumps[1], 24).ends_with("Level :   2"));
    EXPECT_EQ(row(r.dumps[2], 1), "             Main Program");
    EXPECT_NE(r.dumps[2].header.find("cursor=12,4"), std::string::npos) << r.dumps[2].header;
    EXPECT_TRUE(row(r.dumps[2], 24).ends_with("Level :   0"));
    EXPECT_NE(r.dumps[3].header.find("cursor=12,2"), std::string::npos) << r.dumps[3].header;
}

// Clicks: one below the menu bar goes into the outliner at the line clicked, one on a line moves
// there at the column clicked, the wheel moves three lines, and one on the bar opens that menu.
TEST(OutlinerE2e, ClicksMoveToLinesAndTheBar) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(box,
                                     "{Click 14,3}{Dump frombar}{Click 15,4}{Dump line}"
                                     "{Wheel down 20,10}{Dump wheel}{Click 2,0}{Dump file}{Esc}"
                                     "{Esc}{Alt-X}",
                                     {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_NE(r.dumps[0].header.find("cursor=14,3"), std::string::npos) << r.dumps[0].header;
    EXPECT_NE(r.dumps[1].header.find("cursor=15,4"), std::string::npos) << r.dumps[1].header;
    // The window and the line move together, as PgDn moves them, as far as the rule goes.
    EXPECT_EQ(row(r.dumps[2], 2), "And [Dialg] Questions");
    EXPECT_NE(r.dumps[2].header.find("cursor=15,4"), std::string::npos) << r.dumps[2].header;
    EXPECT_TRUE(row(r.dumps[3], 3).starts_with("An\u2502 New file ")) << r.dumps[3].body;
}

// A rule that calls itself: Tab stops at 99 levels; deleting inside the recursion is refused.
TEST(OutlinerE2e, RecursionStopsAt99LevelsAndRefusesDeleting) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kEdit) +
                               "Loop{Enter}{Up}{Tab}Loop{Enter}{Up}{Tab*120}{Dump deep}"
                               "{Alt-D}{Dump refused}{Enter}{Shift-Del}{Dump cut}{Enter}"
                               "{Shift-Tab*98}{Ctrl-Y}{Dump deleted}" +
                               kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Level :  99"), std::string::npos) << row(r.dumps[0], 24);
    for (int i : {1, 2}) {
        EXPECT_NE(row(r.dumps[static_cast<size_t>(i)], 24)
                      .find("Can only delete recursed rule from first level of recursion"),
                  std::string::npos)
            << r.dumps[static_cast<size_t>(i)].body;
    }
    // At the first level the only line of the rule is emptied.
    EXPECT_EQ(window(r.dumps[3]), "             Loop\n");
    EXPECT_TRUE(row(r.dumps[3], 24).ends_with("Level :   1 ☼")) << row(r.dumps[3], 24);
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Loop\n\n\n[0000] Main Program\n       If          Loop\n\n");
}

TEST(OutlinerE2e, ModifiersSwitchOnCallLines) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*2}{Ctrl-W}{Dump while}{Ctrl-W}{Dump plain}{Ctrl-N}" +
            "{Up}{Ctrl-Z}{Up}{Ctrl-S}{Dump other}" + kSaveAndQuit,
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 4), "And While   Identify");
    EXPECT_EQ(row(r.dumps[1], 4), "And         Identify");
    // Only call lines take a modifier.
    EXPECT_EQ(window(r.dumps[2]),
              "             Main Program\n"
              "If  [Dsply] Welcome\n"
              "And [Dialg] Questions\n"
              "And Not     Identify\n"
              "And [Dsply] Answer\n");
    const std::string rules = saved_rules(box, "kb");
    EXPECT_NE(rules.find("       And Not     Identify\n"), std::string::npos) << rules;
}

TEST(OutlinerE2e, EditingACallRenamesTheRuleEverywhere) {
    e2e::Sandbox box;
    import_example(box);
    // Mammal is called four times from Identify: the second call is renamed.
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*2}{Tab}{Down*5}{End}s{Enter}{Dump renamed}" +
            "{Up}{Home}{Del*20}Bird{Enter}{Dump refused}{Enter}{Home}{Del*20}Mammals{Up}" +
            kSaveAndQuit,
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "If          Mammals");
    EXPECT_EQ(row(r.dumps[0], 7), "Or          Mammals");
    EXPECT_NE(row(r.dumps[1], 24).find("Cannot change rule name to one already existing"),
              std::string::npos)
        << r.dumps[1].body;
    const std::string rules = saved_rules(box, "kb");
    EXPECT_EQ(rules.find("Mammal\n"), std::string::npos) << rules;
    EXPECT_NE(rules.find("[0800] Mammals\n       If  [Expr ] HAIR = 1\n"), std::string::npos)
        << rules;
    EXPECT_NE(rules.find("       Or          Mammals\n       And         Carnivore\n"),
              std::string::npos)
        << rules;
    EXPECT_NE(rules.find("[0800] Bird\n"), std::string::npos) << rules;
}

TEST(OutlinerE2e, MainProgramKeepsItsName) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "Main Program{Enter}{Up}{End}X{Enter}{Dump refused}{Enter}" +
                 "{Dump kept}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Cannot change name of \"Main Program\""), std::string::npos)
        << r.dumps[0].body;
    EXPECT_EQ(window(r.dumps[1]), "             Main Program\nIf          Main Program\n");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Main Program\n       If          Main Program\n\n");
}

TEST(OutlinerE2e, BlocksAreCopiedCutAndPasted) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "A{Down}B{Down}C{Up}{Up}{Alt-M}{Down}{Dump marking}{Alt-M}" +
                 "{Down}{Alt-C}{Dump pasted}{Up}{Shift-Del}{Dump cut}{Ctrl-PgUp}{Alt-C}" +
                 "{Dump again}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(window(r.dumps[0]),
              "             Main Program\nIf          A\nAnd         B\nAnd         C\n");
    EXPECT_EQ(window(r.dumps[1]),
              "             Main Program\nIf          A\nAnd         B\nAnd         A\nAnd         "
              "B\nAnd         C\n");
    // The clipboard mark shows while the clipboard holds lines.
    EXPECT_EQ(row(r.dumps[1], 24).rfind("≡", 0), 0u) << row(r.dumps[1], 24);
    EXPECT_EQ(
        window(r.dumps[2]),
        "             Main Program\nIf          A\nAnd         B\nAnd         A\nAnd         C\n");
    EXPECT_EQ(window(r.dumps[3]),
              "             Main Program\nIf          B\nAnd         A\nAnd         B\nAnd         "
              "A\nAnd         C\n");
}

TEST(OutlinerE2e, TrailingEmptyLinesGoWhenTheRuleIsLeft) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "Sub{Enter}{Up}{Tab}X{Down}{Down}{Down}{Down}{Dump long}" +
                 "{Shift-Tab}{Tab}{Dump trimmed}{Alt-D}{Dump emptied}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(r.dumps[0].header.find(",6 "), std::string::npos) << r.dumps[0].header;
    EXPECT_EQ(window(r.dumps[1]), "             Sub\nIf          X\n");
    EXPECT_EQ(window(r.dumps[2]), "             Sub\n");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] Main Program\n       If          Sub\n\n[0000] Sub\n\n\n[0000] X\n\n");
}

TEST(OutlinerE2e, OnePassAndBreakpointsAreSaved) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kEdit) + "A{Ctrl-O}{Ctrl-F8}{Dump}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(window(r.dumps[0]), "[OnePass]    Main Program\nIf ■        A\n");
    EXPECT_NE(saved_rules(box, "NONAME").find("[0800] Main Program\n"), std::string::npos);
}

// F4 turns a call into an expression of the same text and back.
TEST(OutlinerE2e, F4SwitchesBetweenCallAndExpression) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "DONE{F4}{Dump expr}{F4}{Dump call}{F4}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "If  [Expr ] DONE");
    EXPECT_EQ(row(r.dumps[1], 2), "If          DONE");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] DONE\n\n[0000] Main Program\n       If  [Expr ] DONE\n\n");
}

// Esc leaves to the menu bar; the outliner comes back where it was left.
TEST(OutlinerE2e, EscLeavesAndTheOutlinerComesBackWhereItWas) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*2}{Tab}{Down}{Esc}{Dump left}{Alt-E}{Enter}{Dump back}{Alt-X}",
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 1), "             Identify");
    EXPECT_TRUE(shows(r.dumps[0], "Level :   1"));
    EXPECT_EQ(row(r.dumps[1], 1), "             Identify");
    EXPECT_NE(r.dumps[1].header.find("cursor=12,3"), std::string::npos) << r.dumps[1].header;
}

// F10 names a screen: the kind is asked, then the designer runs; left at once it keeps a stored
// screen and stores none, so a new name becomes a call again.
TEST(OutlinerE2e, F10MakesAScreenLine) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*4}Answer{F10}{Dump kind}{Down*4}{Enter}{Esc}{Dump made}" +
            "{Down}Intro{F10}{Enter}{Esc}{Dump call}" + kSaveAndQuit,
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    // The configured "Choose type" menu, at its place.
    EXPECT_NE(row(r.dumps[0], 5).find("Choose type"), std::string::npos) << r.dumps[0].body;
    for (const char* kind : {"│ Dialog ", "│ Menu ", "│ Print ", "│ Help ", "│ Display "}) {
        EXPECT_TRUE(shows(r.dumps[0], kind)) << r.dumps[0].body;
    }
    EXPECT_EQ(row(r.dumps[1], 6), "And [Dsply] Answer");
    EXPECT_EQ(row(r.dumps[2], 7), "And         Intro");
    const std::string rules = saved_rules(box, "kb");
    EXPECT_NE(
        rules.find(
            "       And [Dsply] Answer\n       And [Dsply] Answer\n       And         Intro\n"),
        std::string::npos)
        << rules;
    EXPECT_EQ(box.read_file("kb.lst").find("] : Intro"), std::string::npos);
}

// Leaving the kind menu drops the screen from the line, but never a screen that other lines show.
TEST(OutlinerE2e, ScreenShownElsewhereStaysWhenALineGivesItUp) {
    e2e::Sandbox box;
    import_example(box);
    const std::string screens = box.read_file("kb.scr");
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "{Down*4}Welcome{F10}{Esc}{Dump}" + kSaveAndQuit, {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "If  [Dsply] Welcome");
    EXPECT_EQ(row(r.dumps[0], 6), "And         Welcome");
    EXPECT_EQ(box.read_file("kb.scr"), screens);
    EXPECT_NE(saved_rules(box, "kb").find("       If  [Dsply] Welcome\n"), std::string::npos);
}

TEST(OutlinerE2e, EditingAScreenNameRenamesTheScreen) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r =
        e2e::run_zant(box,
                      std::string(kEdit) + "{Home}{Del*20}Answer{Down}{Dump refused}{Enter}" +
                          "{Home}{Del*20}Hello{Down}{Dump renamed}" + kSaveAndQuit,
                      {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("This screen already exists"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 2), "If  [Dsply] Hello");
    const std::string rules = saved_rules(box, "kb");
    EXPECT_NE(rules.find("       If  [Dsply] Hello\n"), std::string::npos) << rules;
    EXPECT_NE(box.read_file("kb.lst").find("[Dsply] : Hello"), std::string::npos);
}

// A screen line whose screen was never stored keeps its screen when the listing is saved: a blank
// screen of the line's kind is stored under the name.
TEST(OutlinerE2e, UnstoredScreenIsStoredBlankOnSave) {
    e2e::Sandbox box;
    import_example(box);
    box.write_file("kb.scr", "");
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "{Dump null}{Home}{Del*20}Intro{Down}" + kSaveAndQuit, {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "If  [Dsply] <<NULL SCREEN>>");
    EXPECT_NE(saved_rules(box, "kb").find("       If  [Dsply] Intro\n"), std::string::npos);
    EXPECT_NE(box.read_file("kb.lst").find("NS : [00,00,79,24,00][Dsply] : Intro"),
              std::string::npos);
}

// In insert mode Enter opens a line below; Alt-B opens one above (never above the first line).
TEST(OutlinerE2e, EnterInInsertModeAndAltBOpenLines) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kEdit) +
                               "A{Down}B{Ins}{Up}{Enter}X{Down}{Alt-B}Y{Down}{Ctrl-PgUp}{Alt-B}" +
                               "{Dump}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(
        window(r.dumps[0]),
        "             Main Program\nIf          A\nAnd         X\nAnd         Y\nAnd         B\n");
    EXPECT_NE(r.dumps[0].header.find("cursor=12,2"), std::string::npos) << r.dumps[0].header;
}

// Paging through a rule longer than the window.
TEST(OutlinerE2e, PagesMoveTheWindow) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*2}{Tab}{PgDn}{Dump down}{Ctrl-End}{Dump end}{Ctrl-Home}" +
            "{Up}{Dump up}{PgUp}{Dump top}{Alt-X}",
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "And [Expr ] ANIMAL$ := \"a whale\"");
    EXPECT_NE(r.dumps[0].header.find("cursor=12,2"), std::string::npos);
    EXPECT_EQ(row(r.dumps[1], 18), "Or  [Expr ] ANIMAL$ := \"an animal I do not know yet\"");
    EXPECT_NE(r.dumps[1].header.find("cursor=12,18"), std::string::npos) << r.dumps[1].header;
    // Up from the window's first line scrolls by one.
    EXPECT_EQ(row(r.dumps[2], 2), "And [Expr ] SWIMS = 1");
    EXPECT_EQ(row(r.dumps[3], 2), "If          Mammal");
    EXPECT_NE(r.dumps[3].header.find("cursor=12,2"), std::string::npos);
}

// The outliner's connectives while editing: a line after an empty first line shows "Or".
TEST(OutlinerE2e, EmptyFirstLineMakesTheNextAnOr) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kEdit) + "A{Up}{Dump}{Down}{Dump removed}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(window(r.dumps[0]), "             Main Program\n\nOr          A\n");
    // Leaving an empty first line downwards removes it.
    EXPECT_EQ(window(r.dumps[1]), "             Main Program\nIf          A\n");
}

// The rule window with its attributes: the marked block (current line included) in 17h, the
// current line of an unmarked rule in 70h, a breakpoint mark, the title, the level.
TEST(OutlinerE2e, RuleWindowMatchesItsGolden) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunOptions o;
    o.keys = std::string(kEdit) +
             "{Down*2}{Tab}{Down}{Ctrl-F8}{Alt-M}{Down*2}{Dump marked}{Alt-M}{Dump copied}{Alt-X}n";
    o.args = {"kb"};
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(e2e::check_golden("tests/e2e/golden/outliner_rule_window.txt",
                                r.dumps[0].body + r.dumps[1].body),
              "");
    // What the golden file holds, by the layout: the rule's name from column 13 of the title row;
    // connective in columns 0-2, the breakpoint mark (254) in column 3, the label in 4-10, the
    // text from 12; block rows in 17h, the current row in 70h where the line editor works (from
    // column 12), other rows in 07h.
    const e2e::Dump& marked = r.dumps[0];
    EXPECT_EQ(row(marked, 1), "             Identify");
    EXPECT_EQ(row(marked, 2), "If          Mammal");
    EXPECT_EQ(row(marked, 3), "And\u25A0        Carnivore");
    EXPECT_EQ(row(marked, 4), "And [Expr ] STRIPES = 1");
    EXPECT_EQ(e2e::attr_cells(marked, 0, 1, 80), e2e::attr_runs({{0x1F, 80}}));
    EXPECT_EQ(e2e::attr_cells(marked, 0, 2, 80), e2e::attr_runs({{0x07, 80}}));
    EXPECT_EQ(e2e::attr_cells(marked, 0, 3, 80), e2e::attr_runs({{0x17, 80}}));
    EXPECT_EQ(e2e::attr_cells(marked, 0, 5, 80), e2e::attr_runs({{0x17, 12}, {0x70, 68}}));
    EXPECT_EQ(e2e::attr_cells(marked, 0, 6, 80), e2e::attr_runs({{0x07, 80}}));
    // The status line: "{" context "}" from column 1, "Memory :" at 51 with "%6lu" at 60,
    // "Level :" at 67 with "%3u" at 75, the altered mark (15) at 79; the clipboard mark (240) in
    // column 0 once lines are copied.
    EXPECT_EQ(row(marked, 24), " {}" + std::string(48, ' ') + "Memory : 327680 Level :   1 \u263C");
    EXPECT_EQ(e2e::attr_cells(marked, 0, 24, 80), e2e::attr_runs({{0x1F, 80}}));
    const e2e::Dump& copied = r.dumps[1];
    EXPECT_EQ(row(copied, 24),
              "\u2261{}" + std::string(48, ' ') + "Memory : 327680 Level :   1 \u263C");
    EXPECT_EQ(e2e::attr_cells(copied, 0, 3, 80), e2e::attr_runs({{0x07, 80}}));
    EXPECT_EQ(e2e::attr_cells(copied, 0, 5, 80), e2e::attr_runs({{0x70, 80}}));
}

// An expression longer than the 68-column field: passing over it changes nothing, so the listing
// is not altered and the whole expression stays.
TEST(OutlinerE2e, LongExpressionSurvivesBeingPassedOver) {
    e2e::Sandbox box;
    std::string text = source_file("examples/animals.lst");
    const std::string from = "ANIMAL$ := \"a tiger\"";
    text.replace(text.find(from), from.size(),
                 "ANIMAL$ := \"a tiger with black stripes on an orange coat, hunting alone\"");
    ASSERT_EQ(e2e::write_and_import(box, "kb.lst", text), "");
    const std::string before = box.read_file("kb.znt");
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "{Down*2}{Tab}{Down*3}{Dump}{Down}{Up}{Up}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 5),
              "And [Expr ] ANIMAL$ := \"a tiger with black stripes on an orange coat, hunting al");
    EXPECT_EQ(box.read_file("kb.znt"), before);
}

// F3 loads another listing from inside the outliner, which starts again at its "Main Program".
TEST(OutlinerE2e, F3LoadsAnotherListingAndStartsAtItsMainProgram) {
    e2e::Sandbox box;
    import_example(box);
    box.write_file("other.znt", box.read_file("kb.znt"));
    box.write_file("other.scr", box.read_file("kb.scr"));
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kEdit) + "{Down*2}{Tab}{Alt-M}{Down}{Alt-M}{F3}other{Enter}{Dump}{Alt-C}" +
            "{Dump paste}{Alt-X}",
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 0).find("OTHER.ZNT"), std::string::npos);
    EXPECT_EQ(row(r.dumps[0], 1), "             Main Program");
    EXPECT_NE(row(r.dumps[0], 24).find("Level :   0"), std::string::npos);
    // The clipboard went with the listing it came from.
    EXPECT_EQ(r.dumps[1].body, r.dumps[0].body);
}

// A rule renamed while a call of it is in the clipboard: the pasted call names the new rule.
TEST(OutlinerE2e, RenameReachesTheClipboard) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "A{Alt-M}{Alt-M}{Home}{Del}B{Down}{Alt-C}{Dump}" + kSaveAndQuit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(window(r.dumps[0]), "             Main Program\nIf          B\nAnd         B\n");
    EXPECT_EQ(saved_rules(box, "NONAME"),
              "[0000] B\n\n[0000] Main Program\n       If          B\n       And         B\n\n");
}

// Tab on a stored screen's line runs the designer on it; nothing changes when it stores nothing.
TEST(OutlinerE2e, TabOnAScreenLineKeepsTheScreen) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kEdit) + "{Tab}{Dump designer}{Esc}{Dump after}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 7).find("Which animal is it?"), std::string::npos) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 2), "If  [Dsply] Welcome");
    EXPECT_FALSE(row(r.dumps[1], 24).ends_with("☼"));
}

}  // namespace
}  // namespace zant::editor
