/*
 * Tests for the engine core: error texts and message lines and how they reach the reporter and
 * fatal handler, the comparison set under exact mode, file-name defaulting, slot pools and their
 * growth budget, the sort, the fixed-width field conversions, and file opening and region locks.
 * Each test starts from an unstarted engine because the fixture resets it first. The fixture also
 * installs a reporter and a fatal handler that only record what they receive, so a test can check
 * every report. EngineFileTest adds a plat::testing::Harness member for the tests that open files
 * and take locks.
 */
#include "runtime/table/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing.h"

namespace zant::table {
namespace {

// One call of the installed reporter: the error number and the whole message line it was given.
struct Reported {
    int number;
    std::string line;
};
// Globals, because the reporter and fatal handler are plain function pointers, so the lambdas
// installed below must be captureless and cannot hold state.
std::vector<Reported> g_reported;
std::vector<int> g_fatal;

class EngineTest : public ::testing::Test {
  protected:
    // Resetting first matters because an engine left started by an earlier test would make
    // engine_init return -1.
    void SetUp() override {
        engine_reset();
        g_reported.clear();
        g_fatal.clear();
        set_error_reporter([](int n, const std::string& line) { g_reported.push_back({n, line}); });
        set_fatal_handler([](int n) { g_fatal.push_back(n); });
    }
    // Removes the hooks so that nothing after these tests pushes into the globals.
    void TearDown() override {
        engine_reset();
        set_error_reporter(nullptr);
        set_fatal_handler(nullptr);
    }
};

// 700's text starts with a small letter, so there is no colon; 706's starts with a capital, giving
// "Error: "; 728's text itself begins with ":", hence the double colon; 737 has no text, so only
// its extras follow "Error".
TEST_F(EngineTest, ErrorLinesFollowTheTextsCase) {
    struct Case {
        int number;
        std::initializer_list<std::string_view> extras;
        const char* line;
    };
    // Long enough that "Error writing to file X.DBF" (27 characters) plus a blank and 60
    // characters comes to 88, past the 79 limit.
    const std::string long_name(60, 'N');
    const Case cases[] = {
        {700, {}, "Error creating file"},
        {706, {}, "Error: No open database"},
        {705, {"SALES.DBF"}, "Error: File is not a database: SALES.DBF"},
        {700, {"Too Many Fields", "BIG"}, "Error creating file Too Many Fields BIG"},
        {728, {}, "Error: : '(' missing in expression"},
        {737, {"M"}, "Error M"},
        {714, {"A.NDX", "Key:", "x"}, "Error: Key is not unique A.NDX Key: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(db_error_line(c.number, c.extras), c.line);
    }
    // An extra string that would pass 79 characters ends the list, even if a later one would fit.
    std::string line = db_error_line(703, {"X.DBF", long_name, "n"});
    EXPECT_EQ(line, "Error writing to file X.DBF");
    // "Error writing to file " is 22 characters, so there are 57 'F's and the line is exactly 79
    // characters, which shows the limit is inclusive.
    std::string fits(79 - std::string("Error writing to file ").size(), 'F');
    EXPECT_EQ(db_error_line(703, {fits}).size(), 79u);
    // 699 lies just below the range and 736 is its last number.
    EXPECT_EQ(db_error_text(699), nullptr);
    EXPECT_STREQ(db_error_text(736), "Unknown field name :");
}

// Every engine error as its line reaches the message line: "Error", a colon unless the text
// starts with a small letter, then the text.
TEST_F(EngineTest, EveryErrorNumberReportsItsLine) {
    // One row for each number from 700 to 736.
    const struct {
        int number;
        const char* line;
    } errors[] = {
        {700, "Error creating file"},
        {701, "Error opening file"},
        {702, "Error reading from file"},
        {703, "Error writing to file"},
        {704, "Error closing file"},
        {705, "Error: File is not a database:"},
        {706, "Error: No open database"},
        {707, "Error: Record length is too large"},
        {708, "Error changing database size"},
        {709, "Error building index file"},
        {710, "Error closing index file"},
        {711, "Error: File is not an index file"},
        {712, "Error index file is missing a key"},
        {713, "Error index file record does not exist"},
        {714, "Error: Key is not unique"},
        {715, "Error: Key evaluates to logical result"},
        {716, "Error: Key length or type has changed"},
        {717, "Error: Key length over 100 characters"},
        {718, "Error: Seek on database with no index file"},
        {719, "Error locking a file"},
        {720, "Error unlocking a file"},
        {721, "Error: Database not located while evaluating expression"},
        {722, "Error executing null expression"},
        {723, "Error: Illegal date"},
        {724, "Error: Expecting \",\" or \")\" while evaluating expression"},
        {725, "Error: Expression is not complete"},
        {726, "Error: Overflow while evaluating expression"},
        {727, "Error: Parameter or operator has the wrong type"},
        {728, "Error: : '(' missing in expression"},
        {729, "Error: Unrecognized function in expression"},
        {730, "Error: Unrecognized operator in expression"},
        {731, "Error: Unrecognized value in expression"},
        {732, "Error: Unterminated string in expression"},
        {733, "Error: Out of memory"},
        {734, "Error: Memory allocation error"},
        {735, "Error: Internal error"},
        {736, "Error: Unknown field name :"},
    };
    for (const auto& e : errors) {
        SCOPED_TRACE(e.number);
        // Cleared for each number, so the size check sees only this call's report.
        g_reported.clear();
        EXPECT_EQ(db_error(e.number), 1);
        ASSERT_EQ(g_reported.size(), 1u);
        EXPECT_EQ(g_reported[0].number, e.number);
        EXPECT_EQ(g_reported[0].line, e.line);
    }
    // Only the three fatal ones end the run.
    EXPECT_EQ(g_fatal, (std::vector<int>{733, 734, 735}));
}

TEST_F(EngineTest, ErrorsReachTheReporterOnceAndFatalOnesEndTheRun) {
    EXPECT_EQ(db_error(706), 1);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0].number, 706);
    EXPECT_TRUE(g_fatal.empty());
    for (int n : {733, 734, 735}) db_error(n, {"x"});
    EXPECT_EQ(g_fatal, (std::vector<int>{733, 734, 735}));
}

TEST_F(EngineTest, ComparisonSetFollowsExactMode) {
    // With no arguments the defaults are used; the second call fails because the engine has
    // already started.
    ASSERT_EQ(engine_init(), 0);
    EXPECT_EQ(engine_init(), -1);  // started already
    const CompareSet& c = engine().compare;
    EXPECT_NE(c.block("abc", "ABC", 3), 0);
    // In exact mode 'A' (65) sorts before 'a' (97), so the result is negative.
    EXPECT_LT(c.whole("ABC", "abc"), 0);
    db_set_exact(false);
    EXPECT_EQ(engine().compare.block("abc", "ABC", 3), 0);
    EXPECT_EQ(engine().compare.whole("abc", "ABC"), 0);
    // Only the first 3 characters are compared, so 'X' and 'y' in fourth place are never looked
    // at.
    EXPECT_EQ(engine().compare.prefix("abcX", "ABCy", 3), 0);
    // Folding does not make a 3-character string equal to a 4-character one.
    EXPECT_NE(engine().compare.whole("abc", "ABCD"), 0);
    // Only a-z fold: bytes above 127 compare as themselves, unsigned.
    EXPECT_LT(engine().compare.block("\x7f", "\x80", 1), 0);
    // Bytes above 127 are never treated as a case pair.
    EXPECT_NE(engine().compare.block("\x84", "\x8e", 1), 0);
    db_set_exact(true);
    EXPECT_NE(engine().compare.block("abc", "ABC", 3), 0);
}

TEST_F(EngineTest, FileNamesGetTheDefaultExtension) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A dot in a directory component does not count; only the last component decides. Trailing
    // blanks are dropped before the extension is added.
    const Case cases[] = {
        {"sales", "SALES.DBF"},
        {"C:\\DATA.V1\\sales", "C:\\DATA.V1\\SALES.DBF"},
        {"data.v1/sales", "DATA.V1/SALES.DBF"},
        {"sales.old", "SALES.OLD"},
        {"sales   ", "SALES.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(db_file_name(c.in, ".DBF"), c.out);
    }
    // An extension given without its dot still gets one.
    EXPECT_EQ(db_file_name("x", "NDX"), "X.NDX");
    std::string base(70, 'a');
    // 70 characters are cut to 64 before the extension is added.
    EXPECT_EQ(db_file_name(base, ".DBF"), std::string(64, 'A') + ".DBF");
}

struct Item {
    int value;
};

TEST_F(EngineTest, PoolsLinkFreeAndGrowWithinTheirBudget) {
    SlotPool<Item> pool;
    // A growth step of 0 still lets the pool grow, one slot at a time, as the third allocation
    // shows.
    ASSERT_EQ(pool.createblk(2, 100, 0), PoolStatus::Ok);
    PoolStatus st;
    // After -1 a new chain starts; any other value links the new slot after that slot, so a, b and
    // c form the chain a→b→c.
    int16_t a = pool.allocblk(-1, st);
    int16_t b = pool.allocblk(a, st);
    int16_t c = pool.allocblk(b, st);  // grows by one
    ASSERT_EQ(st, PoolStatus::Ok);
    EXPECT_EQ(pool.capacity(), 3);
    EXPECT_EQ((std::vector<int16_t>{a, b, c}), (std::vector<int16_t>{0, 1, 2}));
    EXPECT_EQ(pool.next(a), b);
    EXPECT_EQ(pool.previous(c), b);
    // Swap: c goes after a, then a after c.
    pool.linkblk(a, c, true);
    EXPECT_EQ(pool.next(c), a);
    EXPECT_EQ(pool.next(a), b);
    // Here free_blk returns the slot that came before the freed one in its chain, and -1 at 379
    // once c has no neighbour left.
    EXPECT_EQ(pool.free_blk(a), c);
    EXPECT_EQ(pool.next(c), b);
    // A double free gives -2, which pool_free turns into report 735.
    EXPECT_EQ(pool.free_blk(a), -2);
    EXPECT_EQ(pool.allocblk(-1, st), a);  // the freed slot is reused first
    EXPECT_EQ(pool.free_blk(b), c);
    EXPECT_EQ(pool.free_blk(c), -1);

    SlotPool<Item> big;
    ASSERT_EQ(big.createblk(10, kTableSlotBytes, kPoolGrowth), PoolStatus::Ok);
    // Growth goes in whole steps of five while the pool stays within its byte budget.
    int fit = (kMaxPoolBytes - kPoolHeaderBytes) / kTableSlotBytes;
    // For example, if fit were 37, limit = 10 + 27/5*5 = 35: growing to 40 would pass the budget,
    // so growth stops at 35.
    int limit = 10 + (fit - 10) / kPoolGrowth * kPoolGrowth;
    for (int i = 0; i < limit; ++i) ASSERT_GE(big.allocblk(-1, st), 0) << i;
    EXPECT_EQ(big.allocblk(-1, st), -1);
    EXPECT_EQ(st, PoolStatus::TooLarge);
    // A pool of 1000 slots of 100 bytes is refused when it is created, not when it grows.
    EXPECT_EQ(big.createblk(1000, 100, 5), PoolStatus::TooLarge);
}

TEST_F(EngineTest, PoolThatCannotGrowReports734) {
    // The tables pool starts with a single slot, so every later slot comes from growth steps of
    // kPoolGrowth.
    ASSERT_EQ(engine_init(1, 1, 1), 0);
    std::vector<int16_t> taken;
    for (;;) {
        // The loop stops at the first failure, so pool_alloc makes exactly one report.
        int16_t s = pool_alloc(engine().tables, -1);
        if (s < 0) break;
        taken.push_back(s);
    }
    int fit = (kMaxPoolBytes - kPoolHeaderBytes) / kTableSlotBytes;
    EXPECT_EQ(taken.size(), static_cast<size_t>(1 + (fit - 1) / kPoolGrowth * kPoolGrowth));
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0].line, "Error: Memory allocation error createblk");
    // 734 is fatal, so the handler receives it; this handler only records it, so the test goes on.
    EXPECT_EQ(g_fatal, std::vector<int>{734});
}

