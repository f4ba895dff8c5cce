/*
 * Tests of the executor that run small knowledge bases built in memory. The fixture builds rules
 * line by line the way the runtime loads them and installs a PROBE built-in that logs its argument
 * and the current rule stack depth. It then runs "Main Program" through run_knowledge_base under a
 * platform harness fed with a key script. Each test compares the probe log with the path expected
 * through groups, NOT, While, Single rules, BackTo, stack limits, the debugger and LOAD chains.
 */
#include "runtime/core/executor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/expr/functions.h"
#include "common/listing/listing.h"
#include "platform/testing.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/runtime_errors.h"
#include "tests/support/runtime_test_support.h"
#include "tests/support/token_assembler.h"

namespace zant::runtime {
namespace {

using namespace testing;
using listing::Line;
using listing::RuleNode;

// PROBE(k) (the handler at index 0 in these tests) records k and the rule stack depth, and is
// true; PROBE(k) = 0 is the same, false.
constexpr uint16_t kFnProbe = 0;
// Arguments seen by the probe in evaluation order; g_depths holds executor_state().depth at the
// same calls. SetUp clears both, so the tests do not depend on their order.
std::vector<int> g_trace;
std::vector<size_t> g_depths;

// PROBE(k) as tokens. probe_false appends "= 0", so the probe's 1 compares unequal and the line is
// false, yet the probe is still logged.
Bytes probe(double k) { return code({fn(kFnProbe), LP, n(k), RP}); }
Bytes probe_false(double k) { return code({fn(kFnProbe), LP, n(k), RP, op(TK_EQ), n(0)}); }

// payload decides what rule() attaches: kPayloadRule links callee as a rule, any other payload
// except kPayloadNone turns tokens into code, and kPayloadNone leaves a wordless line that
// separates groups.
struct LineSpec {
    uint8_t payload = listing::kPayloadNone;
    uint8_t kind = 0;
    Bytes tokens;
    std::string callee;
};
LineSpec cond(Bytes t) {
    return {listing::kPayloadCode, listing::kLineCondition, std::move(t), {}};
}
LineSpec assign(Bytes t) { return {listing::kPayloadCode, listing::kLineAssign, std::move(t), {}}; }
LineSpec call(std::string rule, uint8_t kind = listing::kLineCall) {
    return {listing::kPayloadRule, kind, {}, std::move(rule)};
}
LineSpec blank() { return {}; }

// kC is the index of the counter variable; kVars is the number of variables, used to size
// listing_.variables.
enum : uint16_t { kC, kVars };

class ExecutorTest : public ::testing::Test {
  protected:
    // The core handlers are installed first and the probe is set afterwards, so the probe replaces
    // whatever handler sits at index 0. A null debugger entry makes every stop answer Run.
    void SetUp() override {
        reset_runtime_for_test();
        clear_builtin_handlers();
        install_core_handlers();
        set_debugger_entry(nullptr);
        set_keyboard_watch(true);
        g_trace.clear();
        g_depths.clear();
        set_builtin_handler(kFnProbe, [] {
            g_trace.push_back(static_cast<int>(pop_number()));
            g_depths.push_back(executor_state().depth);
            push_number(1);
        });
        listing_.variables.resize(kVars);
        listing_.variables[kC].type = listing::kVarNumber;
    }

    // Adds a rule as the runtime loads it: connectives computed, one empty line appended.
    RuleNode& rule(const std::string& name, const std::vector<LineSpec>& lines,
                   uint16_t flags = 0) {
        RuleNode* r = listing_.insert_rule(name);
        r->flags = static_cast<uint16_t>(r->flags | flags);
        Line* last = nullptr;
        for (const LineSpec& want : lines) {
            Line* l = listing_.new_line(r);
            if (want.payload == listing::kPayloadRule) {
                l->callee = listing_.insert_rule(want.callee);
            } else if (want.payload != listing::kPayloadNone) {
                l->code = listing_.make_code(want.tokens);
            }
            // Only lines with a payload get a word, so blank() lines keep the default word and
            // split the rule into groups.
            if (want.payload != listing::kPayloadNone) {
                l->word = listing::make_line_word(want.payload, want.kind);
            }
            listing_.link_line(l, last);
            last = l;
        }
        // The trailing empty line is added as the loader does, so the last group is closed.
        // Connectives are computed only once all lines are linked.
        listing_.link_line(listing_.new_line(r), last);
        listing::recompute_connectives(*r);
        return *r;
    }

    // keys answers the questions ask_rule puts on screen. A stack size of 2 allows a single nested
    // call.
    RunOutcome run(const std::string& keys = "", uint16_t stack = kDefaultRuleStackSize,
                   bool debug = false) {
        plat::testing::HarnessOptions o;
        o.keys = keys;
        plat::testing::Harness harness(o);
        RunOptions options;
        options.rule_stack_size = stack;
        options.debug = debug;
        return run_knowledge_base(listing_, options);
    }

