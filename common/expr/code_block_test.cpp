/*
 * Tests read_token on well-formed and truncated streams, and pins the property table's operator
 * texts, priorities and unknown codes.
 */
#include "common/expr/code_block.h"

#include <gtest/gtest.h>

#include <vector>

namespace zant::expr {
namespace {

TEST(ReadToken, WalksOperandsAndTexts) {
    // Code 36 sits at 0 with value FFFF and "AGE" plus NUL up to 6. TK_INT16 1000 at 7 carries
    // "1e3" up to 14. Unused code 25 is at 14, and TK_FUNC with index 7 fills 15 to 17, ending
    // exactly at the stream's end.
    const std::vector<uint8_t> s = {TK_NUMFIELD, 0xFF, 0xFF, 'A', 'G', 'E', 0,       TK_INT16, 0xE8,
                                    0x03,        '1',  'e',  '3', 0,   25,  TK_FUNC, 7,        0};
    Token t;
    ASSERT_TRUE(read_token(s, 0, t));
    EXPECT_EQ(t.operand, kCurrentWorkArea);
    EXPECT_EQ(t.text, "AGE");
    EXPECT_EQ(t.next, 7u);
    ASSERT_TRUE(read_token(s, t.next, t));
    EXPECT_EQ(t.code, TK_INT16);
    EXPECT_EQ(t.text, "1e3");
    ASSERT_TRUE(read_token(s, t.next, t));
    EXPECT_EQ(t.code, 25);  // an unused code is one byte
    EXPECT_EQ(t.next, 15u);
    ASSERT_TRUE(read_token(s, t.next, t));
    EXPECT_EQ(t.operand, 7);
    // After the function call next is 18, the stream's size, so no further token can be read.
    EXPECT_FALSE(read_token(s, t.next, t));
}

TEST(ReadToken, RefusesTokensCutByTheEnd) {
    // In order: a function index one byte short, a real one value byte short, a real whose text
    // lacks its NUL, a string without a NUL, a field value one byte short, a field name without a
    // NUL, and an empty stream.
    const std::vector<uint8_t> cases[] = {
        {TK_FUNC, 1},
        {TK_REAL, 0, 0, 0, 0, 0, 0, 0},
        {TK_REAL, 0, 0, 0, 0, 0, 0, 0, 0, '1'},
        {TK_STRING, 'a', 'b'},
        {TK_STRFIELD, 0xFF},
        {TK_STRFIELD, 0xFF, 0xFF, 'N'},
        {},
    };
    for (const auto& s : cases) {
        Token t;
        EXPECT_FALSE(read_token(s, 0, t));
    }
}

TEST(TokenTable, OperatorTextsAndPriorities) {
    EXPECT_EQ(token_info(TK_NE).text, "<>");
    EXPECT_EQ(token_info(TK_SUB).text, "-");
    EXPECT_EQ(token_info(TK_NEG).text, "-");
    EXPECT_EQ(token_info(TK_STRELEM).text, "#$");
    EXPECT_EQ(token_info(TK_POW).priority, 9);
    EXPECT_EQ(token_info(TK_MUL).priority, 7);
    EXPECT_EQ(token_info(TK_ADD).priority, 6);
    EXPECT_EQ(token_info(TK_EQ).priority, 5);
    EXPECT_EQ(token_info(TK_AND).priority, 4);
    EXPECT_EQ(token_info(TK_OR).priority, 3);
    EXPECT_EQ(token_info(TK_RPAREN).priority, 2);
    EXPECT_EQ(token_info(TK_LBRACKET).priority, 1);
    EXPECT_EQ(token_info(TK_COMMA).priority, 8);
    // Code 34 lies in the gap between TK_INT32 and TK_REAL; 158 lies above TK_STRARRAY.
    EXPECT_FALSE(token_info(34).known);
    EXPECT_FALSE(token_info(158).known);
}

}  // namespace
}  // namespace zant::expr
