// Several processes appending to and updating one table at once, some record by record and some
// under the file lock: the region locks keep every record and every update.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/dbf.h"

namespace zant::table {
namespace {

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

}  // namespace
}  // namespace zant::table
