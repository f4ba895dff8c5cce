// Compile and render rates of the expression compiler over 10,000 generated rule lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/render.h"
#include "common/expr/variable_list.h"

namespace {

using namespace zant::expr;

// This count is also used to turn iterations into lines per second in both benchmarks.
constexpr int kLines = 10000;

// `blocks[i]` is the compiled form of `lines[i]`. `vars` holds every name the generated lines use.
struct Corpus {
    VariableList vars;
    std::vector<std::string> lines;
    std::vector<CodeBlock> blocks;
};

// A linear congruential step on a 32-bit seed; the result drops the low 8 bits. With the fixed
// seed 12345 the corpus is identical on every run.
uint32_t next(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// The corpus is built once, on the first call, inside a static initializer. Both benchmarks call
// it before their timed loop, so generating and compiling the corpus is never timed.
const Corpus& corpus() {
    static const Corpus made = [] {
        Corpus c;
        for (int i = 0; i < 50; ++i) c.vars.add_number("V" + std::to_string(i));
        for (int i = 0; i < 50; ++i) c.vars.add_string("S" + std::to_string(i) + "$");
        for (int i = 0; i < 10; ++i) c.vars.add_array("A" + std::to_string(i), kTypeNumber, 10, 10);
        for (int i = 0; i < 10; ++i) c.vars.add_array("B" + std::to_string(i), kTypeNumber, 20);
        uint32_t seed = 12345;
        // Each helper draws its index modulo the number of names declared above, so every name it
        // produces exists. `a()` gives 0 to 9, inside the A arrays' 10 by 10 and the B arrays' 20.
        auto v = [&] { return "V" + std::to_string(next(seed) % 50); };
        auto s = [&] { return "S" + std::to_string(next(seed) % 50) + "$"; };
        auto n = [&] { return std::to_string(next(seed) % 1000); };
        auto r = [&] {
            return std::to_string(next(seed) % 100) + "." + std::to_string(next(seed) % 100);
        };
        auto a = [&] { return std::to_string(next(seed) % 10); };
        while (static_cast<int>(c.lines.size()) < kLines) {
            std::string line;
            // One of six line shapes per line. For example, case 1 yields text like `S7$ =
            // LEFT$(S30$ + "text", 4)`.
            switch (next(seed) % 6) {
                case 0:
                    line = v() + " := " + v() + " * " + n() + " + ABS(" + v() + " - " + r() + ")";
                    break;
                case 1: line = s() + " = LEFT$(" + s() + " + \"text\", " + a() + ")"; break;
                case 2:
                    line =
                        "A" + a() + "[" + a() + ", " + a() + "] := MAX(" + v() + ", -" + r() + ")";
                    break;
                case 3:
                    line = "ARsum(B" + a() + "[#], 0, " + a() + ") > " + n() + " & !" + v();
                    break;
                case 4: line = s() + " := UPPER$(" + s() + ") + CHAR$(" + n() + ")"; break;
                default:
                    line = "(" + v() + " >= " + r() + " | " + v() + " <> " + n() + ") & " + v() +
                           " < 2^" + a();
                    break;
            }
            c.lines.push_back(line);
        }
        Compiler compiler(CompilerMode::Runtime, c.vars);
        for (const std::string& line : c.lines) {
            // A zero return aborts the whole program, so timings are never reported for a corpus
            // that fails to compile. The block is taken right after each compile, keeping `blocks`
            // aligned with `lines`.
            if (compiler.compile_line(line, false) == 0) std::abort();
            c.blocks.push_back(compiler.code_block());
        }
        return c;
    }();
    return made;
}

void BM_CompileLines(benchmark::State& state) {
    const Corpus& c = corpus();
    // The compiler is given its own copy of the variable list rather than the shared const one,
    // and is reused for every line of every iteration.
    VariableList vars = c.vars;
    Compiler compiler(CompilerMode::Runtime, vars);
    for (auto _ : state) {
        for (const std::string& line : c.lines)
            benchmark::DoNotOptimize(compiler.compile_line(line, false));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_CompileLines)->Unit(benchmark::kMillisecond);

void BM_RenderLines(benchmark::State& state) {
    const Corpus& c = corpus();
    for (auto _ : state) {
        // Only rendering is timed: every block was compiled once in `corpus()`, and the corpus
        // variables supply the names.
        for (const CodeBlock& b : c.blocks) benchmark::DoNotOptimize(render_code(b, &c.vars));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_RenderLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
