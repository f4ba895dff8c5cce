// Compatibility with other dBASE implementations: python's dbf and dbfread packages and perl's
// XBase module read the tables we write, and we read theirs, with the same fields, values and
// deleted flags. Each peer's test reports itself skipped when that peer is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/testing.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"
#include "runtime/table/peers/peer_run.h"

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
    for (int i = 1; i <= fld_count(); ++i)
        names += std::string(" ") + fld_desc(fld_by_number(i))->name.data();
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
                    line += std::strchr("YyTt1", text[0])   ? "T"
                            : std::strchr("NnFf0", text[0]) ? "F"
                                                            : "~";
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
    "fields NAME AMOUNT BORN MEMBER",     " |616e6e|1.5000|19991231|T",
    "*|80818283848586878889|-2.2500|~|F", " |6379|10000.0000|20000229|~",
    " |646565|0.0100|19000101|T",
};

// A missing peer library exits with kSkip; a missing interpreter is the shell's 127.
bool missing(const Output& o) { return o.status == kSkip || o.status == 127; }

std::string python(const std::string& args) {
    return "/usr/bin/python3 " + peer("dbf_peer.py") + " " + args;
}
std::string perl(const std::string& args) { return "perl " + peer("dbf_peer.pl") + " " + args; }

class DbfPeerTest : public ::testing::Test {
  protected:
    void SetUp() override { engine_reset(); }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
    }

    // Writes OURS.DBF (the peer table, its third member stored as "N") and returns its path.
    std::string write_ours() {
        const FieldDef defs[] = {{"name", 'C', 10, 0},
                                 {"amount", 'N', 8, 2},
                                 {"born", 'D', 8, 0},
                                 {"member", 'L', 1, 0}};
        EXPECT_EQ(dbf_create("ours", defs, 4, false), 0);
        EXPECT_GE(dbf_open("ours"), 0);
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
            EXPECT_EQ(fld_put_text(fld_by_name("name"), r.name.c_str()), 0);
            EXPECT_EQ(fld_put_number(fld_by_name("amount"), r.amount), 0);
            if (*r.born) {
                EXPECT_EQ(fld_put_text(fld_by_name("born"), r.born), 0);
            }
            EXPECT_EQ(fld_put_logical(fld_by_name("member"), r.member), 0);
            EXPECT_EQ(dbf_write(0), 0);
        }
        EXPECT_EQ(dbf_delete(2), 0);
        EXPECT_EQ(dbf_close(), 0);
        return harness_.dir() + "/OURS.DBF";
    }
    static std::vector<std::string> ours_expected() {
        std::vector<std::string> expect = kPeerTable;
        expect[3] = " |6379|10000.0000|20000229|F";
        return expect;
    }

    // Opens a table a peer wrote and compares it with the peer table.
    void expect_peer_table(const char* table) {
        ASSERT_GE(dbf_open(table), 0);
        EXPECT_EQ(dump_ours(), kPeerTable);
        ASSERT_EQ(dbf_close(), 0);
    }

    // Writes NAMES.DBF, one C12 field of the given names (UTF-8) typed in code page 437.
    std::string write_names(const std::vector<std::string>& names) {
        const FieldDef defs[] = {{"name", 'C', 12, 0}};
        EXPECT_EQ(dbf_create("names", defs, 1, false), 0);
        EXPECT_GE(dbf_open("names"), 0);
        for (const std::string& name : names) {
            std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
            EXPECT_EQ(fld_put_text(fld_by_name("name"), plat::cp437::from_utf8(name).c_str()), 0);
            EXPECT_EQ(dbf_write(0), 0);
        }
        EXPECT_EQ(dbf_close(), 0);
        return harness_.dir() + "/NAMES.DBF";
    }

    plat::testing::Harness harness_;
};

// Names beyond ASCII, as UTF-8; every letter has a place in code pages 437 and 1252.
const std::vector<std::string> kNames = {"Müller", "Straße", "Café", "Niño", "Ångström"};

// The peer's code page for the table, then its names.
std::vector<std::string> peer_names(const std::string& codepage,
                                    const std::vector<std::string>& names) {
    std::vector<std::string> lines = {codepage};
    lines.insert(lines.end(), names.begin(), names.end());
    return lines;
}

std::string quoted(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += " '" + w + "'";
    return out;
}

// Each peer is a test of its own, so that a missing one shows as skipped and the others still run.
TEST_F(DbfPeerTest, PythonDbfReadsOurTables) {
    const std::string file = write_ours();
    Output py = run(python("dump-dbf " + file));
    if (missing(py)) GTEST_SKIP() << "python3-dbf is not installed";
    EXPECT_EQ(py.status, 0);
    EXPECT_EQ(py.lines, ours_expected());
}

TEST_F(DbfPeerTest, DbfreadReadsOurTables) {
    const std::string file = write_ours();
    Output rd = run(python("dump-dbfread " + file));
    if (missing(rd)) GTEST_SKIP() << "python3-dbfread is not installed";
    EXPECT_EQ(rd.status, 0);
    // dbfread keeps deleted records apart: the order of its lines says nothing.
    EXPECT_EQ(sorted(rd.lines), sorted(ours_expected()));
}

