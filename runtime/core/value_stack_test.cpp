/*
 * Tests the runtime value stack, where numbers, strings and arrays are pushed and popped per kind
 * while a shared tag record tells which kind was pushed last. Each kind holds 50 entries and the
 * tag record holds 50 in all. Underflow and overflow report an error through last_error, and the
 * pop still returns a substitute value. The tests also cover conversion of popped numbers to 16-
 * and 32-bit integers and to truth values. SetUp resets the runtime before each test, so every
 * test starts with an empty stack and no error.
 */
#include "runtime/core/value_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/runtime_errors.h"
#include "tests/support/runtime_test_support.h"

namespace zant::runtime {
namespace {

class ValueStackTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::reset_runtime_for_test(); }
    uint16_t last_error_number() const { return last_error().number; }
};

// Pops of one kind return the latest entry of that kind, even when other kinds were pushed in
// between; top_tag follows the most recent push overall.
TEST_F(ValueStackTest, PopsLastArgumentFirstPerKind) {
    push_number(1);
    push_string("a");
    push_number(2);
    push_string("b");
    EXPECT_EQ(top_tag(), TAG_STRING);
    EXPECT_STREQ(pop_string(), "b");
    EXPECT_EQ(top_tag(), TAG_NUMBER);
    EXPECT_EQ(pop_number(), 2.0);
    EXPECT_STREQ(pop_string(), "a");
    EXPECT_EQ(pop_number(), 1.0);
    EXPECT_EQ(last_error_number(), 0);
}

// clear_last_error between the checks makes each check see only the error of its own call.
TEST_F(ValueStackTest, UnderflowGivesSubstituteAndError509) {
    EXPECT_EQ(pop_number(), 0.0);
    EXPECT_EQ(last_error_number(), kErrStackUnderflow);
    EXPECT_STREQ(last_error().text, "Stack underflow");
    clear_last_error();
    EXPECT_STREQ(pop_string(), "");
    EXPECT_EQ(last_error_number(), kErrStackUnderflow);
    clear_last_error();
    EXPECT_EQ(pop_array(), nullptr);
    EXPECT_EQ(last_error_number(), kErrStackUnderflow);
    clear_last_error();
    EXPECT_EQ(top_tag(), 0);
    EXPECT_EQ(last_error_number(), kErrStackUnderflow);
}

// The 51st push is dropped rather than replacing an entry, so the pop still yields 49 and not 99;
// reset_values empties the stack between the three kinds.
TEST_F(ValueStackTest, EachPartHoldsFiftyAndDropsTheFiftyFirst) {
    for (int i = 0; i < 50; ++i) push_number(i);
    EXPECT_EQ(last_error_number(), 0);
    push_number(99);
    EXPECT_EQ(last_error_number(), kErrStackOverflow);
    EXPECT_EQ(pop_number(), 49.0);

    reset_values();
    clear_last_error();
    for (int i = 0; i < 50; ++i) push_string(std::to_string(i));
    EXPECT_EQ(last_error_number(), 0);
    push_string("x");
    EXPECT_EQ(last_error_number(), kErrStackOverflow);
    EXPECT_STREQ(pop_string(), "49");

    reset_values();
    clear_last_error();
    for (int i = 0; i < 50; ++i) push_array(nullptr);
    EXPECT_EQ(last_error_number(), 0);
    push_array(nullptr);
    EXPECT_EQ(last_error_number(), kErrStackOverflow);
    // array_count staying at 50 shows that the 51st array was not stored.
    EXPECT_EQ(value_stack().array_count, 50u);
}

// The 30 numbers and 30 strings make 60 tags, but only 50 fit: the last 10 strings are refused
// although the string part alone has room for 50.
TEST_F(ValueStackTest, MixedKindsCannotOverrunTheTagRecord) {
    for (int i = 0; i < 30; ++i) push_number(i);
    for (int i = 0; i < 30; ++i) push_string("s");
    EXPECT_EQ(last_error_number(), kErrStackOverflow);
    EXPECT_EQ(value_stack().tag_count, 50u);
    EXPECT_EQ(value_stack().number_count, 30u);
    EXPECT_EQ(value_stack().string_count, 20u);
    EXPECT_EQ(top_tag(), TAG_STRING);
}

TEST_F(ValueStackTest, StringsAreCutToEightyCharacters) {
    push_string(std::string(90, 'x'));
    EXPECT_EQ(std::string(pop_string()), std::string(80, 'x'));
    // A default view has a null pointer: it pushes the empty text (the sanitizer build checks
    // that no library call sees the null pointer).
    push_string(std::string_view{});
    EXPECT_STREQ(pop_string(), "");
}

TEST_F(ValueStackTest, PushingPartOfThePoppedStringIsSafe) {
    // A handler such as LEFT$ or MID$ pushes a piece of its own argument back into the entry the
    // argument came from.
    push_string("abcdef");
    // The returned pointer refers to the storage that the next push writes into, so source and
    // destination overlap; both the offset piece and the prefix must arrive intact.
    const char* s = pop_string();
    push_string(std::string_view(s + 2, 3));
    EXPECT_STREQ(pop_string(), "cde");
    push_string("abc");
    s = pop_string();
    push_string(std::string_view(s, 2));
    EXPECT_STREQ(pop_string(), "ab");
}

// Fractions truncate toward zero and never raise an error. Positive values beyond the type
// saturate (70000 gives 65535 as 16 bits). Negatives that fit 32 bits wrap (-1 gives all ones,
// -65536 gives 0 as 16 bits and 0xFFFF0000 as 32). NaN, -inf and -1e30 give 0.
TEST_F(ValueStackTest, IntegerConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double in;
        uint16_t u16;
        uint32_t u32;
    };
    const Case cases[] = {
        {70000, 65535, 70000},
        {2.9, 2, 2},
        {-0.5, 0, 0},
        {-1, 0xFFFF, 0xFFFFFFFFu},
        {5e9, 0xFFFF, 0xFFFFFFFFu},
        {65535, 65535, 65535},
        {65536, 0xFFFF, 65536},
        {4294967295.0, 0xFFFF, 0xFFFFFFFFu},
        {-65536, 0, 0xFFFF0000u},
        {nan, 0, 0},
        {inf, 0xFFFF, 0xFFFFFFFFu},
        {-inf, 0, 0},
        {1e30, 0xFFFF, 0xFFFFFFFFu},
        {-1e30, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        push_number(c.in);
        EXPECT_EQ(pop_uint16(), c.u16);
        push_number(c.in);
        EXPECT_EQ(pop_uint32(), c.u32);
    }
    EXPECT_EQ(last_error_number(), 0);
}

// Any non-zero value, however small, is true; both zeros are false.
TEST_F(ValueStackTest, TruthIsExactComparisonWithZero) {
    const struct {
        double in;
        uint16_t truth;
    } cases[] = {{-1, 1}, {0, 0}, {-0.0, 0}, {1e-300, 1}, {0.5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        push_number(c.in);
        EXPECT_EQ(pop_truth(), c.truth);
    }
    // Integer pushes become numbers, popped in reverse order; 4000000000 is exact as a double.
    push_uint16(1);
    push_uint32(4000000000u);
    EXPECT_EQ(pop_number(), 4000000000.0);
    EXPECT_EQ(pop_number(), 1.0);
}

}  // namespace
}  // namespace zant::runtime
