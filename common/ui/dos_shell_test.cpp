/*
 * Tests the shell's environment and dos_shell. The prompt is marked only in the copy handed to the
 * child, and one is added when none is set. The interpreter is spawned once, interactively, and
 * the screen is put back afterwards. An empty COMSPEC leads to a failed start that shows message
 * 174.
 */
#include "common/ui/dos_shell.h"

#include <algorithm>

#include "common/ui/screen.h"
#include "common/ui/test_support.h"
#include "platform/env.h"
#include "platform/process.h"

namespace zant::ui {
namespace {

class DosShellTest : public UiTest {
  protected:
    // The process fake is turned off after every test, so a later test does not inherit recorded
    // spawning.
    void TearDown() override {
        plat::proc::set_fake(false);
        UiTest::TearDown();
    }
};

bool has_entry(const std::vector<std::string>& env, const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
}

TEST_F(DosShellTest, ThePromptIsMarkedInTheChildsCopyOnly) {
    start("");
    plat::env::set("PROMPT", "$p$g");
    // The child's copy carries the mark while the program's own PROMPT stays "$p$g".
    EXPECT_TRUE(has_entry(shell_environment(), "PROMPT=Zant... $p$g"));
    EXPECT_EQ(plat::env::get("PROMPT").value_or(""), "$p$g");
    plat::env::set("PROMPT", "");
    const std::vector<std::string> added = shell_environment();
    // With PROMPT set empty, exactly one PROMPT entry appears, the added default.
    EXPECT_TRUE(has_entry(added, "PROMPT=Zant...  $g"));
    EXPECT_EQ(std::count_if(added.begin(), added.end(),
                            [](const std::string& e) { return e.rfind("PROMPT=", 0) == 0; }),
              1);
}

TEST_F(DosShellTest, RunsTheInterpreterAndPutsTheScreenBack) {
    start("");
    plat::proc::set_fake(true);
    put_text(3, 5, 0x1E, "still here");
    plat::env::set("COMSPEC", "/bin/sh");
    dos_shell();
    ASSERT_EQ(plat::proc::recorded().size(), 1u);
    const auto& call = plat::proc::recorded()[0];
    EXPECT_FALSE(call.exec);
    EXPECT_EQ(call.argv.size(), 1u);  // interactive: no arguments
    EXPECT_TRUE(has_entry(call.env, "PROMPT=Zant...  $g"));
    EXPECT_EQ(h().row(5).substr(3), "still here");
    EXPECT_EQ(h().attr(3, 5), 0x1E);
}

TEST_F(DosShellTest, WithoutComspecItLooksForCommandCom) {
    start("{Enter}");
    // With the fake off, the start fails and its error maps to message 174.
    plat::env::set("COMSPEC", "");
    dos_shell();
    EXPECT_EQ(state().last_error, "Cannot locate system");
    EXPECT_EQ(state().last_error_number, 174);
}

}  // namespace
}  // namespace zant::ui
