// Run and Debug application end to end: zant saves the listing and hands over to zantrd, found next
// to zant, along ZANT or along PATH, with the editor's settings; zantrd -e brings the editor back
// on the same listing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/debugger/debugger_e2e.h"
#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

constexpr auto row = e2e::screen_row;

using debugger::RuleText;

const std::vector<RuleText> kKb = {
    {"Main Program", {"X := 1", "= Sub"}},
    {"Sub", {"X > 0"}},
};

std::string dir_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

std::string runtime_dir() { return dir_of(e2e::program_path("zantrd")); }

using e2e::shows;

// A stand-in runtime in `box` under `name` that writes its arguments, one a line, to `record` in
// the working directory and ends.
void fake_runtime(const e2e::Sandbox& box, const std::string& name, const std::string& record) {
    box.write_file(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + record + "\n");
    ASSERT_EQ(::chmod((box.dir() + "/" + name).c_str(), 0755), 0);
}

// zant on kb with the keys, with zantrd looked for along `env`.
e2e::RunResult run_lone_zant(const e2e::Sandbox& box, const std::string& keys,
                             std::map<std::string, std::string> env,
                             std::vector<std::string> args = {"kb"}) {
    e2e::RunOptions o;
    o.args = std::move(args);
    // The editor alone has no help file unless ZANT leads to one: the first key answers what
    // start-up says about that (and does nothing on the bar when it said nothing).
    o.keys = "{Enter}" + keys;
    o.env = std::move(env);
    return box.run(e2e::lone_program("zant"), o);
}

bool is_main_screen_of(const e2e::Dump& d, const std::string& name) {
    return row(d, 0).starts_with("  File   Edit   Run   Lists   Options   Import") &&
           row(d, 0).find(" " + name + " ") != std::string::npos;
}

TEST(RunCommandE2e, RunHandsOverAndTheRunBringsTheEditorBack) {
    // Run from the Run menu and Ctrl-F9 in the outliner: the knowledge base runs to its end in
    // zantrd, which starts the editor again on the listing. Each program dumps the screen as it
    // hands over: the editor with the DOS screen and the cursor put back.
    for (const std::string keys : {"{Alt-R}r", "{Alt-E}{Enter}{Ctrl-F9}"}) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        const e2e::RunResult r = run_lone_zant(box, keys + "{Dump back}{Esc}{Esc}{Alt-X}",
                                               {{"ZANT", runtime_dir()}, {"ZANT_DUMP_EXIT", "1"}});
        EXPECT_EQ(r.exit_code, 0) << keys << r.err;
        ASSERT_EQ(r.dumps.size(), 4u) << keys << r.err << r.out;
        EXPECT_EQ(r.dumps[0].reason, "exec") << keys;
        EXPECT_EQ(r.dumps[0].body.find_first_not_of(" \n"), std::string::npos) << r.dumps[0].body;
        EXPECT_NE(r.dumps[0].header.find("hidden=0"), std::string::npos) << r.dumps[0].header;
        EXPECT_EQ(r.dumps[1].reason, "exec") << keys;  // zantrd starting the editor
        EXPECT_EQ(r.dumps[2].label, "back");
        EXPECT_TRUE(is_main_screen_of(r.dumps[2], "KB.ZNT")) << keys << "\n" << r.dumps[2].body;
        EXPECT_EQ(r.dumps[3].reason, "exit");
    }
}

TEST(RunCommandE2e, DebugStartsTheDebuggerAndReturnToEditorComesBack) {
    // Debug application from the Run menu and F9 in the outliner: zantrd stops at the first line of
    // "Main Program"; "Return to editor" in its File menu brings the editor back.
    for (const std::string keys : {"{Alt-R}d", "{Alt-E}{Enter}{F9}"}) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        const e2e::RunResult r =
            run_lone_zant(box, keys + "{Dump debugger}{Alt-F}{Enter}{Dump editor}{Esc}{Esc}{Alt-X}",
                          {{"ZANT", runtime_dir()}});
        EXPECT_EQ(r.exit_code, 0) << keys << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << keys << r.err << r.out;
        EXPECT_TRUE(row(r.dumps[0], 0).starts_with(" File   Debug   Lists   Options"))
            << r.dumps[0].body;
        EXPECT_TRUE(row(r.dumps[0], 2).starts_with("│?If  [Expr ]►X := 1 ")) << r.dumps[0].body;
        EXPECT_TRUE(is_main_screen_of(r.dumps[1], "KB.ZNT")) << keys << "\n" << r.dumps[1].body;
    }
}

