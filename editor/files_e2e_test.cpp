// The file picker, the directory, drive and delete dialogs and the DOS shell in the real zant,
// headless, on files and directories of a private drive C:.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

using e2e::source_file;

// kb.znt (the example knowledge base) in the root, and an empty directory "sub".
void prepare(const e2e::Sandbox& box) {
    ASSERT_EQ(e2e::write_and_import(box, "kb.lst", source_file("examples/animals.lst")), "");
    std::filesystem::create_directory(box.dir() + "/sub");
}

e2e::RunResult run(const e2e::Sandbox& box, const std::string& keys,
                   std::map<std::string, std::string> env = {}) {
    e2e::RunOptions o;
    o.keys = keys;
    o.env = std::move(env);
    return box.run("zant", o);
}

using e2e::shows;

TEST(FilesE2e, ChangeDirThenTwoDotsInThePickerListTheParent) {
    e2e::Sandbox box;
    prepare(box);
    // Change dir lists "sub"; Enter goes there and lists its parent; Esc ends. Load, then "..".
    e2e::RunResult r =
        run(box,
            "{Alt-F}c{Dump dirs}{Enter}{Dump in sub}{Esc}"
            "{Alt-F}l{Dump box}..{Enter}{Dump parent}{End}{Enter}{Dump loaded}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 5u);
    EXPECT_TRUE(shows(r.dumps[0], "│ sub ")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[0], "Current : C:\\")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "│ .. ")) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[1], "Current : C:\\sub")) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[2], "Load file")) << r.dumps[2].body;
    EXPECT_TRUE(shows(r.dumps[2], "*.znt")) << r.dumps[2].body;
    EXPECT_TRUE(shows(r.dumps[3], "sub\\")) << r.dumps[3].body;
    EXPECT_TRUE(shows(r.dumps[3], "kb.znt")) << r.dumps[3].body;
    EXPECT_TRUE(shows(r.dumps[4], "KB.ZNT")) << r.dumps[4].body;
}

TEST(FilesE2e, ThePickerReportsWhatItCannotOffer) {
    // A pattern matching no file in a directory without subdirectories (the way up to the parent
    // is nothing to pick); a name that is not there.
    struct Case {
        const char* typed;
        const char* message;
        bool sub;  // an empty subdirectory "sub"
    } cases[] = {
        {"*.xyz", "No files in directory", false},
        {"sub\\*.xyz", "No files in directory", true},
        {"missing", "Couldn't open file", false},
        {"sub\\kb.znt", "Couldn't open file", true},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        if (c.sub) std::filesystem::create_directory(box.dir() + "/sub");
        e2e::RunResult r =
            run(box, std::string("{Alt-F}l") + c.typed + "{Enter}{Dump said}{Enter}{Alt-X}");
        EXPECT_EQ(r.exit_code, 0) << c.typed;
        ASSERT_EQ(r.dumps.size(), 1u) << c.typed;
        EXPECT_TRUE(shows(r.dumps[0], c.message)) << c.typed << "\n" << r.dumps[0].body;
    }
}

// The list is as high as it has entries, up to the bottom of the screen, and as wide as its
// longest name (at least a DOS name) as far as the screen allows.
TEST(FilesE2e, ThePickerListFitsItsEntries) {
    const std::string long_name = "a_knowledge_base_with_a_rather_long_name.znt";
    struct Case {
        int files;       // beside the long name and the directory "sub"
        int bottom_row;  // of the list's frame (its top is row 5)
    } cases[] = {{0, 5 + 2 + 1}, {3, 5 + 5 + 1}, {30, 23}};
    for (const Case& c : cases) {
        e2e::Sandbox box;
        std::filesystem::create_directory(box.dir() + "/sub");
        box.write_file(long_name, "");
        for (int i = 0; i < c.files; ++i) box.write_file("f" + std::to_string(i) + ".znt", "");
        e2e::RunResult r = run(box, "{Alt-F}l{Enter}{Dump list}{Esc}{Esc}{Alt-X}");
        EXPECT_EQ(r.exit_code, 0) << c.files;
        ASSERT_EQ(r.dumps.size(), 1u) << c.files;
        const e2e::Dump& d = r.dumps[0];
        EXPECT_TRUE(shows(d, "│ " + long_name + " ")) << c.files << "\n" << d.body;
        EXPECT_TRUE(e2e::screen_row(d, c.bottom_row).starts_with("     └")) << c.files << "\n"
                                                                            << d.body;
        EXPECT_FALSE(e2e::screen_row(d, c.bottom_row - 1).starts_with("     └")) << c.files << "\n"
                                                                                 << d.body;
    }
}

