// Compatibility with other dBASE implementations: python's dbf and dbfread packages and perl's
// XBase module read the tables we write, and we read theirs, with the same fields, values and
// deleted flags. Skipped when a peer is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/peers/peer_run.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"

namespace zant::table {
namespace {

using peers::kSkip;
using peers::Output;
using peers::run;

std::string peer(const char* script) {
    return std::string(ZANT_SOURCE_DIR) + "/runtime/table/peers/" + script;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The current table as the peer scripts print it.
std::vector<std::string> dump_ours() {
    std::vector<std::string> lines;
    std::string names = "fields";
    for (int i = 1; i <= fld_count(); ++i) names += std::string(" ") + fld_desc(fld_by_number(i))->name.data();
    lines.push_back(names);
    for (int r = dbf_top(); r == 0; r = dbf_skip(1)) {
        std::string line = dbf_deleted() ? "*" : " ";
        for (int i = 1; i <= fld_count(); ++i) {
            FieldRef f = fld_by_number(i);
            std::string text = fld_str(f);
            line += '|';
            switch (fld_type(f)) {
            case 'C':
                text.erase(text.find_last_not_of(' ') + 1);
                line += hex(text);
                break;
            case 'N':
            case 'F': {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.4f", fld_num(f));
                line += buf;
                break;
            }
            case 'D': {
                double day = 0;
                line += text.size() == 8 && dat2dbl(text.c_str(), day) == 0 ? text : "~";
                break;
            }
            case 'L':
                line += std::strchr("YyTt1", text[0]) ? "T" : std::strchr("NnFf0", text[0]) ? "F" : "~";
                break;
            default: line += "?";
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin() + 1, v.end());
    return v;
}

const std::vector<std::string> kPeerTable = {
    "fields NAME AMOUNT BORN MEMBER",
    " |616e6e|1.5000|19991231|T",
    "*|80818283848586878889|-2.2500|~|F",
    " |6379|10000.0000|20000229|~",
    " |646565|0.0100|19000101|T",
};

class DbfPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_reset();
        if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/python3";
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
    }
    plat::testing::Harness harness_;
};

TEST_F(DbfPeerTest, PeersReadOurTables) {
    const FieldDef defs[] = {
        {"name", 'C', 10, 0}, {"amount", 'N', 8, 2}, {"born", 'D', 8, 0}, {"member", 'L', 1, 0}};
    ASSERT_EQ(dbf_create("ours", defs, 4, false), 0);
    ASSERT_GE(dbf_open("ours"), 0);
    struct Row {
        std::string name;
        double amount;
        const char* born;
        int member;
    };
    const Row rows[] = {{"ann", 1.5, "19991231", 'Y'},
                        {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89", -2.25, "", 'N'},
                        {"cy", 10000, "20000229", 'N'},
                        {"dee", 0.01, "19000101", 'Y'}};
    for (const Row& r : rows) {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("name"), r.name.c_str()), 0);
        ASSERT_EQ(fld_put_number(fld_by_name("amount"), r.amount), 0);
        if (*r.born) {
            ASSERT_EQ(fld_put_text(fld_by_name("born"), r.born), 0);
        }
        ASSERT_EQ(fld_put_logical(fld_by_name("member"), r.member), 0);
        ASSERT_EQ(dbf_write(0), 0);
    }
    ASSERT_EQ(dbf_delete(2), 0);
    ASSERT_EQ(dbf_close(), 0);

    std::vector<std::string> expect = kPeerTable;
    expect[3] = " |6379|10000.0000|20000229|F";
    std::string file = harness_.dir() + "/OURS.DBF";

    Output py = run("/usr/bin/python3 " + peer("dbf_peer.py") + " dump-dbf " + file);
    if (py.status == kSkip) {
        std::printf("python3-dbf missing: skipped\n");
    } else {
        EXPECT_EQ(py.status, 0);
        EXPECT_EQ(py.lines, expect);
    }
    Output rd = run("/usr/bin/python3 " + peer("dbf_peer.py") + " dump-dbfread " + file);
    if (rd.status != kSkip) {
        EXPECT_EQ(rd.status, 0);
        EXPECT_EQ(sorted(rd.lines), sorted(expect));
    }
    Output pl = run("perl " + peer("dbf_peer.pl") + " dump " + file);
    if (pl.status != kSkip) {
        EXPECT_EQ(pl.status, 0);
        EXPECT_EQ(pl.lines, expect);
    }
}

TEST_F(DbfPeerTest, WeReadPeerTables) {
    struct Writer {
        std::string command;
        const char* table;
    };
    const std::string dir = harness_.dir();
    const Writer writers[] = {
        {"/usr/bin/python3 " + peer("dbf_peer.py") + " write-dbf " + dir + "/PYDBF.DBF", "pydbf"},
        {"perl " + peer("dbf_peer.pl") + " write " + dir + "/perl", "perl"},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.table);
        Output made = run(w.command);
        if (made.status == kSkip) continue;
        ASSERT_EQ(made.status, 0) << (made.lines.empty() ? "" : made.lines[0]);
        ASSERT_GE(dbf_open(w.table), 0);
        EXPECT_EQ(dump_ours(), kPeerTable);
        ASSERT_EQ(dbf_close(), 0);
    }

    Output empty = run("/usr/bin/python3 " + peer("dbf_peer.py") + " write-empty " + dir + "/EMPTY.DBF");
    if (empty.status != kSkip) {
        ASSERT_EQ(empty.status, 0);
        ASSERT_GE(dbf_open("empty"), 0);
        EXPECT_EQ(dbf_reccount(), 0);
        EXPECT_EQ(dbf_top(), 3);
        // Appending to a peer's table keeps it readable by the peer.
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("name"), "new"), 0);
        ASSERT_EQ(dbf_write(0), 0);
        ASSERT_EQ(dbf_close(), 0);
        Output back = run("/usr/bin/python3 " + peer("dbf_peer.py") + " dump-dbf " + dir + "/EMPTY.DBF");
        EXPECT_EQ(back.lines, (std::vector<std::string>{"fields NAME AMOUNT BORN MEMBER",
                                                        " |6e6577|~|~|~"}));
    }
}

}  // namespace
}  // namespace zant::table
