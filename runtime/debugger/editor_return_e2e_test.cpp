// zantrd -e end to end: when the program ends, the editor starts in its place on the same listing,
// found next to zantrd, along ZANT or along PATH; the tables of the run are closed before.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/debugger/debugger_e2e.h"
#include "tests/e2e/e2e.h"

namespace zant::debugger {
namespace {

const std::vector<RuleText> kKb = {
    {"Main Program", {"X := 1", "= Sub"}},
    {"Sub", {"X > 0"}},
};

std::string editor_dir() {
    const std::string path = e2e::program_path("zant");
    return path.substr(0, path.rfind('/'));
}

// What the editor shows when started directly on kb.znt (with `lcd` in the LCD scheme).
e2e::Dump editor_started_directly(const e2e::Sandbox& box, bool lcd) {
    e2e::RunOptions o;
    o.args = {"kb.znt"};
    if (lcd) o.args.insert(o.args.begin(), "-l");
    o.keys = "{Dump direct}{Esc}{Alt-X}";
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.dumps.size(), 1u) << r.err;
    return r.dumps.empty() ? e2e::Dump{} : r.dumps[0];
}

TEST(EditorReturnE2e, TheEditorStartsOnTheListingOfTheRun) {
    // Each way the run ends hands over to the editor, which shows what it shows when started
    // directly on the listing, in the LCD scheme after -l.
    struct Case {
        std::vector<std::string> args;
        std::string keys;  // up to the end of zantrd
        bool lcd;
    } cases[] = {
        {{"-d", "-e", "kb"}, "{Alt-F}{Enter}", false},  // "Return to editor"
        {{"-e", "-d", "-l", "kb"}, "{Alt-F}{Enter}", true},
        {{"-d", "-e", "kb"}, "{Alt-F}q", false},  // "Quit"
        {{"-d", "-e", "kb"}, "{Alt-X}", false},
        {{"-e", "kb"}, "", false},                // the run comes to its end
        {{"-d", "kb"}, "{Alt-F}{Enter}", false},  // "Return to editor" sets it
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        import_kb(box, kKb);
        e2e::RunOptions o;
        o.args = c.args;
        o.keys = c.keys + "{Dump editor}{Esc}{Alt-X}";
        o.attrs = true;
        o.env["ZANT"] = editor_dir();
        e2e::RunResult r = box.run("zantrd", o);
        ASSERT_EQ(r.dumps.size(), 1u) << c.keys << r.err << r.out;
        const e2e::Dump& editor = r.dumps[0];
        EXPECT_TRUE(row(editor, 0).starts_with("  File   Edit   Run   Lists   Options   Import"))
            << c.keys << "\n"
            << editor.body;
        EXPECT_NE(row(editor, 0).find(" KB.ZNT "), std::string::npos) << c.keys << "\n"
                                                                      << editor.body;
        EXPECT_EQ(editor.body, editor_started_directly(box, c.lcd).body) << c.keys;
        // The editor's own end.
        EXPECT_EQ(r.exit_code, 0) << c.keys << r.err;
    }
}

// The display part of a dump's header: cursor position and shape, mode and blink.
std::string display_state(const e2e::Dump& d) { return d.header.substr(d.header.find("cursor=")); }

const e2e::Dump* dump_with_reason(const e2e::RunResult& r, const std::string& reason) {
    for (const e2e::Dump& d : r.dumps) {
        if (d.reason == reason) return &d;
    }
    return nullptr;
}

TEST(EditorReturnE2e, EveryEndPutsBackTheCursorAndBlinkStartUpFound) {
    // The knowledge base moves the cursor and turns blink off (bit 5 of the BIOS byte 0040:0065);
    // "Ask" has no lines and asks, "f" leads on to QUIT.
    const std::vector<RuleText> kb = {
        {"Main Program",
         {"X := GOTOXY(10, 5)", "X := POKE(64, 101, 9)", "= Ask", "", "X := QUIT()"}}};
    e2e::RunOptions o;
    o.env["ZANT_DUMP_EXIT"] = "1";
    o.env["ZANT"] = editor_dir();

    // What start-up finds: the state a run that changes nothing ends with.
    e2e::Sandbox plain;
    import_kb(plain, {{"Main Program", {"X := 1"}}});
    o.args = {"kb"};
    const e2e::RunResult reference = plain.run("zantrd", o);
    ASSERT_EQ(reference.dumps.size(), 1u) << reference.err;
    const std::string at_start = display_state(reference.dumps[0]);
    ASSERT_NE(at_start.find("blink=1"), std::string::npos) << at_start;

    struct Case {
        std::vector<std::string> args;
        std::string keys;  // {Dump during} while blink is off
        int exit_code;
    } cases[] = {
        {{"kb"}, "{Dump during}t", 0},           // the run comes to its end
        {{"kb"}, "{Dump during}{Esc}{Esc}", 0},  // Esc at the termination prompt
        {{"kb"}, "{Dump during}f", 1},           // QUIT
        {{"-d", "kb"}, "{F7*2}{Dump during}{Alt-X}", 1},
        {{"-d", "kb"}, "{F7*2}{Dump during}{Alt-F}q", 0},  // File/Quit
        // The editor takes the display over as the runtime leaves it.
        {{"-d", "-e", "kb"}, "{F7*2}{Dump during}{Alt-X}{Dump editor}{Esc}{Alt-X}", 0},
        {{"-e", "kb"}, "{Dump during}t{Dump editor}{Esc}{Alt-X}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        e2e::Sandbox box;
        import_kb(box, kb);
        o.args = c.args;
        o.keys = c.keys;
        const e2e::RunResult r = box.run("zantrd", o);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        ASSERT_FALSE(r.dumps.empty()) << r.err;
        EXPECT_NE(r.dumps[0].header.find("blink=0"), std::string::npos) << r.dumps[0].header;
        const bool editor = c.keys.find("{Dump editor}") != std::string::npos;
        const e2e::Dump* end = dump_with_reason(r, editor ? "exec" : "exit");
        ASSERT_NE(end, nullptr) << r.err;
        EXPECT_EQ(display_state(*end), at_start);
        if (editor) {
            ASSERT_GE(r.dumps.size(), 3u) << r.err;
            EXPECT_NE(r.dumps[2].header.find("blink=1"), std::string::npos) << r.dumps[2].header;
            EXPECT_NE(row(r.dumps[2], 0).find(" KB.ZNT "), std::string::npos) << r.dumps[2].body;
        }
    }
}

TEST(EditorReturnE2e, WithoutTheOptionQuitJustEnds) {
    e2e::Sandbox box;
    import_kb(box, kKb);
    e2e::RunOptions o;
    o.args = {"-d", "kb"};
    o.keys = "{Alt-F}q{Dump after}";
    o.env["ZANT"] = editor_dir();
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The script's dump is never reached: nothing waits for a key any more.
    EXPECT_TRUE(r.dumps.empty()) << r.dumps[0].body;
}

TEST(EditorReturnE2e, TheEditorIsFoundAlongZantThenPath) {
    struct Case {
        std::string name;
        std::map<std::string, std::string> env;
    } cases[] = {
        {"ZANT list", {{"ZANT", "/nonexistent;" + editor_dir()}, {"PATH", "/usr/bin:/bin"}}},
        // An entry that already ends with a backslash gets no second one.
        {"ZANT entry ending in a backslash",
         {{"ZANT", editor_dir() + "\\"}, {"PATH", "/usr/bin:/bin"}}},
        {"PATH", {{"ZANT", ""}, {"PATH", "/nonexistent:" + editor_dir() + ":/usr/bin:/bin"}}},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        import_kb(box, kKb);
        e2e::RunOptions o;
        o.args = {"-e", "kb"};
        o.keys = "{Dump editor}{Esc}{Alt-X}";
        o.env = c.env;
        e2e::RunResult r = box.run(e2e::lone_program("zantrd"), o);
        ASSERT_EQ(r.dumps.size(), 1u) << c.name << r.err << r.out;
        EXPECT_NE(row(r.dumps[0], 0).find(" KB.ZNT "), std::string::npos) << c.name << "\n"
                                                                          << r.dumps[0].body;
    }
}

// As built, the two programs stand side by side and need no ZANT to find each other.
TEST(EditorReturnE2e, TheEditorBesideTheRuntimeIsFoundFirst) {
    e2e::Sandbox box;
    import_kb(box, kKb);
    e2e::RunOptions o;
    o.args = {"-e", "kb"};
    o.keys = "{Dump editor}{Esc}{Alt-X}";
    o.env = {{"ZANT", ""}, {"PATH", "/usr/bin:/bin"}};
    e2e::RunResult r = box.run("zantrd", o);
    ASSERT_EQ(r.dumps.size(), 1u) << r.err << r.out;
    EXPECT_NE(row(r.dumps[0], 0).find(" KB.ZNT "), std::string::npos) << r.dumps[0].body;
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(EditorReturnE2e, AnEditorInTheWorkingDirectoryIsNotStarted) {
    // A program planted next to the knowledge base is never run: only ZANT and PATH are searched
    // (besides zantrd's own directory), and here they hold no editor.
    e2e::Sandbox box;
    import_kb(box, kKb);
    for (const char* name : {"zant", "ZANT.EXE"}) {
        box.write_file(name, "#!/bin/sh\necho planted > planted.txt\n");
        ASSERT_EQ(::chmod((box.dir() + "/" + name).c_str(), 0755), 0);
    }
    e2e::RunOptions o;
    o.args = {"-e", "kb"};
    o.keys = "{Dump message}x";
    o.env = {{"ZANT", ""}, {"PATH", "/usr/bin:/bin"}};
    e2e::RunResult r = box.run(e2e::lone_program("zantrd"), o);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 24), "                               Cannot find editor")
        << r.dumps[0].body;
    EXPECT_EQ(r.err, "Cannot find editor\n");
    EXPECT_FALSE(box.exists("planted.txt"));
}

TEST(EditorReturnE2e, AnEditorThatCannotBeStartedIsReported) {
    e2e::Sandbox box;
    import_kb(box, kKb);
    e2e::Sandbox bin;
    bin.write_file("ZANT.EXE", "not a program");  // neither executable nor a program
    e2e::RunOptions o;
    o.args = {"-e", "kb"};
    o.env = {{"ZANT", bin.dir()}, {"PATH", "/usr/bin:/bin"}};
    e2e::RunResult r = box.run(e2e::lone_program("zantrd"), o);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "Unable to run editor\n");
}

