// The editor's lists run end to end: zant headless with a key script, the lists it shows, where
// their keys take the outliner, what deleting leaves in the saved listing, and the print files.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

using e2e::source_file;
constexpr auto row = e2e::screen_row;

// Main Program calls Ask and Show; Show calls Helper. Orphan (calling Lost) and Loop (calling
// itself) are reached from nowhere; PingA and PingB call each other only.
constexpr const char* kListing =
    "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n"
    "[0000] Ask\r\n       If  [Expr ] X := 1\r\n\r\n"
    "[0000] Helper\r\n       If  [Expr ] Y := 2\r\n\r\n"
    "[0000] Loop\r\n       If          Loop\r\n\r\n"
    "[0000] Lost\r\n       If  [Expr ] X > 0\r\n\r\n"
    "[0000] Main Program\r\n       If          Ask\r\n       And         Show\r\n\r\n"
    "[0000] Orphan\r\n       If          Lost\r\n\r\n"
    "[0000] PingA\r\n       If          PingB\r\n\r\n"
    "[0000] PingB\r\n       If          PingA\r\n\r\n"
    "[0000] Show\r\n       If          Helper\r\n       And [Expr ] X = 1\r\n\r\n"
    "*[VARS]\r\nX\r\nY\r\n";

void import_listing(const e2e::Sandbox& box, const std::string& text = kListing) {
    ASSERT_EQ(e2e::write_and_import(box, "kb.lst", text), "");
}

using e2e::shows;

// The entries of the (topmost) list box on the screen, top to bottom.
std::string items(const e2e::Dump& d) {
    std::istringstream in(d.body);
    std::string line, out;
    const std::string bar = "\u2502 ";
    while (std::getline(in, line)) {
        if (line.starts_with("\u2514")) break;
        if (!line.starts_with(bar)) continue;
        std::string entry = line.substr(bar.size());
        const size_t end = entry.find_last_not_of(" \u2502");
        entry = end == std::string::npos ? std::string() : entry.substr(0, entry.find("  "));
        out += entry + "\n";
    }
    return out;
}

e2e::RunResult run(const e2e::Sandbox& box, const std::string& keys) {
    return e2e::run_zant(box, keys, {"kb"});
}

std::string without_cr(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

std::string saved_rules(const e2e::Sandbox& box) {
    e2e::RunOptions o;
    o.args = {"export", "--force", "kb.znt"};
    e2e::RunResult r = box.run("zantlst", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return without_cr(box.read_file("kb.lst"));
}

const std::string kDashes(67, '-');

std::string print_file(const std::string& title, const std::string& lines) {
    // The clock of the headless runs: 10:00 on Tuesday, December 25, 1990.
    return "File : Zant print file\r\nDate : 10:00 on Tuesday, December 25, 1990\r\nTitle: " +
           title + "\r\n" + kDashes + "\r\n" + lines + kDashes + "\r\n<EOF>\r\n";
}

constexpr const char* kEdit = "{Alt-E}{Enter}";

TEST(ListsE2e, UnusedRulesAreTheHeadsOfWhatNothingReaches) {
    e2e::Sandbox box;
    import_listing(box);
    // Lost is called by Orphan only, so only Orphan is listed; PingA and PingB call each other;
    // Loop calls itself. Deleting Orphan makes Lost the head of its part.
    e2e::RunResult r =
        run(box, std::string(kEdit) + "{Alt-U}{Dump list}{Down}{Del}{Dump after}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Unused rule list")) << r.dumps[0].body;
    EXPECT_EQ(items(r.dumps[0]), "Loop\nOrphan\n") << r.dumps[0].body;
    EXPECT_EQ(items(r.dumps[1]), "Loop\nLost\n") << r.dumps[1].body;
    const std::string rules = saved_rules(box);
    EXPECT_EQ(rules.find("Orphan"), std::string::npos) << rules;
    EXPECT_NE(rules.find("[0000] Lost"), std::string::npos) << rules;
}

TEST(ListsE2e, TheRuleShownAndTheRulesEnteredAreNeverOffered) {
    e2e::Sandbox box;
    import_listing(box);
    // Into Loop from the unused list, then into its call of itself: Loop owns the expansion stack
    // and is the rule shown, so the list no longer offers it for deleting.
    e2e::RunResult r =
        run(box, std::string(kEdit) +
                     "{Alt-U}{Tab}{Dump in}{Tab}{Alt-U}{Dump list}{Esc}{Dump kept}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 1), "             Loop");
    EXPECT_EQ(items(r.dumps[1]), "Orphan\n") << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 1), "             Loop");

    // Into Orphan, then into Lost, which it calls: Orphan owns the call line Shift-Tab climbs
    // back through, so it is not offered either, and Shift-Tab still finds it.
    r = run(box,
            std::string(kEdit) +
                "{Alt-U}{Down}{Tab}{Tab}{Dump lost}{Alt-U}{Dump list}{Esc}{Shift-Tab}{Dump back}"
                "{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 1), "             Lost");
    EXPECT_EQ(items(r.dumps[1]), "Loop\n") << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 1), "             Orphan");
}

