/*
 * Exercises the NDX index through the table engine's public calls. Each test starts from a reset
 * engine whose reporter records error numbers in g_errors, builds a table, then creates or opens
 * an index. It checks either the order and seek results seen through the table or the raw bytes of
 * the .NDX file. File checks close everything first, then read header fields at fixed offsets
 * (root 0, next free block 4, mark byte 8, key length 12, keys per block 14, numeric flag 16,
 * entry size 18, expression 24) and the 512-byte blocks after it. ndx_check walks a whole file and
 * can fill its entries in key order, which several tests compare against a model.
 */
#include "runtime/table/ndx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx_format.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;

// Error numbers passed to the reporter, in order; tests clear it just before the call whose errors
// they compare exactly.
std::vector<int> g_errors;

class NdxTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine_reset();
        g_errors.clear();
        // Only the number is kept and the text is dropped, so tests compare errors as lists of
        // numbers.
        set_error_reporter([](int n, const std::string&) { g_errors.push_back(n); });
    }
    void TearDown() override {
        (void)dbf_close_all();
        engine_reset();
        set_error_reporter(nullptr);
    }
    void make_people() {
        // A 10-character name, which gives the 10-byte character keys most tests use, a numeric
        // age and an 8-character date.
        const FieldDef defs[] = {{"name", 'C', 10, 0}, {"age", 'N', 5, 0}, {"born", 'D', 8, 0}};
        ASSERT_EQ(dbf_create("people", defs, 3, false), 0);
        ASSERT_GE(dbf_open("people"), 0);
    }
    // The buffer is blanked first so every field not set reads blank; a date is stored only when
    // born doesn't start with a blank, leaving the all-blank empty date otherwise.
    int append(const char* name, double age = 0, const char* born = "        ") {
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        EXPECT_EQ(fld_put_text(fld_by_name("NAME"), name), 0);
        EXPECT_EQ(fld_put_number(fld_by_name("AGE"), age), 0);
        if (born[0] != ' ') {
            EXPECT_EQ(fld_put_text(fld_by_name("BORN"), born), 0);
        }
        // Writing record 0 adds a new record, whose number the tests read back with dbf_recno; a
        // refused unique key makes this return -2.
        return dbf_write(0);
    }
    // Record numbers in index order, read through the table.
    std::vector<int32_t> order() {
        std::vector<int32_t> out;
        // dbf_top and dbf_skip return 0 while on a record, so the walk stops at the first other
        // result.
        for (int r = dbf_top(); r == 0; r = dbf_skip(1)) out.push_back(dbf_recno());
        return out;
    }
    // Result codes the tests rely on: 0 for an exact match, 1 when the text matches only the front
    // of a key, 3 for no match.
    int seek(const char* text) {
        SeekKey k;
        k.text = text;
        return dbf_seek(k);
    }
    // Call only after closing, so the file holds every block the engine wrote.
    std::vector<uint8_t> file(const char* name) { return dos::read_file(name).value; }
    plat::testing::Harness harness_;
};

TEST_F(NdxTest, EmptyTableGivesHeaderAndOneEmptyLeaf) {
    make_people();
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<uint8_t> f = file("BYNAME.NDX");
    // 1024 bytes: the header block plus one empty leaf, block 1, which is the root; block 2 is the
    // next free one.
    ASSERT_EQ(f.size(), 1024u);
    EXPECT_EQ(get_u32le(&f[0]), 1u);   // root
    EXPECT_EQ(get_u32le(&f[4]), 2u);   // next free block
    EXPECT_EQ(get_u16le(&f[12]), 10);  // key length
    // 28 is (512 − 4) / 18 rounded down: a block starts with a 4-byte count, and each entry holds
    // a 4-byte child, a 4-byte record and the 10-byte key.
    EXPECT_EQ(get_u16le(&f[14]), 28);  // keys per block
    EXPECT_EQ(get_u16le(&f[16]), 0);   // character keys
    EXPECT_EQ(get_u16le(&f[18]), 18);  // entry size
    EXPECT_STREQ(reinterpret_cast<const char*>(&f[24]), "NAME");
    // An empty leaf is all zeros, its count included.
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 512, f.end()), std::vector<uint8_t>(512, 0));
}