TEST(EditorReturnE2e, TablesAreClosedBeforeTheEditorStarts) {
    // A run that fills a table with an index: the files it leaves are the same, byte for byte,
    // whether the program simply ends or hands over to the editor; the editor starts on complete
    // files.
    std::vector<std::string> lines = {
        "N$[0] := \"NAME\"",
        "T$[0] := \"C\"",
        "L[0] := 10",
        "D[0] := 0",
        "N$[1] := \"AGE\"",
        "T$[1] := \"N\"",
        "L[1] := 5",
        "D[1] := 0",
        "DBmkdbf(\"people\", 2, N$[#], T$[#], L[#], D[#])",
        "DBusedbf(\"people\")",
        "DBmkndx(\"byname\", \"NAME\")",
    };
    for (int i = 0; i < 40; ++i) {
        lines.push_back("DBappend()");
        lines.push_back("@$NAME := \"P" + std::to_string((i * 7919) % 1000) + "\"");
        lines.push_back("@AGE := " + std::to_string(i));
    }
    const std::vector<RuleText> kb = {{"Main Program", lines}};

    e2e::Sandbox plain;
    import_kb(plain, kb);
    e2e::RunOptions o;
    o.args = {"kb"};
    e2e::RunResult r = plain.run("zantrd", o);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(plain.exists("PEOPLE.DBF")) << r.err;
    ASSERT_TRUE(plain.exists("BYNAME.NDX")) << r.err;

    e2e::Sandbox handed;
    import_kb(handed, kb);
    o.args = {"-e", "kb"};
    o.keys = "{Dump editor}{Esc}{Alt-X}";
    o.env["ZANT"] = editor_dir();
    r = handed.run("zantrd", o);
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 0).find(" KB.ZNT "), std::string::npos) << r.dumps[0].body;
    EXPECT_EQ(handed.read_file("PEOPLE.DBF"), plain.read_file("PEOPLE.DBF"));
    EXPECT_EQ(handed.read_file("BYNAME.NDX"), plain.read_file("BYNAME.NDX"));
}

}  // namespace
}  // namespace zant::debugger
