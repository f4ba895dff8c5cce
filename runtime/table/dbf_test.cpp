#include "runtime/table/dbf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/ndx.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;

std::vector<int> g_errors;
std::vector<std::string> g_lines;

class DbfTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_reset();
        g_errors.clear();
        g_lines.clear();
        set_error_reporter([](int n, const std::string& line) {
            g_errors.push_back(n);
            g_lines.push_back(line);
        });
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
        set_error_reporter(nullptr);
    }

    // A table of name C10, amount N8.2, born D, member L.
    void make_people(const char* name = "PEOPLE") {
        const FieldDef defs[] = {{"name", 'C', 10, 0},
                                 {"amount", 'N', 8, 2},
                                 {"born", 'D', 8, 0},
                                 {"member", 'L', 1, 0}};
        ASSERT_EQ(dbf_create(name, defs, 4, false), 0);
    }
    void append(const char* name, double amount, const char* born = "19991231", int member = 'Y') {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("NAME"), name), 0);
        ASSERT_EQ(fld_put_number(fld_by_name("AMOUNT"), amount), 0);
        ASSERT_EQ(fld_put_text(fld_by_name("BORN"), born), 0);
        ASSERT_EQ(fld_put_logical(fld_by_name("MEMBER"), member), 0);
        ASSERT_EQ(dbf_write(0), 0);
    }
    std::vector<uint8_t> file(const char* name) {
        auto r = dos::read_file(name);
        EXPECT_TRUE(r.ok());
        return r.value;
    }
    void put_file(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_EQ(dos::write_file_safely(name, bytes), dos::kOk);
    }
    std::string name_field() { return fld_str(fld_by_name("NAME")); }

    plat::testing::Harness harness_;
};

TEST_F(DbfTest, CreatedFileIsByteExact) {
    const FieldDef defs[] = {{"id", 'N', 5, 0}, {"flag", 'L', 1, 0}};
    ASSERT_EQ(dbf_create("tiny", defs, 2, true), 0);
    std::vector<uint8_t> expect(32 * 2 + 34, 0);
    expect[0] = 0x03;
    expect[1] = 90;  // the harness clock: 25 December 1990
    expect[2] = 12;
    expect[3] = 25;
    expect[29] = 0x01;  // code page 437
    put_u16le(&expect[8], 97);
    put_u16le(&expect[10], 7);
    std::memcpy(&expect[32], "ID", 2);
    expect[32 + 11] = 'N';
    expect[32 + 16] = 5;
    std::memcpy(&expect[64], "FLAG", 4);
    expect[64 + 11] = 'L';
    expect[64 + 16] = 1;
    expect[96] = 0x0D;
    expect[97] = 0x1A;
    EXPECT_EQ(file("TINY.DBF"), expect);
    // Not left open; an existing file is refused with the keep-existing flag.
    EXPECT_EQ(dbf_current_slot(), -1);
    EXPECT_EQ(dbf_create("tiny", defs, 2, true), -1);
    EXPECT_EQ(g_lines.back(), "Error creating file TINY.DBF");
}

TEST_F(DbfTest, FieldDefinitionsAreNormalised) {
    const FieldDef defs[] = {
        {"first name", 'X', 0, 0}, {"price", 'n', 25, 30}, {"tiny", 'N', 2, 1},
        {"memo", 'M', 99, 0},      {"text", 'C', 300, 4},  {"when", 'd', 3, 3},
    };
    ASSERT_EQ(dbf_create("norm", defs, 6, false), 0);
    ASSERT_GE(dbf_open("norm"), 0);
    struct Expect {
        const char* name;
        char type;
        int length;
        int decimals;
    };
    const Expect expect[] = {{"FIRST", 'C', 1, 0}, {"PRICE", 'N', 19, 17}, {"TINY", 'N', 2, 0},
                             {"MEMO", 'M', 10, 0}, {"TEXT", 'C', 300, 0},  {"WHEN", 'D', 8, 0}};
    ASSERT_EQ(fld_count(), 6);
    for (int i = 0; i < 6; ++i) {
        FieldRef f = fld_by_number(i + 1);
        SCOPED_TRACE(expect[i].name);
        EXPECT_STREQ(fld_desc(f)->name.data(), expect[i].name);
        EXPECT_EQ(fld_type(f), expect[i].type);
        EXPECT_EQ(fld_len(f), expect[i].length);
        EXPECT_EQ(fld_dec(f), expect[i].decimals);
    }
    EXPECT_EQ(rec_len(), 1 + 1 + 19 + 2 + 10 + 300 + 8);
    EXPECT_EQ(file("NORM.DBF")[0], 0x83);  // a memo field
}