// Returns -1, 0 or 1 without subtracting, because pattern 3 uses the full int range, where x - y
// could overflow.
int compare_ints(const void* a, const void* b) {
    int x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y;
}

TEST_F(EngineTest, SortOrdersLikeTheStandardSort) {
    std::mt19937 rng(7);
    // The sizes include the empty and single-element edges, a few small counts and larger arrays.
    for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 100u, 4096u}) {
        for (int pattern = 0; pattern < 4; ++pattern) {
            std::vector<int> v(n);
            for (size_t i = 0; i < n; ++i) {
                // The patterns are many duplicates (values 0 to 49), ascending, descending, and
                // the full int range.
                v[i] = pattern == 0   ? static_cast<int>(rng() % 50)
                       : pattern == 1 ? static_cast<int>(i)
                       : pattern == 2 ? static_cast<int>(n - i)
                                      : static_cast<int>(rng());
            }
            std::vector<int> expect = v;
            std::sort(expect.begin(), expect.end());
            db_sort(v.data(), v.size(), sizeof(int), compare_ints);
            // Comparing against std::sort is enough even though db_sort is not stable: equal ints
            // cannot be told apart.
            ASSERT_EQ(v, expect) << n << " " << pattern;
        }
    }
}

TEST_F(EngineTest, SortOfManyEqualOrSortedKeysKeepsTheStackShallow) {
    // Each level of recursion would take a frame; a million sorted keys or ten thousand equal
    // ones would need that many frames if the larger part were recursed into.
    std::vector<int> sorted(1000000);
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<int>(i);
    db_sort(sorted.data(), sorted.size(), sizeof(int), compare_ints);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    std::vector<int> equal(10000, 5);
    db_sort(equal.data(), equal.size(), sizeof(int), compare_ints);
    EXPECT_EQ(equal, std::vector<int>(10000, 5));
}

