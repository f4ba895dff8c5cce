// zant run end to end: headless with a key script in a private drive C:, with what the author
// sees on the screen dumps, the exit code and the files left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/formats/help_file.h"
#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

using e2e::source_file;
constexpr auto row = e2e::screen_row;

// The example knowledge base (four screens, a few rules) as kb.znt and kb.scr in the sandbox.
void import_example(const e2e::Sandbox& box, const std::string& name = "kb") {
    ASSERT_EQ(e2e::write_and_import(box, name + ".lst", source_file("examples/animals.lst")), "");
}

using e2e::shows;

// Chooses the screen "Welcome" as the default screen: a change of the listing.
constexpr const char* kAlter = "{Alt-E}{End}{Enter}{Down}{Enter}{Esc}";

TEST(ZantE2e, CommandLineMessagesAndExitCodes) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } cases[] = {
        {{"/h"},
         "Syntax :\n\tZant [[[filename[.znt]] [/l]] | [/h]]\nOptions:\n\t/l\t: Start up in "
         "LCD monochrome CGA mode\n\t/h\t: Command line help\n",
         ""},
        {{"kb", "?"}, "Syntax :", ""},
        {{"-L+/#"}, "Last compiled on 14:57:14, Jul 27 1992\n", ""},
        {{"one", "two"}, "", "Unknown command line arg: two\n"},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        e2e::RunResult r = e2e::run_zant(box, "", c.args);
        EXPECT_EQ(r.exit_code, 1) << c.args[0];
        EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << c.args[0];
        EXPECT_EQ(r.err, c.err) << c.args[0];
    }
}

TEST(ZantE2e, TooLittleMemoryEndsStartUp) {
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.env["ZANT_FREEMEM"] = "9999";
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "Not enough dynamic memory free to run editor\n");
}