TEST(ListsE2e, TabInTheRuleListFollowsTheCallPath) {
    e2e::Sandbox box;
    import_listing(box);
    // Helper is reached through Show: Shift-Tab climbs back to Show, then to Main Program.
    e2e::RunResult r = run(box, std::string(kEdit) +
                                    "{Alt-Z}{Down}{Dump list}{Tab}{Dump helper}{Shift-Tab}"
                                    "{Dump show}{Shift-Tab}{Dump main}{Alt-Z}{Down*2}{Tab}"
                                    "{Dump unused}{Enter}{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 5u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Rule list")) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 1), "             Helper");
    EXPECT_TRUE(row(r.dumps[1], 24).ends_with("Level :   2")) << row(r.dumps[1], 24);
    EXPECT_EQ(row(r.dumps[2], 1), "             Show");
    EXPECT_EQ(row(r.dumps[3], 1), "             Main Program");
    EXPECT_NE(r.dumps[3].header.find("cursor=12,3"), std::string::npos) << r.dumps[3].header;
    // Loop is not reached from Main Program.
    EXPECT_TRUE(shows(r.dumps[4], "Not used in listing")) << r.dumps[4].body;
}

// A list opened from the Lists menu: what Tab or Enter chose shows at once behind the menu, which
// comes back over it; the rule window and the status line do not wait for the outliner.
TEST(ListsE2e, TheListsMenuShowsTheChoiceAtOnce) {
    e2e::Sandbox box;
    import_listing(box);
    e2e::RunResult r =
        run(box, "{Alt-L}r{End}{Tab}{Dump tab}r{Home}{Down}{Enter}{Dump enter}{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 1).starts_with("             Show ")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 24).ends_with("Level :   1")) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).find("{Helper}"), std::string::npos) << r.dumps[1].body;
}

TEST(ListsE2e, ReferencesOfRulesAndVariables) {
    e2e::Sandbox box;
    import_listing(box);
    e2e::RunResult r = run(box, std::string(kEdit) +
                                    // Helper in the rule list: called by Show alone.
                                    "{Alt-Z}{Down}{Ctrl-R}{Dump helper}{Esc}{Esc}"
                                    // X in the variable list: used by Ask, Lost and Show.
                                    "{Alt-V}{Ctrl-R}{Dump x}{Tab}{Dump show}"
                                    // Ctrl-R on Main Program itself.
                                    "{Shift-Tab}{Shift-Tab}{Ctrl-R}{Dump main}{Enter}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Ref for rule \"Helper\"")) << r.dumps[0].body;
    EXPECT_EQ(items(r.dumps[0]), "Show\n") << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "Rule ref for variable \"X\"")) << r.dumps[1].body;
    EXPECT_EQ(items(r.dumps[1]), "Ask\nLost\nShow\n") << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 1), "             Ask");
    EXPECT_TRUE(shows(r.dumps[3], "This is the main rule and is called to start the kbs"))
        << r.dumps[3].body;
}