// The boundaries of the creation rules, one field per table so each row is its own file:
// the descriptor's type, length and decimal bytes as written, what an open reads back, and the
// record length (1 + the field) in the header.
TEST_F(DbfTest, FieldRulesAtTheirBoundaries) {
    const struct {
        char type;
        int length, decimals;
        char want_type;
        int want_length, want_decimals;
    } cases[] = {
        // Numbers: 19 is the longest; 20 and beyond become 19, and the decimals follow the cut.
        {'N', 19, 0, 'N', 19, 0},
        {'N', 20, 0, 'N', 19, 0},
        {'N', 21, 4, 'N', 19, 4},
        {'N', 20, 18, 'N', 19, 17},
        {'N', 19, 17, 'N', 19, 17},
        {'N', 19, 18, 'N', 19, 17},
        {'F', 20, 3, 'F', 19, 3},
        // Lengths of 2 or less carry no decimals; from 3 on they are cut to length - 2.
        {'N', 2, 1, 'N', 2, 0},
        {'N', 2, 0, 'N', 2, 0},
        {'N', 3, 1, 'N', 3, 1},
        {'N', 3, 2, 'N', 3, 1},
        {'N', 3, 5, 'N', 3, 1},
        {'F', 2, 2, 'F', 2, 0},
        {'F', 3, 3, 'F', 3, 1},
        {'N', 1, 1, 'N', 1, 0},
        {'N', 0, 0, 'N', 1, 0},
        // Characters: no decimals, a length of 0 or less becomes 1.
        {'C', 0, 0, 'C', 1, 0},
        {'C', -5, 0, 'C', 1, 0},
        {'C', 1, 0, 'C', 1, 0},
        {'C', 255, 0, 'C', 255, 0},
        {'C', 256, 7, 'C', 256, 0},
        {'C', 32766, 0, 'C', 32766, 0},
        // Dates, logicals and memos have fixed lengths whatever is asked.
        {'D', 0, 0, 'D', 8, 0},
        {'D', 7, 0, 'D', 8, 0},
        {'D', 9, 0, 'D', 8, 0},
        {'L', 0, 0, 'L', 1, 0},
        {'L', 2, 0, 'L', 1, 0},
        {'M', 0, 0, 'M', 10, 0},
        {'M', 9, 0, 'M', 10, 0},
        {'M', 11, 0, 'M', 10, 0},
        // Types: upper-cased; any letter other than D L N M F is a character field.
        {'f', 5, 1, 'F', 5, 1},
        {'l', 5, 0, 'L', 1, 0},
        {'B', 4, 0, 'C', 4, 0},
        {'c', 4, 0, 'C', 4, 0},
        {'\0', 4, 0, 'C', 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " " + std::to_string(c.length) + "." +
                     std::to_string(c.decimals));
        const FieldDef def[] = {{"f", c.type, c.length, c.decimals}};
        ASSERT_EQ(dbf_create("rule", def, 1, false), 0);
        const std::vector<uint8_t> bytes = file("RULE.DBF");
        ASSERT_EQ(bytes.size(), 32u + 32 + 2);
        EXPECT_EQ(bytes[32 + 11], c.want_type);
        if (c.want_type == 'C') {
            EXPECT_EQ(get_u16le(&bytes[32 + 16]), c.want_length);  // no decimals byte
        } else {
            EXPECT_EQ(bytes[32 + 16], c.want_length);
            EXPECT_EQ(bytes[32 + 17], c.want_decimals);
        }
        EXPECT_EQ(get_u16le(&bytes[10]), 1 + c.want_length);
        EXPECT_EQ(bytes[0], c.want_type == 'M' ? 0x83 : 0x03);
        ASSERT_GE(dbf_open("rule"), 0);
        const FieldRef f = fld_by_number(1);
        EXPECT_EQ(fld_type(f), c.want_type);
        EXPECT_EQ(fld_len(f), c.want_length);
        EXPECT_EQ(fld_dec(f), c.want_decimals);
        EXPECT_EQ(rec_len(), 1 + c.want_length);
        ASSERT_EQ(dbf_close(), 0);
    }
    EXPECT_TRUE(g_errors.empty());
}

// Names: upper case, cut at the first character that is not a letter, digit or "_", at most 10
// characters (byte 10 of the 11 is always NUL), NUL-filled.
TEST_F(DbfTest, FieldNamesAtTheirBoundaries) {
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"abcdefghij", "ABCDEFGHIJ"},
        {"abcdefghijk", "ABCDEFGHIJ"},
        {"a_b9", "A_B9"},
        {"first name", "FIRST"},
        {"x-y", "X"},
        {"Zz_09", "ZZ_09"},
        {"amount.2", "AMOUNT"},
        {"123456789012", "1234567890"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const FieldDef def[] = {{c.given, 'C', 4, 0}};
        ASSERT_EQ(dbf_create("names", def, 1, false), 0);
        const std::vector<uint8_t> bytes = file("NAMES.DBF");
        ASSERT_GE(bytes.size(), 64u);
        std::vector<uint8_t> want(11, 0);
        std::memcpy(want.data(), c.stored, std::strlen(c.stored));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 32, bytes.begin() + 43), want);
        ASSERT_GE(dbf_open("names"), 0);
        EXPECT_STREQ(fld_desc(fld_by_number(1))->name.data(), c.stored);
        EXPECT_GE(fld_by_name(c.stored), 0);
        ASSERT_EQ(dbf_close(), 0);
    }
}

// A character field's length is 16 bits, but no record may pass 32,767 bytes: the longest
// field a table can hold is 32,766, and one of 65,535 never becomes an open table.
TEST_F(DbfTest, TheLongestCharacterFieldsNeverOpen) {
    for (int length : {32767, 65535}) {
        SCOPED_TRACE(length);
        g_errors.clear();
        const FieldDef def[] = {{"f", 'C', length, 0}};
        (void)dbf_create("huge", def, 1, false);
        EXPECT_LT(dbf_open("huge"), 0);
        EXPECT_EQ(dbf_current_slot(), -1);
        // Refused when created or when opened, but refused as too long.
        EXPECT_NE(std::find(g_errors.begin(), g_errors.end(), 707), g_errors.end());
    }
}