TEST_F(NdxTest, KeySizesGiveTheirEntrySizes) {
    const FieldDef defs[] = {{"long", 'C', 101, 0}, {"n", 'N', 6, 0}};
    ASSERT_EQ(dbf_create("wide", defs, 2, false), 0);
    ASSERT_GE(dbf_open("wide"), 0);
    // SUBSTR to 100 characters gives the longest accepted key; the 101-character LONG field, one
    // longer, is refused with 717 alone.
    ASSERT_GE(ndx_create("k100", "SUBSTR(LONG,1,100)", false, false), 0);
    ASSERT_GE(ndx_create("num", "N", false, false), 0);
    g_errors.clear();
    EXPECT_LT(ndx_create("k101", "LONG", false, false), 0);
    EXPECT_EQ(g_errors, std::vector<int>{717});
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<uint8_t> a = file("K100.NDX"), b = file("NUM.NDX");
    // 108 = 100 + 8, and four fit since 4 × 108 fits in 508 bytes but 5 × 108 doesn't; a numeric
    // key is 8 bytes, so entries are 16 bytes and 31 fit.
    EXPECT_EQ(get_u16le(&a[18]), 108);
    EXPECT_EQ(get_u16le(&a[14]), 4);
    EXPECT_EQ(get_u16le(&b[18]), 16);
    EXPECT_EQ(get_u16le(&b[14]), 31);
    EXPECT_EQ(get_u16le(&b[16]), 1);
    // The file is made before the key is looked at; what it holds is no index.
    ASSERT_TRUE(dos::exists("K101.NDX"));
    EXPECT_NE(ndx_check("K101.NDX"), "");
}

TEST_F(NdxTest, SeekResultsAndPartialKeys) {
    make_people();
    ASSERT_EQ(append("SMITH"), 0);
    ASSERT_EQ(append("JONES"), 0);
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    // SMI matches only the front of SMITH: the result is 1, yet the table is positioned on that
    // record.
    EXPECT_EQ(seek("SMI"), 1);
    EXPECT_EQ(dbf_recno(), 1);
    EXPECT_EQ(seek("SMITH"), 0);
    EXPECT_EQ(seek("JONES"), 0);
    EXPECT_EQ(dbf_recno(), 2);
    // A key before all entries and one after all entries both give 3.
    EXPECT_EQ(seek("ADAMS"), 3);
    EXPECT_EQ(seek("ZZZ"), 3);
    SeekKey number;
    number.is_text = false;
    // A number sought in a character index is refused with -1 and 727, not treated as a missed
    // key.
    number.number = 3;
    g_errors.clear();
    EXPECT_EQ(dbf_seek(number), -1);
    EXPECT_EQ(g_errors, std::vector<int>{727});
}

TEST_F(NdxTest, EmptyDatesSortLastAndDateKeysAreDayNumbers) {
    make_people();
    ASSERT_EQ(append("A", 1, "        "), 0);
    ASSERT_EQ(append("B", 2, "20000229"), 0);
    ASSERT_EQ(append("C", 3, "19991231"), 0);
    ASSERT_GE(ndx_create("byborn", "BORN", false, false), 0);
    // 19991231, then 20000229, then record 1's empty date.
    EXPECT_EQ(order(), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(seek("20000229"), 0);
    EXPECT_EQ(dbf_recno(), 2);
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<NdxEntry> entries;
    ASSERT_EQ(ndx_check("BYBORN.NDX", &entries), "");
    ASSERT_EQ(entries.size(), 3u);
    double d;
    // Numeric keys are the 8 raw bytes of a double, copied out to compare.
    std::memcpy(&d, entries[1].key.data(), 8);
    EXPECT_EQ(d, 2451604.0);
    std::memcpy(&d, entries[2].key.data(), 8);
    // The empty date's key is 1.0e100, larger than both dates' keys, which is why it sorts last.
    EXPECT_EQ(d, 1.0e100);
}

TEST_F(NdxTest, ShortCharacterResultsArePaddedWithBlanks) {
    make_people();
    ASSERT_EQ(append("X", 40), 0);
    ASSERT_GE(ndx_create("agegroup", "IIF(AGE>30,'OLD','YOUNG')", false, false), 0);
    // Appended after the index exists, so this key goes in through the update path, not the build.
    ASSERT_EQ(append("Y", 10), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<NdxEntry> entries;
    ASSERT_EQ(ndx_check("AGEGROUP.NDX", &entries), "");
    ASSERT_EQ(entries.size(), 2u);
    // The key length is 5, the length of YOUNG, so OLD is padded with two blanks.
    EXPECT_EQ(std::string(entries[0].key.begin(), entries[0].key.end()), "OLD  ");
    EXPECT_EQ(std::string(entries[1].key.begin(), entries[1].key.end()), "YOUNG");
}

TEST_F(NdxTest, ChangingAnIndexedFieldMovesItsKey) {
    make_people();
    ASSERT_EQ(append("SMITH"), 0);
    ASSERT_EQ(append("JONES"), 0);
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    ASSERT_EQ(dbf_go(1), 0);
    ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "BROWN"), 0);
    ASSERT_EQ(dbf_write(1), 0);
    // The old key's entry is gone, so SMITH now finds nothing.
    EXPECT_EQ(seek("SMITH"), 3);
    EXPECT_EQ(seek("BROWN"), 0);
    EXPECT_EQ(dbf_recno(), 1);
    // BROWN (record 1) now sorts before JONES (record 2).
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2}));
}