std::string repeat(const char* cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += cell;
    return out;
}

// The name box: at column 5, row 6, a 64-column field in 1Eh (the text in 70h until typing
// replaces it) framed in 17h with the title in 1Fh
// between tees on the top line. It is gone when the list opens at column 5, row 5: framed in 13h
// with the title in 1Fh, a line per entry (directories first), the selected one in 70h, the others
// in 13h; names longer than a DOS name are cut only at the right edge of the screen.
TEST(FilesE2e, ThePickerBoxAndListKeepTheirLayout) {
    const std::string medium = "a_knowledge_base_with_a_rather_long_name.znt";
    const std::string huge = std::string(90, 'z') + ".znt";
    struct Case {
        std::string file;
        int width;  // of the list's lines
    } cases[] = {{medium, static_cast<int>(medium.size())}, {huge, 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        e2e::Sandbox box;
        std::filesystem::create_directory(box.dir() + "/sub");
        box.write_file(c.file, "");
        e2e::RunOptions o;
        o.keys = "{Alt-F}l{Dump box}{Enter}{Dump list}{Down}{Dump down}{Esc}{Esc}{Alt-X}";
        o.attrs = true;
        e2e::RunResult r = box.run("zant", o);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 3u) << r.err;

        const e2e::Dump& b = r.dumps[0];
        EXPECT_EQ(e2e::screen_cells(b, 5, 6, 66),
                  "\u250c\u2524Load file\u251c" + repeat("\u2500", 53) + "\u2510");
        EXPECT_EQ(e2e::attr_cells(b, 5, 6, 66), e2e::attr_runs({{0x17, 2}, {0x1F, 9}, {0x17, 55}}));
        EXPECT_EQ(e2e::screen_cells(b, 5, 7, 66), "\u2502*.znt" + std::string(59, ' ') + "\u2502");
        // The pattern is highlighted: the first key typed replaces it.
        EXPECT_EQ(e2e::attr_cells(b, 5, 7, 66),
                  e2e::attr_runs({{0x17, 1}, {0x70, 5}, {0x1E, 59}, {0x17, 1}}));
        EXPECT_EQ(e2e::screen_cells(b, 5, 8, 66), "\u2514" + repeat("\u2500", 64) + "\u2518");
        EXPECT_EQ(e2e::attr_cells(b, 5, 8, 66), e2e::attr_runs({{0x17, 66}}));

        const std::vector<std::string> entries = {"sub\\",
                                                  c.file.substr(0, static_cast<size_t>(c.width))};
        const int w = c.width;
        for (int selected = 0; selected < 2; ++selected) {
            const e2e::Dump& d = r.dumps[static_cast<size_t>(1 + selected)];
            SCOPED_TRACE(d.label);
            EXPECT_EQ(e2e::screen_cells(d, 5, 5, w + 4),
                      "\u250c\u2524Load file\u251c" + repeat("\u2500", w - 9) + "\u2510");
            EXPECT_EQ(e2e::attr_cells(d, 5, 5, w + 4),
                      e2e::attr_runs({{0x13, 2}, {0x1F, 9}, {0x13, w - 7}}));
            for (size_t i = 0; i < entries.size(); ++i) {
                const int y = 6 + static_cast<int>(i);
                EXPECT_EQ(e2e::screen_cells(d, 5, y, w + 4),
                          "\u2502 " + entries[i] +
                              std::string(static_cast<size_t>(w) - entries[i].size(), ' ') +
                              " \u2502");
                EXPECT_EQ(e2e::attr_cells(d, 5, y, w + 4),
                          e2e::attr_runs({{0x13, 1},
                                          {static_cast<int>(i) == selected ? 0x70 : 0x13, w + 2},
                                          {0x13, 1}}))
                    << entries[i];
            }
            EXPECT_EQ(e2e::screen_cells(d, 5, 8, w + 4),
                      "\u2514" + repeat("\u2500", w + 2) + "\u2518");
            EXPECT_EQ(e2e::attr_cells(d, 5, 8, w + 4), e2e::attr_runs({{0x13, w + 4}}));
            // The name box has gone: its bottom line is the main screen again.
            EXPECT_EQ(e2e::attr_cells(d, 0, 9, 80), e2e::attr_runs({{0x07, 80}}));
        }
    }
}