TEST(RunCommandE2e, ChangedSettingsAreKeptAcrossTheRun) {
    // The configuration is saved before the hand-over: the editor zantrd starts again reads the
    // setting switched before the run.
    e2e::Sandbox box;
    debugger::import_kb(box, kKb);
    const e2e::RunResult r =
        run_lone_zant(box, "{Alt-O}b{Esc}{Alt-R}r{Dump back}{Esc}{Alt-O}{Dump options}{Esc}{Alt-X}",
                      {{"ZANT", runtime_dir()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err << r.out;
    EXPECT_TRUE(is_main_screen_of(r.dumps[0], "KB.ZNT")) << r.dumps[0].body;
    EXPECT_TRUE(shows(r.dumps[1], "│ Beep off")) << r.dumps[1].body;
}

TEST(RunCommandE2e, TheRuntimeGetsTheEditorsSettings) {
    struct Case {
        std::string name;
        std::vector<std::string> args;  // zant's
        std::string keys;
        std::vector<std::string> runtime_args;
    } cases[] = {
        {"Run", {"kb"}, "{Alt-R}r", {"-e", "-!b1f1e1d500", "kb.znt"}},
        {"Debug in LCD mode",
         {"kb", "/l"},
         "{Alt-R}d",
         {"-e", "-d", "-l", "-!b1f1e1d500", "kb.znt"}},
        // Beep off, lower case, no exploding windows, dictionary size 1234; the rule stack size is
        // not handed over.
        {"Options",
         {"kb"},
         "{Alt-O}bfed1234{Enter}r999{Enter}{Esc}{Alt-R}r",
         {"-e", "-!b0f0e0d1234", "kb.znt"}},
        {"Name with a blank", {"my kb"}, "{Alt-R}r", {"-e", "-!b1f1e1d500", "my kb.znt"}},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        if (c.args[0] == "my kb") {
            box.write_file("my kb.znt", box.read_file("kb.znt"));
        }
        e2e::Sandbox bin;
        fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
        const e2e::RunResult r = run_lone_zant(box, c.keys, {{"ZANT", bin.dir()}}, c.args);
        EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
        std::string expected;
        for (const std::string& a : c.runtime_args) expected += a + "\n";
        EXPECT_EQ(box.read_file("args.txt"), expected) << c.name;
    }
}

TEST(RunCommandE2e, NamesThatLookLikeOptionsReachTheRuntimeAsNames) {
    // zantrd reads an argument that starts with "/" or "-" as options: a Linux absolute path goes
    // over under drive C: (the sandbox), a name that starts with "-" from the working directory.
    struct Case {
        std::string typed;  // after the sandbox's directory when it starts with "/"
        std::string file;
        std::string handed;
    } cases[] = {
        {"/kb.znt", "kb.znt", "C:\\kb.znt"},
        {"/sub dir/kb", "sub dir/kb.znt", "C:\\sub dir\\kb.znt"},
        {"-kb", "-kb.znt", ".\\-kb.znt"},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        ASSERT_EQ(::mkdir((box.dir() + "/sub dir").c_str(), 0755), 0);
        box.write_file(c.file, box.read_file("kb.znt"));
        const std::string typed = c.typed.starts_with("/") ? box.dir() + c.typed : c.typed;
        e2e::Sandbox bin;
        fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
        e2e::RunResult r = run_lone_zant(box, "{Alt-R}r", {{"ZANT", bin.dir()}}, {typed});
        EXPECT_EQ(r.exit_code, 0) << c.typed << r.err;
        EXPECT_EQ(box.read_file("args.txt"), "-e\n-!b1f1e1d500\n" + c.handed + "\n") << c.typed;

        // The real runtime runs it and brings the editor back on the same file.
        r = run_lone_zant(box,
                          "{Alt-R}d{Dump debugger}{Alt-F}{Enter}{Dump editor}{Esc}{Esc}{Alt-X}",
                          {{"ZANT", runtime_dir()}}, {typed});
        EXPECT_EQ(r.exit_code, 0) << c.typed << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << c.typed << r.err << r.out;
        EXPECT_TRUE(row(r.dumps[0], 0).starts_with(" File   Debug")) << r.dumps[0].body;
        const std::string shown = c.typed == "-kb" ? "-KB.ZNT" : "KB.ZNT";
        EXPECT_TRUE(is_main_screen_of(r.dumps[1], shown)) << c.typed << "\n" << r.dumps[1].body;
    }
}

TEST(RunCommandE2e, ALongPathIsShortenedWhereItCanBe) {
    // The command tail holds 126 characters: a long path to the listing in the working directory
    // goes over as the bare name; a long path elsewhere cannot go over, and the editor stays.
    e2e::Sandbox box;
    debugger::import_kb(box, kKb);
    const std::string dir = std::string(60, 'd') + "/" + std::string(60, 'e');
    ASSERT_EQ(::mkdir((box.dir() + "/" + dir.substr(0, 60)).c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((box.dir() + "/" + dir).c_str(), 0755), 0);
    box.write_file(dir + "/kb.znt", box.read_file("kb.znt"));
    e2e::Sandbox bin;
    fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
    e2e::RunResult r = run_lone_zant(box, "{Alt-R}r", {{"ZANT", bin.dir()}}, {dir + "/../../kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(box.read_file("args.txt"), "-e\n-!b1f1e1d500\nkb.znt\n");

    r = run_lone_zant(box, "{Alt-R}r{Dump said}{Enter}{Esc}{Dump stays}{Alt-X}",
                      {{"ZANT", bin.dir()}, {"PATH", "/usr/bin:/bin"}}, {dir + "/kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Unable to locate runtime module"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(is_main_screen_of(r.dumps[1], "KB.ZNT")) << r.dumps[1].body;
}

TEST(RunCommandE2e, TheRuntimeIsFoundAlongZantThenPath) {
    struct Case {
        std::string name;
        std::vector<std::string> zant;  // directories of ZANT, by index of the bins below
        std::string zant_suffix;        // added to the last entry
        std::vector<int> path;
        int expected;  // the bin whose runtime runs
    } cases[] = {
        // The first entry gets its backslash, the second keeps the one it has.
        {"ZANT in order", {"0", "1"}, "\\", {2}, 0},
        {"ZANT entry ending in a backslash", {"/nonexistent", "1"}, "\\", {0}, 1},
        {"ZANT before PATH", {"2"}, "", {0}, 2},
        {"PATH", {}, "", {1, 0}, 1},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        e2e::Sandbox bins[3];
        for (int i = 0; i < 3; ++i) {
            fake_runtime(bins[i], i == 1 ? "ZANTRD.EXE" : "zantrd",
                         box.dir() + "/ran" + std::to_string(i));
        }
        std::string zant;
        for (size_t i = 0; i < c.zant.size(); ++i) {
            if (i > 0) zant += ";";
            zant += c.zant[i].starts_with("/") ? c.zant[i] : bins[std::stoi(c.zant[i])].dir();
        }
        if (!zant.empty()) zant += c.zant_suffix;
        std::string path;
        for (int i : c.path) path += bins[i].dir() + ":";
        path += "/usr/bin:/bin";
        const e2e::RunResult r = run_lone_zant(box, "{Alt-R}r", {{"ZANT", zant}, {"PATH", path}});
        EXPECT_EQ(r.exit_code, 0) << c.name << r.err;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(box.exists("ran" + std::to_string(i)), i == c.expected) << c.name << " " << i;
        }
    }
}

TEST(RunCommandE2e, TheRuntimeNextToTheEditorComesFirst) {
    // An installation with zant and zantrd side by side runs its own zantrd, whatever ZANT and PATH
    // name.
    e2e::Sandbox box;
    debugger::import_kb(box, kKb);
    e2e::Sandbox install;
    e2e::Sandbox other;
    std::ifstream in(e2e::program_path("zant"), std::ios::binary);
    std::stringstream zant;
    zant << in.rdbuf();
    install.write_file("zant", zant.str());
    ASSERT_EQ(::chmod((install.dir() + "/zant").c_str(), 0755), 0);
    fake_runtime(install, "zantrd", box.dir() + "/own");
    fake_runtime(other, "zantrd", box.dir() + "/other");
    e2e::RunOptions o;
    o.args = {"kb"};
    o.keys = "{Enter}{Alt-R}r";  // Enter answers that the installation has no help file
    o.env = {{"ZANT", other.dir()}, {"PATH", other.dir() + ":/usr/bin:/bin"}};
    const e2e::RunResult r = box.run(install.dir() + "/zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(box.exists("own"));
    EXPECT_FALSE(box.exists("other"));
}

TEST(RunCommandE2e, ARuntimeInTheWorkingDirectoryIsNotStarted) {
    // A program planted next to the knowledge base never runs: with none along ZANT or PATH the
    // runtime is reported missing and the editor stays.
    e2e::Sandbox box;
    debugger::import_kb(box, kKb);
    fake_runtime(box, "zantrd", "planted.txt");
    fake_runtime(box, "ZANTRD.EXE", "planted.txt");
    const e2e::RunResult r =
        run_lone_zant(box, "{Alt-R}r{Dump said}{Enter}{Esc}{Dump stays}{Alt-X}",
                      {{"ZANT", ""}, {"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Unable to locate runtime module"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(is_main_screen_of(r.dumps[1], "KB.ZNT")) << r.dumps[1].body;
    EXPECT_FALSE(box.exists("planted.txt"));
}

TEST(RunCommandE2e, AnAlteredListingIsSavedFirstOrNotRun) {
    // A new line in "Main Program" alters the listing.
    const std::string alter = "{Alt-E}{Enter}{End}{Enter}Y := 2{Enter}{Esc}";
    e2e::Sandbox bin;
    // Esc at the question: no run, and the edits are still there to save.
    {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
        const std::string before = box.read_file("kb.znt");
        const e2e::RunResult r = run_lone_zant(
            box, alter + "{Alt-R}r{Dump ask}{Esc}{Esc}{Dump stays}{Alt-X}y", {{"ZANT", bin.dir()}});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << r.err;
        EXPECT_TRUE(shows(r.dumps[0], "Save altered listing ?")) << r.dumps[0].body;
        EXPECT_FALSE(shows(r.dumps[1], "Save altered listing ?")) << r.dumps[1].body;
        EXPECT_FALSE(box.exists("args.txt"));
        EXPECT_NE(box.read_file("kb.znt"), before);  // saved at the quit
    }
    // Yes: saved, then run; No: run on the file as it was.
    for (const std::string answer : {"y", "n"}) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
        const std::string before = box.read_file("kb.znt");
        const e2e::RunResult r =
            run_lone_zant(box, alter + "{Alt-R}r" + answer, {{"ZANT", bin.dir()}});
        EXPECT_EQ(r.exit_code, 0) << answer << r.err;
        EXPECT_TRUE(box.exists("args.txt")) << answer;
        EXPECT_EQ(box.read_file("kb.znt") == before, answer == "n") << answer;
    }
}

TEST(RunCommandE2e, AChangedListingRunsAsSaved) {
    // The real runtime runs the listing as just saved.
    e2e::Sandbox box;
    debugger::import_kb(box, kKb);
    const std::string keys =
        "{Alt-E}{Enter}{End}{Enter}Y := 2{Enter}{Esc}{Alt-R}dy{Dump debugger}"
        "{Alt-F}{Enter}{Dump editor}{Esc}{Esc}{Alt-X}";
    const e2e::RunResult r = run_lone_zant(box, keys, {{"ZANT", runtime_dir()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err << r.out;
    EXPECT_TRUE(shows(r.dumps[0], "Y := 2")) << r.dumps[0].body;
    EXPECT_TRUE(is_main_screen_of(r.dumps[1], "KB.ZNT")) << r.dumps[1].body;
}

TEST(RunCommandE2e, ARuntimeThatCannotStartLeavesTheEditorUsable) {
    // The runtime is there but does not start (not executable, or not a program): reported, and the
    // editor goes on with the listing as it was, unsaved changes included.
    for (const bool executable : {false, true}) {
        e2e::Sandbox box;
        debugger::import_kb(box, kKb);
        e2e::Sandbox bin;
        bin.write_file("ZANTRD.EXE", "not a program");
        if (executable) {
            ASSERT_EQ(::chmod((bin.dir() + "/ZANTRD.EXE").c_str(), 0755), 0);
        }
        const std::string before = box.read_file("kb.znt");
        const std::string keys =
            "{Alt-E}{Enter}{End}{Enter}Y := 2{Enter}{Esc}{Alt-R}rn{Dump said}{Enter}{Esc}"
            "{Alt-E}{Enter}{Dump listing}{Esc}{Esc}{Alt-X}y";
        const e2e::RunResult r =
            run_lone_zant(box, keys, {{"ZANT", bin.dir()}, {"PATH", "/usr/bin:/bin"}});
        EXPECT_EQ(r.exit_code, 0) << executable << r.err;
        ASSERT_EQ(r.dumps.size(), 2u) << executable << r.err;
        EXPECT_NE(row(r.dumps[0], 24).find("Unable to locate runtime module"), std::string::npos)
            << r.dumps[0].body;
        EXPECT_TRUE(is_main_screen_of(r.dumps[1], "KB.ZNT")) << r.dumps[1].body;
        EXPECT_TRUE(shows(r.dumps[1], "Y := 2")) << r.dumps[1].body;
        EXPECT_NE(box.read_file("kb.znt"), before) << executable;  // saved at the quit
    }
}

TEST(RunCommandE2e, AListingNeverSavedIsNotRun) {
    // A new listing that has no file: the runtime would find nothing to run and not come back.
    e2e::Sandbox box;
    e2e::Sandbox bin;
    fake_runtime(bin, "zantrd", box.dir() + "/args.txt");
    const e2e::RunResult r =
        run_lone_zant(box, "{Alt-R}r{Dump said}{Enter}{Esc}{Alt-X}", {{"ZANT", bin.dir()}}, {});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(shows(r.dumps[0], "Couldn't open file")) << r.dumps[0].body;
    EXPECT_FALSE(box.exists("args.txt"));
}

}  // namespace
}  // namespace zant::editor