TEST_F(NdxTest, UniqueIndexRefusesDuplicates) {
    make_people();
    ASSERT_EQ(append("SMITH"), 0);
    ASSERT_GE(ndx_create("uniq", "NAME", true, false), 0);
    g_errors.clear();
    // The refused append reports 714 once and adds no record; the table stays usable for a
    // distinct key.
    EXPECT_EQ(append("SMITH"), -2);
    EXPECT_EQ(g_errors, std::vector<int>{714});
    EXPECT_EQ(dbf_reccount(), 1);
    EXPECT_EQ(append("JONES"), 0);
}

TEST_F(NdxTest, FailedUniqueBuildClosesTheIndex) {
    make_people();
    ASSERT_EQ(append("SMITH"), 0);
    ASSERT_EQ(append("SMITH"), 0);
    g_errors.clear();
    // The two SMITH records make the create fail with 714, and the index is then not open.
    EXPECT_LT(ndx_create("uniq", "NAME", true, false), 0);
    EXPECT_EQ(g_errors, std::vector<int>{714});
    EXPECT_LT(ndx_find("uniq"), 0);
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 2}));  // record order: no index is used
}

TEST_F(NdxTest, ReopeningChecksTheKeyAgainstTheTable) {
    make_people();
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    const FieldDef defs[] = {{"name", 'C', 12, 0}};
    // Recreated with a 12-character NAME, the table no longer matches the index's 10-byte key, so
    // opening fails with 716.
    ASSERT_EQ(dbf_create("people", defs, 1, false), 0);
    ASSERT_GE(dbf_open("people"), 0);
    g_errors.clear();
    EXPECT_LT(ndx_open("byname"), 0);
    EXPECT_EQ(g_errors, std::vector<int>{716});
}

// Random inserts and deletes against a model; the tree is checked after every round.
TEST_F(NdxTest, RandomUpdatesMatchAMultimap) {
    make_people();
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    // A fixed seed makes a failure repeat with the same inserts and changes.
    std::mt19937 rng(12345);
    std::multimap<std::string, int32_t> model;
    std::map<int32_t, std::string> records;
    auto key_text = [&](int v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "K%05d", v);
        std::string s(buf);
        // Padded to the field width so the model's strings equal the 10-byte index keys byte for
        // byte.
        s.resize(10, ' ');
        return s;
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 500; ++i) {
            // Only 300 distinct values across 3000 appends, so many records share a key.
            std::string k = key_text(static_cast<int>(rng() % 300));
            ASSERT_EQ(append(k.c_str()), 0);
            model.emplace(k, dbf_recno());
            records[dbf_recno()] = k;
        }
        // Changing a record's key deletes its old entry and inserts the new one.
        for (int i = 0; i < 400; ++i) {
            // Records are numbered 1 to records.size() without gaps, since every record was
            // appended here.
            int32_t r = static_cast<int32_t>(1 + rng() % records.size());
            std::string k = key_text(static_cast<int>(rng() % 300));
            ASSERT_EQ(dbf_go(r), 0);
            ASSERT_EQ(fld_put_text(fld_by_name("NAME"), k.c_str()), 0);
            ASSERT_EQ(dbf_write(r), 0);
            // Only this record's model entry is removed; other records may share the old key.
            auto range = model.equal_range(records[r]);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second == r) {
                    model.erase(it);
                    break;
                }
            }
            model.emplace(k, r);
            records[r] = k;
        }
        // Writes every index's changed blocks so ndx_check reads the current tree from the file.
        ASSERT_EQ(ndx_flush(-1), 0);
        std::vector<NdxEntry> entries;
        ASSERT_EQ(ndx_check("BYNAME.NDX", &entries), "") << "round " << round;
        ASSERT_EQ(entries.size(), model.size());
        // Same keys in the same order; equal keys may hold their records in any order.
        std::multimap<std::string, int32_t> walked;
        auto it = model.begin();
        for (const NdxEntry& e : entries) {
            std::string k(e.key.begin(), e.key.end());
            ASSERT_EQ(k, it->first);
            ++it;
            walked.emplace(k, static_cast<int32_t>(e.record));
        }
        for (auto& [k, r] : model) {
            auto range = walked.equal_range(k);
            bool found = false;
            for (auto w = range.first; w != range.second; ++w) found |= w->second == r;
            ASSERT_TRUE(found) << k << " " << r;
        }
        // Skipping backwards visits the same entries in reverse.
        std::vector<int32_t> forward = order(), backward;
        for (int r = dbf_bottom(); r == 0; r = dbf_skip(-1)) {
            backward.push_back(dbf_recno());
            // Caps a backward walk that runs past the forward count, so a broken link fails the
            // compare instead of hanging.
            if (backward.size() > forward.size()) break;
        }
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward);
    }
}