TEST(ListsE2e, EmptyListsSayWhy) {
    e2e::Sandbox box;
    import_listing(box,
                   "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n       If         "
                   " Ask\r\n\r\n"
                   "[0000] Ask\r\n\r\n*[VARS]\r\n");
    e2e::RunResult r = run(box, std::string(kEdit) +
                                    "{Alt-U}{Dump rules}{Enter}{Alt-S}{Dump screens}{Enter}"
                                    "{Alt-V}{Dump vars}{Enter}{Alt-X}");
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "No unused rules available")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "No screens defined")) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[2], "No variables defined")) << r.dumps[2].body;
}

TEST(ListsE2e, CtrlPPrintsTheListWithHeaderAndEndMark) {
    e2e::Sandbox box;
    import_listing(box);
    // A new ZANT.PRN, then Append to it; the variable list prints the types.
    e2e::RunResult r = run(box, std::string(kEdit) +
                                    "{Alt-Z}{Ctrl-P}{Enter}{Esc}{Alt-V}{Ctrl-P}{Enter}{Down}{Enter}"
                                    "{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(box.read_file("ZANT.PRN"),
              print_file("Rule list",
                         "Ask\r\nHelper\r\nLoop\r\nLost\r\nMain "
                         "Program\r\nOrphan\r\nPingA\r\nPingB\r\nShow\r\n") +
                  print_file("Variable list", "X : numeric\r\nY : numeric\r\n"));
}

TEST(ListsE2e, PrintingToPrnGoesToThePrinterAndReplaceStartsAfresh) {
    e2e::Sandbox box;
    import_listing(box);
    box.write_file("OLD.PRN", "old contents\r\n");
    e2e::RunResult r =
        run(box, std::string(kEdit) +
                     "{Alt-U}{Ctrl-P}{Backspace*8}PRN{Enter}{Esc}"
                     "{Alt-U}{Ctrl-P}{Backspace*8}OLD.PRN{Enter}{Enter}{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string expected = print_file("Unused rule list", "Loop\r\nOrphan\r\n");
    EXPECT_EQ(box.read_file("PRINTER.OUT"), expected);
    EXPECT_EQ(box.read_file("OLD.PRN"), expected);
    EXPECT_FALSE(box.exists("ZANT.PRN"));
}

std::string rules_listing(const std::string& rules);

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The animals example with Answer shown by no line, and Welcome only by the unused rule Orphan.
std::string screens_listing() {
    std::string text = source_file("examples/animals.lst");
    text = replaced(text, "       If  [Dsply] Welcome\r\n       And [Dialg] Questions\r\n",
                    "       If  [Dialg] Questions\r\n");
    text = replaced(text, "       And [Dsply] Answer\r\n", "");
    text = replaced(text, "[0800] Mammal\r\n",
                    "[0000] Orphan\r\n       If  [Dsply] Welcome\r\n\r\n[0800] Mammal\r\n");
    return text;
}

TEST(ListsE2e, UnusedScreensAndTheScreenListsKeys) {
    e2e::Sandbox box;
    import_listing(box, screens_listing());
    e2e::RunResult r =
        run(box, std::string(kEdit) +
                     // Answer alone is unused; deleting it empties the list.
                     "{Alt-U}{Esc}{Shift-F5}{Dump unused}{Del}{Dump deleted}"
                     // The screen list: Welcome is shown by Orphan only.
                     "{Alt-S}{Dump screens}{Ctrl-R}{Dump refs}{Esc}{Tab}{Dump welcome}{Enter}"
                     // Questions is shown by Main Program's first line.
                     "{Down}{Tab}{Dump questions}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Unused screen list")) << r.dumps[0].body;
    EXPECT_EQ(items(r.dumps[0]), "Answer\n") << r.dumps[0].body;
    EXPECT_EQ(items(r.dumps[1]), "") << r.dumps[1].body;
    EXPECT_EQ(items(r.dumps[2]), "Welcome\nQuestions\n") << r.dumps[2].body;
    EXPECT_TRUE(shows(r.dumps[3], "Ref for screen \"Welcome\"")) << r.dumps[3].body;
    EXPECT_EQ(items(r.dumps[3]), "Orphan\n") << r.dumps[3].body;
    EXPECT_TRUE(shows(r.dumps[4], "Not used in listing")) << r.dumps[4].body;
    EXPECT_EQ(row(r.dumps[5], 1), "             Main Program");
    EXPECT_EQ(row(r.dumps[5], 2).substr(0, 11), "If  [Dialg]");
    EXPECT_NE(r.dumps[5].header.find("cursor=12,2"), std::string::npos) << r.dumps[5].header;
    // The deleted screen's slot is free: the saved listing has no screen of that name.
    const std::string saved = saved_rules(box);
    EXPECT_EQ(saved.find("] : Answer"), std::string::npos) << saved.substr(0, 400);
    EXPECT_NE(saved.find("] : Welcome"), std::string::npos) << saved.substr(0, 400);
}

