// Drawing costs of the toolkit: a full redraw of a large pick list (what every key press or wheel
// turn in a list costs) and a box with its save and restore; and what decoding the terminal's
// bytes costs for a key and for a mouse report.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/keys.h"
#include "platform/testing.h"

namespace {

using namespace zant;

// The list is opened, redrawn by n Down keys (Arg 0) or n turns of the wheel (Arg 1), and left with
// Esc; the script is built for the run. A mouse event must cost no more than a key press.
void BM_PickListKeyPresses(benchmark::State& st) {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) texts.push_back("Rule number " + std::to_string(i));
    std::vector<std::string_view> items(texts.begin(), texts.end());
    const int presses = 200;
    std::string keys;
    const std::string press = st.range(0) == 0 ? "{Down*" : "{Wheel down 10,15*";
    for (int i = 0; i < 2000; ++i) keys += press + std::to_string(presses) + "}{Esc}";
    plat::testing::HarnessOptions options;
    options.keys = keys;
    plat::testing::Harness h(options);
    ui::init(ui::Program::Runtime, false);
    for (auto _ : st) {
        ui::ListDescriptor& d = ui::shared_list(ui::kListRules);
        d.current = 0;
        benchmark::DoNotOptimize(ui::pick_list(items, d));
    }
    st.SetItemsProcessed(st.iterations() * presses);
    ui::reset();
}
BENCHMARK(BM_PickListKeyPresses)->Arg(0)->Arg(1)->Iterations(1000);

// A burst of terminal input: 64 cursor keys (Arg 0) or 64 SGR clicks, press and release (Arg 1);
// items are the events decoded.
void BM_DecodeTerminalInput(benchmark::State& st) {
    std::string bytes;
    for (int i = 0; i < 64; ++i)
        bytes += st.range(0) == 0 ? "\x1b[B" : "\x1b[<0;41;12M\x1b[<0;41;12m";
    std::vector<plat::kbd::KeyEvent> out;
    for (auto _ : st) {
        plat::kbd::DecoderState state;
        out.clear();
        plat::kbd::decode(state, bytes, true, out);
        benchmark::DoNotOptimize(out.data());
    }
    st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(out.size()));
}
BENCHMARK(BM_DecodeTerminalInput)->Arg(0)->Arg(1);

void BM_BoxSaveDrawRestore(benchmark::State& st) {
    plat::testing::Harness h;
    ui::init(ui::Program::Runtime, false);
    std::array<uint8_t, ui::kScreenBytes> buf{};
    for (auto _ : st) {
        ui::save_rect(buf, 2, 2, 75, 20);
        ui::draw_box(2, 2, 75, 20, 0x13, 3);
        ui::restore_rect(buf, 2, 2, 75, 20);
        benchmark::ClobberMemory();
    }
    ui::reset();
}
BENCHMARK(BM_BoxSaveDrawRestore);

}  // namespace

BENCHMARK_MAIN();