TEST_F(DbfPeerTest, PerlXBaseReadsOurTables) {
    const std::string file = write_ours();
    Output pl = run(perl("dump " + file));
    if (missing(pl)) GTEST_SKIP() << "perl's XBase is not installed";
    EXPECT_EQ(pl.status, 0);
    EXPECT_EQ(pl.lines, ours_expected());
}

TEST_F(DbfPeerTest, WeReadPythonDbfTables) {
    Output made = run(python("write-dbf " + harness_.dir() + "/PYDBF.DBF"));
    if (missing(made)) GTEST_SKIP() << "python3-dbf is not installed";
    ASSERT_EQ(made.status, 0) << (made.lines.empty() ? "" : made.lines[0]);
    expect_peer_table("pydbf");
}

TEST_F(DbfPeerTest, WeReadPerlXBaseTables) {
    Output made = run(perl("write " + harness_.dir() + "/perl"));
    if (missing(made)) GTEST_SKIP() << "perl's XBase is not installed";
    ASSERT_EQ(made.status, 0) << (made.lines.empty() ? "" : made.lines[0]);
    expect_peer_table("perl");
}

TEST_F(DbfPeerTest, AppendingToAPeersEmptyTableKeepsItReadableByThePeer) {
    const std::string file = harness_.dir() + "/EMPTY.DBF";
    Output empty = run(python("write-empty " + file));
    if (missing(empty)) GTEST_SKIP() << "python3-dbf is not installed";
    ASSERT_EQ(empty.status, 0);
    ASSERT_GE(dbf_open("empty"), 0);
    EXPECT_EQ(dbf_reccount(), 0);
    EXPECT_EQ(dbf_top(), 3);
    std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
    ASSERT_EQ(fld_put_text(fld_by_name("name"), "new"), 0);
    ASSERT_EQ(dbf_write(0), 0);
    ASSERT_EQ(dbf_close(), 0);
    Output back = run(python("dump-dbf " + file));
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.lines,
              (std::vector<std::string>{"fields NAME AMOUNT BORN MEMBER", " |6e6577|~|~|~"}));
}

// The peers are told no encoding: they take the code page from the mark in the header.
TEST_F(DbfPeerTest, PythonDbfReadsOurLettersBeyondAscii) {
    const std::string file = write_names(kNames);
    Output py = run(python("names-dbf " + file));
    if (missing(py)) GTEST_SKIP() << "python3-dbf is not installed";
    EXPECT_EQ(py.status, 0);
    EXPECT_EQ(py.lines, peer_names("cp437", kNames));
}

TEST_F(DbfPeerTest, DbfreadReadsOurLettersBeyondAscii) {
    const std::string file = write_names(kNames);
    Output rd = run(python("names-dbfread " + file));
    if (missing(rd)) GTEST_SKIP() << "python3-dbfread is not installed";
    EXPECT_EQ(rd.status, 0);
    EXPECT_EQ(rd.lines, peer_names("cp437", kNames));
}

// A table in code page 1252 shows its letters through the engine, and a name stored through the
// engine reaches the file in 1252 as the peers read it.
TEST_F(DbfPeerTest, APeers1252TableShowsItsLettersAndTakesAReplace) {
    const std::string file = harness_.dir() + "/ANSI.DBF";
    Output made = run(python("write-names " + file + " cp1252" + quoted(kNames)));
    if (missing(made)) GTEST_SKIP() << "python3-dbf is not installed";
    ASSERT_EQ(made.status, 0) << (made.lines.empty() ? "" : made.lines[0]);
    ASSERT_GE(dbf_open("ansi"), 0);
    std::vector<std::string> shown;
    for (int r = dbf_top(); r == 0; r = dbf_skip(1)) {
        std::string text = fld_str(fld_by_name("name"));
        shown.push_back(plat::cp437::to_utf8(text.erase(text.find_last_not_of(' ') + 1)));
    }
    EXPECT_EQ(shown, kNames);
    ASSERT_EQ(dbf_go(2), 0);
    ASSERT_EQ(fld_put_text(fld_by_name("name"), plat::cp437::from_utf8("Gödel").c_str()), 0);
    ASSERT_EQ(dbf_write(2), 0);
    ASSERT_EQ(dbf_close(), 0);

    std::vector<std::string> now = kNames;
    now[1] = "Gödel";
    Output py = run(python("names-dbf " + file));
    EXPECT_EQ(py.status, 0);
    EXPECT_EQ(py.lines, peer_names("cp1252", now));
    Output rd = run(python("names-dbfread " + file));
    if (!missing(rd)) {
        EXPECT_EQ(rd.status, 0);
        EXPECT_EQ(rd.lines, peer_names("cp1252", now));
    }
}

}  // namespace
}  // namespace zant::table