TEST(ListsE2e, ListsHoldAtMostTheDictionarySizeLessOne) {
    e2e::Sandbox box;
    std::string rules = "[0000] Main Program\r\n\r\n";
    for (int i = 1; i <= 20; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "R%02d", i);
        rules += "[0000] " + std::string(name) + "\r\n\r\n";
    }
    import_listing(box, rules_listing(rules));
    // Dictionary size 10 (entered in the Options menu): nine names.
    e2e::RunResult r = run(
        box, "{Alt-O}d10{Enter}{Esc}" + std::string(kEdit) + "{Alt-Z}{End}{Dump list}{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(items(r.dumps[0]), "Main Program\nR01\nR02\nR03\nR04\nR05\nR06\nR07\nR08\n")
        << r.dumps[0].body;
}

TEST(ListsE2e, AFailedPrintWriteIsReported) {
    e2e::Sandbox box;
    import_listing(box);
    e2e::RunOptions o;
    o.keys = std::string(kEdit) +
             "{Alt-Z}{Ctrl-P}{Backspace*8}PRN{Enter}{Dump failed}{Enter}{Esc}{Alt-X}";
    o.args = {"kb"};
    o.env["ZANT_PRN"] = "/dev/full";
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Cannot open print file")) << r.dumps[0].body;
}