// The main screen with a listing loaded, characters and attributes, in colour and in the LCD
// scheme, and with the File menu open.
TEST(ZantE2e, MainScreenMatchesItsGolden) {
    struct Case {
        std::vector<std::string> args;
        const char* golden;
    } cases[] = {
        {{"kb"}, "tests/e2e/golden/zant_main_screen.txt"},
        {{"kb", "/l"}, "tests/e2e/golden/zant_main_screen_lcd.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        e2e::Sandbox box;
        import_example(box);
        e2e::RunOptions o;
        o.keys = "{Dump main}{Alt-F}{Dump file}{Alt-X}";
        o.args = c.args;
        o.attrs = true;
        e2e::RunResult r = box.run("zant", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << r.err;
        EXPECT_EQ(e2e::check_golden(c.golden, r.dumps[0].body + r.dumps[1].body), "");
        // What the golden files hold of the main screen, by its layout, the same in both colour
        // schemes: right of the menus, bars (179) at columns 50, 65 and 79 with blanks between
        // them in 17h and the file name from column 52; the rule's name from column 13 of row 1,
        // in 1Fh; the rule window in 07h with the current line in 70h; the status line in 1Fh
        // with "{}" from column 1, "Memory :" at 51 and the free memory at 60, "Level :" at 67
        // and the depth at 75, and column 79 blank while the listing is unaltered.
        const e2e::Dump& d = r.dumps[0];
        EXPECT_TRUE(row(d, 0).ends_with("    \u2502 KB.ZNT       \u2502             \u2502"))
            << row(d, 0);
        EXPECT_EQ(e2e::attr_cells(d, 50, 0, 30), e2e::attr_runs({{0x17, 30}}));
        EXPECT_EQ(row(d, 1), "             Main Program");
        EXPECT_EQ(e2e::attr_cells(d, 0, 1, 80), e2e::attr_runs({{0x1F, 80}}));
        EXPECT_EQ(row(d, 2), "If  [Dsply] Welcome");
        EXPECT_EQ(e2e::attr_cells(d, 0, 2, 80), e2e::attr_runs({{0x70, 80}}));
        for (int y = 3; y <= 23; ++y) {
            EXPECT_EQ(e2e::attr_cells(d, 0, y, 80), e2e::attr_runs({{0x07, 80}})) << "row " << y;
        }
        EXPECT_EQ(row(d, 24), " {}" + std::string(48, ' ') + "Memory : 327680 Level :   0");
        EXPECT_EQ(e2e::attr_cells(d, 0, 24, 80), e2e::attr_runs({{0x1F, 80}}));
    }
}

// The menu bar starts at column 1 of row 0: each name as a blank, the name and a blank, with one
// column of the row between names; names in 17h with their first letter in 1Fh, the open menu's
// name in 70h. Each pull-down hangs from row 1 at its own column, framed in 13h, as wide as its
// longest item; its lines in 13h with the first letter in 1Bh, the selected line in 70h.
TEST(ZantE2e, MenuBarAndPullDownsKeepTheirLayout) {
    const std::vector<std::string> names = {"File", "Edit", "Run", "Lists", "Options", "Import"};
    struct Case {
        const char* key;
        int bar_item;  // index in names
        int column;    // of the pull-down's frame
        std::vector<std::string> items;
    } cases[] = {
        {"{Alt-F}",
         0,
         2,
         {"Load", "New file", "Save", "Write to", "Remove", "Change dir", "Default drive",
          "OS shell", "Quit"}},
        {"{Alt-E}", 1, 9, {"Edit listing", "Default screen: <None>"}},
        {"{Alt-R}", 2, 16, {"Run", "Debug application"}},
        {"{Alt-L}",
         3,
         22,
         {"Rule list", "Screen list", "Unused rule list", "Unused screen list", "Variable list",
          "Function list", "Graphic rule display"}},
        {"{Alt-O}",
         4,
         30,
         {"Load macros", "Save macros", "Beep on", "Function upper case", "Exploding windows on",
          "Dictionary size:  500", "Rule stack size:  100", "Help fast", "Bracket match on"}},
        {"{Alt-I}", 5, 40, {"Save to ASCII", "Load from ASCII", "ASCII Options"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        e2e::Sandbox box;
        e2e::RunOptions o;
        o.keys = std::string(c.key) + "{Dump open}{Down}{Dump down}{Esc}{Alt-X}";
        o.attrs = true;
        e2e::RunResult r = box.run("zant", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << r.err;

        std::string bar = " ";
        std::string bar_attrs = e2e::attr_runs({{0x1F, 1}});
        for (size_t i = 0; i < names.size(); ++i) {
            const int n = static_cast<int>(names[i].size());
            bar += " " + names[i] + "  ";
            bar_attrs += static_cast<int>(i) == c.bar_item
                             ? e2e::attr_runs({{0x70, n + 2}, {0x1F, 1}})
                             : e2e::attr_runs({{0x17, 1}, {0x1F, 1}, {0x17, n}, {0x1F, 1}});
        }
        bar += std::string(50 - bar.size(), ' ');
        bar_attrs += e2e::attr_runs({{0x1F, 50 - static_cast<int>(bar_attrs.size()) / 2}});

        size_t width = 0;
        for (const std::string& item : c.items) width = std::max(width, item.size());
        const int w = static_cast<int>(width);
        const int bottom = 2 + static_cast<int>(c.items.size());
        std::string rule;
        for (int i = 0; i < w + 2; ++i) rule += "\u2500";
        for (int selected = 0; selected < 2; ++selected) {
            const e2e::Dump& d = r.dumps[static_cast<size_t>(selected)];
            SCOPED_TRACE(d.label);
            EXPECT_EQ(e2e::screen_cells(d, 0, 0, 50), bar);
            EXPECT_EQ(e2e::attr_cells(d, 0, 0, 50), bar_attrs);
            EXPECT_EQ(e2e::screen_cells(d, c.column, 1, w + 4), "\u250c" + rule + "\u2510");
            EXPECT_EQ(e2e::attr_cells(d, c.column, 1, w + 4), e2e::attr_runs({{0x13, w + 4}}));
            for (size_t i = 0; i < c.items.size(); ++i) {
                const int y = 2 + static_cast<int>(i);
                const std::string& item = c.items[i];
                EXPECT_EQ(e2e::screen_cells(d, c.column, y, w + 4),
                          "\u2502 " + item + std::string(width - item.size(), ' ') + " \u2502");
                EXPECT_EQ(e2e::attr_cells(d, c.column, y, w + 4),
                          static_cast<int>(i) == selected
                              ? e2e::attr_runs({{0x13, 1}, {0x70, w + 2}, {0x13, 1}})
                              : e2e::attr_runs({{0x13, 2}, {0x1B, 1}, {0x13, w + 1}}))
                    << item;
            }
            EXPECT_EQ(e2e::screen_cells(d, c.column, bottom, w + 4), "\u2514" + rule + "\u2518");
            EXPECT_EQ(e2e::attr_cells(d, c.column, bottom, w + 4), e2e::attr_runs({{0x13, w + 4}}));
            // Nothing below the frame belongs to the menu.
            EXPECT_EQ(e2e::attr_cells(d, c.column, bottom + 1, w + 4),
                      e2e::attr_runs({{0x07, w + 4}}));
        }
    }
}

TEST(ZantE2e, ListingNamesOnRowZero) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;  // made before the run
        std::string shown;
    } cases[] = {
        // A lower-case name without extension opens the listing with ".znt".
        {{"kb"}, {}, "KB.ZNT"},
        // No name: NONAME.ZNT, loaded when it exists.
        {{}, {}, "NONAME.ZNT"},
        {{}, {"noname"}, "NONAME.ZNT"},
        // A missing file keeps its name, so that Save creates it.
        {{"fresh"}, {}, "FRESH.ZNT"},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        import_example(box);
        for (const std::string& f : c.files) import_example(box, f);
        e2e::RunResult r = e2e::run_zant(box, "{Dump}{Esc}{Alt-X}", c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_FALSE(r.dumps.empty()) << r.err;
        const e2e::Dump& d = r.dumps.back();
        EXPECT_NE(row(d, 0).find("│ " + c.shown + " "), std::string::npos) << row(d, 0);
        // The example's Main Program shows whenever a copy of it was loaded.
        const bool loaded = c.args.empty() ? !c.files.empty() : c.args[0] == "kb";
        EXPECT_EQ(shows(d, "If  [Dsply] Welcome"), loaded) << d.body;
    }
}

TEST(ZantE2e, MissingFileIsReportedAndSaveCreatesIt) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(box, "{Dump missing}{Enter}{Alt-F}s{Esc}{Alt-X}", {"fresh"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_FALSE(r.dumps.empty());
    EXPECT_TRUE(shows(r.dumps[0], "Couldn't open file"));
    EXPECT_TRUE(box.exists("fresh.znt"));
    // The empty screen file goes when the editor ends.
    EXPECT_FALSE(box.exists("fresh.scr"));
}

TEST(ZantE2e, WildcardNameReportsAndStartsANewListing) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(box, "{Dump}{Enter}{Dump}{Alt-X}", {"*.znt"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_TRUE(shows(r.dumps[0], "Couldn't open file"));
    EXPECT_NE(row(r.dumps[1], 0).find("NONAME.ZNT"), std::string::npos);
}

TEST(ZantE2e, QuittingAskOnlyAboutAnAlteredListing) {
    e2e::Sandbox box;
    import_example(box);
    const std::string before = box.read_file("kb.znt");
    // Unaltered: Alt-X ends at once.
    e2e::RunResult r = e2e::run_zant(box, "{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(r.dumps.empty());

    // Altered: the question; Esc cancels the quit and the editor stays; No quits without saving.
    r = e2e::run_zant(box,
                      std::string(kAlter) +
                          "{Dump altered}{Alt-X}{Dump ask}{Esc}{Dump stays}{Alt-F}q{Dump again}n",
                      {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24).substr(row(r.dumps[0], 24).size() - 3), "☼");
    EXPECT_TRUE(shows(r.dumps[1], "Save altered listing ?"));
    EXPECT_FALSE(shows(r.dumps[2], "Save altered listing ?"));
    EXPECT_TRUE(shows(r.dumps[3], "Save altered listing ?"));
    EXPECT_EQ(box.read_file("kb.znt"), before);

    // Yes saves before quitting; the old file is kept as the backup.
    r = e2e::run_zant(box, std::string(kAlter) + "{Alt-X}y", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(box.read_file("kb.znt"), before);
    EXPECT_EQ(box.read_file("kb.bak"), before);
}

TEST(ZantE2e, AltXInAListAsksLikeQuit) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(box,
                                     std::string(kAlter) +
                                         "{Alt-E}{End}{Enter}{Alt-X}{Dump ask}{Esc}{Dump list}"
                                         "{Esc}{Esc}{Alt-X}n",
                                     {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Save altered listing ?"));
    EXPECT_TRUE(shows(r.dumps[1], "Screen list"));

    // Alt-X in the question itself does not quit without an answer.
    const std::string before = box.read_file("kb.znt");
    r = e2e::run_zant(box, std::string(kAlter) + "{Alt-X}{Alt-X}{Dump}y", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Save altered listing ?"));
    EXPECT_NE(box.read_file("kb.znt"), before);
}

// The screen found at start is put back at the end, and the empty screen file of a new listing
// does not stay behind.
TEST(ZantE2e, QuitPutsBackTheScreenAndLeavesNoEmptyScreenFile) {
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.keys = "{Dump}{Alt-F}q";
    o.env["ZANT_DUMP_EXIT"] = "1";
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "NONAME.ZNT"));
    EXPECT_EQ(r.dumps[1].body.find_first_not_of(" \n"), std::string::npos) << r.dumps[1].body;
    EXPECT_FALSE(box.exists("NONAME.scr"));
    EXPECT_FALSE(box.exists("NONAME.SCR"));
}

TEST(ZantE2e, DefaultScreenIsSavedAndShownAgain) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(box, std::string(kAlter) + "{Alt-F}s{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = e2e::run_zant(box, "{Alt-E}{Dump}{Alt-X}", {"kb"});
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Default screen: Welcome"));
}

TEST(ZantE2e, TheFirstEntryOfTheDefaultScreenListClearsIt) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(box, std::string(kAlter) + "{Alt-F}s{Esc}{Alt-X}", {"kb"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string saved = box.read_file("kb.znt");

    // The list opens on the default screen: Enter keeps it, and the listing stays unaltered.
    r = e2e::run_zant(box, "{Alt-E}{End}{Enter}{Dump list}{Enter}{Esc}{Dump kept}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    // The clear entry comes first, right under the title, and the screens follow.
    int clear = -1;
    for (int y = 1; y < 24 && clear < 0; ++y) {
        if (row(r.dumps[0], y).find("\u2502 <<Clear default screen>>") != std::string::npos)
            clear = y;
    }
    ASSERT_GT(clear, 0) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], clear - 1).find("Screen list"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[0], clear + 1).find("\u2502 Welcome"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).substr(row(r.dumps[1], 24).size() - 3), "\u263c");

    // Choosing it clears the default screen: the menu says so, the listing is altered and the
    // cleared default is what is saved.
    r = e2e::run_zant(
        box, "{Alt-E}{End}{Enter}{Home}{Enter}{Dump menu}{Esc}{Dump altered}{Alt-F}s{Esc}{Alt-X}",
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Default screen: <None>")) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 24).substr(row(r.dumps[1], 24).size() - 3), "\u263c");
    EXPECT_NE(box.read_file("kb.znt"), saved);
    r = e2e::run_zant(box, "{Alt-E}{Dump}{Alt-X}", {"kb"});
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Default screen: <None>")) << r.dumps[0].body;
}

TEST(ZantE2e, WriteToTheSameNameKeepsTheScreens) {
    e2e::Sandbox box;
    import_example(box);
    const std::string screens = box.read_file("kb.scr");
    ASSERT_FALSE(screens.empty());
    // "Overwrite this file?" once, then the listing is saved onto itself.
    e2e::RunResult r = e2e::run_zant(box, "{Alt-F}wKB{Enter}{Dump}y{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Overwrite this file?"));
    EXPECT_EQ(box.read_file("kb.scr"), screens);
}

TEST(ZantE2e, WriteToANewNameCopiesTheScreensAndAdoptsTheName) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    const std::string screens = box.read_file("kb.scr");
    // Only the screen file of the target exists: the question is still asked.
    box.write_file("copy.scr", "old");
    e2e::RunResult r =
        e2e::run_zant(box, "{Alt-F}wcopy{Enter}{Dump ask}y{Esc}{Dump}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Overwrite this file?"));
    EXPECT_NE(row(r.dumps[1], 0).find("COPY.ZNT"), std::string::npos) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[1], "If  [Dsply] Welcome"));
    EXPECT_EQ(box.read_file("copy.scr"), screens);
    EXPECT_EQ(box.read_file("copy.znt"), listing);
    EXPECT_EQ(box.read_file("kb.znt"), listing);
    EXPECT_EQ(box.read_file("kb.scr"), screens);
}

TEST(ZantE2e, WriteToThatFailsKeepsTheOldName) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r =
        e2e::run_zant(box, "{Alt-F}wnodir/copy{Enter}{Dump}{Enter}{Esc}{Dump}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Error saving file"));
    EXPECT_NE(row(r.dumps[1], 0).find("KB.ZNT"), std::string::npos);
}

TEST(ZantE2e, ListingWithAnotherExtensionIsSavedAsZnt) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    box.write_file("other.xyz", listing);
    box.write_file("other.scr", box.read_file("kb.scr"));
    e2e::RunResult r = e2e::run_zant(box, "{Dump}{Alt-F}s{Esc}{Alt-X}", {"other.xyz"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_NE(row(r.dumps[0], 0).find("OTHER.ZNT"), std::string::npos);
    EXPECT_TRUE(shows(r.dumps[0], "If  [Dsply] Welcome"));
    EXPECT_EQ(box.read_file("other.znt"), listing);
    EXPECT_EQ(box.read_file("other.xyz"), listing);
}

TEST(ZantE2e, UnreadableListingIsNeverSavedOver) {
    e2e::Sandbox box;
    import_example(box);
    std::string damaged = box.read_file("kb.znt");
    damaged[7] = 1;  // version 0x0B01
    box.write_file("kb.znt", damaged);
    e2e::RunResult r = e2e::run_zant(box, "{Dump}{Enter}{Alt-F}s{Esc}{Dump}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Wrong source file format"));
    EXPECT_NE(row(r.dumps[1], 0).find("NONAME.ZNT"), std::string::npos);
    EXPECT_EQ(box.read_file("kb.znt"), damaged);
    // Saved under the new listing's name, spelled as the program spells it.
    EXPECT_TRUE(box.exists("NONAME.ZNT"));
}

// A screen file that may not be written is read all the same: the rules load with their screens.
// A save writes the listing when it may; when it may not, it says so and keeps both files.
TEST(ZantE2e, AReadOnlyScreenFileStillLoadsTheListing) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    const std::string screens = box.read_file("kb.scr");
    ASSERT_EQ(::chmod((box.dir() + "/kb.scr").c_str(), 0444), 0);
    e2e::RunResult r = e2e::run_zant(
        box, "{Dump loaded}{Alt-L}s{Dump screens}{Esc}{Esc}{Alt-F}s{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 0).find("KB.ZNT"), std::string::npos) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[0], "If  [Dsply] Welcome")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "│ Questions")) << r.dumps[1].body;
    EXPECT_EQ(box.read_file("kb.znt"), listing);
    EXPECT_EQ(box.read_file("kb.scr"), screens);

    // The listing read-only too: the altered listing is not saved, and the author is told.
    const std::string backup = box.read_file("kb.bak");
    ASSERT_EQ(::chmod((box.dir() + "/kb.znt").c_str(), 0444), 0);
    r = e2e::run_zant(box, std::string(kAlter) + "{Alt-F}s{Dump refused}{Enter}{Esc}{Alt-X}N",
                      {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Error saving file")) << r.dumps[0].body;
    EXPECT_EQ(box.read_file("kb.znt"), listing);
    EXPECT_EQ(box.read_file("kb.scr"), screens);
    EXPECT_EQ(box.read_file("kb.bak"), backup);
}

// A screen file that cannot be opened (nor created) is reported, and the rules load without
// screens. When the file is there, a save would lose what the listing says about its screens, so
// it is refused and the files kept; when it is missing, there is nothing to lose and the save goes.
TEST(ZantE2e, AScreenFileThatCannotBeOpenedLeavesTheRulesLoaded) {
    struct Case {
        const char* what;
        void (*make)(const std::string& scr);
        bool saved;
    } cases[] = {
        {"there", [](const std::string& scr) { std::filesystem::create_directory(scr); }, false},
        {"missing",
         [](const std::string& scr) {
             std::filesystem::create_symlink("/nonexistent/dir/kb.scr", scr);
         },
         true},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        import_example(box);
        const std::string listing = box.read_file("kb.znt");
        std::filesystem::remove(box.dir() + "/kb.scr");
        c.make(box.dir() + "/kb.scr");
        e2e::RunResult r = e2e::run_zant(
            box, "{Dump opening}{Enter}{Dump loaded}{Alt-F}s{Dump save}{Enter}{Esc}{Alt-X}",
            {"kb"});
        EXPECT_EQ(r.exit_code, 0) << c.what << r.err;
        ASSERT_EQ(r.dumps.size(), 3u) << c.what << r.err;
        EXPECT_TRUE(shows(r.dumps[0], "Error opening screen file")) << c.what << r.dumps[0].body;
        EXPECT_NE(row(r.dumps[1], 0).find("KB.ZNT"), std::string::npos)
            << c.what << r.dumps[1].body;
        EXPECT_TRUE(shows(r.dumps[1], "And         Identify")) << c.what << r.dumps[1].body;
        EXPECT_TRUE(shows(r.dumps[1], "If  [Dsply] <<NULL SCREEN>>")) << c.what << r.dumps[1].body;
        EXPECT_EQ(shows(r.dumps[2], "Error saving file"), !c.saved) << c.what << r.dumps[2].body;
        EXPECT_EQ(box.read_file("kb.znt"), listing) << c.what;
        EXPECT_EQ(box.exists("kb.bak"), c.saved) << c.what;
    }
}

// Esc on the bar enters the outliner, as Edit listing does; Esc there comes back to the bar, and an
// Alt key of the bar leaves the outliner for its menu.
TEST(ZantE2e, EscOnTheBarEntersTheOutliner) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(box,
                                     "{Esc}Ask{Enter}{Dump typed}{Esc}{Dump bar}{Esc}{Dump "
                                     "again}{Alt-F}{Dump file}{Esc}{Alt-X}N");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 2), "If          Ask");
    EXPECT_NE(r.dumps[0].header.find("cursor=12,3"), std::string::npos) << r.dumps[0].header;
    EXPECT_NE(r.dumps[1].header.find("hidden=1"), std::string::npos) << r.dumps[1].header;
    EXPECT_FALSE(shows(r.dumps[1], "Edit listing")) << r.dumps[1].body;
    EXPECT_NE(r.dumps[2].header.find("hidden=0"), std::string::npos) << r.dumps[2].header;
    EXPECT_TRUE(shows(r.dumps[3], "Write to")) << r.dumps[3].body;
}