TEST_F(NdxTest, DeletingEveryKeyLeavesAnEmptyRoot) {
    make_people();
    // 200 keys need more than one 28-key leaf, so the tree starts with a branch root.
    for (int i = 0; i < 200; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d", i);
        ASSERT_EQ(append(name), 0);
    }
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    for (int32_t r = 1; r <= 200; ++r) {
        ASSERT_EQ(dbf_go(r), 0);
        ASSERT_EQ(fld_put_text(fld_by_name("NAME"), "ZZ"), 0);
        ASSERT_EQ(dbf_write(r), 0);
    }
    int16_t s = ndx_find("byname");
    // ZZ padded with blanks to the full 10 bytes, as the index holds it.
    std::vector<uint8_t> key(10, ' ');
    key[0] = key[1] = 'Z';
    NdxKey k;
    k.text = key.data();
    k.length = 10;
    for (int32_t r = 1; r <= 200; ++r) ASSERT_EQ(ndx_delete(s, k, r), 0);
    // Deleting an entry that is already gone gives 1, not an error.
    EXPECT_EQ(ndx_delete(s, k, 1), 1);
    // With no entries left, ndx_top gives 3, and the flushed file checks with no entries.
    EXPECT_EQ(ndx_top(s), 3);
    ASSERT_EQ(ndx_flush(-1), 0);
    std::vector<NdxEntry> entries;
    EXPECT_EQ(ndx_check("BYNAME.NDX", &entries), "");
    EXPECT_TRUE(entries.empty());
}