TEST(ListsE2e, TabInTheVariableListChangesArrayDimensions) {
    e2e::Sandbox box;
    import_listing(box,
                   "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n[0000] Main "
                   "Program\r\n\r\n*[VARS]\r\nX\r\nGRID[0003,0004]\r\n");
    // 0 is refused; 7 and 8 are taken; 9999 x 9999 numbers would pass the storage cap.
    e2e::RunResult r =
        run(box, std::string(kEdit) +
                     "{Alt-V}{Tab}{Dump editing}0{Enter}{Dump zero}{Enter}7{Tab}8{Enter}"
                     "{Tab}9999{Tab}9999{Enter}{Dump capped}{Enter}"
                     "{Ctrl-P}{Enter}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("GRID : numeric array [   3,   4]"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).find("Illegal array dimension"), std::string::npos)
        << r.dumps[1].body;
    EXPECT_NE(row(r.dumps[2], 24).find("Illegal array dimension"), std::string::npos)
        << r.dumps[2].body;
    EXPECT_EQ(box.read_file("ZANT.PRN"),
              print_file("Variable list", "GRID : numeric array [7,8]\r\nX : numeric\r\n"));
    EXPECT_NE(saved_rules(box).find("GRID[0007,0008]"), std::string::npos) << saved_rules(box);
}

TEST(ListsE2e, MovingInTheVariableListShowsTheTypeOnTheStatusLine) {
    e2e::Sandbox box;
    import_listing(box,
                   "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n\r\n*[VARS]\r\n"
                   "X\r\nNAME$\r\nGRID[0003,0004]\r\nCUBE$[0002,0003,0004]\r\n");
    // The type line follows the selection, and after Tab it shows the dimensions just taken.
    e2e::RunResult r =
        run(box, std::string(kEdit) +
                     "{Alt-V}{Dump cube}{Down}{Dump grid}{Down}{Dump name}{Down}"
                     "{Dump x}{Up}{Up}{Up}{Tab}5{Enter}{Dump changed}{Esc}{Dump closed}"
                     "{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 6u) << r.err;
    const std::vector<std::string> lines = {
        " CUBE$ : string array [   2,   3,   4]", " GRID : numeric array [   3,   4]",
        " NAME$ : string", " X : numeric", " CUBE$ : string array [   5,   3,   4]"};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(row(r.dumps[i], 24), lines[i]) << i;
    }
    // Closing the list gives the status line back.
    EXPECT_NE(row(r.dumps[5], 24).find("Memory :"), std::string::npos) << row(r.dumps[5], 24);
    EXPECT_NE(saved_rules(box).find("CUBE$[0005,0003,0004]"), std::string::npos)
        << saved_rules(box);
}

// A name chosen in a list shows on the status line as soon as the list closes, also when the list
// was opened from the menus and no outliner redraws the row: "{" from column 1, the name from
// column 2 in 1Ah, "}" after it; a name of 31 characters or more as its first 10, " ... " and its
// last 15.
TEST(ListsE2e, AChosenNameShowsOnTheStatusLineAtOnce) {
    const std::string long_name = "A rule whose name is longer than thirty";
    struct Case {
        const char* name;
        std::string listing;
        const char* keys;
        std::string shown;
    } cases[] = {
        {"rule list", kListing, "{Alt-L}{Enter}{Down}{Enter}{Dump}{Alt-X}", "Helper"},
        {"variable list", kListing, "{Alt-L}{Up*3}{Enter}{Down}{Enter}{Dump}{Alt-X}", "Y"},
        {"graphic display", kListing, "{Alt-L}{Up}{Enter}{Down}{Enter}{Dump}{Esc}{Alt-X}", "Show"},
        // The same with the mouse: a click selects, a second click or a double click chooses; in
        // the graphic display a click or the wheel selects.
        {"rule list clicked", kListing, "{Alt-L}{Enter}{Click 4,15}{Click 4,15}{Dump}{Alt-X}",
         "Helper"},
        {"variable list double clicked", kListing,
         "{Alt-L}{Up*3}{Enter}{DoubleClick 4,15}{Dump}{Alt-X}", "Y"},
        {"graphic display clicked", kListing,
         "{Alt-L}{Up}{Enter}{Click 3,3}{Enter}{Dump}{Esc}{Alt-X}", "Show"},
        {"graphic display wheel", kListing,
         "{Alt-L}{Up}{Enter}{Wheel down 3,3}{Enter}{Dump}{Esc}{Alt-X}", "Helper"},
        {"long name",
         "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n[0000] " + long_name +
             "\r\n       If  [Expr ] X := 1\r\n\r\n[0000] Main Program\r\n       If          " +
             long_name + "\r\n\r\n*[VARS]\r\nX\r\n",
         "{Alt-L}{Enter}{Enter}{Dump}{Alt-X}", "A rule who ... ger than thirty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Sandbox box;
        import_listing(box, c.listing);
        e2e::RunOptions o;
        o.keys = c.keys;
        o.args = {"kb"};
        o.attrs = true;
        e2e::RunResult r = box.run("zant", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 1u) << r.err;
        const int n = static_cast<int>(c.shown.size());
        const std::string braced = " {" + c.shown + "}";
        EXPECT_EQ(row(r.dumps[0], 24),
                  braced + std::string(51 - braced.size(), ' ') + "Memory : 327680 Level :   0");
        EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, 24, 80),
                  e2e::attr_runs({{0x1F, 2}, {0x1A, n}, {0x1F, 78 - n}}));
    }
}