TEST(ZantE2e, LoadAndNewFileAskBeforeDiscardingChanges) {
    e2e::Sandbox box;
    import_example(box);
    import_example(box, "other");
    // Load: the name is typed while there is no file picker; Esc in the question keeps the
    // altered listing.
    e2e::RunResult r = e2e::run_zant(box,
                                     std::string(kAlter) +
                                         "{Alt-F}lother{Enter}{Dump ask}{Esc}{Dump kept}"
                                         "{Alt-F}lother{Enter}n{Dump loaded}{Esc}"
                                         "{Alt-F}n{Dump new}{Alt-X}",
                                     {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Save altered listing ?"));
    EXPECT_NE(row(r.dumps[1], 0).find("KB.ZNT"), std::string::npos);
    EXPECT_NE(row(r.dumps[2], 0).find("OTHER.ZNT"), std::string::npos);
    EXPECT_EQ(row(r.dumps[3], 0).find("OTHER.ZNT"), std::string::npos);
    EXPECT_NE(row(r.dumps[3], 0).find("NONAME.ZNT"), std::string::npos);
}

TEST(ZantE2e, LongPathOpensAndSavesTheSameFile) {
    e2e::Sandbox box;
    std::string dir =
        std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f');
    ASSERT_EQ(std::system(("mkdir -p '" + box.dir() + "/" + dir + "'").c_str()), 0);
    import_example(box);
    box.write_file(dir + "/kb.znt", box.read_file("kb.znt"));
    box.write_file(dir + "/kb.scr", box.read_file("kb.scr"));
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kAlter) + "{Alt-F}s{Esc}{Dump}{Alt-X}", {dir + "/kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "If  [Dsply] Welcome"));
    EXPECT_NE(box.read_file(dir + "/kb.znt"), box.read_file("kb.znt"));
    EXPECT_EQ(box.read_file(dir + "/kb.bak"), box.read_file("kb.znt"));
}

TEST(ZantE2e, MenuCommandsThatOnlyReportLeaveTheMenuOpen) {
    struct Case {
        const char* keys;     // open a menu and choose
        const char* message;  // on row 24
        const char* menu;     // an item of the menu that is still open afterwards
    } cases[] = {
        {"{Alt-L}u", "No unused rules available", "Unused screen list"},
        {"{Alt-L}s", "No screens defined", "Graphic rule display"},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        e2e::RunResult r =
            e2e::run_zant(box, std::string(c.keys) + "{Dump said}{Enter}{Dump menu}{Alt-X}");
        EXPECT_EQ(r.exit_code, 0) << c.keys << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << c.keys;
        EXPECT_NE(row(r.dumps[0], 24).find(c.message), std::string::npos);
        EXPECT_TRUE(shows(r.dumps[1], c.menu)) << r.dumps[1].body;
    }
}

TEST(ZantE2e, OptionsSwitchAndEditInPlace) {
    e2e::Sandbox box;
    // Beep and Bracket match switch; a dictionary size below 10 becomes 10.
    e2e::RunResult r = e2e::run_zant(
        box, "{Alt-O}{Dump before}b{Dump beep}d{Dump editing}5{Enter}{Dump after}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u);
    EXPECT_TRUE(shows(r.dumps[0], "│ Beep on               │"));
    EXPECT_TRUE(shows(r.dumps[0], "│ Dictionary size:  500 │"));
    EXPECT_TRUE(shows(r.dumps[1], "│ Beep off              │"));
    // The number is edited on the item's row, with the menu around it.
    EXPECT_EQ(row(r.dumps[2], 7), "                              │ Dictionary size:  500 │");
    EXPECT_TRUE(shows(r.dumps[3], "│ Dictionary size:   10 │"));
}

TEST(ZantE2e, SaveToAsciiWritesTheListingAsText) {
    e2e::Sandbox box;
    import_example(box);
    const std::string source = source_file("examples/animals.lst");
    // The name offered is the listing's with ".lst".
    e2e::RunResult r = e2e::run_zant(box, "{Alt-I}s{Dump}{Enter}{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "kb.lst"));
    EXPECT_EQ(box.read_file("kb.lst"), source);

    // A second time: "File already exists"; Append adds a second copy, Replace keeps a backup.
    r = e2e::run_zant(box, "{Alt-I}s{Enter}{Dump}{Down}{Enter}{Esc}{Alt-X}", {"kb"});
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "File already exists"));
    EXPECT_EQ(box.read_file("kb.lst"), source + source);
    r = e2e::run_zant(box, "{Alt-I}s{Enter}{Enter}{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(box.read_file("kb.lst"), source);
    EXPECT_EQ(box.read_file("kb.lbk"), source + source);
}

// Each kind of save keeps the file it replaces under a name of its own, so none deletes another's
// backup: the listing's .bak survives an ASCII export with Replace, whose old text becomes .lbk, in
// the editor as in the converter.
TEST(ZantE2e, EachKindOfSaveKeepsItsOwnBackup) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    box.write_file("kb.lst", "old text\r\n");
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kAlter) + "{Alt-F}s{Esc}{Alt-I}s{Enter}{Enter}{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(box.read_file("kb.bak"), listing);
    EXPECT_EQ(box.read_file("kb.lbk"), "old text\r\n");
    const std::string exported = box.read_file("kb.lst");
    ASSERT_NE(exported, "old text\r\n");

    e2e::RunOptions o;
    o.args = {"export", "--force", "kb.znt"};
    r = box.run("zantlst", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(box.read_file("kb.lbk"), exported);
    EXPECT_EQ(box.read_file("kb.bak"), listing);
}

TEST(ZantE2e, LoadFromAsciiBuildsTheFilesTheConverterBuilds) {
    e2e::Sandbox box;
    import_example(box, "ref");
    box.write_file("kb.lst", source_file("examples/animals.lst"));
    e2e::RunResult r = e2e::run_zant(box, "{Alt-I}lkb{Enter}{Esc}{Dump}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_NE(row(r.dumps[0], 0).find("KB.ZNT"), std::string::npos);
    EXPECT_TRUE(shows(r.dumps[0], "If  [Dsply] Welcome"));
    EXPECT_EQ(box.read_file("kb.znt"), box.read_file("ref.znt"));
    EXPECT_EQ(box.read_file("kb.scr"), box.read_file("ref.scr"));
}

TEST(ZantE2e, LoadFromAsciiOverTheOpenListingKeepsBackups) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    const std::string screens = box.read_file("kb.scr");
    // The screen file replaced is the one the editor has open.
    e2e::RunResult r = e2e::run_zant(box, "{Alt-I}lkb{Enter}{Dump}y{Esc}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "Files already exist. Overwrite?"));
    EXPECT_EQ(box.read_file("kb.scr"), screens);
    EXPECT_EQ(box.read_file("kb.znt"), listing);
    EXPECT_EQ(box.read_file("kb.bks"), screens);
    EXPECT_EQ(box.read_file("kb.bak"), listing);
}

TEST(ZantE2e, LoadFromAsciiThatFailsChangesNoFile) {
    e2e::Sandbox box;
    import_example(box);
    const std::string listing = box.read_file("kb.znt");
    box.write_file("bad.lst", "*[SCREENS] N,8\r\n\r\n*[RULE]\r\n");
    box.write_file("bad.znt", listing);
    e2e::RunResult r =
        e2e::run_zant(box, "{Alt-I}lbad{Enter}y{Dump}{Enter}{Esc}{Dump}{Alt-X}", {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_TRUE(shows(r.dumps[0], "Incorrect format in listing file"));
    EXPECT_NE(row(r.dumps[1], 0).find("KB.ZNT"), std::string::npos);
    EXPECT_EQ(box.read_file("bad.znt"), listing);
    EXPECT_FALSE(box.exists("bad.scr"));
    EXPECT_FALSE(box.exists("bad.bak"));
}

// A screen of 128 Toggle fields with ten long choices each: its record would pass the 65,535
// bytes its length word can say.
std::string listing_with_a_huge_screen() {
    std::string text = "*[SCREENS] N,8\r\n\r\nNS : [00,00,79,24,00][Dialg] : Huge\r\n";
    for (int y = 0; y < 25; ++y) text += std::string(80, ' ') + "\r\n";
    std::string choices;
    for (char c = 'a'; c < 'k'; ++c) choices += (c > 'a' ? " [" : "[") + std::string(70, c) + "]";
    for (int i = 0; i < 128; ++i) {
        char head[64];
        std::snprintf(head, sizeof head, "TL : [%02d,%02d,09,00,000,047,112,000] [SIZE$]",
                      (i / 25) * 12, i % 25);
        text += head + choices + "\r\n";
    }
    return text + "\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n\r\n*[VARS]\r\nSIZE$\r\n";
}

TEST(ZantE2e, LoadFromAsciiRefusesAScreenTooLargeForItsRecord) {
    e2e::Sandbox box;
    box.write_file("huge.lst", listing_with_a_huge_screen());
    e2e::RunResult r =
        e2e::run_zant(box, "{Alt-I}lhuge{Enter}{Dump}{Enter}{Esc}{Dump after}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Not enough memory to perform selected operation"))
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 0).find("NONAME.ZNT"), std::string::npos) << r.dumps[1].body;
    EXPECT_FALSE(box.exists("huge.znt"));
    EXPECT_FALSE(box.exists("huge.scr"));
}

TEST(ZantE2e, AsciiOptionsSwitchFromTheImportMenu) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(box, "{Alt-I}a{Dump before}s{Dump after}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_TRUE(shows(r.dumps[0], "Strip unused vars : No "));
    EXPECT_TRUE(shows(r.dumps[0], "Emit screen codes : Yes"));
    EXPECT_TRUE(shows(r.dumps[0], "Save to ASCII"));  // the Import menu stays under it
    EXPECT_TRUE(shows(r.dumps[1], "Strip unused vars : Yes"));
}

}  // namespace
}  // namespace zant::editor

