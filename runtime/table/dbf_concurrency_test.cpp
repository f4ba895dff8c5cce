// Several processes appending to and updating one table at once, some record by record and some
// under the file lock: the region locks keep every record and every update. Writers of an indexed
// table killed at any moment, or stopped by a full disk, leave the index agreeing with the table.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/ndx.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;

constexpr int kProcesses = 4;
constexpr int kRounds = 250;

// One worker: appends its records and increments the counter in record 1. Even workers do each
// round under the record's lock; odd ones hold the file lock for the round and first read the
// whole table in order, which must show every record the others have written so far.
int work(int id) {
    int failures = 0;
    const bool file_lock = id % 2 == 1;
    if (dbf_open("shared") < 0) return 1000;
    FieldRef who = fld_by_name("WHO"), seq = fld_by_name("SEQ"), check = fld_by_name("CHECK");
    FieldRef counter = fld_by_name("COUNTER");
    for (int i = 0; i < kRounds; ++i) {
        if (file_lock) {
            failures += dbf_lock(-1, true) != 0;
            int32_t scanned = 0;
            for (int r = dbf_top(); r == 0; r = dbf_skip(1)) ++scanned;
            failures += scanned != dbf_reccount();
        }
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        char name[16];
        std::snprintf(name, sizeof name, "P%d", id);
        failures += fld_put_text(who, name) != 0;
        failures += fld_put_number(seq, i) != 0;
        failures += fld_put_number(check, id * 1000 + i) != 0;
        failures += dbf_write(0) != 0;

        failures += dbf_go(1) != 0;
        sched_yield();  // invite a peer into the read-modify-write
        failures += fld_put_number(counter, fld_num(counter) + 1) != 0;
        failures += dbf_write(1) != 0;
        failures += dbf_unlock(file_lock ? -1 : 1) != 0;
    }
    failures += dbf_close() != 0;
    return failures;
}

TEST(DbfConcurrency, ProcessesAppendingAndUpdatingLoseNothing) {
    engine_reset();
    plat::testing::Harness harness;
    const FieldDef defs[] = {
        {"who", 'C', 4, 0}, {"seq", 'N', 6, 0}, {"check", 'N', 8, 0}, {"counter", 'N', 8, 0}};
    ASSERT_EQ(dbf_create("shared", defs, 4, false), 0);
    ASSERT_GE(dbf_open("shared"), 0);
    std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
    ASSERT_EQ(fld_put_number(fld_by_name("counter"), 0), 0);
    ASSERT_EQ(dbf_write(0), 0);
    ASSERT_EQ(dbf_close(), 0);

    // The workers start together when the parent closes the pipe they wait on.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int id = 0; id < kProcesses; ++id) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);
            int failures = work(id);
            _exit(failures > 250 ? 250 : failures);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    ASSERT_GE(dbf_open("shared"), 0);
    ASSERT_EQ(dbf_reccount(), 1 + kProcesses * kRounds);
    ASSERT_EQ(dbf_go(1), 0);
    EXPECT_EQ(fld_num(fld_by_name("counter")), kProcesses * kRounds);
    std::set<std::pair<int, int>> seen;
    for (int r = 2; r <= dbf_reccount(); ++r) {
        ASSERT_EQ(dbf_go(r), 0);
        std::string who = fld_str(fld_by_name("who"));
        ASSERT_EQ(who[0], 'P') << r;
        int id = who[1] - '0';
        int i = static_cast<int>(fld_num(fld_by_name("seq")));
        EXPECT_EQ(fld_num(fld_by_name("check")), id * 1000 + i) << r;
        EXPECT_TRUE(seen.insert({id, i}).second) << "twice: " << who << i;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kRounds));
    ASSERT_EQ(dbf_close(), 0);
    engine_reset();
}

// ---- indexed writers -------------------------------------------------------------------------

// Records of WHO (the writer), SEQ (its round) and KEY, indexed by KEY. A writer appends its
// round's record with key A<who><seq>, then replaces the key with B<who><seq>, so that every round
// inserts one entry and moves one.
std::string key_text(char form, int who, int seq) {
    char text[40];
    std::snprintf(text, sizeof text, "%c%d%04d", form, who, seq);
    return text;
}

void make_keyed_table() {
    const FieldDef defs[] = {{"who", 'C', 2, 0}, {"seq", 'N', 6, 0}, {"key", 'C', 10, 0}};
    ASSERT_EQ(dbf_create("keyed", defs, 3, false), 0);
    ASSERT_GE(dbf_open("keyed"), 0);
    ASSERT_GE(ndx_create("keyed", "KEY", false, false), 0);
    ASSERT_EQ(dbf_close(), 0);
}

