// Drawing costs of the toolkit: a full redraw of a large pick list (what every key press in a list
// costs) and a box with its save and restore.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/testing.h"

namespace {

using namespace zant;

// The list is opened, redrawn by n Down keys, and left with Esc; the script is built for the run.
void BM_PickListKeyPresses(benchmark::State& st) {
    std::vector<std::string> texts;
    for (int i = 0; i < 500; ++i) texts.push_back("Rule number " + std::to_string(i));
    std::vector<std::string_view> items(texts.begin(), texts.end());
    const int presses = 200;
    std::string keys;
    for (int i = 0; i < 2000; ++i) keys += "{Down*" + std::to_string(presses) + "}{Esc}";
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
BENCHMARK(BM_PickListKeyPresses)->Iterations(1000);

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