TEST_F(EngineTest, FieldTextToNumbers) {
    // Leading blanks are skipped and reading stops at the first non-digit.
    EXPECT_EQ(fld2long("   42abc", 8), 42);
    EXPECT_EQ(fld2long("-17", 3), -17);
    // The length limits the read to "12".
    EXPECT_EQ(fld2long("123", 2), 12);
    // 120 nines overflow a long and saturate at LONG_MAX.
    EXPECT_EQ(fld2long(std::string(120, '9').c_str(), 120), LONG_MAX);
    EXPECT_EQ(fld2dbl("  -12.50", 8), -12.5);
    EXPECT_EQ(fld2dbl("1.5e3 ", 6), 1500.0);
    // An exponent with no digits is not taken, leaving 1.5.
    EXPECT_EQ(fld2dbl("1.5e", 4), 1.5);
    // Text that is not a number, such as the stars of an overflowed field, reads as 0; so do hex
    // and "inf" below.
    EXPECT_EQ(fld2dbl("******", 6), 0.0);
    EXPECT_EQ(fld2dbl("0x10", 4), 0.0);
    EXPECT_EQ(fld2dbl("inf", 3), 0.0);
    EXPECT_EQ(fld2dbl("12345", 3), 123.0);
}

TEST_F(EngineTest, LongsIntoFixedWidthText) {
    struct Case {
        long value;
        int width;
        const char* out;
    };
    const Case cases[] = {
        {-5, 3, " -5"}, {1234, 3, "***"}, {7, -2, "07"},   {0, 3, "  0"},
        {-12, 2, "**"}, {-12, 3, "-12"},  {5, -4, "0005"}, {LONG_MIN, 30, nullptr},
    };
    for (const Case& c : cases) {
        // Zero-filled, so the written characters end at a NUL whether or not long2fld writes one.
        char out[40] = {};
        long2fld(c.value, out, c.width);
        if (c.out) {
            EXPECT_EQ(std::string(out), c.out) << c.value;
        } else {
            EXPECT_EQ(fld2long(out, 30), c.value);
        }
    }
}