// Waiting for a lock in a child yields the processor instead of spinning on the test's clock.
bool yield_while_waiting(bool) {
    ::usleep(200);
    return true;
}

// One round of a writer; the number of failures.
int keyed_round(int who, int seq) {
    int failures = 0;
    FieldRef fwho = fld_by_name("WHO"), fseq = fld_by_name("SEQ"), fkey = fld_by_name("KEY");
    std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
    failures += fld_put_text(fwho, std::to_string(who).c_str()) != 0;
    failures += fld_put_number(fseq, seq) != 0;
    failures += fld_put_text(fkey, key_text('A', who, seq).c_str()) != 0;
    failures += dbf_write(0) != 0;
    int32_t rec_no = dbf_recno();
    failures += dbf_go(rec_no) != 0;
    failures += fld_put_text(fkey, key_text('B', who, seq).c_str()) != 0;
    failures += dbf_write(rec_no) != 0;
    failures += dbf_unlock(rec_no) != 0;
    if (seq > 0) {
        std::string earlier = key_text('B', who, seq - 1);
        SeekKey k;
        k.text = earlier;
        failures += dbf_seek(k) != 0 || static_cast<int>(fld_num(fseq)) != seq - 1;
    }
    return failures;
}

// What the table holds must be what the index holds: every record found by its key, and no
// entry beyond them. Returns the (who, seq) of every record; `form` counts the keys by form.
std::set<std::pair<int, int>> check_keyed_table(std::map<char, int>* forms = nullptr) {
    std::set<std::pair<int, int>> seen;
    std::map<std::string, int32_t> keys;
    EXPECT_GE(dbf_open("keyed"), 0);
    EXPECT_GE(ndx_open("keyed"), 0);
    const int32_t count = dbf_reccount();
    for (int32_t r = 1; r <= count; ++r) {
        EXPECT_EQ(dbf_go(r), 0);
        std::string key = fld_str(fld_by_name("KEY"));
        int who = static_cast<int>(fld2long(fld_str(fld_by_name("WHO")).c_str(), 2));
        int seq = static_cast<int>(fld_num(fld_by_name("SEQ")));
        EXPECT_TRUE(key.rfind(key_text('A', who, seq), 0) == 0 ||
                    key.rfind(key_text('B', who, seq), 0) == 0)
            << r << " " << key;
        EXPECT_TRUE(seen.insert({who, seq}).second) << "twice: " << who << " " << seq;
        keys[key] = r;
        if (forms) ++(*forms)[key[0]];
    }
    (void)dbf_unlock(-1);
    std::vector<std::string> not_found;
    for (const auto& [key, r] : keys) {
        SeekKey k;
        k.text = key;
        if (dbf_seek(k) != 0 || dbf_recno() != r) not_found.push_back(key);
    }
    EXPECT_EQ(dbf_close(), 0);
    EXPECT_TRUE(not_found.empty())
        << not_found.size() << " of " << count << " not found, first " << not_found.front();
    std::vector<NdxEntry> entries;
    EXPECT_EQ(ndx_check("KEYED.NDX", &entries), "");
    EXPECT_EQ(entries.size(), static_cast<size_t>(count));
    size_t stray = 0;
    for (const NdxEntry& e : entries) {
        std::string key(e.key.begin(), e.key.end());
        stray += !keys.count(key) || keys[key] != static_cast<int32_t>(e.record);
    }
    EXPECT_EQ(stray, 0u) << "index entries for no record of the table";
    return seen;
}

