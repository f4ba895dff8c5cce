#include "common/expr/render.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/expr/variable_list.h"

namespace zant::expr {
namespace {

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* n : {"P", "Q", "R"}) vars.add_number(n);
        vars.add_number("A");                  // 3
        vars.add_string("S$");                 // 4
        vars.add_array("B", kTypeNumber, 10);  // 5
    }
    VariableList vars;
};

TEST_F(RenderTest, TheDocumentedAssignment) {
    const std::vector<uint8_t> s = {0x1C, 0x03, 0x00, 0x14, 0x1F, 0x02, 0x32, 0x00,
                                    0x0C, 0x1A, 0x00, 0x00, 0x0A, 0x9C, 0x05, 0x00,
                                    0x15, 0x1F, 0x01, 0x31, 0x00, 0x16, 0x0B, 0x00};
    EXPECT_EQ(render_code(s, &vars), "A:=2*ABS(B[1])");
}

TEST_F(RenderTest, TokensWithoutSourceForm) {
    struct Case {
        std::vector<uint8_t> stream;
        const char* text;
    } cases[] = {
        {{TK_NUMVAR, 9, 0, TK_END}, "_"},  // no variable 9
        {{TK_NUMELEM, TK_STRELEM, TK_HASH, TK_END}, "##$#"},
        {{TK_INT8, 1, '1', 0, 25, 34, 38, 200, TK_ADD, TK_END}, "1+"},
        {{TK_FUNC, 184, 0, TK_LPAREN, TK_RPAREN, TK_END}, "?()"},
        {{TK_NUMFIELD, 3, 0, 'N', 0, TK_END}, "@A.N"},
        {{TK_STRFIELD, 0xFF, 0xFF, 'N', 0, TK_END}, "@$N"},
        {{TK_STRING, 0, TK_SUB, TK_NEG, TK_END, 'x', 'y'}, "\"\"--"},  // nothing after TK_END
        {{TK_SPACE, TK_SPACE}, "  "},                                  // no TK_END: the block end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(render_code(c.stream, &vars), c.text);
    }
    EXPECT_EQ(render_code(std::vector<uint8_t>{TK_STRVAR, 4, 0, TK_END}, nullptr), "_");
}

TEST_F(RenderTest, DamagedBlocksRenderOnlyWhatLiesInside) {
    const std::vector<uint8_t> s = {TK_STRVAR, 4,       0,   TK_EQ, TK_STRING, 'a', 'b',   0,
                                    TK_ADD,    TK_REAL, 0,   0,     0,         0,   0,     0,
                                    0xF8,      0x3F,    '1', '.',   '5',       0,   TK_END};
    const std::string full = render_code(s, &vars);
    EXPECT_EQ(full, "S$=\"ab\"+1.5");
    for (size_t n = 0; n <= s.size(); ++n) {
        // An exact-size copy, so the sanitizer sees any read past the block.
        std::vector<uint8_t> cut(s.begin(), s.begin() + static_cast<long>(n));
        std::string text = render_code(cut, &vars);
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << n;
    }
}

// Display lines end after the token that crosses 67 characters; editing and export get it all.
TEST_F(RenderTest, DisplayFormStopsAfterTheLineWidth) {
    std::vector<uint8_t> s = {TK_STRING};
    s.insert(s.end(), 60, 'x');
    s.push_back(0);
    for (uint8_t b : {TK_ADD, TK_STRING}) s.push_back(b);
    for (char c : std::string("abcdefghij")) s.push_back(static_cast<uint8_t>(c));
    for (int b : {0, int{TK_ADD}, int{TK_STRING}, int{'z'}, 0, int{TK_END}})
        s.push_back(static_cast<uint8_t>(b));
    std::string shown = render_code_for_display(s, &vars);
    EXPECT_EQ(shown.size(), 75u);
    EXPECT_EQ(shown.substr(62), "+\"abcdefghij\"");
    std::string whole = render_code(s, &vars);
    EXPECT_EQ(whole.size(), 79u);
    EXPECT_EQ(whole.substr(75), "+\"z\"");
}

// The boundary itself: a text of exactly 67 characters still takes the next token; one of 68
// takes none.
TEST_F(RenderTest, DisplayFormBoundaryIsMoreThan67) {
    const struct {
        size_t quoted;     // characters inside the string constant
        const char* tail;  // what the display shows after it
    } cases[] = {
        {64, "+1"},  // 66 characters, then "+" (67), then "1"
        {65, "+"},   // 67 characters, then "+" (68), and no more
        {66, ""},    // 68 characters: nothing more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quoted);
        std::vector<uint8_t> s = {TK_STRING};
        s.insert(s.end(), c.quoted, 'x');
        for (int b : {0, int{TK_ADD}, int{TK_INT8}, 1, int{'1'}, 0, int{TK_ADD}, int{TK_INT8}, 2,
                      int{'2'}, 0, int{TK_END}})
            s.push_back(static_cast<uint8_t>(b));
        const std::string quoted = "\"" + std::string(c.quoted, 'x') + "\"";
        EXPECT_EQ(render_code_for_display(s, &vars), quoted + c.tail);
        EXPECT_EQ(render_code(s, &vars), quoted + "+1+2");
    }
}

}  // namespace
}  // namespace zant::expr
