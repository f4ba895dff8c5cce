/*
 * Checks validate_code_block against a five-slot variable table that SetUp builds fresh for each
 * test. Streams the compiler writes must pass, hand-built streams that each break one rule must
 * fail, and every cut-short copy of a valid stream must fail. The hand-built token bytes name
 * variables by the slot numbers noted in SetUp.
 */
#include "common/expr/validate.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/expr/code_block.h"
#include "common/expr/compiler.h"
#include "common/expr/variable_list.h"

namespace zant::expr {
namespace {

class ValidateTest : public ::testing::Test {
  protected:
    // Slot order matters, because the hand-built cases name variables by these numbers. Slot 3 is
    // a 2-by-3 string array, so it needs two subscripts or two marks, and slot 4 has type 0, so it
    // reads as an empty slot.
    void SetUp() override {
        vars.add_number("N");                     // 0
        vars.add_string("S$");                    // 1
        vars.add_array("A", kTypeNumber, 5);      // 2
        vars.add_array("M$", kTypeString, 2, 3);  // 3
        vars.add(std::string(), {});              // 4: an empty slot
    }
    // Only the shapes reach the validator, so variable names play no part in what it accepts.
    bool valid(const std::vector<uint8_t>& s) { return validate_code_block(s, vars.shapes()); }
    VariableList vars;
};

// Each text must first compile to a nonzero result. An ASSERT there reports the compiler's error
// text and stops the loop, instead of letting a compile failure show up as a refused stream.
TEST_F(ValidateTest, AcceptsWhatTheCompilerWrites) {
    Compiler c(CompilerMode::Runtime, vars);
    for (const char* text : {"N := A[1] + LENGTH(M$[0, 2]) * -(2 ^ N)",
                             "S$ := LEFT$(S$ + \"x\", 3)", "ARsum(A[#], 0, 4) > @N.AGE",
                             "ARinit(M$[#,#]) & (@$NAME = S$)", "M$[1,1] := \"a\"; junk"}) {
        SCOPED_TRACE(text);
        ASSERT_NE(c.compile_line(text, true), 0) << c.error().text;
        EXPECT_TRUE(valid({c.stream().begin(), c.stream().end()}));
    }
    // Bytes after the first TK_END are not looked at.
    EXPECT_TRUE(valid({TK_INT8, 1, '1', 0, TK_END, TK_FUNC}));
}

// Each case breaks one rule from the header's list. Function 184 is the first index past the
// limit. Variable 5 equals the table's size of five slots. Slot 3 used through TK_NUMARRAY is a
// string array named by a numeric token.
TEST_F(ValidateTest, RefusesDamagedStreams) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"empty", {}},
        {"no end", {TK_NUMVAR, 0, 0}},
        {"string token on a number", {TK_STRVAR, 0, 0, TK_END}},
        {"number token on a string", {TK_NUMVAR, 1, 0, TK_END}},
        {"scalar token on an array", {TK_NUMVAR, 2, 0, TK_END}},
        {"array token on a scalar",
         {TK_NUMARRAY, 0, 0, TK_LBRACKET, TK_INT8, 0, '0', 0, TK_RBRACKET, TK_END}},
        {"string array as numeric",
         {TK_NUMARRAY, 3, 0, TK_LBRACKET, TK_HASH, TK_COMMA, TK_HASH, TK_RBRACKET, TK_END}},
        {"empty slot", {TK_NUMVAR, 4, 0, TK_END}},
        {"number past the table", {TK_NUMVAR, 5, 0, TK_END}},
        {"function past the table", {TK_FUNC, 184, 0, TK_LPAREN, TK_RPAREN, TK_END}},
        {"text without NUL", {TK_STRING, 'a', 'b'}},
        {"number text without NUL", {TK_INT8, 1, '1'}},
        {"field name without NUL", {TK_NUMFIELD, 0xFF, 0xFF, 'F'}},
        {"table selector is a string", {TK_NUMFIELD, 1, 0, 'F', 0, TK_END}},
        {"array without bracket", {TK_NUMARRAY, 2, 0, TK_ADD, TK_END}},
        {"too few subscripts",
         {TK_STRARRAY, 3, 0, TK_LBRACKET, TK_INT8, 0, '0', 0, TK_RBRACKET, TK_END}},
        {"too many marks",
         {TK_NUMARRAY, 2, 0, TK_LBRACKET, TK_HASH, TK_COMMA, TK_HASH, TK_RBRACKET, TK_END}},
        {"mark outside an array", {TK_LPAREN, TK_HASH, TK_RPAREN, TK_END}},
        {"mark after a subscript",
         {TK_STRARRAY, 3, 0, TK_LBRACKET, TK_INT8, 0, '0', 0, TK_COMMA, TK_HASH, TK_RBRACKET,
          TK_END}},
        {"subscript after a mark",
         {TK_STRARRAY, 3, 0, TK_LBRACKET, TK_HASH, TK_COMMA, TK_INT8, 0, '0', 0, TK_RBRACKET,
          TK_END}},
        {"unclosed parenthesis", {TK_LPAREN, TK_END}},
        {"unopened bracket", {TK_RBRACKET, TK_END}},
        {"crossed brackets", {TK_LPAREN, TK_LBRACKET, TK_RPAREN, TK_RBRACKET, TK_END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(valid(c.stream));
    }
}

// Cuts a valid stream at every length from zero up to one byte short of the whole, and expects
// each piece to be refused. The failing length is printed with each failure.
TEST_F(ValidateTest, EveryTruncationIsRefused) {
    Compiler c(CompilerMode::Runtime, vars);
    ASSERT_NE(c.compile_line("S$ := M$[1, 2] + \"tail\" + LEFT$(S$, 1.25)", true), 0);
    std::vector<uint8_t> s(c.stream().begin(), c.stream().end());
    ASSERT_TRUE(valid(s));
    for (size_t n = 0; n < s.size(); ++n) {
        // The iterator offset is signed, hence the cast from the unsigned loop counter.
        std::vector<uint8_t> cut(s.begin(), s.begin() + static_cast<long>(n));
        EXPECT_FALSE(valid(cut)) << n;
    }
}

}  // namespace
}  // namespace zant::expr