TEST_F(DbfTest, TooManyFieldsOrTooLongRecords) {
    std::vector<FieldDef> many(1023, FieldDef{"f", 'C', 1, 0});
    EXPECT_EQ(dbf_create("big", many.data(), 1023, false), -1);
    EXPECT_EQ(g_lines.back(), "Error creating file Too Many Fields big");
    EXPECT_FALSE(dos::exists("BIG.DBF"));
    EXPECT_EQ(dbf_create("big", many.data(), 1022, false), 0);
    const FieldDef wide[] = {{"a", 'C', 30000, 0}, {"b", 'C', 30000, 0}};
    EXPECT_EQ(dbf_create("wide", wide, 2, false), -1);
    EXPECT_EQ(g_errors.back(), 707);
}

TEST_F(DbfTest, AppendReadAndSkip) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    EXPECT_EQ(dbf_reccount(), 0);
    EXPECT_EQ(dbf_top(), 3);
    EXPECT_EQ(dbf_recno(), 0);
    append("ann", 1.5);
    append("bob", -2.25, "20000229", 'N');
    append("cy", 1e4);
    EXPECT_EQ(dbf_reccount(), 3);
    EXPECT_EQ(dbf_recno(), 3);

    ASSERT_EQ(dbf_go(2), 0);
    EXPECT_EQ(name_field(), "bob       ");
    EXPECT_EQ(fld_num(fld_by_name("amount")), -2.25);
    EXPECT_EQ(fld_str(fld_by_name("amount")), "   -2.25");
    EXPECT_EQ(fld_str(fld_by_name("born")), "20000229");
    EXPECT_EQ(fld_bool(fld_by_name("member")), 0);

    EXPECT_EQ(dbf_go(4), 1);
    EXPECT_EQ(name_field(), std::string(10, ' '));
    EXPECT_EQ(dbf_recno(), 2);

    ASSERT_EQ(dbf_top(), 0);
    EXPECT_EQ(dbf_skip(-1), 1);  // stays on the first record
    EXPECT_EQ(dbf_recno(), 1);
    ASSERT_EQ(dbf_bottom(), 0);
    EXPECT_EQ(dbf_skip(1), 3);
    EXPECT_EQ(dbf_recno(), 0);
    EXPECT_EQ(name_field(), std::string(10, ' '));
    EXPECT_EQ(dbf_skip(-1), 0);  // back to the last
    EXPECT_EQ(dbf_recno(), 3);
    EXPECT_EQ(name_field(), "cy        ");
    EXPECT_EQ(dbf_skip(-5), 1);
    EXPECT_EQ(dbf_recno(), 1);
    EXPECT_EQ(dbf_skip(2), 0);
    EXPECT_EQ(dbf_recno(), 3);

    std::vector<uint8_t> bytes = file("PEOPLE.DBF");
    EXPECT_EQ(get_u32le(&bytes[4]), 3u);
    EXPECT_EQ(bytes.size(), 32u * 4 + 33 + 3 * 28 + 1);
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(std::string(bytes.begin() + 32 * 4 + 33, bytes.begin() + 32 * 4 + 33 + 28),
              " ann           1.5019991231Y");
}

TEST_F(DbfTest, WritingUpdatesInPlaceAndRecordZeroAppends) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    append("ann", 1);
    append("bob", 2);
    ASSERT_EQ(dbf_go(1), 0);
    ASSERT_EQ(fld_put_text(fld_by_name("name"), "anne"), 0);
    ASSERT_EQ(dbf_write(1), 0);
    ASSERT_EQ(dbf_write(0), 0);  // the same buffer once more, as a new record
    EXPECT_EQ(dbf_reccount(), 3);
    ASSERT_EQ(dbf_go(3), 0);
    EXPECT_EQ(name_field(), "anne      ");
    ASSERT_EQ(dbf_go(1), 0);
    EXPECT_EQ(name_field(), "anne      ");
    ASSERT_EQ(dbf_go(2), 0);
    EXPECT_EQ(name_field(), "bob       ");
}

