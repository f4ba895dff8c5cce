/*
 * Checks the expression evaluator against token streams built with the test helpers. It covers
 * numeric and string operators and their precedence, assignments to scalars and array elements,
 * field references through work-area hooks, nested evaluation, and damaged streams. The fixture
 * resets the runtime and installs the core handlers plus two local ones. It then declares eight
 * variables and allocates their storage, which TearDown releases. Each case runs through
 * evaluate_value or execute_assignment and compares the returned Value and last_error().number, so
 * errors are cleared before any step that expects a fresh one.
 */
#include "runtime/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "runtime/builtin_handlers.h"
#include "common/listing/listing.h"
#include "runtime/runtime_errors.h"
#include "runtime/runtime_test_support.h"
#include "runtime/token_assembler.h"
#include "runtime/variables.h"

namespace zant::runtime {
namespace {

using namespace zant::expr;
using namespace testing;

// Function number for a two-argument maximum handler set in SetUp;
// NestedEvaluationKeepsTheOuterStack replaces it with a handler that evaluates an inner
// expression.
constexpr uint16_t kFnMax = 127;
constexpr uint16_t kFnSize = 8;  // ARsize(a, n), used here to see a whole-array argument

// Variables of the fixture, by number.
enum : uint16_t { kA, kB, kS, kT, kArr3, kGrid, kNames, kBig, kVarCount };

class EvaluatorTest : public ::testing::Test {
protected:
    // The runtime is reset and the handler table cleared before the local handlers are set, so
    // kFnMax and kFnSize are registered last and take their numbers.
    void SetUp() override {
        testing::reset_runtime_for_test();
        clear_builtin_handlers();
        install_core_handlers();
        // String comparisons fold case unless a case turns exact comparison on, as
        // StringExpressions does per case.
        set_exact_compare(false);
        // No work-area hooks by default; only FieldReferencesSelectTheirWorkAreaAndRestoreIt
        // installs them.
        set_work_area_hooks({});
        set_run_stop(RunStop::None);
        // Arguments come off the stack in reverse: the second argument is popped first, so MAX(5,
        // 0) pops 0 as b and 5 as a.
        set_builtin_handler(kFnMax, [] {
            double b = pop_number();
            double a = pop_number();
            push_number(a > b ? a : b);
        });
        // The array argument is pushed before the dimension and so is popped last; a null array
        // gives -1, and dimension 1, 2 or anything else reads dim1, dim2 or dim3.
        set_builtin_handler(kFnSize, [] {
            uint16_t dim = pop_uint16();
            listing::Variable* v = pop_array();
            push_number(v == nullptr ? -1 : dim == 1 ? v->dim1 : dim == 2 ? v->dim2 : v->dim3);
        });
        // In the tests below kA and kB hold numbers and kS and kT hold strings, marked here by
        // type 2 and type 1.
        vars_[kA].type = 2;
        vars_[kB].type = 2;
        vars_[kS].type = 1;
        vars_[kT].type = 1;
        // Arrays carry the scalar type with the high bit set (0x82 numeric, 0x81 string), then up
        // to three dimensions: 3, 300 x 300, 4 x 2 and 3 x 4 x 5.
        vars_[kArr3] = {0x82, 3, 0, 0, 0, kArr3, nullptr};
        vars_[kGrid] = {0x82, 300, 300, 0, 0, kGrid, nullptr};
        vars_[kNames] = {0x81, 4, 2, 0, 0, kNames, nullptr};
        vars_[kBig] = {0x82, 3, 4, 5, 0, kBig, nullptr};
        // Storage must exist before any value is read or assigned; ASSERT stops the test here if
        // allocation fails.
        ASSERT_TRUE(allocate_variable_storage(vars_));
    }
    void TearDown() override { release_variable_storage(); }

    // These accessors point into the storage allocated in SetUp and are valid only until TearDown
    // releases it.
    double& num(uint16_t v) { return *number_value(vars_[v]); }
    char* str(uint16_t v) { return string_value(vars_[v]); }
    uint16_t error() const { return last_error().number; }

