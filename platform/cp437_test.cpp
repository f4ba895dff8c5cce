/*
 * Checks that each byte from 01h to FFh maps to its glyph and back, that text conversion keeps
 * control bytes and drops what it cannot map, that strict conversion fails where lenient drops,
 * and that NUL and FFh render as blanks.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace zant::plat::cp437 {
namespace {

TEST(Cp437, EveryByteRoundTripsThroughItsGlyph) {
    for (int c = 1; c < 256; ++c) {
        auto back = from_unicode(to_unicode(static_cast<u8>(c)));
        ASSERT_TRUE(back.has_value()) << c;
        EXPECT_EQ(*back, c);
    }
}

TEST(Cp437, TextConversionKeepsControlsAndDropsTheUnknown) {
    EXPECT_EQ(to_utf8("a\r\n\x82\xC4\x01"), "a\r\n\xc3\xa9\xe2\x94\x80\x01");
    EXPECT_EQ(from_utf8("\xc3\xa9\xe2\x82\xac!\xff"), "\x82!");
    std::string out;
    EXPECT_FALSE(from_utf8_strict("\xe2\x82\xac", out));
    EXPECT_FALSE(from_utf8_strict("\xc3", out));
    EXPECT_TRUE(from_utf8_strict("\xe2\x94\x80", out));
    EXPECT_EQ(out, "\xC4");
    std::string g;
    append_glyph(g, 0x01);
    append_glyph(g, 0x00);
    append_glyph(g, 0xFF);
    EXPECT_EQ(g, "\xe2\x98\xba  ");
}

}  // namespace
}  // namespace zant::plat::cp437