TEST_F(DbfTest, FieldStores) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    FieldRef amount = fld_by_name("Amount"), born = fld_by_name("born ignored");
    FieldRef member = fld_by_name("MEMBER"), name = fld_by_name("name");
    EXPECT_EQ(fld_by_name("nam"), kNoField);
    EXPECT_EQ(fld_by_name("names"), kNoField);

    EXPECT_EQ(fld_put_number(amount, 1234567.8), -3);
    EXPECT_EQ(fld_str(amount), "********");
    EXPECT_EQ(fld_put_number(amount, 12345.678 - 12000), 0);
    EXPECT_EQ(fld_str(amount), "  345.68");

    struct DateCase {
        const char* text;
        int result;
        const char* stored;
    };
    const DateCase dates[] = {{"19991231", 0, "19991231"},
                              {"1999123", -2, "        "},
                              {"19991232", -2, "        "},
                              {"        ", -2, "        "},
                              {"20000229xyz", 0, "20000229"}};
    for (const DateCase& d : dates) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(fld_put_text(born, d.text), d.result);
        EXPECT_EQ(fld_str(born), d.stored);
    }
    // A day number that is no date of a four-digit year leaves the field blank and the next
    // field untouched.
    ASSERT_EQ(fld_put_logical(member, 'T'), 0);
    EXPECT_EQ(fld_put_date(born, 1e9), -2);
    EXPECT_EQ(fld_str(born), "        ");
    EXPECT_EQ(fld_str(member), "Y");
    EXPECT_EQ(fld_put_date(born, 2451604), 0);
    EXPECT_EQ(fld_str(born), "20000229");

    struct LogicalCase {
        int value;
        const char* stored;
    };
    for (LogicalCase l : {LogicalCase{1, "Y"}, {'y', "Y"}, {'T', "Y"}, {'1', "N"}, {'F', "N"}}) {
        ASSERT_EQ(fld_put_logical(member, l.value), 0);
        EXPECT_EQ(fld_str(member), l.stored) << l.value;
    }
    for (const char* text : {"t", "1", "Y"}) {
        *fld_ptr(member) = static_cast<uint8_t>(text[0]);
        EXPECT_EQ(fld_bool(member), 1) << text;
    }
    for (const char* text : {"F", " ", "?", "N"}) {
        *fld_ptr(member) = static_cast<uint8_t>(text[0]);
        EXPECT_EQ(fld_bool(member), 0) << text;
    }

    EXPECT_EQ(fld_put_text(name, "a name longer than ten"), 0);
    EXPECT_EQ(fld_str(name), "a name lon");
    EXPECT_EQ(fld_put_text(name, nullptr), -4);
    EXPECT_EQ(fld_put_number(name, 1), -5);
    EXPECT_EQ(fld_put_text(amount, "1"), -5);
    EXPECT_EQ(fld_put_number(kNoField, 1), -1);
}

TEST_F(DbfTest, DeleteRecallPackAndZap) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    for (const char* n : {"a", "b", "c", "d", "e"}) append(n, 1);
    ASSERT_EQ(dbf_delete(2), 0);
    ASSERT_EQ(dbf_delete(4), 0);
    ASSERT_EQ(dbf_delete(5), 0);
    EXPECT_TRUE(dbf_deleted());
    ASSERT_EQ(dbf_recall(5), 0);
    EXPECT_FALSE(dbf_deleted());
    EXPECT_EQ(dbf_delete(9), 1);
    ASSERT_EQ(dbf_pack(), 0);
    EXPECT_EQ(dbf_reccount(), 3);
    EXPECT_EQ(dbf_recno(), 0);
    std::string names;
    for (int r = 1; r <= 3; ++r) {
        ASSERT_EQ(dbf_go(r), 0);
        names += name_field()[0];
    }
    EXPECT_EQ(names, "ace");
    std::vector<uint8_t> bytes = file("PEOPLE.DBF");
    EXPECT_EQ(bytes.size(), 32u * 4 + 33 + 3 * 28 + 1);
    EXPECT_EQ(get_u32le(&bytes[4]), 3u);

    ASSERT_EQ(dbf_remove(2, 2), 0);
    ASSERT_EQ(dbf_go(2), 0);
    EXPECT_EQ(name_field()[0], 'e');
    ASSERT_EQ(dbf_remove(5, 3), 0);  // an empty range removes nothing
    EXPECT_EQ(dbf_reccount(), 2);
    ASSERT_EQ(dbf_remove(1, dbf_reccount()), 0);
    EXPECT_EQ(dbf_reccount(), 0);
    EXPECT_EQ(file("PEOPLE.DBF").size(), 32u * 4 + 34);
    append("f", 1);
    EXPECT_EQ(dbf_reccount(), 1);
}

// Under the file lock records are read ahead; every write, append and pack must show through.
TEST_F(DbfTest, FileLockedScansSeeTheirOwnWrites) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    for (const char* n : {"a", "b", "c", "d", "e"}) append(n, 1);
    ASSERT_EQ(dbf_lock(-1, true), 0);
    auto scan = [&](bool backwards) {
        std::string names;
        for (int r = backwards ? dbf_bottom() : dbf_top(); r == 0;
             r = dbf_skip(backwards ? -1 : 1)) {
            names += name_field()[0];
            if (names.size() > 10) break;
        }
        return names;
    };
    EXPECT_EQ(scan(false), "abcde");
    ASSERT_EQ(dbf_go(3), 0);
    ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "X"), 0);
    ASSERT_EQ(dbf_write(3), 0);
    append("f", 1);
    EXPECT_EQ(dbf_reccount(), 6);
    EXPECT_EQ(scan(true), "fedXba");
    EXPECT_EQ(scan(false), "abXdef");
    ASSERT_EQ(dbf_delete(2), 0);
    ASSERT_EQ(dbf_pack(), 0);
    EXPECT_EQ(scan(false), "aXdef");
    std::vector<uint8_t> bytes = file("PEOPLE.DBF");
    EXPECT_EQ(get_u32le(&bytes[4]), 5u);
    EXPECT_EQ(bytes[32u * 4 + 33 + 28 + 1], 'X');
}