TEST_F(EngineTest, NumbersIntoNumericFields) {
    struct Case {
        double value;
        int width;
        int decimals;
        const char* out;
        bool fits;
    };
    // 0.5 in width 3 drops the leading zero to give ".50", but -0.5 needs "-.50", four characters,
    // and so gives stars. 99.96 rounds up to "100.0". 0.125 and -2.5 show rounding half away from
    // zero. With width 1, 1.5 rounds to the whole "2".
    const Case cases[] = {
        {3.14159, 8, 2, "    3.14", true}, {-0.5, 5, 2, "-0.50", true},
        {0.5, 3, 2, ".50", true},          {-0.5, 3, 1, "-.5", true},
        {-0.5, 3, 2, "***", false},        {-5, 3, 0, " -5", true},
        {1234, 3, 0, "***", false},        {99.96, 5, 1, "100.0", true},
        {12345.678, 5, 2, "*****", false}, {0.125, 5, 2, " 0.13", true},
        {-2.5, 4, 0, "  -3", true},        {1e300, 10, 2, "**********", false},
        {NAN, 5, 2, "*****", false},       {1.5, 1, 2, "2", true},
        {0.05, 6, 2, "  0.05", true},      {1, 20, 16, "   1.000000000000000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        char out[40] = {};
        EXPECT_EQ(format_numeric_field(c.value, out, c.width, c.decimals), c.fits);
        EXPECT_EQ(std::string(out), c.out);
    }
    // Foreign tables may have numeric fields longer than any formatting buffer.
    std::vector<char> wide(300, '#');
    // 1e250 has 251 digits; with "-" and ".00" that is exactly 255 characters, and wide[255] shows
    // nothing is written past the width.
    ASSERT_TRUE(format_numeric_field(-1e250, wide.data(), 255, 2));
    EXPECT_EQ(wide[255], '#');
    EXPECT_EQ(std::string(wide.data() + 252, 3), ".00");
}

TEST_F(EngineTest, KeysAsText) {
    double v = 1234.5;
    // Trailing zeros are removed; 3 keeps its point, giving "3.".
    EXPECT_EQ(key2text(&v, 'N', 8), "1234.5");
    v = 3;
    EXPECT_EQ(key2text(&v, 'N', 8), "3.");
    v = 2451604;
    // A 'D' key is held as a double and comes back as its eight date characters.
    EXPECT_EQ(key2text(&v, 'D', 8), "20000229");
    v = 1e300;
    EXPECT_LE(key2text(&v, 'N', 8).size(), 34u);
    // The trailing NULs of a 'C' key are not part of its text.
    EXPECT_EQ(key2text("SMITH\0\0\0", 'C', 8), "SMITH");
}

class EngineFileTest : public EngineTest {
  protected:
    plat::testing::Harness harness_;
};

TEST_F(EngineFileTest, OpenModes) {
    auto h = db_open_file("NEW.DBF", OpenMode::CreateNew);
    ASSERT_NE(h, plat::dos::kNoHandle);
    ASSERT_EQ(plat::dos::close(h), plat::dos::kOk);
    // CreateNew refuses an existing file and reports 700 with the name; Replace below opens it
    // anyway.
    EXPECT_EQ(db_open_file("NEW.DBF", OpenMode::CreateNew), plat::dos::kNoHandle);
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0].line, "Error creating file NEW.DBF");
    EXPECT_EQ(db_open_file("NONE.DBF", OpenMode::Existing), plat::dos::kNoHandle);
    EXPECT_EQ(g_reported.back().line, "Error opening file NONE.DBF");
    h = db_open_file("NEW.DBF", OpenMode::Replace);
    ASSERT_NE(h, plat::dos::kNoHandle);
    ASSERT_EQ(plat::dos::close(h), plat::dos::kOk);
}

