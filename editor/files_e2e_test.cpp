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

bool shows(const e2e::Dump& d, const std::string& text) { return d.body.find(text) != std::string::npos; }

TEST(FilesE2e, ChangeDirThenTwoDotsInThePickerListTheParent) {
    e2e::Sandbox box;
    prepare(box);
    // Change dir lists "sub"; Enter goes there and lists its parent; Esc ends. Load, then "..".
    e2e::RunResult r = run(box,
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
        e2e::RunResult r = run(box, std::string("{Alt-F}l") + c.typed + "{Enter}{Dump said}{Enter}{Alt-X}");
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
        int files;             // beside the long name and the directory "sub"
        int bottom_row;        // of the list's frame (its top is row 5)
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
        EXPECT_TRUE(e2e::screen_row(d, c.bottom_row).starts_with("     └")) << c.files << "\n" << d.body;
        EXPECT_FALSE(e2e::screen_row(d, c.bottom_row - 1).starts_with("     └")) << c.files << "\n" << d.body;
    }
}

TEST(FilesE2e, TypedNamesTakeTheMissingPartsFromThePattern) {
    e2e::Sandbox box;
    prepare(box);
    // "kb" becomes kb.znt; "sub\..\kb" finds the same file.
    for (const char* typed : {"kb", "sub\\..\\kb", "KB.ZNT"}) {
        e2e::RunResult r = run(box, std::string("{Alt-F}l") + typed + "{Enter}{Dump loaded}{Alt-X}");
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
    box.write_file("shell.sh", "#!/bin/sh\necho \"$PROMPT|$PS1\" > prompt.txt\necho hello from the shell\n");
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