// The work of a knowledge base on an indexed table: appends filled field by field (each store
// written as DBreplace does), an update of an earlier record, a delete, seeks and a scan.
void fill_field_by_field(int records) {
    FieldRef name = fld_by_name("NAME"), amount = fld_by_name("AMOUNT");
    FieldRef born = fld_by_name("BORN"), member = fld_by_name("MEMBER");
    for (int i = 0; i < records; ++i) {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(dbf_write(0), 0);
        const int32_t r = dbf_recno();
        char text[16];
        std::snprintf(text, sizeof text, "K%05d", (i * 7) % records);
        ASSERT_EQ(fld_put_text(name, text), 0);
        ASSERT_EQ(dbf_write(r), 0);
        ASSERT_EQ(fld_put_number(amount, i / 4.0), 0);
        ASSERT_EQ(dbf_write(r), 0);
        ASSERT_EQ(fld_put_text(born, "19991231"), 0);
        ASSERT_EQ(dbf_write(r), 0);
        ASSERT_EQ(fld_put_logical(member, i % 2 ? 'Y' : 'N'), 0);
        ASSERT_EQ(dbf_write(r), 0);
        if (i % 10 == 9) {
            ASSERT_EQ(dbf_go(r - 5), 0);
            ASSERT_EQ(fld_put_text(name, "CHANGED"), 0);
            ASSERT_EQ(dbf_write(r - 5), 0);
            ASSERT_EQ(dbf_delete(r - 3), 0);
        }
        SeekKey k;
        k.text = text;
        ASSERT_EQ(dbf_seek(k), 0);
        ASSERT_EQ(dbf_recno(), r);
    }
    int seen = 0;
    for (int r = dbf_top(); r == 0; r = dbf_skip(1)) ++seen;
    ASSERT_EQ(seen, records);
}

// Under the file lock the record being changed is kept back until another record is written or
// the lock goes; the files at rest are the same bytes as when every store went out at once.
TEST_F(DbfTest, FileLockedWritesLeaveTheSameFilesAsUnlockedOnes) {
    std::vector<uint8_t> tables[2], indexes[2];
    for (int locked = 0; locked < 2; ++locked) {
        make_people();
        ASSERT_GE(dbf_open("people"), 0);
        ASSERT_GE(ndx_create("people", "NAME", false, false), 0);
        if (locked == 0) {
            ASSERT_EQ(dbf_unlock(-1), 0);  // the index build left the file lock
        }
        fill_field_by_field(60);
        ASSERT_EQ(dbf_close(), 0);
        tables[locked] = file("PEOPLE.DBF");
        indexes[locked] = file("PEOPLE.NDX");
        // The update counter moves once per change others may see: under the file lock once.
        indexes[locked][20] = indexes[locked][21] = 0;
    }
    EXPECT_EQ(tables[0], tables[1]);
    EXPECT_EQ(indexes[0], indexes[1]);
    EXPECT_EQ(ndx_check("PEOPLE.NDX"), "");
}

// What a reader without a lock finds in the file while a file lock keeps a record back, and each
// operation that hands the record over to the file: the record and its count are there after it,
// and an index whose mark is gone finds every record the file holds.
TEST_F(DbfTest, ARecordKeptBackReachesTheFileBeforeItCanBeSeen) {
    struct Case {
        const char* what;
        int (*op)(int16_t index);
        bool unmarks;  // the index's mark is cleared as well
    };
    const Case cases[] = {
        {"unlock", [](int16_t) { return dbf_unlock(-1); }, true},
        {"close index", [](int16_t i) { return ndx_close(i); }, true},
        {"deselect index", [](int16_t) { return ndx_select(-1); }, true},
        {"reindex", [](int16_t) { return ndx_rebuild(-1); }, false},
        {"pack", [](int16_t) { return dbf_pack(); }, false},
        {"close table", [](int16_t) { return dbf_close(); }, true},
    };
    const size_t header = 32u * 4 + 33, record = 28;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_people();
        ASSERT_GE(dbf_open("people"), 0);
        int16_t index = ndx_create("people", "NAME", false, false);
        ASSERT_GE(index, 0);
        append("first", 1);
        append("second", 2);
        ASSERT_EQ(fld_put_number(fld_by_name("AMOUNT"), 3), 0);
        ASSERT_EQ(dbf_write(2), 0);
        // A reader without a lock: the first record and the old count, not yet the second.
        std::vector<uint8_t> before = file("PEOPLE.DBF");
        EXPECT_EQ(before.size(), header + record + 1);
        EXPECT_EQ(get_u32le(&before[4]), 0u);
        EXPECT_EQ(before[header + 1], 'f');
        EXPECT_NE(file("PEOPLE.NDX")[8], 0);  // the index is marked
        EXPECT_EQ(dbf_reccount(), 2);
        ASSERT_EQ(dbf_go(2), 0);
        EXPECT_EQ(fld_num(fld_by_name("AMOUNT")), 3);

        ASSERT_EQ(c.op(index), 0);
        std::vector<uint8_t> after = file("PEOPLE.DBF");
        ASSERT_EQ(after.size(), header + 2 * record + 1);
        EXPECT_EQ(get_u32le(&after[4]), 2u);
        EXPECT_EQ(
            std::string(after.begin() + header + record + 1, after.begin() + header + record + 7),
            "second");
        EXPECT_EQ(after.back(), dbf_format::kFileEnd);
        EXPECT_EQ(after[header + record + 15], '3');  // AMOUNT "    3.00"
        std::vector<uint8_t> ndx = file("PEOPLE.NDX");
        if (c.unmarks) {
            EXPECT_EQ(ndx[8], 0);
            std::vector<NdxEntry> entries;
            EXPECT_EQ(ndx_check("PEOPLE.NDX", &entries), "");
            EXPECT_EQ(entries.size(), 2u);
        }
        ASSERT_EQ(dbf_close_all(), 0);
        EXPECT_EQ(ndx_check("PEOPLE.NDX"), "");
    }
    EXPECT_TRUE(g_errors.empty());
}

