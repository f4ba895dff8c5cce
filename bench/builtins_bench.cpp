// Built-in handlers on the value stack: the formatting ones (ROUND, STRING$) work through decimal
// text and are the slowest of the library; a string cut and a date conversion for comparison.
#include <benchmark/benchmark.h>

#include "runtime/builtins/library.h"
#include "runtime/core/value_stack.h"

namespace {

using namespace zant;

void BM_Round(benchmark::State& state) {
    double x = 2.567;
    for (auto _ : state) {
        // Resetting the stack first gives every call the same starting depth, whatever the
        // previous handler pushed or left.
        runtime::reset_values();
        runtime::push_number(x);
        runtime::push_number(2);
        builtins::fn_round();
        benchmark::DoNotOptimize(runtime::pop_number());
        x += 0.001;
    }
}
BENCHMARK(BM_Round);

// Same pattern with three operands, `x`, 12 and 4, in that order, and a string result. `x` is
// multiplied by 1.0001 each time, so the decimal text changes from one call to the next.
void BM_StringOfNumber(benchmark::State& state) {
    double x = 3.14159;
    for (auto _ : state) {
        runtime::reset_values();
        runtime::push_number(x);
        runtime::push_number(12);
        runtime::push_number(4);
        builtins::fn_string_str();
        benchmark::DoNotOptimize(runtime::pop_string());
        x *= 1.0001;
    }
}
BENCHMARK(BM_StringOfNumber);

// The same handler with both extra operands 0, measured beside the 12 and 4 case above.
void BM_StringOfNumberGeneral(benchmark::State& state) {
    double x = 3.14159;
    for (auto _ : state) {
        runtime::reset_values();
        runtime::push_number(x);
        runtime::push_number(0);
        runtime::push_number(0);
        builtins::fn_string_str();
        benchmark::DoNotOptimize(runtime::pop_string());
        x *= 1.0001;
    }
}
BENCHMARK(BM_StringOfNumberGeneral);

// The text and both numbers are constant, so this measures the cut alone, with no changing input.
void BM_MidString(benchmark::State& state) {
    for (auto _ : state) {
        runtime::reset_values();
        runtime::push_string("The quick brown fox jumps over the lazy dog");
        runtime::push_number(4);
        runtime::push_number(5);
        builtins::fn_mid_str();
        benchmark::DoNotOptimize(runtime::pop_string());
    }
}
BENCHMARK(BM_MidString);

// The day number rises by one each iteration, so each call converts the next day.
void BM_DateText(benchmark::State& state) {
    double day = 2448251;
    for (auto _ : state) {
        runtime::reset_values();
        runtime::push_number(day);
        builtins::fn_dtdate_str();
        benchmark::DoNotOptimize(runtime::pop_string());
        day += 1;
    }
}
BENCHMARK(BM_DateText);

}  // namespace

BENCHMARK_MAIN();
