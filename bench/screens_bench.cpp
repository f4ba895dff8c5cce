// Screen file: loading a full screen with its fields (done every time a screen line runs), storing
// one, and loading the index of a file with many screens (done at every listing load).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "common/screens/screen_file.h"

namespace {

using namespace zant::screens;

// A full-screen form: a frame, text rows, a shaded area, and 40 fields of the common kinds.
void make_form(Canvas& canvas, FieldTable& table) {
    // Row 0 and the last row get a border glyph. Rows 2 to 21 get a label and, in columns 60 to
    // 77, a shade whose attribute cycles through 0x17, 0x18 and 0x19 by row.
    canvas.fill(' ', 0x1F);
    for (int x = 0; x < kScreenCols; ++x) {
        canvas.set(x, 0, 0xCD, 0x1E);
        canvas.set(x, kScreenRows - 1, 0xCD, 0x1E);
    }
    for (int y = 2; y < 22; ++y) {
        const std::string label = "Label of row " + std::to_string(y) + " :";
        for (size_t i = 0; i < label.size(); ++i)
            canvas.set(2 + static_cast<int>(i), y, static_cast<uint8_t>(label[i]), 0x1F);
        for (int x = 60; x < 78; ++x) canvas.set(x, y, 0xB0, static_cast<uint8_t>(0x17 + y % 3));
    }
    const uint8_t code[] = {0x10, 0x01, 0x00, 0xFF};
    // The field type cycles 1 to 5. The first two head bytes are 20 or 40 (by `i / 20`) and 2 + `i
    // % 20`, giving two groups of 20. For example, i = 25 gives (40, 7).
    for (int i = 0; i < 40; ++i) {
        ScreenField& f = table.fields[static_cast<size_t>(i)];
        auto type = static_cast<FieldType>(1 + i % 5);
        f.head = {static_cast<uint8_t>(20 + (i / 20) * 20),
                  static_cast<uint8_t>(2 + i % 20),
                  14,
                  0,
                  2,
                  type,
                  0x2F,
                  0x70,
                  0};
        f.payload = make_payload(type, code, std::vector<std::string>{"Yes", "No", "Maybe"});
        table.in_use[static_cast<size_t>(i)] = true;
    }
    // The count is set to match the 40 `in_use` entries marked above.
    table.count = 40;
}

// `index` is declared before `file` because `file` is constructed from it, and members initialize
// in declaration order. `storage` points into the storage `file` now owns.
struct Fixture {
    ScreenIndex index;
    ScreenFile file{index};
    Canvas canvas;
    FieldTable table;
    MemoryStorage* storage = nullptr;
    explicit Fixture(int screens) {
        auto owned = std::make_unique<MemoryStorage>();
        storage = owned.get();
        (void)file.attach(std::move(owned));
        make_form(canvas, table);
        // Every screen is the same form, stored as "Form 0", "Form 1", and so on.
        for (int i = 0; i < screens; ++i) {
            (void)file.write_screen("Form " + std::to_string(i), ScreenKind::Dialog, {0, 0, 79, 24},
                                    canvas, table, false);
        }
    }
};

void BM_LoadFullScreen(benchmark::State& state) {
    Fixture fx(1);
    Canvas shown;
    FieldTable fields;
    for (auto _ : state) {
        // The field table is cleared before each load so every load fills an empty table.
        fields.clear();
        auto st = fx.file.load_screen("Form 0", -1, -1, shown, fields);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_LoadFullScreen);

void BM_WriteFullScreen(benchmark::State& state) {
    Fixture fx(1);
    for (auto _ : state) {
        // The same name is written on every iteration, each time replacing "Form 0".
        auto r = fx.file.write_screen("Form 0", ScreenKind::Dialog, {0, 0, 79, 24}, fx.canvas,
                                      fx.table, false);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_WriteFullScreen);

void BM_LoadIndex(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    // The file image is copied once. Each iteration then attaches a new `ScreenFile` to a fresh
    // storage made from that copy, so every attach reads the whole index.
    const std::vector<uint8_t> image = fx.storage->bytes();
    for (auto _ : state) {
        ScreenIndex index;
        ScreenFile file(index);
        benchmark::DoNotOptimize(file.attach(std::make_unique<MemoryStorage>(image)));
    }
    // Items are screens: 10 or 200 per iteration, by argument.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadIndex)->Arg(10)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