// Under the file lock a seek or a move leaves the record to be read when it is first used; it is
// read before the lock goes, so a change made afterwards by another program is not what it shows.
TEST_F(DbfTest, ARecordPositionedOnUnderTheFileLockIsTheOneOfThatMoment) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_GE(ndx_create("people", "NAME", false, false), 0);
    for (const char* n : {"ann", "bob", "cid"}) append(n, 1);
    ASSERT_EQ(dbf_unlock(-1), 0);
    ASSERT_EQ(dbf_lock(-1, true), 0);
    SeekKey k;
    k.text = "bob";
    ASSERT_EQ(dbf_seek(k), 0);
    EXPECT_EQ(dbf_recno(), 2);
    EXPECT_EQ(name_field(), "bob       ");
    k.text = "cid";
    ASSERT_EQ(dbf_seek(k), 0);
    ASSERT_EQ(dbf_unlock(-1), 0);
    // Another program rewrites record 3 once the lock is gone.
    auto other = dos::open("PEOPLE.DBF", dos::Access::ReadWrite);
    ASSERT_TRUE(other.ok());
    const uint8_t z = 'Z';
    ASSERT_TRUE(dos::write_at(other.value, 32u * 4 + 33 + 2 * 28 + 1, {&z, 1}).ok());
    ASSERT_EQ(dos::close(other.value), dos::kOk);
    EXPECT_EQ(name_field(), "cid       ");
    // Moves that are never looked at cost nothing, and a skip still finds its way.
    ASSERT_EQ(dbf_lock(-1, true), 0);
    ASSERT_EQ(dbf_top(), 0);
    ASSERT_EQ(dbf_skip(1), 0);
    ASSERT_EQ(dbf_skip(1), 0);
    EXPECT_EQ(dbf_recno(), 3);
    EXPECT_EQ(name_field(), "Zid       ");
    EXPECT_FALSE(dbf_deleted());
    EXPECT_TRUE(g_errors.empty());
}

// A fatal error closes the files without messages; what the file lock kept back is written
// first, and the index, still marked, is rebuilt by its next user.
TEST_F(DbfTest, ClosingDownAfterAFatalErrorWritesTheRecordKeptBack) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_GE(ndx_create("people", "NAME", false, false), 0);
    append("first", 1);
    append("second", 2);
    engine_reset();
    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_EQ(dbf_reccount(), 2);
    ASSERT_EQ(dbf_go(2), 0);
    EXPECT_EQ(name_field(), "second    ");
    ASSERT_GE(ndx_open("people"), 0);
    SeekKey k;
    k.text = "second";
    EXPECT_EQ(dbf_seek(k), 0);
    EXPECT_EQ(dbf_recno(), 2);
}

TEST_F(DbfTest, TablesChainNewestFirstAndCloseAll) {
    make_people("one");
    make_people("two");
    int16_t one = dbf_open("one");
    int16_t two = dbf_open("two");
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    EXPECT_EQ(dbf_current_slot(), two);
    EXPECT_EQ(dbf_open("TWO.dbf"), two);  // already open: just selected
    EXPECT_EQ(dbf_select(one), two);
    EXPECT_EQ(dbf_current_slot(), one);
    EXPECT_EQ(dbf_select(77), one);
    EXPECT_EQ(dbf_find("one"), one);
    ASSERT_EQ(dbf_close(), 0);  // one; the newest becomes current
    EXPECT_EQ(dbf_current_slot(), two);
    EXPECT_FALSE(dbf_is_open(one));
    ASSERT_EQ(dbf_close_all(), 0);
    EXPECT_EQ(dbf_current_slot(), -1);
    EXPECT_EQ(dbf_reccount(), -1);
    EXPECT_EQ(g_lines.back(), "Error: No open database");
    EXPECT_EQ(dbf_close(), -1);
}

TEST_F(DbfTest, LongNamesAreFoundAgain) {
    std::string base(64, 'L');
    make_people(base.c_str());
    int16_t s = dbf_open(base);
    ASSERT_GE(s, 0);
    EXPECT_EQ(dbf_find(base), s);
    EXPECT_EQ(dbf_open(base), s);
    ASSERT_EQ(dbf_close(), 0);
    EXPECT_EQ(dbf_current_slot(), -1);
}

TEST_F(DbfTest, CloseStampsTheDateOfTheLastWrite) {
    make_people();
    std::vector<uint8_t> bytes = file("PEOPLE.DBF");
    bytes[1] = 80;  // written in 1980
    put_file("PEOPLE.DBF", bytes);
    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_EQ(dbf_close(), 0);
    EXPECT_EQ(file("PEOPLE.DBF")[1], 80);  // read only: the date stays
    ASSERT_GE(dbf_open("people"), 0);
    append("x", 1);
    ASSERT_EQ(dbf_close(), 0);
    bytes = file("PEOPLE.DBF");
    EXPECT_EQ(bytes[1], 90);
    EXPECT_EQ(bytes[2], 12);
    EXPECT_EQ(bytes[3], 25);
}

