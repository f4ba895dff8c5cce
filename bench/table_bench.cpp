// Table engine throughput: appending 100,000 records, reading them in order, and replacing a field
// in 10,000 random records; beside them the time to read the same file with cat and with plain
// 64 KiB reads, the floor any sequential reader has. Counters are records per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/dbf.h"

namespace {

using namespace zant::table;

constexpr int kRecords = 100000;
constexpr int kReplaces = 10000;

zant::plat::testing::Harness& harness() {
    static auto* h = new zant::plat::testing::Harness();
    return *h;
}

std::string table_path() { return harness().dir() + "/BENCH.DBF"; }

void make_table(const char* name) {
    const FieldDef defs[] = {{"name", 'C', 20, 0},
                             {"amount", 'N', 10, 2},
                             {"born", 'D', 8, 0},
                             {"member", 'L', 1, 0},
                             {"note", 'C', 30, 0}};
    if (dbf_create(name, defs, 5, false) != 0) std::abort();
}

void fill(int records) {
    FieldRef name = fld_by_name("name"), amount = fld_by_name("amount");
    FieldRef born = fld_by_name("born"), member = fld_by_name("member");
    FieldRef note = fld_by_name("note");
    char text[32];
    for (int i = 0; i < records; ++i) {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        std::snprintf(text, sizeof text, "name%d", i);
        (void)fld_put_text(name, text);
        (void)fld_put_number(amount, i * 1.5);
        (void)fld_put_text(born, "19991231");
        (void)fld_put_logical(member, 'Y');
        (void)fld_put_text(note, "note");
        if (dbf_write(0) != 0) std::abort();
    }
}

// The shared table of kRecords records, made once.
void ensure_table() {
    static bool made = false;
    harness();
    if (made) return;
    make_table("bench");
    if (dbf_open("bench") < 0) std::abort();
    fill(kRecords);
    if (dbf_close() != 0) std::abort();
    made = true;
}

void append_all(benchmark::State& state, bool file_lock) {
    harness();
    for (auto _ : state) {
        make_table("append");
        if (dbf_open("append") < 0) std::abort();
        if (file_lock && dbf_lock(-1, true) != 0) std::abort();
        fill(kRecords);
        if (dbf_close() != 0) std::abort();
    }
    state.counters["records_per_second"] = benchmark::Counter(
        static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_Append(benchmark::State& state) { append_all(state, false); }
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_AppendFileLock(benchmark::State& state) { append_all(state, true); }
BENCHMARK(BM_AppendFileLock)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads every record in order, summing a numeric field the way a report would. With the file
// lock held (DBflock) the engine reads ahead; otherwise every record is read under its own lock.
void read_sequential(benchmark::State& state, bool file_lock, bool decode) {
    ensure_table();
    if (dbf_open("bench") < 0) std::abort();
    if (file_lock && dbf_lock(-1, true) != 0) std::abort();
    FieldRef amount = fld_by_name("amount");
    for (auto _ : state) {
        double sum = 0;
        int n = 0;
        for (int r = dbf_top(); r == 0; r = dbf_skip(1)) {
            if (decode) sum += fld_num(amount);
            ++n;
        }
        if (n != kRecords) std::abort();
        benchmark::DoNotOptimize(sum);
    }
    (void)dbf_close();
    state.counters["records_per_second"] = benchmark::Counter(
        static_cast<double>(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_ReadSequential(benchmark::State& state) { read_sequential(state, false, true); }
BENCHMARK(BM_ReadSequential)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReadSequentialFileLock(benchmark::State& state) { read_sequential(state, true, true); }
BENCHMARK(BM_ReadSequentialFileLock)->Unit(benchmark::kMillisecond)->UseRealTime();
// Only positioning and reading, the part comparable with cat.
void BM_ReadRecordsFileLock(benchmark::State& state) { read_sequential(state, true, false); }
BENCHMARK(BM_ReadRecordsFileLock)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReadRecords(benchmark::State& state) { read_sequential(state, false, false); }
BENCHMARK(BM_ReadRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void replace_random(benchmark::State& state, bool file_lock) {
    ensure_table();
    if (dbf_open("bench") < 0) std::abort();
    if (file_lock && dbf_lock(-1, true) != 0) std::abort();
    FieldRef amount = fld_by_name("amount");
    std::mt19937 rng(1);
    for (auto _ : state) {
        for (int i = 0; i < kReplaces; ++i) {
            int32_t r = static_cast<int32_t>(rng() % kRecords) + 1;
            if (dbf_go(r) != 0) std::abort();
            (void)fld_put_number(amount, i);
            if (dbf_write(r) != 0) std::abort();
        }
    }
    (void)dbf_close();
    state.counters["records_per_second"] = benchmark::Counter(
        static_cast<double>(kReplaces), benchmark::Counter::kIsIterationInvariantRate);
}
void BM_ReplaceRandom(benchmark::State& state) { replace_random(state, false); }
BENCHMARK(BM_ReplaceRandom)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ReplaceRandomFileLock(benchmark::State& state) { replace_random(state, true); }
BENCHMARK(BM_ReplaceRandomFileLock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatFile(benchmark::State& state) {
    ensure_table();
    std::string command = "cat '" + table_path() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) std::abort();
    }
}
BENCHMARK(BM_CatFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReads(benchmark::State& state) {
    ensure_table();
    std::vector<char> buf(65536);
    for (auto _ : state) {
        int fd = open(table_path().c_str(), O_RDONLY);
        while (read(fd, buf.data(), buf.size()) > 0) {
        }
        close(fd);
    }
}
BENCHMARK(BM_PlainReads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