// Damaged files: each gives 711 (or a read error), never a crash or an endless walk.
TEST_F(NdxTest, DamagedIndexesAreRefused) {
    make_people();
    for (int i = 0; i < 100; ++i) {
        char name[16];
        // 37 and 100 share no factor, so i*37 mod 100 gives each of N000 to N099 once, in mixed
        // order.
        std::snprintf(name, sizeof name, "N%03d", (i * 37) % 100);
        ASSERT_EQ(append(name), 0);
    }
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    const std::vector<uint8_t> good = file("BYNAME.NDX");
    uint32_t root = get_u32le(&good[0]);
    // 100 keys fill more than one leaf, so the cases that damage the root hit a node with
    // children.
    ASSERT_GT(root, 1u);  // a tree with a branch root
    struct Damage {
        const char* what;
        void (*apply)(std::vector<uint8_t>&, uint32_t root);
        // true: ndx_open refuses the header fault; false: open succeeds and the fault shows only
        // when the tree is walked.
        bool at_open;
    } cases[] = {
        {"key length 0", [](std::vector<uint8_t>& f, uint32_t) { put_u16le(&f[12], 0); }, true},
        {"key length 101", [](std::vector<uint8_t>& f, uint32_t) { put_u16le(&f[12], 101); }, true},
        {"entry size", [](std::vector<uint8_t>& f, uint32_t) { put_u16le(&f[18], 30); }, true},
        {"keys per block", [](std::vector<uint8_t>& f, uint32_t) { put_u16le(&f[14], 50); }, true},
        {"root past the end", [](std::vector<uint8_t>& f, uint32_t) { put_u32le(&f[0], 999); },
         true},
        {"expression without NUL",
         [](std::vector<uint8_t>& f, uint32_t) { std::memset(&f[24], 'A', 256); }, true},
        {"count too large", [](std::vector<uint8_t>& f, uint32_t r) { put_u32le(&f[r * 512], 40); },
         false},
        {"child out of range",
         [](std::vector<uint8_t>& f, uint32_t r) { put_u32le(&f[r * 512 + 4], 5000); }, false},
        {"child loops to the root",
         [](std::vector<uint8_t>& f, uint32_t r) { put_u32le(&f[r * 512 + 4], r); }, false},
    };
    // Each case starts from the good bytes, so one case's damage never carries into the next.
    for (const Damage& d : cases) {
        std::vector<uint8_t> bad = good;
        d.apply(bad, root);
        ASSERT_EQ(dos::write_file_safely("BYNAME.NDX", bad), dos::kOk);
        ASSERT_GE(dbf_open("people"), 0);
        g_errors.clear();
        int16_t s = ndx_open("byname");
        if (d.at_open) {
            EXPECT_LT(s, 0) << d.what;
            EXPECT_EQ(g_errors, std::vector<int>{711}) << d.what;
        } else {
            ASSERT_GE(s, 0) << d.what;
            int steps = 0;
            // A loop in the tree would walk forever; 1000 steps, ten times the record count, marks
            // that as a failure.
            for (int r = dbf_top(); r == 0 && steps < 1000; r = dbf_skip(1)) ++steps;
            EXPECT_LT(steps, 1000) << d.what;
            (void)seek("N050");
            // The seek must descend through the damaged root, and the first error reported is 711.
            ASSERT_FALSE(g_errors.empty()) << d.what;
            EXPECT_EQ(g_errors[0], 711) << d.what;
        }
        (void)dbf_close_all();
    }
}

TEST_F(NdxTest, IndexFollowsAppendsInRandomOrder) {
    make_people();
    ASSERT_GE(ndx_create("byage", "AGE", false, false), 0);
    std::mt19937 rng(7);
    std::vector<double> ages;
    for (int i = 0; i < 2000; ++i) {
        // Ages 0 to 99999 in random order, so most appends land inside the tree rather than at its
        // end.
        double a = static_cast<double>(rng() % 100000);
        ages.push_back(a);
        ASSERT_EQ(append("X", a), 0);
    }
    std::vector<int32_t> recs = order();
    ASSERT_EQ(recs.size(), ages.size());
    for (size_t i = 1; i < recs.size(); ++i) {
        // Record numbers start at 1, so record r's age is ages[r − 1]; each entry's age must not
        // exceed the next one's.
        ASSERT_LE(ages[static_cast<size_t>(recs[i - 1] - 1)],
                  ages[static_cast<size_t>(recs[i] - 1)]);
    }
    SeekKey k;
    k.is_text = false;
    k.number = ages[1234];
    EXPECT_EQ(dbf_seek(k), 0);
    // Ages may repeat, so the found record is checked by its age, not its number.
    EXPECT_EQ(ages[static_cast<size_t>(dbf_recno() - 1)], ages[1234]);
}

}  // namespace
}  // namespace zant::table