class DbfRepairTest : public DbfTest {
  protected:
    // A table of five records whose header count says `count`, `extra` bytes after them.
    void make(uint32_t count, int records, int extra_bytes) {
        make_people();
        ASSERT_GE(dbf_open("people"), 0);
        for (int i = 0; i < records; ++i) append("r", i);
        ASSERT_EQ(dbf_close(), 0);
        std::vector<uint8_t> bytes = file("PEOPLE.DBF");
        bytes.pop_back();  // the end byte
        bytes.insert(bytes.end(), static_cast<size_t>(extra_bytes), 'x');
        put_u32le(&bytes[4], count);
        put_file("PEOPLE.DBF", bytes);
    }
    size_t size() { return file("PEOPLE.DBF").size(); }
    uint32_t header_count() { return get_u32le(&file("PEOPLE.DBF")[4]); }
    static constexpr size_t kHeader = 32 * 4 + 33;
    static constexpr size_t kRecord = 28;
};

TEST_F(DbfRepairTest, ACountBeyondTheRecordsIsRefusedUntouched) {
    for (uint32_t count : {6u, 0xFFFFFFFFu}) {
        make(count, 5, 1);
        const std::vector<uint8_t> before = file("PEOPLE.DBF");
        g_errors.clear();
        EXPECT_EQ(dbf_open("people"), -1) << count;
        EXPECT_EQ(g_errors, std::vector<int>{705}) << count;
        EXPECT_EQ(file("PEOPLE.DBF"), before) << count;
    }
}

// What an append interrupted between writing its record and its count leaves: the record is kept
// and counted, never cut; only a partial record is cut back.
TEST_F(DbfRepairTest, RecordsBeyondTheCountAreKeptAndCounted) {
    struct Case {
        const char* what;
        uint32_t count;
        int extra_bytes;
        uint32_t records;
        size_t size;
    };
    const Case cases[] = {
        {"one record and its end byte", 4, 1, 5, kHeader + 5 * kRecord + 1},
        {"one record without its end byte", 4, 0, 5, kHeader + 5 * kRecord},
        {"one record and part of the next", 4, 9, 5, kHeader + 5 * kRecord + 1},
        {"three records", 2, 0, 5, kHeader + 5 * kRecord},
        {"part of a record", 5, 9, 5, kHeader + 5 * kRecord + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(c.count, 5, c.extra_bytes);
        ASSERT_GE(dbf_open("people"), 0);
        EXPECT_EQ(dbf_reccount(), static_cast<int32_t>(c.records));
        ASSERT_EQ(dbf_go(5), 0);
        EXPECT_EQ(fld_num(fld_by_name("amount")), 4);
        EXPECT_EQ(header_count(), c.records);
        EXPECT_EQ(size(), c.size);
        ASSERT_EQ(dbf_close(), 0);
    }
}

TEST_F(DbfRepairTest, AgreeingCountTouchesNothing) {
    make(5, 5, 1);
    std::vector<uint8_t> before = file("PEOPLE.DBF");
    ASSERT_GE(dbf_open("people"), 0);
    EXPECT_EQ(file("PEOPLE.DBF"), before);
}

TEST_F(DbfTest, DamagedHeadersAreNotDatabases) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    append("x", 1);
    ASSERT_EQ(dbf_close(), 0);
    const std::vector<uint8_t> good = file("PEOPLE.DBF");

    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;  // written at offset; empty: cut the file there
        int error;
    };
    std::vector<uint8_t> huge_c = {0xFF, 0xFF};
    const Case cases[] = {
        {"short header", 20, {}, 705},
        {"empty file", 0, {}, 705},
        {"header length beyond the file", 8, {0x00, 0x7F}, 705},
        {"header length over 32767", 8, {0xFF, 0xFF}, 705},
        {"header length below 32", 8, {10, 0}, 705},
        {"a character field of 65535", 32 + 16, huge_c, 707},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        if (c.bytes.empty()) {
            bad.resize(c.offset);
        } else {
            std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + static_cast<long>(c.offset));
        }
        put_file("PEOPLE.DBF", bad);
        g_errors.clear();
        EXPECT_EQ(dbf_open("people"), -1);
        EXPECT_EQ(g_errors, std::vector<int>{c.error});
        EXPECT_EQ(dbf_current_slot(), -1);
        EXPECT_EQ(engine().newest, -1);
    }
}

// One damaged byte in the header or a descriptor of a 50-record table: the table is refused and
// not a byte of it changes, whatever the damage would make the records look like.
TEST_F(DbfTest, HeadersThatDisagreeWithTheirDescriptorsAreRefusedUntouched) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    for (int i = 0; i < 50; ++i) append("r", i);
    ASSERT_EQ(dbf_close(), 0);
    const std::vector<uint8_t> good = file("PEOPLE.DBF");
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        {"a field one byte longer", 32 + 16, 11},
        {"a field one byte shorter", 32 + 16, 9},
        {"a field of length 0", 64 + 16, 0},
        {"a numeric field ten times longer", 64 + 16, 80},
        {"the record length", 10, 29},
        {"the header length cutting off a descriptor", 8, 32 * 4 + 1},
        {"the header length past another descriptor", 8, 32 * 5 + 33},
        {"the terminator", 32 * 5, ' '},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = good;
        bad[c.offset] = c.value;
        put_file("PEOPLE.DBF", bad);
        g_errors.clear();
        EXPECT_EQ(dbf_open("people"), -1);
        EXPECT_EQ(g_errors, std::vector<int>{705});
        EXPECT_EQ(file("PEOPLE.DBF"), bad);
        EXPECT_EQ(engine().newest, -1);
    }
}

