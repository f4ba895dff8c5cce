// The terminal painter: bytes sent and time per frame for a full repaint and a one-cell change.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "platform/terminal.h"

namespace {

using namespace zant::plat;

// A fixed seed fills every byte of the page, glyphs and attributes alike, so adjacent cells rarely
// share a colour. The page is identical on each run.
std::array<u8, video::kScreenBytes> busy_page() {
    // A realistic worst case: every cell a different glyph and colour.
    std::array<u8, video::kScreenBytes> p{};
    std::mt19937 rng(3);
    for (auto& b : p) b = static_cast<u8>(rng());
    return p;
}

void BM_PainterFullRepaint(benchmark::State& state) {
    // Argument 0 runs without truecolor and 1 with it. Calling `invalidate` before each frame
    // makes every frame a full repaint.
    const bool truecolor = state.range(0) != 0;
    auto page = busy_page();
    terminal::Painter painter(terminal::Painter::Options{truecolor, true, 80, 25});
    backend::VideoState vs;
    size_t bytes = 0;
    for (auto _ : state) {
        painter.invalidate();
        std::string out = painter.frame(page, vs);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PainterFullRepaint)->Arg(0)->Arg(1);

void BM_PainterOneCellChange(benchmark::State& state) {
    auto page = busy_page();
    terminal::Painter painter(terminal::Painter::Options{state.range(0) != 0, true, 80, 25});
    backend::VideoState vs;
    (void)painter.frame(page, vs);
    size_t bytes = 0;
    u8 c = 'A';
    for (auto _ : state) {
        // With two bytes per cell, offset (12*80 + 40)*2 = 1960 is the first byte of cell 40 in
        // row 12. Alternating A and B guarantees a change in every frame.
        page[(12 * 80 + 40) * 2] = c;
        c = c == 'A' ? 'B' : 'A';
        std::string out = painter.frame(page, vs);
        bytes = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PainterOneCellChange)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