TEST_F(EngineFileTest, RegionLocksKeepOtherHandlesOut) {
    auto h1 = db_open_file("L.DBF", OpenMode::CreateNew);
    auto h2 = db_open_file("L.DBF", OpenMode::Existing);
    ASSERT_NE(h1, plat::dos::kNoHandle);
    ASSERT_NE(h2, plat::dos::kNoHandle);
    EXPECT_EQ(db_lock(h1, kLockBase + 5, 1, false), 0);
    // A second handle on the same file is refused the held byte (-2, no wait), gets the next byte,
    // and is refused a whole-file lock because that range covers byte 5.
    EXPECT_EQ(db_lock(h2, kLockBase + 5, 1, false), -2);
    EXPECT_EQ(db_lock(h2, kLockBase + 6, 1, false), 0);
    EXPECT_EQ(db_lock(h2, kLockBase, kFileLockLength, false), -2);

    // A waiting lock tells the wait hook when it starts waiting, then polls it; it gives up only
    // when the hook says so.
    static int starts, polls;
    starts = polls = 0;
    // The start call always returns true; polls return true twice and false on the third, so the
    // wait ends after 3 polls and reports 719.
    set_lock_wait_hook([](bool starting) {
        if (starting) return ++starts > 0;
        return ++polls < 3;
    });
    EXPECT_EQ(db_lock(h2, kLockBase + 5, 1, true), -1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(g_reported.back().number, 719);
    // A hook that refuses at the start gives up before any wait.
    set_lock_wait_hook([](bool starting) { return !starting; });
    EXPECT_EQ(db_lock(h2, kLockBase + 5, 1, true), -1);
    // Removed so that this counting hook is not called by later locks.
    set_lock_wait_hook(nullptr);

    EXPECT_EQ(db_unlock(h1, kLockBase + 5, 1), 0);
    // Once h1 unlocks, h2 gets the byte without waiting.
    EXPECT_EQ(db_lock(h2, kLockBase + 5, 1, false), 0);
    (void)plat::dos::close(h1);
    (void)plat::dos::close(h2);
}

}  // namespace
}  // namespace zant::table
