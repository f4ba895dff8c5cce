/*
 * Round-trips values through ByteWriter and ByteReader, pins the little-endian byte order, and
 * checks that a short read fails the reader for good.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

namespace zant {
namespace {

// The values sit on both sides of the 8-bit and 16-bit boundaries, where a wrong shift or sign
// would show.
TEST(ByteIo, RoundTripsNearPowersOfTwo) {
    ByteWriter w;
    const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF};
    for (uint32_t v : values) w.u16(static_cast<uint16_t>(v));
    w.u32(0xDEADBEEF);
    w.f64(-1.5);
    ByteReader r(w.data());
    for (uint32_t v : values) EXPECT_EQ(r.u16(), v);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.f64(), -1.5);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.at_end());
}

// 0x0B02 must come out as 02 0B and 0x01020304 as 04 03 02 01.
TEST(ByteIo, WritesLittleEndian) {
    ByteWriter w;
    w.u16(0x0B02);
    w.u32(0x01020304);
    const std::vector<uint8_t> expected = {0x02, 0x0B, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(w.data(), expected);
}

// Three bytes hold one full u16 and one byte more, so the second u16 read is the first to fail.
TEST(ByteIo, ShortReadFailsAndStaysFailed) {
    const uint8_t data[] = {1, 2, 3};
    ByteReader r(data);
    EXPECT_EQ(r.u16(), 0x0201);
    EXPECT_EQ(r.u16(), 0);  // only one byte left
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0);  // the remaining byte is not handed out after a failure
    EXPECT_TRUE(r.bytes(0).empty());
    EXPECT_EQ(r.remaining(), 0u);
}

}  // namespace
}  // namespace zant