// Too many entries for the screen: the right frame column becomes a scroll bar in the frame colour,
// a thumb where the selection is, and an arrow at each end where entries lie beyond it.
TEST(FilesE2e, ThePickerScrollBarFollowsTheSelection) {
    e2e::Sandbox box;
    std::filesystem::create_directory(box.dir() + "/sub");
    for (int i = 0; i < 30; ++i) box.write_file("f" + std::to_string(i) + ".znt", "");
    e2e::RunOptions o;
    o.keys = "{Alt-F}l{Enter}{Dump first}{End}{Dump last}{Esc}{Esc}{Alt-X}";
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    // Rows 5 to 23 of the list's right column (column 5 + 12 + 3).
    const std::string track = repeat("\u2592", 16);
    const std::string expected[] = {
        "\u2510\u25a0" + track + "\u25bc",
        "\u25b2" + track + "\u25a0\u2518",
    };
    for (size_t i = 0; i < 2; ++i) {
        const e2e::Dump& d = r.dumps[i];
        std::string column;
        for (int y = 5; y <= 23; ++y) column += e2e::screen_cells(d, 20, y, 1);
        EXPECT_EQ(column, expected[i]) << d.body;
        for (int y = 5; y <= 23; ++y) EXPECT_EQ(e2e::attr_cells(d, 20, y, 1), "13") << "row " << y;
    }
}

TEST(FilesE2e, TypedNamesTakeTheMissingPartsFromThePattern) {
    e2e::Sandbox box;
    prepare(box);
    // "kb" becomes kb.znt; "sub\..\kb" finds the same file.
    for (const char* typed : {"kb", "sub\\..\\kb", "KB.ZNT"}) {
        e2e::RunResult r =
            run(box, std::string("{Alt-F}l") + typed + "{Enter}{Dump loaded}{Alt-X}");
        ASSERT_EQ(r.dumps.size(), 1u) << typed;
        EXPECT_TRUE(shows(r.dumps[0], "KB.ZNT")) << typed << "\n" << r.dumps[0].body;
        EXPECT_FALSE(shows(r.dumps[0], "Couldn't open file")) << typed;
    }
}

TEST(FilesE2e, RemoveDeletesOnlyAfterYes) {
    e2e::Sandbox box;
    box.write_file("junk.txt", "x");
    e2e::RunResult no = run(box, "{Alt-F}rjunk.txt{Enter}{Dump asked}n{Esc}{Alt-X}");
    ASSERT_EQ(no.dumps.size(), 1u);
    EXPECT_TRUE(shows(no.dumps[0], "Delete junk.txt ?")) << no.dumps[0].body;
    EXPECT_TRUE(box.exists("junk.txt"));
    e2e::RunResult yes = run(box, "{Alt-F}r{Dump box}{Enter}{Dump list}j{Enter}y{Esc}{Alt-X}");
    ASSERT_EQ(yes.dumps.size(), 2u);
    EXPECT_TRUE(shows(yes.dumps[0], "Delete file")) << yes.dumps[0].body;
    EXPECT_TRUE(shows(yes.dumps[0], "*.*")) << yes.dumps[0].body;
    EXPECT_TRUE(shows(yes.dumps[1], "junk.txt")) << yes.dumps[1].body;
    EXPECT_FALSE(box.exists("junk.txt"));
}

TEST(FilesE2e, DefaultDriveListsTheDrives) {
    e2e::Sandbox box;
    e2e::RunResult r = run(box, "{Alt-F}d{Dump drives}{Enter}{Esc}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "Drive C: (Fixed)")) << r.dumps[0].body;
}

TEST(FilesE2e, OsShellRunsTheInterpreterWithAMarkedPromptAndComesBack) {
    e2e::Sandbox box;
    box.write_file("shell.sh",
                   "#!/bin/sh\necho \"$PROMPT|$PS1\" > prompt.txt\necho hello from the shell\n");
    std::filesystem::permissions(box.dir() + "/shell.sh", std::filesystem::perms::owner_all);
    e2e::RunResult r = run(box, "{Dump before}{Alt-F}o{Dump after}{Alt-X}",
                           {{"COMSPEC", box.dir() + "/shell.sh"}, {"PROMPT", "$p$g"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u);
    EXPECT_EQ(box.read_file("prompt.txt"), "Zant... $p$g|Zant... \\w>\n");
    // The screen is the editor's again (the File menu stays open over it).
    EXPECT_FALSE(shows(r.dumps[1], "hello from the shell")) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[1], "OS shell")) << r.dumps[1].body;
    EXPECT_TRUE(shows(r.dumps[1], "NONAME.ZNT")) << r.dumps[1].body;
}

}  // namespace
}  // namespace zant::editor
