// Knowledge bases written as rule text, compiled, saved as a listing file and run by zantrd's
// start-up, as a user runs them. A message on the bottom line waits for a key, so the key scripts
// answer every message shown (and a message not expected would end the run at once).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/functions.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing_file.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/program/startup.h"
#include "tests/support/rule_text.h"

namespace zant::runtime {
namespace {

// SEED(n) stands in for a screen in these runs: it records n.
std::vector<double> g_seen;

using test::RuleText;

class RunKnowledgeBase : public ::testing::Test {
  protected:
    void SetUp() override {
        g_seen.clear();
        clear_builtin_handlers();
        reset_runtime_errors();
        const std::optional<uint16_t> seed = expr::find_function("SEED");
        ASSERT_TRUE(seed.has_value());
        set_builtin_handler(*seed, [] {
            g_seen.push_back(pop_number());
            push_number(1);
        });
    }

    // Compiles the rules the way the editor does and saves them as kb.znt.
    void write_kb(const std::vector<RuleText>& rules) {
        listing::Listing l;
        expr::ListingScope scope(l);
        expr::Compiler compiler(expr::CompilerMode::Editor, scope);
        ASSERT_EQ(test::add_rules(l, compiler, rules), "");
        listing::Encoded e = listing::encode_listing(l);
        ASSERT_EQ(plat::dos::write_file_safely("kb.znt", e.bytes), plat::dos::kOk);
    }

    int run(const std::vector<RuleText>& rules, const std::string& keys = "",
            std::vector<std::string> options = {}) {
        plat::testing::HarnessOptions o;
        o.keys = keys;
        plat::testing::Harness harness(o);
        write_kb(rules);
        options.push_back("kb");
        StartupConsole console{[](std::string_view) {}, [this](std::string_view t) { err_ += t; }};
        return zantrd_main(options, console);
    }

    std::string err_;
};

TEST_F(RunKnowledgeBase, GroupsIfAndOr) {
    EXPECT_EQ(run({{"Main Program", {"= R", "SEED(100)"}},
                   {"R", {"SEED(1)", "1 = 2", "SEED(2)", "", "SEED(3)", "2 > 1", "", "SEED(4)"}}}),
              0);
    EXPECT_EQ(g_seen, (std::vector<double>{1, 3, 100}));
    EXPECT_EQ(err_, "");
}

TEST_F(RunKnowledgeBase, EveryModifier) {
    EXPECT_EQ(run({{"Main Program",
                    {"N := 0", "While Count", "", "SEED(N)", "Not Fails", "SEED(10)", "= Once",
                     "= Once", "Zap Once", "= Once", "Multi Once", "= Once", "Single Twice",
                     "= Twice", "= Twice", "= Deep"}},
                   {"Count", {"N := N + 1", "N < 3"}},
                   {"Fails", {"SEED(-1)", "0"}},
                   {"Once", {"SEED(7)"}, true},
                   {"Twice", {"SEED(8)"}},
                   {"Deep", {"R := R + 1", "R < 2", "BackTo Main Program"}}},
                  "", {"-s2"}),
              0);
    // The While line is false once Count fails, so the second group runs. The first pass: Once is
    // single (its second call is remembered) until Zap and Multi; Single makes Twice remember.
    // Deep goes back to Main Program once; on the second pass Once is no longer single.
    EXPECT_EQ(g_seen, (std::vector<double>{3, -1, 10, 7, 7, 7, 8,  //
                                           3, -1, 10, 7, 7, 7, 7, 8}));
    EXPECT_EQ(last_error().number, 0);
}

TEST_F(RunKnowledgeBase, RuleStackOverflowWithTwoEntries) {
    EXPECT_EQ(run({{"Main Program", {"= R", "SEED(100)"}},
                   {"R", {"SEED(1)", "= S", "SEED(2)"}},
                   {"S", {"SEED(3)"}}},
                  "{Enter}", {"-s2"}),
              0);
    EXPECT_EQ(g_seen, (std::vector<double>{1}));
    EXPECT_EQ(last_error().number, kErrRuleStackOverflow);
}

TEST_F(RunKnowledgeBase, BackToMainProgramFromThreeLevelsDeep) {
    run({{"Main Program", {"SEED(N)", "N := N + 1", "= A"}},
         {"A", {"= B"}},
         {"B", {"= C"}},
         {"C", {"N < 3", "BackTo Main Program", "", "SEED(99)"}}});
    EXPECT_EQ(g_seen, (std::vector<double>{0, 1, 2, 99}));
}

TEST_F(RunKnowledgeBase, AskRuleAnswers) {
    // Down and Enter answer False; y True; Esc brings up the termination prompt, whose "any other
    // key" (Space) goes on asking; F False.
    run({{"Main Program",
          {"Not Sunny", "SEED(1)", "= Warm", "SEED(2)", "= Windy", "SEED(3)", "", "SEED(4)"}},
         {"Sunny", {}},
         {"Warm", {}},
         {"Windy", {}}},
        "{Down}{Enter}y{Esc} F");
    EXPECT_EQ(g_seen, (std::vector<double>{1, 2, 4}));
}

TEST_F(RunKnowledgeBase, EscAtTheTerminationPromptEndsWithExitCodeZero) {
    EXPECT_EXIT(run({{"Main Program", {"= Ask", "SEED(1)"}}, {"Ask", {}}}, "{Esc}{Esc}"),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(RunKnowledgeBase, DivisionByZeroAfterErwatchZero) {
    run({{"Main Program",
          {"W := ERwatch(0)", "X := 5 / 0", "SEED(ERnum())", "SEED(X)",
           "ERmsg$() = \"Divide by zero\"", "SEED(ERok())", "E := ERclear()", "SEED(ERok())"}}});
    EXPECT_EQ(g_seen, (std::vector<double>{506, 0, 0, 1}));
}

TEST_F(RunKnowledgeBase, BuiltInWithoutHandlerIsReportedByName) {
    run({{"Main Program", {"X := SQRT(4) + 1", "SEED(X)"}}}, "{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{1}));
    EXPECT_STREQ(last_error().text, "Function SQRT is not available");
}

}  // namespace
}  // namespace zant::runtime
