// Compatibility with perl's XBase::Index: it walks the indexes we build over character, numeric
// and date keys in our key order with our record numbers, and its seeks find our records.
// Skipped when the peer is not installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/dbf.h"
#include "runtime/table/ndx.h"
#include "runtime/table/peers/peer_run.h"

namespace zant::table {
namespace {

using peers::kSkip;
using peers::Output;
using peers::run;

// The peer script is run through perl from the source tree; callers append "walk" or "seek" and
// the index file path.
std::string peer() {
    return "perl " + std::string(ZANT_SOURCE_DIR) + "/runtime/table/peers/ndx_peer.pl";
}

// Formats an entry as the peer prints it. A numeric key is read as its stored 8-byte double and
// shown with four decimals. A character key is shown as lowercase hex pairs: key "AB" with record
// 7 gives "4142 7".
std::string show(const NdxEntry& e, bool numeric) {
    char buf[128];
    if (numeric) {
        double d;
        std::memcpy(&d, e.key.data(), 8);
        std::snprintf(buf, sizeof buf, "%.4f %u", d, e.record);
        return buf;
    }
    std::string hex;
    for (uint8_t c : e.key) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    return hex + " " + std::to_string(e.record);
}

TEST(NdxPeer, PerlWalksAndSeeksOurIndexes) {
    plat::testing::Harness harness;
    engine_reset();
    const FieldDef defs[] = {{"name", 'C', 10, 0}, {"amount", 'N', 9, 2}, {"born", 'D', 8, 0}};
    ASSERT_EQ(dbf_create("people", defs, 3, false), 0);
    ASSERT_GE(dbf_open("people"), 0);
    std::mt19937 rng(3);
    std::vector<std::string> names;
    // Enough records for branch levels (28 character keys per block), keys in random order.
    for (int i = 0; i < 3000; ++i) {
        char name[16], born[16];
        // Names come from 20000 values over 3000 records, so equal keys for different records
        // occur and the peer's order among them is checked too.
        std::snprintf(name, sizeof name, "N%05u", static_cast<unsigned>(rng() % 20000));
        std::snprintf(born, sizeof born, "%04u%02u%02u", 1900 + static_cast<unsigned>(rng() % 120),
                      1 + static_cast<unsigned>(rng() % 12), 1 + static_cast<unsigned>(rng() % 28));
        // Blanks the whole buffer first, so fields not filled in this round are spaces rather than
        // the previous record's values.
        std::memset(rec_buffer(), ' ', static_cast<size_t>(rec_len()));
        ASSERT_EQ(fld_put_text(fld_by_name("NAME"), name), 0);
        ASSERT_EQ(fld_put_number(fld_by_name("AMOUNT"), static_cast<double>(rng() % 100000) / 4),
                  0);
        // Every 50th record keeps a blank date, so the date index also holds keys of blank dates.
        if (i % 50 != 0) {
            ASSERT_EQ(fld_put_text(fld_by_name("BORN"), born), 0);
        }
        ASSERT_EQ(dbf_write(0), 0);
        names.push_back(name);
        // The indexes are created after 1001 records are written, so the first part of each index
        // is built by ndx_create.
        if (i == 1000) {
            // The rest go in through inserts with splits, not through the rebuild.
            ASSERT_GE(ndx_create("byname", "NAME", false, false), 0);
            ASSERT_GE(ndx_create("byamount", "AMOUNT", false, false), 0);
            ASSERT_GE(ndx_create("byborn", "BORN", false, false), 0);
        }
    }
    ASSERT_EQ(dbf_close_all(), 0);
    const std::string dir = harness.dir();
    struct Index {
        const char* file;
        bool numeric;
    } indexes[] = {{"BYNAME.NDX", false}, {"BYAMOUNT.NDX", true}, {"BYBORN.NDX", true}};
    for (const Index& ix : indexes) {
        std::vector<NdxEntry> entries;
        // ndx_check must find the file sound before its entries serve as the expected walk, in key
        // order.
        ASSERT_EQ(ndx_check(ix.file, &entries), "") << ix.file;
        Output walked = run(peer() + " walk " + dir + "/" + ix.file);
        if (walked.status == kSkip) GTEST_SKIP() << "XBase::Index is not installed";
        ASSERT_EQ(walked.status, 0) << ix.file;
        // Every entry must match the peer's line at the same position, record numbers included,
        // not just the same set.
        ASSERT_EQ(walked.lines.size(), entries.size()) << ix.file;
        for (size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(walked.lines[i], show(entries[i], ix.numeric)) << ix.file << " entry " << i;
        }
    }
    // Seeks through the peer land on the record we find.
    ASSERT_GE(dbf_open("people"), 0);
    // ndx_open selects the index, so the dbf_seek calls below search by NAME.
    ASSERT_GE(ndx_open("byname"), 0);
    std::string command = peer() + " seek " + dir + "/BYNAME.NDX";
    std::vector<int32_t> ours;
    for (int i = 0; i < 20; ++i) {
        // Picks names 0, 97, … up to 1843, spread over the whole index; with repeated names both
        // sides must still agree on the record found.
        std::string key = names[static_cast<size_t>(i * 97)];
        command += " " + key;
        SeekKey k;
        k.text = key;
        ASSERT_EQ(dbf_seek(k), 0) << key;
        ours.push_back(dbf_recno());
    }
    // The peer gets all 20 keys in one command and prints one record number per line, in the same
    // order.
    Output found = run(command);
    ASSERT_EQ(found.status, 0);
    ASSERT_EQ(found.lines.size(), ours.size());
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(found.lines[i], std::to_string(ours[i]));
    (void)dbf_close_all();
    engine_reset();
}

}  // namespace
}  // namespace zant::table
