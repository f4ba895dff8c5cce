// Index throughput: 100,000 appends to a table with one 10-character key index, keys in random
// order, then 100,000 seeks of random existing keys, and building the index of such a table from
// scratch. Counters are records (seeks) per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/ndx.h"

namespace {

using namespace zant::table;

constexpr int kRecords = 100000;

zant::plat::testing::Harness& harness() {
    static auto* h = new zant::plat::testing::Harness();
    return *h;
}

std::vector<std::string> random_keys() {
    std::mt19937 rng(42);
    std::vector<std::string> keys;
    keys.reserve(kRecords);
    char text[16];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(text, sizeof text, "K%09u", static_cast<unsigned>(rng() % 1000000000u));
        keys.emplace_back(text);
    }
    return keys;
}

void make_indexed_table() {
    const FieldDef defs[] = {{"code", 'C', 10, 0}, {"amount", 'N', 10, 2}};
    if (dbf_create("bench", defs, 2, false) != 0 || dbf_open("bench") < 0) std::abort();
    if (ndx_create("bench", "CODE", false, false) < 0) std::abort();
}

void append_all(const std::vector<std::string>& keys) {
    FieldRef code = fld_by_name("code"), amount = fld_by_name("amount");
    for (size_t i = 0; i < keys.size(); ++i) {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        (void)fld_put_text(code, keys[i].c_str());
        (void)fld_put_number(amount, static_cast<double>(i));
        if (dbf_write(0) != 0) std::abort();
    }
}

// Index creation leaves the table under the file lock, as a batch job would keep it; with
// `record_locks` it is released first, so that every append takes the append lock and the index
// locks as a table shared with other processes does.
void append_random_keys(benchmark::State& state, bool record_locks) {
    harness();
    std::vector<std::string> keys = random_keys();
    for (auto _ : state) {
        state.PauseTiming();
        engine_reset();
        make_indexed_table();
        if (record_locks && dbf_unlock(-1) != 0) std::abort();
        state.ResumeTiming();
        append_all(keys);
        if (dbf_close_all() != 0) std::abort();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
void BM_AppendRandomKeys(benchmark::State& state) { append_random_keys(state, false); }
BENCHMARK(BM_AppendRandomKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_AppendRandomKeysRecordLocks(benchmark::State& state) { append_random_keys(state, true); }
BENCHMARK(BM_AppendRandomKeysRecordLocks)->Unit(benchmark::kMillisecond)->Iterations(3);

// Index creation leaves the table under the file lock, as a batch job would keep it; with
// `record_locks` it is released first, so every record found is read under its own lock.
void seek_random_keys(benchmark::State& state, bool record_locks) {
    harness();
    std::vector<std::string> keys = random_keys();
    engine_reset();
    make_indexed_table();
    append_all(keys);
    if (record_locks && dbf_unlock(-1) != 0) std::abort();
    std::mt19937 rng(7);
    std::vector<size_t> order(kRecords);
    for (auto& o : order) o = rng() % keys.size();
    for (auto _ : state) {
        for (size_t i : order) {
            SeekKey k;
            k.text = keys[i];
            if (dbf_seek(k) != 0) std::abort();
        }
    }
    state.counters["seeks/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    (void)dbf_close_all();
}
void BM_SeekRandomKeys(benchmark::State& state) { seek_random_keys(state, false); }
BENCHMARK(BM_SeekRandomKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_SeekRandomKeysRecordLocks(benchmark::State& state) { seek_random_keys(state, true); }
BENCHMARK(BM_SeekRandomKeysRecordLocks)->Unit(benchmark::kMillisecond)->Iterations(3);

// Building the index of 100,000 records from scratch: more keys than one sort buffer holds, so the
// sorted runs go through the temporary file and are merged.
void BM_CreateIndex(benchmark::State& state) {
    harness();
    std::vector<std::string> keys = random_keys();
    for (auto _ : state) {
        state.PauseTiming();
        engine_reset();
        const FieldDef defs[] = {{"code", 'C', 10, 0}, {"amount", 'N', 10, 2}};
        if (dbf_create("bench", defs, 2, false) != 0 || dbf_open("bench") < 0) std::abort();
        append_all(keys);
        state.ResumeTiming();
        if (ndx_create("bench", "CODE", false, false) < 0) std::abort();
        state.PauseTiming();
        if (dbf_close_all() != 0) std::abort();
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CreateIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
