/*
 * Checks four behaviours in turn: how split_tail breaks command tails, that the harness records
 * calls instead of running them, that a real headless child's output lands in the emulated page,
 * and that a DOS-style program name resolves to a Linux executable. The recording tests rely on
 * the Harness turning fake mode on, and the headless test switches it off to run a real shell.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/testing.h"

namespace zant::plat::proc {
namespace {

using testing::Harness;

TEST(Process, CommandTailsSplitAsTheDosStartUpDoes) {
    struct Case {
        const char* tail;
        std::vector<std::string> args;
    };
    // Quotes group inside a word as well as around it: in a"b c"d the unquoted a, the quoted b c
    // and the trailing d join into the single argument ab cd.
    const Case cases[] = {
        {"-e -d -!b1f0e1d500 KB.znt", {"-e", "-d", "-!b1f0e1d500", "KB.znt"}},
        {"  a\t b  ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"say \\\"hi\\\"", {"say", "\"hi\""}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_tail(c.tail), c.args) << c.tail;
}

TEST(Process, HarnessRecordsInsteadOfRunning) {
    // The Harness has fake mode on, so the spawn and exec below are only recorded.
    Harness h;
    env::set("COMSPEC", "/bin/sh");
    env::set("PROMPT", "$p$g");
    auto r = spawn_wait("/bin/sh", "-c echo a; echo b", env::block());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(recorded().size(), 1u);
    // argv[0] is the program's base name, and for sh the text after -c stays one argument instead
    // of being split at blanks.
    EXPECT_EQ(recorded()[0].argv, (std::vector<std::string>{"sh", "-c", "echo a; echo b"}));
    EXPECT_EQ(exec_replace("/bin/true", "-e KB"), dos::kOk);
    ASSERT_EQ(recorded().size(), 2u);
    EXPECT_TRUE(recorded()[1].exec);
    EXPECT_EQ(recorded()[1].argv, (std::vector<std::string>{"true", "-e", "KB"}));
    EXPECT_EQ(spawn_wait("NOSUCH.EXE", "", {}).err, dos::kFileNotFound);
    // 127 characters is one more than a DOS command tail can hold, so the call fails even in fake
    // mode.
    EXPECT_EQ(spawn_wait("/bin/true", std::string(127, 'x'), {}).err, dos::kBadEnvironment);
}

TEST(Process, HeadlessChildOutputIsTeletypedIntoThePage) {
    Harness h;
    // With fake mode off the shell really runs, and its output is teletyped into the harness page.
    set_fake(false);
    env::set("COMSPEC", "/bin/sh");
    env::set("PATH", "/usr/bin;/bin");
    env::set("PROMPT", "$p$g");
    auto r = spawn_wait(comspec(), "-c echo \"$PATH\"; echo \"$PS1\"; exit 3", env::block());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, 3);
    // The DOS-style PATH with semicolons reaches the child with colons, and PROMPT $p$g becomes
    // PS1 \w>.
    EXPECT_EQ(h.row(0), "/usr/bin:/bin");
    EXPECT_EQ(h.row(1), "\\w>");
    // An interpreter with an empty tail would be interactive; headless it reads end of file.
    auto i = spawn_wait(comspec(), "", env::block());
    ASSERT_TRUE(i.ok());
    EXPECT_EQ(i.value, 0);
}

TEST(Process, ProgramNamesFindLinuxExecutables) {
    Harness h;
    set_fake(true);
    // KEYPROBE.EXE finds an executable named keyprobe, in any case.
    std::string bin = std::string(ZANT_BINARY_DIR) + "/platform/tools";
    // The upper-case name is matched against the directory's files regardless of case and resolved
    // to the lower-case file.
    auto r = spawn_wait(bin + "/KEYPROBE.EXE", "-h", {});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(recorded().back().program, bin + "/keyprobe");
}

}  // namespace
}  // namespace zant::plat::proc