    listing::Listing listing_;
};

// C = C + 1.
Bytes inc_c() { return code({var(kC), ASSIGN, var(kC), op(TK_ADD), n(1)}); }

// R is entered at depth 1. Group one fails at its second line (1 true, 2 false), control skips
// past the blank line, and 4 makes R true. Main's 100 then runs at depth 0.
TEST_F(ExecutorTest, GroupsAreTriedInOrder) {
    // A true, B false, empty line, D: D is tried and decides.
    rule("Main Program", {call("R"), cond(probe(100))});
    rule("R", {cond(probe(1)), cond(probe_false(2)), blank(), cond(probe(4))});
    EXPECT_EQ(run(), RunOutcome::Finished);
    EXPECT_EQ(g_trace, (std::vector<int>{1, 2, 4, 100}));
    EXPECT_EQ(g_depths, (std::vector<size_t>{1, 1, 1, 0}));
}

// NOT turns F's false into true, so 100 runs. The plain call of F fails its group, which skips 101
// and goes on to 200.
TEST_F(ExecutorTest, FailingRuleAndNot) {
    rule("Main Program", {call("F", listing::kLineNot), cond(probe(100)), call("F"),
                          cond(probe(101)), blank(), cond(probe(200))});
    rule("F", {cond(probe_false(1))});
    run();
    EXPECT_EQ(g_trace, (std::vector<int>{1, 100, 1, 200}));
}

// C starts at 0 and is 1, 2, 3, 4 after each pass, so C < 4 first fails on the fourth pass.
TEST_F(ExecutorTest, WhileRunsUntilTheRuleFails) {
    rule("Main Program",
         {call("R", listing::kLineWhile), cond(probe(100)), blank(), cond(probe(200))});
    rule("R", {assign(inc_c()), cond(probe(-1)), cond(code({var(kC), op(TK_LT), n(4)}))});
    run();
    // The rule ran four times (three true, one false); the While line is false.
    EXPECT_EQ(g_trace, (std::vector<int>{-1, -1, -1, -1, 200}));
}

// The four calls of S log 1 only twice because S remembers its result until the Zap line. M's six
// calls log three times because of the Single and Multi lines.
TEST_F(ExecutorTest, SingleRulesRememberTheirResult) {
    rule("Main Program", {call("S"), call("S"), call("S", listing::kLineZap), call("S"),
                          call("M", listing::kLineSingle), call("M"), call("M"),
                          call("M", listing::kLineMulti), call("M"), call("M")});
    rule("S", {cond(probe(1))}, listing::kRuleSingle);
    rule("M", {cond(probe(2))});
    run();
    EXPECT_EQ(g_trace, (std::vector<int>{1, 1, 2, 2, 2}));
}

// Q is answered True, so 1 runs. Ask is answered False, which fails its group and skips 2.
TEST_F(ExecutorTest, RuleWithoutLinesIsAskedOnceWhenSingle) {
    rule("Main Program", {call("Q"), call("Q"), cond(probe(1)), call("Ask"), cond(probe(2)),
                          blank(), cond(probe(3))});
    rule("Q", {}, listing::kRuleSingle);
    rule("Ask", {});
    // Q: Tab moves to False, Shift-Tab back, Enter chooses True; Ask: n chooses False. A second
    // question about Q would find the key script empty.
    run("{Tab}{Shift-Tab}{Enter}n");
    EXPECT_EQ(g_trace, (std::vector<int>{1, 3}));
}

// With size 2, Main is at depth 0 and R at depth 1, so calling S would need depth 2. That call
// raises error 512 and ends the run before 50 and 100.
TEST_F(ExecutorTest, RuleStackOverflowEndsTheRun) {
    rule("Main Program", {call("R"), cond(probe(100))});
    rule("R", {cond(probe(1)), call("S"), cond(probe(50))});
    rule("S", {cond(probe(2))});
    run("", 2);
    EXPECT_EQ(g_trace, (std::vector<int>{1}));
    EXPECT_EQ(last_error().number, kErrRuleStackOverflow);

    clear_last_error();
    g_trace.clear();
    // Rebuilding works because the first run left an empty "Main Program" behind.
    rule("Main Program", {call("R"), cond(probe(100))});
    rule("R", {cond(probe(1))});
    run("", 2);  // one call fits
    EXPECT_EQ(g_trace, (std::vector<int>{1, 100}));
    EXPECT_EQ(last_error().number, 0);
}

// The trace is: C = 0 probed, C becomes 1, R3 sees 1 < 3 and goes back to Main. The same happens
// with 1 and 2. With C = 3 the test fails and R3's second group logs 99 at depth 3. The repeated
// depth 0 shows that BackTo unwinds the stack rather than nesting.
TEST_F(ExecutorTest, BackToRestartsMainFromDepthZero) {
    rule("Main Program",
         {cond(code({fn(kFnProbe), LP, var(kC), RP})), assign(inc_c()), call("R1")});
    rule("R1", {call("R2")});
    rule("R2", {call("R3")});
    rule("R3", {cond(code({var(kC), op(TK_LT), n(3)})), call("Main Program", listing::kLineBackTo),
                blank(), cond(probe(99))});
    run();
    EXPECT_EQ(g_trace, (std::vector<int>{0, 1, 2, 99}));
    EXPECT_EQ(g_depths, (std::vector<size_t>{0, 0, 0, 3}));
}

// "Elsewhere" is not on the rule stack, so the BackTo line ends the run before R's own probe.
TEST_F(ExecutorTest, BackToAnInactiveRuleEndsTheRun) {
    rule("Main Program", {call("R"), cond(probe(100))});
    rule("R", {call("Elsewhere", listing::kLineBackTo), cond(probe(1))});
    rule("Elsewhere", {cond(probe(2))});
    EXPECT_EQ(run(), RunOutcome::Finished);
    EXPECT_TRUE(g_trace.empty());
}

// The second line's payload is replaced by 3. The run stops there after the first probe and shows
// its message in attribute 0x4E.
TEST_F(ExecutorTest, UnsupportedLineKindEndsTheRun) {
    RuleNode& main = rule("Main Program", {cond(probe(1)), cond(probe(2))});
    main.lines->next->word = listing::make_line_word(3, listing::kLineCondition);
    listing::recompute_connectives(main);
    run();
    EXPECT_EQ(g_trace, (std::vector<int>{1}));
    EXPECT_STREQ(last_error().text, "Unsupported line type 6");
    ASSERT_FALSE(shown_messages().empty());
    EXPECT_EQ(shown_messages().back().attr, 0x4E);
}

// The array variable's storage cannot be had, so run_knowledge_base reports 188 and returns before
// any line executes.
TEST_F(ExecutorTest, NoLineRunsWithoutVariableStorage) {
    listing_.variables.resize(2);
    listing_.variables[1] = {listing::kVarNumber | listing::kVarArrayBit, 65535, 65535, 2};
    rule("Main Program", {cond(probe(1))});
    EXPECT_EQ(run(), RunOutcome::NoStorage);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(last_error().number, 188);
    EXPECT_STREQ(last_error().text, "--- Out of memory ---");
}

// After the run only an empty "Main Program" remains, and the variables are gone.
TEST_F(ExecutorTest, ListingIsDiscardedAfterTheRun) {
    rule("Main Program", {cond(probe(1))});
    rule("Other", {cond(probe(2))});
    run();
    EXPECT_FALSE(listing_.found(listing_.find_rule("Other")));
    RuleNode* main = listing_.find_rule("Main Program");
    ASSERT_TRUE(listing_.found(main));
    EXPECT_EQ(main->lines, nullptr);
    EXPECT_TRUE(listing_.variables.empty());
}

// For each debugger stop, a value read from the stopped line's code, or -1 for a line without code
// such as a rule's closing empty line. g_answer is the command each stop returns.
std::vector<int> g_stops;
DebugCommand g_answer = DebugCommand::Run;

// Answering Run stops only at the first line. Answering Step stops at each line and then at the
// appended empty line.
TEST_F(ExecutorTest, DebugModeStopsAtTheFirstLineAndStepsThroughTheRule) {
    g_stops.clear();
    set_debugger_entry([](Line& l) {
        g_stops.push_back(static_cast<int>(l.code ? l.code_tokens()[5] : -1));
        return g_answer;
    });
    rule("Main Program", {cond(probe(1)), cond(probe(2)), cond(probe(3))});
    g_answer = DebugCommand::Run;
    run("", kDefaultRuleStackSize, true);
    EXPECT_EQ(g_stops, (std::vector<int>{1}));

    g_stops.clear();
    rule("Main Program", {cond(probe(1)), cond(probe(2)), cond(probe(3))});
    g_answer = DebugCommand::Step;
    run("", kDefaultRuleStackSize, true);
    // Each line, then the rule's end.
    EXPECT_EQ(g_stops, (std::vector<int>{1, 2, 3, -1}));
}

// The LOAD handler calls request_chain and returns 1. The evaluator then stops at the next token,
// so neither the PROBE(5) in the same expression nor the next line runs.
TEST_F(ExecutorTest, ChainRequestUnwindsTheRun) {
    constexpr uint16_t kFnLoad = expr::function_index("LOAD");
    set_builtin_handler(kFnLoad, [] {
        request_chain(pop_string());
        push_number(1);
    });
    rule("Main Program",
         {cond(code({fn(kFnLoad), LP, s("next"), RP, op(TK_ADD), fn(kFnProbe), LP, n(5), RP})),
          cond(probe(6))});
    EXPECT_EQ(run(), RunOutcome::Restart);
    EXPECT_EQ(executor_state().chain_name, "next");
    EXPECT_TRUE(g_trace.empty());
}

}  // namespace
}  // namespace zant::runtime