// A name planted in a shared directory, as a link to another file or a second hard link of it,
// must not make creating a table or an index overwrite that file; an ordinary existing file is
// still replaced.
TEST_F(DbfTest, CreatingNeverWritesThroughAPlantedName) {
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p'};
    put_file("PRECIOUS.TXT", precious);
    const FieldDef defs[] = {{"name", 'C', 10, 0}};
    struct Case {
        const char* what;
        int (*plant)(const char* target, const char* name);
    };
    const Case cases[] = {{"symbolic link", ::symlink}, {"hard link", ::link}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.plant("PRECIOUS.TXT", "PEOPLE.DBF"), 0);
        for (bool keep : {false, true}) {
            g_errors.clear();
            EXPECT_EQ(dbf_create("people", defs, 1, keep), -1);
            EXPECT_EQ(g_errors, std::vector<int>{700});
        }
        EXPECT_EQ(file("PRECIOUS.TXT"), precious);
        ASSERT_EQ(::unlink("PEOPLE.DBF"), 0);

        ASSERT_EQ(dbf_create("people", defs, 1, false), 0);
        ASSERT_GE(dbf_open("people"), 0);
        ASSERT_EQ(c.plant("PRECIOUS.TXT", "PEOPLE.NDX"), 0);
        for (bool keep : {false, true}) {
            g_errors.clear();
            EXPECT_EQ(ndx_create("people", "NAME", false, keep), -1);
            EXPECT_EQ(g_errors, std::vector<int>{700});
        }
        EXPECT_EQ(file("PRECIOUS.TXT"), precious);
        ASSERT_EQ(::unlink("PEOPLE.NDX"), 0);
        ASSERT_EQ(dbf_close(), 0);
        ASSERT_EQ(::unlink("PEOPLE.DBF"), 0);
    }
    // A dangling link would create the file it points at.
    ASSERT_EQ(::symlink("ELSEWHERE.DBF", "PEOPLE.DBF"), 0);
    EXPECT_EQ(dbf_create("people", defs, 1, false), -1);
    EXPECT_FALSE(dos::exists("ELSEWHERE.DBF"));
    ASSERT_EQ(::unlink("PEOPLE.DBF"), 0);
    ASSERT_EQ(dbf_create("people", defs, 1, false), 0);
    ASSERT_EQ(dbf_create("people", defs, 1, false), 0);
    EXPECT_EQ(file("PEOPLE.DBF").size(), 32u + 32 + 2);
}

TEST_F(DbfTest, OtherWritersHabitsAreAccepted) {
    // A NUL after the header terminator (header length 32 * fields + 34), a lower-case field name,
    // a year byte past 99, "?" and blank logicals, and no end byte after the last record.
    std::vector<uint8_t> bytes(32 + 32 * 2 + 2, 0);
    bytes[0] = 0x03;
    bytes[1] = 126;
    put_u32le(&bytes[4], 3);
    put_u16le(&bytes[8], static_cast<uint16_t>(bytes.size()));
    put_u16le(&bytes[10], 5);
    std::memcpy(&bytes[32], "code", 4);
    bytes[32 + 11] = 'C';
    bytes[32 + 16] = 3;
    std::memcpy(&bytes[64], "OK", 2);
    bytes[64 + 11] = 'L';
    bytes[64 + 16] = 1;
    bytes[96] = 0x0D;
    for (const char* rec : {" abcT", "*\x80\xff ?", " xyz "})
        bytes.insert(bytes.end(), rec, rec + 5);
    put_file("HABITS.DBF", bytes);
    ASSERT_GE(dbf_open("habits"), 0);
    EXPECT_EQ(dbf_reccount(), 3);
    std::vector<std::string> seen;
    for (int r = dbf_top(); r == 0; r = dbf_skip(1)) {
        seen.push_back(std::string(dbf_deleted() ? "*" : " ") + fld_str(fld_by_name("CODE")) +
                       std::to_string(fld_bool(fld_by_name("ok"))));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{" abc1", "*\x80\xff 0", " xyz0"}));
    EXPECT_EQ(file("HABITS.DBF"), bytes);  // reading changes nothing
}

TEST_F(DbfTest, EveryTruncationOpensOrFailsCleanly) {
    make_people();
    ASSERT_GE(dbf_open("people"), 0);
    append("x", 1);
    append("y", 2);
    ASSERT_EQ(dbf_close(), 0);
    const std::vector<uint8_t> good = file("PEOPLE.DBF");
    for (size_t n = 0; n < good.size(); ++n) {
        put_file("PEOPLE.DBF",
                 std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        int16_t s = dbf_open("people");
        if (s >= 0) {
            EXPECT_GE(n, 32u * 4 + 33) << n;
            EXPECT_LE(dbf_reccount(), 2) << n;
            while (dbf_skip(1) == 0) {
            }
            ASSERT_EQ(dbf_close(), 0);
        }
    }
}

}  // namespace
}  // namespace zant::table