int wait_for(pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

// A writer killed at an arbitrary moment, eight times over the same table, every other time while
// it holds the file lock (as a knowledge base does after creating the index): whatever it had
// appended is in the table, and the index finds all of it.
TEST(IndexedWriters, AKilledWriterLeavesTheIndexAgreeingWithTheTable) {
    engine_reset();
    plat::testing::Harness harness;
    make_keyed_table();
    std::mt19937 rng(16);
    int killed_with_records = 0;
    for (int trial = 0; trial < 8; ++trial) {
        SCOPED_TRACE(trial);
        int32_t before = 0;
        ASSERT_GE(dbf_open("keyed"), 0);
        before = dbf_reccount();
        ASSERT_EQ(dbf_close(), 0);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            set_lock_wait_hook(yield_while_waiting);
            if (dbf_open("keyed") < 0 || ndx_open("keyed") < 0) _exit(1);
            if (trial % 2 == 1 && dbf_lock(-1, true) != 0) _exit(3);
            for (int seq = 0;; ++seq) {
                if (keyed_round(trial, seq) != 0) _exit(2);
                if (seq == 0) (void)!write(ready[1], "r", 1);
            }
        }
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        ::usleep(static_cast<useconds_t>(2000 + rng() % 20000));
        kill(pid, SIGKILL);
        int status = wait_for(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << status;
        std::map<char, int> forms;
        std::set<std::pair<int, int>> seen = check_keyed_table(&forms);
        EXPECT_GT(seen.size(), static_cast<size_t>(before));
        killed_with_records += seen.size() > static_cast<size_t>(before) + 1;
    }
    EXPECT_GT(killed_with_records, 0);
    engine_reset();
}

// Eight writers append and replace keys at once; one is killed half way through its rounds. No
// record any writer completed is missing, and the index finds every record the table holds.
TEST(IndexedWriters, EightWritersOneKilledHalfWayLoseNothing) {
    constexpr int kWriters = 8;
    constexpr int kKeyedRounds = 60;
    engine_reset();
    plat::testing::Harness harness;
    make_keyed_table();
    int gate[2], half[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(half), 0);
    std::vector<pid_t> children;
    for (int who = 0; who < kWriters; ++who) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(gate[1]);
            close(half[0]);
            set_lock_wait_hook(yield_while_waiting);
            char c;
            (void)!read(gate[0], &c, 1);
            if (dbf_open("keyed") < 0 || ndx_open("keyed") < 0) _exit(100);
            int failures = 0;
            // The writer to be killed goes on until it is.
            for (int seq = 0; seq < (who == 0 ? 9999 : kKeyedRounds); ++seq) {
                failures += keyed_round(who, seq);
                if (who == 0 && seq == kKeyedRounds / 2) (void)!write(half[1], "h", 1);
            }
            failures += dbf_close() != 0;
            _exit(failures > 99 ? 99 : failures);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    close(half[1]);
    char c;
    ASSERT_EQ(read(half[0], &c, 1), 1);
    close(half[0]);
    ::usleep(1000);
    kill(children[0], SIGKILL);
    for (int who = 0; who < kWriters; ++who) {
        int status = wait_for(children[static_cast<size_t>(who)]);
        if (who == 0) {
            EXPECT_TRUE(WIFSIGNALED(status)) << status;
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status)) << who;
        EXPECT_EQ(WEXITSTATUS(status), 0) << who;
    }
    std::set<std::pair<int, int>> seen = check_keyed_table();
    for (int who = 0; who < kWriters; ++who) {
        for (int seq = 0; seq < (who == 0 ? kKeyedRounds / 2 + 1 : kKeyedRounds); ++seq) {
            EXPECT_TRUE(seen.count({who, seq})) << "lost: " << who << " " << seq;
        }
    }
    engine_reset();
}

// A disk that fills up while an append splits an index leaf: the new record is in neither the
// table nor the index, both stay usable, and the next append goes in. (A file size limit stands
// in for the full disk: writes past it fail as they would on one.)
TEST(IndexedWriters, AFullDiskDuringAnAppendLeavesTableAndIndexAgreeing) {
    engine_reset();
    plat::testing::Harness harness;
    make_keyed_table();
    ASSERT_GE(dbf_open("keyed"), 0);
    ASSERT_GE(ndx_open("keyed"), 0);
    for (int seq = 0; seq < 28; ++seq) ASSERT_EQ(keyed_round(1, seq), 0);  // one full leaf
    ASSERT_EQ(dbf_close(), 0);
    const std::vector<uint8_t> table = dos::read_file("KEYED.DBF").value;
    const std::vector<uint8_t> index = dos::read_file("KEYED.NDX").value;
    ASSERT_EQ(index.size(), 1024u);
    ASSERT_LT(table.size() + 100, index.size());

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
        static std::vector<int> errors;
        set_error_reporter([](int n, const std::string&) { errors.push_back(n); });
        if (dbf_open("keyed") < 0 || ndx_open("keyed") < 0) _exit(91);
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        if (fld_put_text(fld_by_name("KEY"), "A10028") != 0) _exit(92);
        if (dbf_write(0) != -1) _exit(93);
        if (errors != std::vector<int>{703}) _exit(94);
        if (dbf_reccount() != 28) _exit(95);
        _exit(dbf_close() == 0 ? 0 : 96);
    }
    int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(dos::read_file("KEYED.DBF").value, table);
    EXPECT_EQ(ndx_check("KEYED.NDX"), "");
    EXPECT_EQ(check_keyed_table().size(), 28u);

    ASSERT_GE(dbf_open("keyed"), 0);
    ASSERT_GE(ndx_open("keyed"), 0);
    ASSERT_EQ(keyed_round(1, 28), 0);
    ASSERT_EQ(dbf_close(), 0);
    EXPECT_EQ(check_keyed_table().size(), 29u);
    engine_reset();
}

}  // namespace
}  // namespace zant::table
