// Table engine throughput: appending 100,000 records, reading them in order, and replacing a field
// in 10,000 random records; beside them the time to read the same file with cat and with plain
// 64 KiB reads, the floor any sequential reader has. Counters are records per second.
//
//     table_bench [benchmark options]
//     table_bench table DIR N ORDER
//
// The second form does the job of bench/kb_table.sh on the engine alone, for comparing it with
// other xBase libraries: in DIR it creates T.DBF (NAME C(20), ID N(10), AMOUNT N(12,2), DT D,
// FLAG L) and T.NDX on NAME, appends N records (the five fields stored into a blank record, then
// one append), then seeks every key once, checking the record number found. ORDER is seq (keys
// appended and sought in ascending order) or random (both in scattered orders). It prints one
// line of JSON: {"append_s": ..., "seek_s": ..., "found": ...}, the times of the two loops as
// measured inside the process and the number of seeks that found their record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/ndx.h"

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

// ---- table DIR N ORDER ------------------------------------------------------------------------

// A multiplier that visits 0..n-1 once each as i * m mod n.
int64_t scatter(int64_t n, int64_t wanted) {
    for (int64_t m = wanted;; ++m) {
        if (std::gcd(m, n) == 1) return m;
    }
}

int table_job(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: table_bench table DIR N ORDER (ORDER seq or random)\n");
        return 2;
    }
    const std::string order = argv[4];
    const long parsed = std::strtol(argv[3], nullptr, 10);
    if (parsed < 1 || parsed > 50000000 || (order != "seq" && order != "random")) {
        std::fprintf(stderr, "table_bench: N from 1 to 50000000, ORDER seq or random\n");
        return 2;
    }
    const int64_t n = parsed;
    if (::chdir(argv[2]) != 0) {
        std::perror(argv[2]);
        return 2;
    }
    ::setenv("ZANT_DISPLAY", "headless", 1);
    ::setenv("ZANT_DRIVE_C", argv[2], 1);
    ::setenv("ZANT_TIMEOUT", "0", 1);
    zant::plat::init(1, argv);
    const bool random = order == "random";
    const int64_t key_step = random ? scatter(n, 7919) : 1;
    const int64_t seek_step = random ? scatter(n, 104729) : 1;

    const FieldDef defs[] = {{"NAME", 'C', 20, 0},
                             {"ID", 'N', 10, 0},
                             {"AMOUNT", 'N', 12, 2},
                             {"DT", 'D', 8, 0},
                             {"FLAG", 'L', 1, 0}};
    if (dbf_create("T", defs, 5, false) != 0 || dbf_open("T") < 0 ||
        ndx_create("T", "NAME", false, false) < 0) {
        std::fprintf(stderr, "table_bench: cannot create T.DBF and T.NDX in %s\n", argv[2]);
        return 1;
    }
    FieldRef name = fld_by_name("NAME"), id = fld_by_name("ID"), amount = fld_by_name("AMOUNT");
    FieldRef dt = fld_by_name("DT"), flag = fld_by_name("FLAG");
    auto key = [&](int64_t record_index, char* text) {
        std::snprintf(text, 16, "K%08lld", static_cast<long long>(record_index * key_step % n));
    };
    using Clock = std::chrono::steady_clock;
    char text[16];
    const auto append_start = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        key(i, text);
        bool stored = fld_put_text(name, text) == 0 &&
                      fld_put_number(id, static_cast<double>(i)) == 0 &&
                      fld_put_number(amount, static_cast<double>(i) / 4) == 0 &&
                      fld_put_date(dt, static_cast<double>(2448000 + i % 365)) == 0 &&
                      fld_put_logical(flag, i % 2 ? 'Y' : 'N') == 0;
        if (!stored || dbf_write(0) != 0) {
            std::fprintf(stderr, "table_bench: append %lld failed\n", static_cast<long long>(i));
            return 1;
        }
    }
    const double append_s = std::chrono::duration<double>(Clock::now() - append_start).count();
    int64_t found = 0;
    const auto seek_start = Clock::now();
    for (int64_t i = 0; i < n; ++i) {
        const int64_t j = i * seek_step % n;
        key(j, text);
        SeekKey k;
        k.text = text;
        found += dbf_seek(k) == 0 && dbf_recno() == j + 1;
    }
    const double seek_s = std::chrono::duration<double>(Clock::now() - seek_start).count();
    if (dbf_close() != 0) return 1;
    std::printf("{\"append_s\": %.6f, \"seek_s\": %.6f, \"found\": %lld}\n", append_s, seek_s,
                static_cast<long long>(found));
    return found == n ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "table") == 0) return table_job(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