namespace zant::table {
namespace {

// More keys than one sort buffer holds: sorted runs go through a temporary file, are merged, and
// the file is gone afterwards. Equal keys keep record order.
TEST_F(NdxTest, LargeBuildsMergeRunsThroughATemporaryFile) {
    const FieldDef defs[] = {{"long", 'C', 100, 0}};
    ASSERT_EQ(dbf_create("wide", defs, 1, false), 0);
    ASSERT_GE(dbf_open("wide"), 0);
    std::mt19937 rng(11);
    std::multimap<std::string, int32_t> model;
    for (int32_t r = 1; r <= 3000; ++r) {
        std::string k(100, ' ');
        // snprintf writes V, four digits and a NUL at offset 5; that NUL becomes a blank, so the
        // key is blank-padded to 100 characters.
        std::snprintf(k.data(), 10, "V%04u", static_cast<unsigned>(rng() % 1500));
        k[5] = ' ';
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("LONG"), k.c_str()), 0);
        ASSERT_EQ(dbf_write(0), 0);
        // emplace puts an equal key after those already there, so the model lists equal keys in
        // record order.
        model.emplace(k, r);
    }
    ASSERT_GE(ndx_create("wide", "LONG", false, false), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<NdxEntry> entries;
    ASSERT_EQ(ndx_check("WIDE.NDX", &entries), "");
    ASSERT_EQ(entries.size(), model.size());
    size_t i = 0;
    for (auto& [k, r] : model) {
        ASSERT_EQ(std::string(entries[i].key.begin(), entries[i].key.end()), k) << i;
        // Records are compared too, since the build must keep equal keys in record order.
        ASSERT_EQ(entries[i].record, static_cast<uint32_t>(r)) << i;
        ++i;
    }
    // No file whose name begins with DB is left in the test directory after the build.
    for (const auto& f : std::filesystem::directory_iterator(harness_.dir())) {
        EXPECT_FALSE(f.path().filename().string().starts_with("DB")) << f.path();
    }
}

// What a writer killed between writing a record and indexing it leaves: the record in the table,
// not in the index, and the index marked as being changed. The next user of the index rebuilds
// it, keeping what its own call was doing; an unmarked index is trusted as it is.
TEST_F(NdxTest, AnIndexLeftMarkedByAKilledWriterIsRebuiltOnItsNextUse) {
    make_people();
    ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
    ASSERT_EQ(append("BAKER"), 0);
    ASSERT_EQ(append("ADAMS"), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    ASSERT_EQ(ndx_check("BYNAME.NDX"), "");
    EXPECT_EQ(file("BYNAME.NDX")[8], 0);  // the mark is cleared once a change is done
    // A record the index never heard of, as a killed writer leaves it.
    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_EQ(append("CLARK"), 0);
    ASSERT_EQ(dbf_close_all(), 0);
    std::vector<uint8_t> marked = file("BYNAME.NDX");
    // Sets the mark byte at offset 8 by hand, over an index that lacks CLARK.
    marked[8] = 1;
    ASSERT_EQ(dos::write_file_safely("BYNAME.NDX", marked), dos::kOk);

    ASSERT_GE(dbf_open("people"), 0);
    ASSERT_GE(ndx_open("byname"), 0);
    // The rebuild happens inside an append, whose record buffer it must leave alone.
    ASSERT_EQ(append("DAVIS"), 0);
    EXPECT_TRUE(g_errors.empty());
    // ADAMS, BAKER, CLARK, DAVIS: CLARK, known only to the table, is in the rebuilt index, and
    // DAVIS went in afterwards with its own values.
    EXPECT_EQ(order(), (std::vector<int32_t>{2, 1, 3, 4}));
    EXPECT_EQ(seek("CLARK"), 0);
    EXPECT_EQ(dbf_recno(), 3);
    ASSERT_EQ(dbf_close_all(), 0);
    EXPECT_EQ(ndx_check("BYNAME.NDX"), "");
    // The rebuild wrote the header with the mark cleared.
    EXPECT_EQ(file("BYNAME.NDX")[8], 0);
}

// The blocks a full node splits into, byte for byte: the lower half of the node's entries goes to
// a new block at the end of the file before the new entry is placed, the separator is the new
// block's last key, and in a branch that entry becomes the new block's rightmost pointer.
TEST_F(NdxTest, SplitsKeepTheLowerHalfInANewBlockBeforeTheEntryGoesIn) {
    struct Node {
        uint32_t child;
        uint32_t record;
        std::string key;  // blank-padded to the key length; empty: zero bytes
    };
    struct Block {
        uint32_t number;
        uint32_t keys;
        std::vector<Node> entries;
    };
    // Entries prefixN for N from first to last, each with record N and child 0, after any entries
    // given.
    auto keyed = [](const char* prefix, int first, int last, std::vector<Node> before = {}) {
        for (int i = first; i <= last; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "%s%02d", prefix, i);
            before.push_back({0, static_cast<uint32_t>(i), text});
        }
        return before;
    };
    struct Case {
        const char* what;
        int key_length;
        std::vector<std::pair<std::string, uint32_t>> inserts;  // key, record
        uint32_t root;
        std::vector<Block> blocks;
    };
    std::vector<std::pair<std::string, uint32_t>> b01_to_b28;
    for (const Node& n : keyed("B", 1, 28)) b01_to_b28.push_back({n.key, n.record});
    b01_to_b28.push_back({"A00", 29});
    std::vector<Node> lower = keyed("B", 1, 14);
    // The lower half B01–B14 with A00, record 29, at its front.
    lower.insert(lower.begin(), {0, 29, "A00"});
    std::vector<std::pair<std::string, uint32_t>> k01_to_k13;
    for (const Node& n : keyed("K", 1, 13)) k01_to_k13.push_back({n.key, n.record});
    // Case one: B01–B28 fill leaf 1 and A00 splits it; B01–B14 go to new block 2, where A00 joins
    // them, block 1 keeps B15–B28, and new root 3 holds B14→2 with 1 rightmost. Case two: leaf 1
    // splits at K05, K07, K09, K11 and K13, sending its lower two keys to blocks 2, 4, 5, 6 and 7.
    // The last split overfills root 3, so K02→2 and K04→4 move to block 8, and new root 9 holds
    // K04→8 with 3 rightmost.
    const Case cases[] = {
        {"a leaf of 28 keys and a key before all",
         10,
         b01_to_b28,
         3,
         {{1, 14, keyed("B", 15, 28)}, {2, 15, lower}, {3, 1, {{2, 0, "B14"}, {1, 0, ""}}}}},
        // Four keys a block: five leaf splits in ascending order, the fifth splitting the root.
        {"ascending keys, four a block",
         100,
         k01_to_k13,
         9,
         {{1, 3, keyed("K", 11, 13)},
          {2, 2, keyed("K", 1, 2)},
          {3, 3, {{5, 0, "K06"}, {6, 0, "K08"}, {7, 0, "K10"}, {1, 0, ""}}},
          {4, 2, keyed("K", 3, 4)},
          {5, 2, keyed("K", 5, 6)},
          {6, 2, keyed("K", 7, 8)},
          {7, 2, keyed("K", 9, 10)},
          {8, 1, {{2, 0, "K02"}, {4, 0, "K04"}}},
          {9, 1, {{8, 0, "K04"}, {3, 0, ""}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldDef defs[] = {{"key", 'C', c.key_length, 0}};
        ASSERT_EQ(dbf_create("split", defs, 1, false), 0);
        ASSERT_GE(dbf_open("split"), 0);
        ASSERT_GE(ndx_create("split", "KEY", false, false), 0);
        // Each key is a separate append into an index made on the empty table, so the tree grows
        // only through splits; each record number must match its expected entry.
        for (const auto& [key, record] : c.inserts) {
            std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
            ASSERT_EQ(fld_put_text(fld_by_name("KEY"), key.c_str()), 0);
            ASSERT_EQ(dbf_write(0), 0);
            ASSERT_EQ(dbf_recno(), static_cast<int32_t>(record));
        }
        ASSERT_EQ(dbf_close_all(), 0);
        std::vector<uint8_t> f = file("SPLIT.NDX");
        // The header plus exactly the listed blocks, with no other block in the file.
        ASSERT_EQ(f.size(), (c.blocks.size() + 1) * 512);
        EXPECT_EQ(get_u32le(&f[0]), c.root);
        EXPECT_EQ(get_u32le(&f[4]), c.blocks.size() + 1);
        // Each entry holds a 4-byte child, a 4-byte record and then the key, starting after the
        // block's 4-byte count.
        const size_t entry_size = static_cast<size_t>(c.key_length) + 8;
        for (const Block& b : c.blocks) {
            std::vector<uint8_t> want(512, 0);
            put_u32le(&want[0], b.keys);
            for (size_t i = 0; i < b.entries.size(); ++i) {
                const Node& n = b.entries[i];
                const size_t at = 4 + i * entry_size;
                put_u32le(&want[at], n.child);
                put_u32le(&want[at + 4], n.record);
                // An empty key leaves its bytes zero, as in a rightmost entry that holds only a
                // child.
                for (size_t j = 0; !n.key.empty() && j < static_cast<size_t>(c.key_length); ++j) {
                    if (at + 8 + j < 512) want[at + 8 + j] = j < n.key.size() ? n.key[j] : ' ';
                }
            }
            std::vector<uint8_t> got(f.begin() + b.number * 512, f.begin() + (b.number + 1) * 512);
            EXPECT_EQ(got, want) << "block " << b.number;
        }
        EXPECT_EQ(ndx_check("SPLIT.NDX"), "");
    }
}

}  // namespace
}  // namespace zant::table
