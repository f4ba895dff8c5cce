/*
 * Tests of the runtime error table and the ER built-ins, read through the messages recorded by the
 * test support. They check that raising a number records its text and number and shows it once in
 * kRuntimeErrorAttr, and that ERwatch(0) hides messages but keeps the record. They also check that
 * long texts are cut and that a built-in without a handler still leaves a result.
 */
#include "runtime/core/runtime_errors.h"

#include <gtest/gtest.h>

#include "common/expr/functions.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/value_stack.h"
#include "tests/support/runtime_test_support.h"

namespace zant::runtime {
namespace {

using testing::shown_messages;

class RuntimeErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::reset_runtime_for_test();
        clear_builtin_handlers();
        install_core_handlers();
    }
};

// 499 and 515 lie just outside the table's 500–514 and fall back to the "Unknown error number"
// text.
TEST_F(RuntimeErrorsTest, EveryErrorHasItsText) {
    const struct {
        uint16_t number;
        const char* text;
    } cases[] = {
        {500, "Array bounds overflow"},
        {501, "Can't set a breakpoint here"},
        {502, "Cannot open printer for output"},
        {503, "Cannot write to print device"},
        {504, "Cannot close print device"},
        {505, "Cannot find editor"},
        {506, "Divide by zero"},
        {507, "String-numeric collision"},
        {508, "Can't have string for radio button parameter"},
        {509, "Stack underflow"},
        {510, "Stack overflow"},
        {511, "Numeric value out of range"},
        {512, "Rule stack overflow"},
        {513, "Invalid database file handle"},
        {514, "Unable to allocate rule stack"},
        {515, "Unknown error number : 515"},
        {499, "Unknown error number : 499"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        shown_messages().clear();
        raise_runtime_error(c.number);
        EXPECT_STREQ(last_error().text, c.text);
        EXPECT_EQ(last_error().number, c.number);
        ASSERT_EQ(shown_messages().size(), 1u);
        EXPECT_EQ(shown_messages()[0].text, c.text);
        EXPECT_EQ(shown_messages()[0].attr, kRuntimeErrorAttr);
    }
}

// ERwatch(0) returns 1. The later error is recorded without being shown. ERclear resets the number
// to 0, so ERok turns to 1 and ERmsg$ gives "".
TEST_F(RuntimeErrorsTest, DisplaySwitchHidesButStillRecords) {
    push_number(0);
    call_function(expr::function_index("ERwatch"));  // ERwatch(0)
    EXPECT_EQ(pop_number(), 1.0);
    raise_runtime_error(kErrDivideByZero);
    EXPECT_TRUE(shown_messages().empty());
    call_function(expr::function_index("ERnum"));
    EXPECT_EQ(pop_number(), 506.0);
    call_function(expr::function_index("ERmsg$"));
    EXPECT_STREQ(pop_string(), "Divide by zero");
    call_function(expr::function_index("ERok"));
    EXPECT_EQ(pop_number(), 0.0);
    call_function(expr::function_index("ERclear"));
    EXPECT_EQ(pop_number(), 1.0);
    call_function(expr::function_index("ERok"));
    EXPECT_EQ(pop_number(), 1.0);
    call_function(expr::function_index("ERmsg$"));
    EXPECT_STREQ(pop_string(), "");
}

// 21 is not in the table, yet it is stored as given: show_runtime_message does no lookup.
TEST_F(RuntimeErrorsTest, LongMessagesAreCutToEightyCharacters) {
    show_runtime_message(std::string(100, 'm'), 21, 0x4F);
    EXPECT_EQ(std::string(last_error().text), std::string(80, 'm'));
    EXPECT_EQ(last_error().number, 21);
}

// The unpopped -3 stays on the stack and a 0 result is pushed over it, which gives two tags. The
// report carries kNoErrorNumber and is shown once.
TEST_F(RuntimeErrorsTest, MissingHandlerIsReportedAndLeavesAResult) {
    push_number(-3);
    call_function(expr::function_index("ABS"));  // not installed in this test
    EXPECT_EQ(value_stack().tag_count, 2u);
    EXPECT_EQ(pop_number(), 0.0);
    EXPECT_EQ(last_error().number, kNoErrorNumber);
    EXPECT_NE(std::string(last_error().text).find("not available"), std::string::npos);
    ASSERT_EQ(shown_messages().size(), 1u);
}

}  // namespace
}  // namespace zant::runtime