// The list boxes where their descriptors put them: the rule list from column 0, row 13, 76 wide
// (80 with frame and margins), as high as its entries, its title from column 2 in 1Fh, frame and
// lines in 13h and the selected line in 70h between the borders; the function list from column 1,
// 14 wide and 7 high with a scroll bar in its right border (thumb 254 beside the selection, track
// 177, 31 in the bottom corner while names follow below) and the syntax of the selected function
// on row 24 in 1Eh.
TEST(ListsE2e, ListBoxesStandWhereTheirDescriptorsPutThem) {
    e2e::Sandbox box;
    import_listing(box);
    e2e::RunOptions o;
    o.keys = "{Alt-L}{Enter}{Dump rules}{Esc}{Up*2}{Enter}{Dump functions}{Esc}{Alt-X}";
    o.args = {"kb"};
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    const auto line = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += "\u2500";
        return s;
    };
    const auto entry = [](const std::string& name) {
        return "\u2502 " + name + std::string(77 - name.size(), ' ') + "\u2502";
    };
    const e2e::Dump& rules = r.dumps[0];
    EXPECT_EQ(row(rules, 12), "");
    EXPECT_EQ(row(rules, 13), "\u250C\u2524Rule list\u251C" + line(67) + "\u2510");
    EXPECT_EQ(row(rules, 14), entry("Ask"));
    EXPECT_EQ(row(rules, 22), entry("Show"));
    EXPECT_EQ(row(rules, 23), "\u2514" + line(78) + "\u2518");
    EXPECT_EQ(e2e::attr_cells(rules, 0, 13, 80),
              e2e::attr_runs({{0x13, 2}, {0x1F, 9}, {0x13, 69}}));
    EXPECT_EQ(e2e::attr_cells(rules, 0, 14, 80),
              e2e::attr_runs({{0x13, 1}, {0x70, 78}, {0x13, 1}}));
    EXPECT_EQ(e2e::attr_cells(rules, 0, 15, 80), e2e::attr_runs({{0x13, 80}}));
    const e2e::Dump& functions = r.dumps[1];
    EXPECT_EQ(row(functions, 13), " \u250C\u2524Functions\u251C" + line(5) + "\u2510");
    EXPECT_EQ(row(functions, 14), " \u2502 ABS            \u25A0");
    EXPECT_EQ(row(functions, 15), " \u2502 ACOS           \u2592");
    EXPECT_EQ(row(functions, 20), " \u2502 ARmax          \u2592");
    EXPECT_EQ(row(functions, 21), " \u2514" + line(16) + "\u25BC");
    EXPECT_EQ(row(functions, 22), "");
    EXPECT_EQ(e2e::attr_cells(functions, 0, 14, 20),
              e2e::attr_runs({{0x07, 1}, {0x13, 1}, {0x70, 16}, {0x13, 1}, {0x07, 1}}));
    EXPECT_EQ(row(functions, 24), " Syntax : ABS(number)");
    EXPECT_EQ(e2e::attr_cells(functions, 0, 24, 80), e2e::attr_runs({{0x1E, 80}}));
}

std::string rules_listing(const std::string& rules) {
    return "*[SCREENS] Y,8\r\n\r\n*[RULES]\r\n\r\n" + rules + "*[VARS]\r\nX\r\n";
}