    // One entry per variable number, indexed by kA through kBig; kVarCount gives the size.
    std::vector<listing::Variable> vars_ = std::vector<listing::Variable>(kVarCount);
};

// The expected values pin down precedence. -2^2 is -4, so negation binds looser than power. 2^3^2
// is 64, not 512, so power groups left to right. 1=1|2=3&3=4 is 1, so & binds tighter than |.
// While comparison is not exact, 1 = 1 + 1e-14 counts as equal. Division by zero gives 0 and
// kErrDivideByZero.
TEST_F(EvaluatorTest, NumericExpressions) {
    const struct {
        const char* text;
        Bytes tokens;
        double value;
        uint16_t error;
    } cases[] = {
        {"-2^2", code({op(TK_NEG), n(2), op(TK_POW), n(2)}), -4, 0},
        {"2^-2", code({n(2), op(TK_POW), op(TK_NEG), n(2)}), 0.25, 0},
        {"3*-2", code({n(3), op(TK_MUL), op(TK_NEG), n(2)}), -6, 0},
        {"2^3^2", code({n(2), op(TK_POW), n(3), op(TK_POW), n(2)}), 64, 0},
        {"1+2*3", code({n(1), op(TK_ADD), n(2), op(TK_MUL), n(3)}), 7, 0},
        {"(1+2)*3", code({LP, n(1), op(TK_ADD), n(2), RP, op(TK_MUL), n(3)}), 9, 0},
        {"10-4-3", code({n(10), op(TK_SUB), n(4), op(TK_SUB), n(3)}), 3, 0},
        {"8/4/2", code({n(8), op(TK_DIV), n(4), op(TK_DIV), n(2)}), 1, 0},
        {"5 / 0", code({n(5), SP, op(TK_DIV), SP, n(0)}), 0, kErrDivideByZero},
        {"1 = 1 + 1e-14", code({n(1), op(TK_EQ), n(1), op(TK_ADD), n(1e-14)}), 1, 0},
        {"1 <> 1 + 1e-14", code({n(1), op(TK_NE), n(1), op(TK_ADD), n(1e-14)}), 0, 0},
        {"1 = 1.5", code({n(1), op(TK_EQ), n(1.5)}), 0, 0},
        {"2 <= 2", code({n(2), op(TK_LE), n(2)}), 1, 0},
        {"3 > 2 + 1", code({n(3), op(TK_GT), n(2), op(TK_ADD), n(1)}), 0, 0},
        {"3 >= 2 + 1", code({n(3), op(TK_GE), n(2), op(TK_ADD), n(1)}), 1, 0},
        {"!0.5", code({op(TK_NOT), n(0.5)}), 1, 0},
        {"!2", code({op(TK_NOT), n(2)}), 0, 0},
        {"!0", code({op(TK_NOT), n(0)}), 1, 0},
        {"5+(1&0)", code({n(5), op(TK_ADD), LP, n(1), op(TK_AND), n(0), RP}), 5, 0},
        {"2*(0|1)", code({n(2), op(TK_MUL), LP, n(0), op(TK_OR), n(1), RP}), 2, 0},
        {"MAX(5,1&0)", code({fn(kFnMax), LP, n(5), COMMA, n(1), op(TK_AND), n(0), RP}), 5, 0},
        {"MAX(2+3, 4)*2", code({fn(kFnMax), LP, n(2), op(TK_ADD), n(3), COMMA, SP, n(4), RP,
                                 op(TK_MUL), n(2)}), 10, 0},
        {"1=2|2=2&3=4", code({n(1), op(TK_EQ), n(2), op(TK_OR), n(2), op(TK_EQ), n(2),
                               op(TK_AND), n(3), op(TK_EQ), n(4)}), 0, 0},
        {"1=1|2=3&3=4", code({n(1), op(TK_EQ), n(1), op(TK_OR), n(2), op(TK_EQ), n(3),
                               op(TK_AND), n(3), op(TK_EQ), n(4)}), 1, 0},
        {"70000+1.5+5e9", code({n(70000), op(TK_ADD), n(1.5), op(TK_ADD), n(5e9)}),
         5000070001.5, 0},
        {"-(2+3)", code({op(TK_NEG), LP, n(2), op(TK_ADD), n(3), RP}), -5, 0},
        {"ERok()", code({fn(96), LP, RP}), 1, 0},
        {"ARsize(Big[#,#,#], 3)", code({fn(kFnSize), LP, arr(kBig), LB, HASH, COMMA, HASH, COMMA,
                                        HASH, RB, COMMA, n(3), RP}), 5, 0},
    };
    // The error is cleared for each case so that the division-by-zero error does not carry into
    // the following cases, which expect 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clear_last_error();
        Value v = evaluate_value(c.tokens);
        EXPECT_EQ(v.tag, TAG_NUMBER);
        EXPECT_DOUBLE_EQ(v.number, c.value);
        EXPECT_EQ(error(), c.error);
    }
}

// While not exact, both sides are folded to upper case, so "_" (0x5F) is above "A" (0x41); exact
// comparison sets "_" below "a" (0x61).
TEST_F(EvaluatorTest, StringExpressions) {
    std::strcpy(str(kS), "abc");
    const std::string fifty(50, 'x');
    const struct {
        const char* text;
        Bytes tokens;
        bool exact;
        const char* value;  // string result, or null for a number
        double number;
    } cases[] = {
        {"\"abc\" = \"ABC\"", code({s("abc"), op(TK_EQ), s("ABC")}), false, nullptr, 1},
        {"exact \"abc\" = \"ABC\"", code({s("abc"), op(TK_EQ), s("ABC")}), true, nullptr, 0},
        {"S$ < \"abd\"", code({svar(kS), op(TK_LT), s("abd")}), false, nullptr, 1},
        {"\"a\" < \"ab\"", code({s("a"), op(TK_LT), s("ab")}), false, nullptr, 1},
        {"\"_\" > \"a\" folded to upper case", code({s("_"), op(TK_GT), s("a")}), false, nullptr, 1},
        {"exact \"_\" > \"a\"", code({s("_"), op(TK_GT), s("a")}), true, nullptr, 0},
        {"S$ + \"def\"", code({svar(kS), op(TK_ADD), s("def")}), false, "abcdef", 0},
        {"50 + 50 chars", code({s(fifty), op(TK_ADD), s(fifty)}), false, nullptr, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The exact setting stays as the last case left it after the loop; SetUp resets it for the
        // next test.
        set_exact_compare(c.exact);
        Value v = evaluate_value(c.tokens);
        // The -1 number marks the concatenation case: 50 + 50 characters is cut to 80.
        if (c.number == -1) {
            EXPECT_EQ(std::string(v.text), std::string(80, 'x'));
        } else if (c.value != nullptr) {
            EXPECT_EQ(v.tag, TAG_STRING);
            EXPECT_STREQ(v.text, c.value);
        } else {
            EXPECT_EQ(v.tag, TAG_NUMBER);
            EXPECT_EQ(v.number, c.number);
        }
    }
    // Checked once after all cases: no string operation, including the cut concatenation, records
    // an error.
    EXPECT_EQ(error(), 0);
}

TEST_F(EvaluatorTest, AssignsVariablesAndElements) {
    // The blanks around ASSIGN are skipped, and 2*21 stores 42.
    execute_assignment(code({var(kA), SP, ASSIGN, SP, n(2), op(TK_MUL), n(21)}));
    EXPECT_EQ(num(kA), 42);
    // Only the first 80 of the 90 characters are stored.
    execute_assignment(code({svar(kS), ASSIGN, s(std::string(90, 'q'))}));
    EXPECT_EQ(std::string(str(kS)), std::string(80, 'q'));
    execute_assignment(code({arr(kArr3), LB, n(2), RB, ASSIGN, var(kA), op(TK_ADD), n(1)}));
    EXPECT_EQ(numeric_element(vars_[kArr3], 2)[0], 43);
    execute_assignment(code({sarr(kNames), LB, n(3), COMMA, n(1), RB, ASSIGN, s("hi")}));
    // Names is 4 x 2 and the first index varies fastest, so element (3, 1) is 3 + 4*1 = 7.
    EXPECT_STREQ(peek_string_element(vars_[kNames], 3 + 4 * 1), "hi");
    EXPECT_STREQ(evaluate_value(code({sarr(kNames), LB, n(3), COMMA, n(1), RB})).text, "hi");
    // Elements (1, 2) of a 3 x 4 x 5 array is element 7.
    execute_assignment(code({arr(kBig), LB, n(1), COMMA, n(2), COMMA, n(0), RB, ASSIGN, n(9)}));
    // The offset is i + dim1*j + dim1*dim2*k = 1 + 3*2 + 12*0 = 7.
    EXPECT_EQ(numeric_element(vars_[kBig], 7)[0], 9);
    // A 300 x 300 array is larger than 16-bit element numbers: its corners stay distinct.
    execute_assignment(code({arr(kGrid), LB, n(299), COMMA, n(299), RB, ASSIGN, n(1)}));
    execute_assignment(code({arr(kGrid), LB, n(0), COMMA, n(0), RB, ASSIGN, n(2)}));
    EXPECT_EQ(evaluate_value(code({arr(kGrid), LB, n(299), COMMA, n(299), RB})).number, 1);
    // 299 + 300*299 = 89999 is above 65535; wrapped to 16 bits it would be 24463, a different
    // element.
    EXPECT_EQ(numeric_element(vars_[kGrid], 299 + 300 * 299)[0], 1);
    EXPECT_EQ(error(), 0);
}

TEST_F(EvaluatorTest, ArrayErrors) {
    num(kA) = 5;
    // A[3] on an array of dimension 3: 0 and error 500; a store goes nowhere.
    Value v = evaluate_value(code({arr(kArr3), LB, n(3), RB, op(TK_ADD), n(1)}));
    // The out-of-range element reads as 0, so the expression still finishes with 0 + 1 = 1.
    EXPECT_EQ(v.number, 1);
    EXPECT_EQ(error(), kErrArrayBounds);
    clear_last_error();
    // An index of -1 is out of range too; the loop below confirms that no element of kArr3
    // changed.
    execute_assignment(code({arr(kArr3), LB, op(TK_NEG), n(1), RB, ASSIGN, n(7)}));
    EXPECT_EQ(error(), kErrArrayBounds);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(numeric_element(vars_[kArr3], i)[0], 0);
    clear_last_error();
    // Storing a string into a numeric array, or a number into a string array, gives
    // kErrStringNumeric and leaves the element unchanged.
    execute_assignment(code({arr(kArr3), LB, n(0), RB, ASSIGN, s("x")}));
    EXPECT_EQ(error(), kErrStringNumeric);
    EXPECT_EQ(numeric_element(vars_[kArr3], 0)[0], 0);
    clear_last_error();
    execute_assignment(code({sarr(kNames), LB, n(0), COMMA, n(0), RB, ASSIGN, n(1)}));
    EXPECT_EQ(error(), kErrStringNumeric);
}

TEST_F(EvaluatorTest, FieldReferenceWithoutTableGives513AndSubstitute) {
    num(kA) = 1;
    // With no work-area hooks the field reference fails with kErrBadDbHandle, and the field's
    // substitute adds nothing, so the result is just "x".
    Value v = evaluate_value(code({field(true, kA, "NAME"), op(TK_ADD), s("x")}));
    EXPECT_EQ(v.tag, TAG_STRING);
    EXPECT_STREQ(v.text, "x");
    EXPECT_EQ(error(), kErrBadDbHandle);
    clear_last_error();
    v = evaluate_value(code({field(false, 0xFFFF, "AGE"), op(TK_ADD), n(2)}));
    // The numeric field's substitute is 0, so 0 + 2 gives 2.
    EXPECT_EQ(v.number, 2);
    EXPECT_EQ(error(), kErrBadDbHandle);
    clear_last_error();
    // A store into a field fails the same way when there is no table.
    execute_assignment(code({field(false, 0xFFFF, "AGE"), ASSIGN, n(2)}));
    EXPECT_EQ(error(), kErrBadDbHandle);
}

// A fake table engine with two work areas; DBrnum/DBrstr$/DBreplace see which one is selected.
int g_area = 0;
// Holds the last DBreplace call as name@area=value, so a failed store can be told from a made one.
std::string g_replaced;

TEST_F(EvaluatorTest, FieldReferencesSelectTheirWorkAreaAndRestoreIt) {
    g_area = 0;
    g_replaced.clear();
    // The three hooks read the selected area, accept only areas 0 and 1, and select an area.
    set_work_area_hooks({[] { return g_area; }, [](int a) { return a == 0 || a == 1; },
                         [](int a) { g_area = a; }});
    // The result combines the selected area and the name's length: area 1 with "AGE" gives 100 + 3
    // = 103.
    set_builtin_handler(55, [] {  // DBrnum
        std::string name = pop_string();
        push_number(g_area * 100 + static_cast<double>(name.size()));
    });
    set_builtin_handler(54, [] {  // DBreplace
        double value = pop_number();
        std::string name = pop_string();
        g_replaced = name + "@" + std::to_string(g_area) + "=" + std::to_string(int(value));
        push_number(1);
    });
    // A field's work-area variable holds the area plus one: 2 selects area 1, and 103 + 1 gives
    // 104.
    num(kB) = 2;  // work area 1
    EXPECT_EQ(evaluate_value(code({field(false, kB, "AGE"), op(TK_ADD), n(1)})).number, 104);
    // The area that was selected before the reference, 0, is selected again afterwards.
    EXPECT_EQ(g_area, 0);
    execute_assignment(code({field(false, kB, "AGE"), ASSIGN, n(7)}));
    EXPECT_EQ(g_replaced, "AGE@1=7");
    EXPECT_EQ(g_area, 0);
    num(kB) = 3;  // no such work area
    // B = 3 names area 2, which the validity hook refuses.
    execute_assignment(code({field(false, kB, "AGE"), ASSIGN, n(8)}));
    EXPECT_EQ(error(), kErrBadDbHandle);
    // DBreplace was not called, so the record from the earlier store is unchanged.
    EXPECT_EQ(g_replaced, "AGE@1=7");
}

TEST_F(EvaluatorTest, NestedEvaluationKeepsTheOuterStack) {
    // A handler that evaluates another expression, as a screen shown from a built-in does.
    set_builtin_handler(kFnMax, [] {
        double b = pop_number();
        double a = pop_number();
        static const Bytes inner = code({n(100), op(TK_MUL), n(3)});
        Value v = evaluate_value(inner);
        push_number(a + b + v.number);
    });
    // 1 + (2 + 3 + 300) = 306: the inner evaluation leaves the outer operand 1 and the pending
    // addition intact.
    EXPECT_EQ(evaluate_value(code({n(1), op(TK_ADD), fn(kFnMax), LP, n(2), COMMA, n(3), RP})).number,
              306);
}

TEST_F(EvaluatorTest, BlockEndStopsTheScan) {
    Bytes tokens = code({n(2), op(TK_ADD), n(3)});
    tokens.pop_back();  // no TK_END
    // Without TK_END the scan stops at the end of the block and still gives 2 + 3 = 5.
    EXPECT_EQ(evaluate_value(tokens).number, 5);
}

using EvaluatorDeathTest = EvaluatorTest;

// Each stream is malformed in one way. Function 184 equals kFunctionCount, one past the last
// function. var(kVarCount) is one past the eight variables. The INT8 constant's text lacks its
// NUL. A hash comes with no array. 61 open brackets are more than the evaluator allows.
TEST_F(EvaluatorDeathTest, DamagedStreamsEndTheProgram) {
    const struct {
        const char* what;
        Bytes tokens;
    } cases[] = {
        {"function beyond the table", code({fn(184), LP, RP})},
        {"string variable number on a number", code({svar(kA)})},
        {"variable past the table", code({var(kVarCount)})},
        {"constant without its NUL", Bytes{TK_INT8, 5, '5'}},
        {"hash without an array", code({HASH})},
        {"61 nested brackets", [] {
             Bytes b;
             for (int i = 0; i < 61; ++i) b.push_back(TK_LPAREN);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // EXPECT_EXIT runs each case in a child process, so the exit with code 1 ends only that
        // child.
        EXPECT_EXIT(evaluate(c.tokens), ::testing::ExitedWithCode(1), "Corrupted listing!");
    }
}

}  // namespace
}  // namespace zant::runtime
