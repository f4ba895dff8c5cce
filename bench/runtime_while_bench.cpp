// The executor and evaluator on a counting loop: a rule that adds one to a variable and compares
// it with 1,000,000, repeated by a While line (an assignment and a condition per step).
#include <benchmark/benchmark.h>

#include "common/listing/listing.h"
#include "platform/testing.h"
#include "runtime/core/executor.h"
#include "tests/support/token_assembler.h"

namespace {

using namespace zant;
using namespace zant::runtime::testing;

constexpr double kSteps = 1000000;

// Sets up one numeric variable, index 0, that both code lines use.
void build(listing::Listing& l) {
    l.variables.resize(1);
    l.variables[0].type = listing::kVarNumber;
    // `add_line` makes a line, sets its word, and sets the callee and code only when they are
    // given. It then links the line after `after`, or first when `after` is null.
    auto add_line = [&](listing::RuleNode* r, listing::Line* after, uint8_t payload, uint8_t kind,
                        const Bytes& tokens, listing::RuleNode* callee) {
        listing::Line* line = l.new_line(r);
        line->word = listing::make_line_word(payload, kind);
        if (callee != nullptr) line->callee = callee;
        if (!tokens.empty()) line->code = l.make_code(tokens);
        l.link_line(line, after);
        return line;
    };
    listing::RuleNode* main = l.insert_rule("Main Program");
    listing::RuleNode* count = l.insert_rule("Count");
    // Main holds a single While line that calls Count. Both rules end with an empty line linked
    // after their last line.
    listing::Line* w =
        add_line(main, nullptr, listing::kPayloadRule, listing::kLineWhile, {}, count);
    l.link_line(l.new_line(main), w);
    // C := C + 1
    listing::Line* a =
        add_line(count, nullptr, listing::kPayloadCode, listing::kLineAssign,
                 code({var(0), SP, ASSIGN, SP, var(0), SP, op(TK_ADD), SP, n(1)}), nullptr);
    // C < 1000000
    listing::Line* c = add_line(count, a, listing::kPayloadCode, listing::kLineCondition,
                                code({var(0), SP, op(TK_LT), SP, n(kSteps)}), nullptr);
    l.link_line(l.new_line(count), c);
    // Connectives are recomputed only after all lines of both rules are linked.
    listing::recompute_connectives(*main);
    listing::recompute_connectives(*count);
}

// The harness lives for the whole benchmark. The listing is rebuilt with timing paused, so only
// `run_knowledge_base` is measured.
void BM_WhileCountsToOneMillion(benchmark::State& state) {
    plat::testing::Harness harness;
    for (auto _ : state) {
        state.PauseTiming();
        listing::Listing l;
        build(l);
        state.ResumeTiming();
        benchmark::DoNotOptimize(runtime::run_knowledge_base(l, runtime::RunOptions{}));
    }
    // Two lines per step, and the While line itself.
    const double lines = 2 * kSteps + 1;
    // Each run executes 2,000,001 lines, counted per iteration.
    state.counters["lines_per_second"] = benchmark::Counter(
        lines * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // An inverted rate gives seconds per step. For example, a 200 ms run is 200 ns per step.
    state.counters["ns_per_step"] =
        benchmark::Counter(kSteps * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WhileCountsToOneMillion)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