TEST(ListsE2e, GraphicDisplayDrawsTheCallTreeAndPrintsIt) {
    e2e::Sandbox box;
    // A calls B and itself; C calls Main Program: calls already on the path are not expanded.
    import_listing(
        box,
        rules_listing("[0000] Main Program\r\n       If          A\r\n       And         B\r\n\r\n"
                      "       Or          C\r\n\r\n"
                      "[0000] A\r\n       If          B\r\n       And         A\r\n\r\n"
                      "[0000] B\r\n       If  [Expr ] X := 1\r\n\r\n"
                      "[0000] C\r\n       If          Main Program\r\n\r\n"));
    e2e::RunOptions o;
    o.keys = std::string(kEdit) + "{Alt-G}{Dump tree}{Ctrl-P}{Enter}{Down}{Tab}{Dump b}{Alt-X}";
    o.args = {"kb"};
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "\u250cA");
    EXPECT_EQ(row(r.dumps[0], 3), "\u2502 \u250cB");
    EXPECT_EQ(row(r.dumps[0], 4), "\u2502 \u2514A");
    EXPECT_EQ(row(r.dumps[0], 5), "\u2514B");
    EXPECT_EQ(row(r.dumps[0], 6), "-C");
    EXPECT_EQ(row(r.dumps[0], 7), "  -Main Program");
    EXPECT_EQ(row(r.dumps[0], 8), "");
    // Whole rows in 07h, calls already on the path brighter (OR 0Eh), the highlight in 70h.
    const int attrs[] = {0x70, 0x07, 0x0F, 0x07, 0x07, 0x0F, 0x07};
    for (int y = 2; y <= 8; ++y) {
        EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, y, 80), e2e::attr_runs({{attrs[y - 2], 80}}))
            << "row " << y;
    }
    EXPECT_EQ(box.read_file("ZANT.PRN"), print_file("Graphic rule display",
                                                    "\xDA"
                                                    "A\r\n\xB3 \xDA"
                                                    "B\r\n\xB3 \xC0"
                                                    "A\r\n\xC0"
                                                    "B\r\n-C\r\n  -Main Program\r\n"));
    EXPECT_EQ(row(r.dumps[1], 1), "             B");
}

TEST(ListsE2e, GraphicDisplaySurvivesDeepChainsAndCapsSharedCallees) {
    e2e::Sandbox box;
    // Main Program -> R01 -> ... -> R60, and D01 .. D30 each calling the next twice (2^30 paths).
    std::string rules = "[0000] Main Program\r\n       If          R01\r\n\r\n";
    for (int i = 1; i <= 60; ++i) {
        char name[8], next[8];
        std::snprintf(name, sizeof name, "R%02d", i);
        std::snprintf(next, sizeof next, "R%02d", i + 1);
        rules += "[0000] " + std::string(name) + "\r\n";
        if (i < 60)
            rules += "       If          " + std::string(next) + "\r\n";
        else
            rules += "       If  [Expr ] X := 1\r\n";
        rules += "\r\n";
    }
    for (int i = 1; i <= 30; ++i) {
        char name[8], next[8];
        std::snprintf(name, sizeof name, "D%02d", i);
        std::snprintf(next, sizeof next, "D%02d", i + 1);
        rules += "[0000] " + std::string(name) + "\r\n       If          " + next +
                 "\r\n       And         " + next + "\r\n\r\n";
    }
    import_listing(box, rules_listing(rules));
    e2e::RunResult r = run(box, std::string(kEdit) +
                                    "{Alt-G}{Ctrl-P}{Enter}{Esc}"
                                    "{Alt-U}{Tab}{Alt-G}{Dump capped}{Enter}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    const std::string printed = box.read_file("ZANT.PRN");
    EXPECT_NE(printed.find("\r\n" + std::string(59 * 2, ' ') + "-R60\r\n"), std::string::npos)
        << printed;
    EXPECT_TRUE(shows(r.dumps[0], "Not enough memory to perform selected operation"))
        << r.dumps[0].body;
}

}  // namespace
}  // namespace zant::editor
