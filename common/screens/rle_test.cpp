/*
 * Checks the row coder against hand-built codes: each case is encoded, compared with its expected
 * bytes, decoded back into a row of the same width and required to use up its code exactly.
 * Further tests cover runs restarting at each row, a bare 0x80 read as one cell, and damaged code
 * being refused.
 */
#include "common/screens/rle.h"

#include <gtest/gtest.h>

#include <vector>

namespace zant::screens {
namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& row) {
    ByteWriter w;
    encode_row(row, w);
    // Every encoding here also checks encoded_row_size, so the size function and the writer must
    // agree.
    EXPECT_EQ(w.size(), encoded_row_size(row));
    return w.data();
}

std::vector<uint8_t> repeat(uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); }

TEST(Rle, CodesRowsByTheWritersRules) {
    struct Case {
        const char* what;
        std::vector<uint8_t> row;
        std::vector<uint8_t> code;
    };
    std::vector<uint8_t> run200 = repeat('x', 200);
    std::vector<uint8_t> mixed = {'a', 'b', 'b', 0x80, 0xC4, 0xC4, 0xC4, 'c'};
    // In mixed, the lone 0x80 takes the pair 0x81, 0x80 while 'a' and 'c' stay bare, and the three
    // 0xC4 become 0x83, 0xC4.
    const Case cases[] = {
        {"single low bytes are literals", {'H', 'i'}, {'H', 'i'}},
        {"a run of two", {' ', ' '}, {0x82, ' '}},
        {"a run longer than 127 is split", run200, {0xFF, 'x', 0x80 | 73, 'x'}},
        {"exactly 127", repeat('y', 127), {0xFF, 'y'}},
        {"128 leaves a single literal", repeat('y', 128), {0xFF, 'y', 'y'}},
        {"single bytes >= 0x80 are pairs", {0x80}, {0x81, 0x80}},
        {"mixed", mixed, {'a', 0x82, 'b', 0x81, 0x80, 0x83, 0xC4, 'c'}},
        {"a run of high bytes", repeat(0xDB, 3), {0x83, 0xDB}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.row), c.code);
        std::vector<uint8_t> back(c.row.size());
        ByteReader in(c.code);
        ASSERT_TRUE(decode_row(in, back));
        EXPECT_EQ(back, c.row);
        // Nothing may be left over after the row is full.
        EXPECT_TRUE(in.at_end());
    }
}

TEST(Rle, EachRowStartsItsOwnCode) {
    // Two rows of 100 equal cells: the run is cut at the row end, not coded as one run of 200.
    ByteWriter w;
    auto row = repeat('-', 100);
    encode_row(row, w);
    encode_row(row, w);
    EXPECT_EQ(w.data(), (std::vector<uint8_t>{0x80 | 100, '-', 0x80 | 100, '-'}));
}

TEST(Rle, ReaderAcceptsABare0x80AsOneCell) {
    std::vector<uint8_t> code = {0x80, 'a'};
    std::vector<uint8_t> row(2);
    ByteReader in(code);
    ASSERT_TRUE(decode_row(in, row));
    EXPECT_EQ(row, (std::vector<uint8_t>{0x80, 'a'}));
}

TEST(Rle, DamagedCodeFails) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        size_t width;
    };
    // Each case fails a different check: the input ends before 2 cells are filled, a run of 5 has
    // no value byte, a run of 5 is longer than a row of 3, and empty input fails the first read.
    const Case cases[] = {
        {"too few cells", {'a'}, 2},
        {"run without its value", {0x85}, 5},
        {"run crossing the row end", {0x85, 'a'}, 3},
        {"empty input", {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> row(c.width);
        ByteReader in(c.code);
        EXPECT_FALSE(decode_row(in, row));
    }
}

}  // namespace
}  // namespace zant::screens