namespace zant::editor {
namespace {

// The attribute of cell x, y of a dump taken with attributes.
int attr_at(const e2e::Dump& d, int x, int y) {
    const size_t grid = d.body.find("--- attributes\n");
    if (grid == std::string::npos) return -1;
    const size_t at = grid + 15 + static_cast<size_t>(y) * 161 + static_cast<size_t>(x) * 2;
    return at + 2 <= d.body.size() ? std::stoi(d.body.substr(at, 2), nullptr, 16) : -1;
}

TEST(ZantE2e, BracketMatchHighlightsThePartnerWhileOn) {
    // The cursor on the ")" of a line being typed: both brackets are drawn brighter, unless the
    // option was switched off.
    for (const bool on : {true, false}) {
        e2e::Sandbox box;
        e2e::RunOptions o;
        o.keys = std::string(on ? "" : "{Alt-O}{End}{Enter}{Esc}") +
                 "{Alt-E}{Enter}{End}{Enter}Y := (1 + 2){Left}{Dump}{Esc}{Esc}{Alt-X}n";
        o.attrs = true;
        e2e::RunResult r = box.run("zant", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 1u) << r.err;
        EXPECT_TRUE(shows(r.dumps[0], "Y := (1 + 2)"));
        const int plain = attr_at(r.dumps[0], 20, 2);
        EXPECT_EQ(plain, 0x70);
        EXPECT_EQ(attr_at(r.dumps[0], 17, 2), on ? (plain | 0x0E) : plain) << on;
        EXPECT_EQ(attr_at(r.dumps[0], 23, 2), on ? (plain | 0x0E) : plain) << on;
    }
}

// A help file in the working directory, found through the ZANT variable.
std::string help_file_bytes() {
    const std::vector<ui::HelpTopicSource> topics = {
        {137, "File menu",
         "\x05Loading and saving\nSee \x02"
         "Edit menu\x02.\n"},
        {172, "Edit menu", "Choosing what to edit\n"},
        {142, "Not found", "No help on this\n"},
        {148, "Using help", "How help works\n"},
    };
    const std::vector<uint8_t> bytes = ui::write_help_file(topics);
    return std::string(bytes.begin(), bytes.end());
}

TEST(ZantE2e, F1ShowsTheTopicOfTheOpenMenuAndFollowsItsLinks) {
    e2e::Sandbox box;
    box.write_file("ZANT.HLP", help_file_bytes());
    e2e::RunOptions o;
    o.keys =
        "{Alt-F}{F1}{Dump file}{Enter}{Dump link}{F1}{Dump help}{Alt-F1}{Dump back}{Esc}{Dump "
        "closed}"
        "{Esc}{Alt-X}";
    o.env["ZANT"] = "C:\\";  // the working directory, listed
    o.attrs = true;
    e2e::RunResult r = box.run(e2e::lone_program("zant"), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 5u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Zant help system"));
    EXPECT_NE(row(r.dumps[0], 5).find("│ Loading and saving" + std::string(33, ' ') + "│"),
              std::string::npos);
    // "See " in the text colour, then the selected link in the highlight.
    EXPECT_EQ(row(r.dumps[0], 25 + 1 + 6).substr(2 * 15, 2 * 11), "1717171771717171717171");
    EXPECT_TRUE(shows(r.dumps[1], "Choosing what to edit"));
    EXPECT_TRUE(shows(r.dumps[2], "How help works"));
    EXPECT_TRUE(shows(r.dumps[3], "Choosing what to edit"));
    EXPECT_FALSE(shows(r.dumps[4], "Zant help system"));
}

TEST(ZantE2e, HelpColoursFollowTheLcdScheme) {
    e2e::Sandbox box;
    box.write_file("ZANT.HLP", help_file_bytes());
    e2e::RunOptions o;
    o.keys = "{Alt-F}{F1}{Dump}{Esc}{Esc}{Alt-X}";
    o.args = {"/l"};
    o.env["ZANT"] = "C:\\";
    o.attrs = true;
    e2e::RunResult r = box.run(e2e::lone_program("zant"), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 25 + 1 + 5).substr(2 * 15, 2 * 3), "010101");
    EXPECT_EQ(row(r.dumps[0], 25 + 1 + 6).substr(2 * 15, 2 * 6), "010101011818");
}

// Start-up says when it finds no help file, and F1 says so again.
TEST(ZantE2e, F1WithoutAHelpFileSaysSo) {
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.keys = "{Dump start}{Enter}{F1}{Dump}{Enter}{Alt-X}";
    e2e::RunResult r = box.run(e2e::lone_program("zant"), o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Help file index is not loaded")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "Unable to locate help file")) << r.dumps[1].body;
}

}  // namespace
}  // namespace zant::editor
