/*
 * Drives the array and bit built-ins through the shared call and expect_number_cases helpers,
 * which push the listed arguments, run one handler and compare the pushed number and any raised
 * error code. The ArrayFunctions fixture allocates a fresh set of arrays before each test and
 * releases them after it, so changes one test makes to an element never reach another. The bit
 * tests need no arrays and use a plain TEST.
 */
#include <cstring>
#include <vector>

#include "runtime/builtins/library.h"
#include "runtime/core/variables.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace {

using listing::Variable;
using testing::A;
using testing::call;
using testing::N;

// Arrays of a small run: A numeric [5] holding 1..5, B numeric [4] holding 0, 7, 0, -1,
// S string [4] with elements 1 and 3 written ("x" and ""), M numeric 10 x 5, Z string 2 x 3 x 4.
class ArrayFunctions : public ::testing::Test {
  protected:
    // Indexes into vars_, in the order SetUp builds them.
    enum { kA, kB, kS, kM, kZ, kCount };

    void SetUp() override {
        // Each test array is a plain Variable whose type carries the array bit, with unused
        // dimensions left at 0.
        auto array = [](uint8_t type, uint16_t d1, uint16_t d2 = 0, uint16_t d3 = 0) {
            Variable v;
            v.type = static_cast<uint8_t>(type | listing::kVarArrayBit);
            v.dim1 = d1;
            v.dim2 = d2;
            v.dim3 = d3;
            return v;
        };
        vars_ = {array(listing::kVarNumber, 5), array(listing::kVarNumber, 4),
                 array(listing::kVarString, 4), array(listing::kVarNumber, 10, 5),
                 array(listing::kVarString, 2, 3, 4)};
        for (uint16_t i = 0; i < vars_.size(); ++i) {
            // Gives each variable a distinct number_word, the even values 0 to 8.
            vars_[i].number_word = static_cast<uint16_t>(i << 1);
        }
        // Storage must exist before any element is touched; TearDown releases it.
        ASSERT_TRUE(runtime::allocate_variable_storage(vars_));
        for (uint64_t i = 0; i < 5; ++i) {
            *runtime::numeric_element(vars_[kA], i) = static_cast<double>(i + 1);
        }
        const double b[] = {0, 7, 0, -1};
        for (uint64_t i = 0; i < 4; ++i) *runtime::numeric_element(vars_[kB], i) = b[i];
        // Writing through string_element gives element 1 a buffer holding "x"; the bare call on
        // element 3 gives it an empty buffer, while elements 0 and 2 never get one.
        std::strcpy(runtime::string_element(vars_[kS], 1), "x");
        (void)runtime::string_element(vars_[kS], 3);
    }
    void TearDown() override { runtime::release_variable_storage(); }

    Variable* var(int i) { return &vars_[static_cast<size_t>(i)]; }

    std::vector<Variable> vars_;
};

// Worked values for A = 1..5: sum 15, mean 3, variance 2, deviation √2 within 1e-13 (the 0 before
// it is the expected error code); elements 1 to 3 sum to 2 + 3 + 4 = 9; B[2..3] = 0, -1 gives a
// maximum of 0.
TEST_F(ArrayFunctions, Statistics) {
    Variable* a = var(kA);
    testing::expect_number_cases({
        {"ARsum", fn_arsum, {A(a), N(0), N(4)}, 15.0},
        {"ARavg", fn_aravg, {A(a), N(0), N(4)}, 3.0},
        {"ARvar", fn_arvar, {A(a), N(0), N(4)}, 2.0},
        {"ARstd", fn_arstd, {A(a), N(0), N(4)}, 1.4142135623731, 0, 1e-13},
        {"ARmax", fn_armax, {A(a), N(0), N(4)}, 5.0},
        {"ARmin", fn_armin, {A(a), N(0), N(4)}, 1.0},
        {"ARsum inner range", fn_arsum, {A(a), N(1), N(3)}, 9.0},
        {"ARsum one element", fn_arsum, {A(a), N(4), N(4)}, 5.0},
        {"ARvar one element", fn_arvar, {A(a), N(2), N(2)}, 0.0},
        {"ARmax with negatives", fn_armax, {A(var(kB)), N(2), N(3)}, 0.0},
        {"ARmin with negatives", fn_armin, {A(var(kB)), N(0), N(3)}, -1.0},
    });
}

// A has five elements, so a last index of 5 or 9 is out of range; -1 reads as 65535, which puts
// first after last. Every case must raise 500 and still give 0.
TEST_F(ArrayFunctions, InvalidRangesRaise500AndGiveZero) {
    Variable* a = var(kA);
    testing::expect_number_cases({
        {"reversed", fn_arsum, {A(a), N(3), N(2)}, 0.0, 500},
        {"past the end", fn_arsum, {A(a), N(0), N(5)}, 0.0, 500},
        {"first -1 reads as 65535", fn_aravg, {A(a), N(-1), N(4)}, 0.0, 500},
        {"ARvar", fn_arvar, {A(a), N(0), N(9)}, 0.0, 500},
        {"ARstd", fn_arstd, {A(a), N(0), N(9)}, 0.0, 500},
        {"ARmax", fn_armax, {A(a), N(0), N(9)}, 0.0, 500},
        {"ARmin", fn_armin, {A(a), N(0), N(9)}, 0.0, 500},
        {"ARcount", fn_arcount, {A(a), N(2), N(1)}, 0.0, 500},
    });
}

// Only number arguments are pushed, so pop_array underflows and reports 509, and the handler gives
// 0 without a second error.
TEST_F(ArrayFunctions, MissingArrayGivesZeroAfterTheUnderflow) {
    // No array on the stack: pop_array reports the underflow and yields no array.
    testing::expect_number_cases({
        {"ARsum", fn_arsum, {N(0), N(1)}, 0.0, 509},
        {"ARcount", fn_arcount, {N(0), N(1)}, 0.0, 509},
        {"ARinit", fn_arinit, {}, 0.0, 509},
        {"ARsize", fn_arsize, {N(1)}, 0.0, 509},
    });
}

// B holds 7 and -1 as its non-zero elements, giving 2. In S only element 1 holds text, since
// element 3 has a buffer but is empty.
TEST_F(ArrayFunctions, CountFilledElements) {
    testing::expect_number_cases({
        {"numeric", fn_arcount, {A(var(kB)), N(0), N(3)}, 2.0},
        {"string: only non-empty used elements", fn_arcount, {A(var(kS)), N(0), N(3)}, 1.0},
        {"string never assigned", fn_arcount, {A(var(kS)), N(2), N(2)}, 0.0},
    });
}

// Element 49 is the last of the 10 x 5 array, past dim1, so the check shows ARinit reaches every
// element of every dimension.
TEST_F(ArrayFunctions, InitClearsNumbersAndUsedStringsOnly) {
    *runtime::numeric_element(*var(kM), 49) = 8.0;
    EXPECT_EQ(call(fn_arinit, {A(var(kM))}).number, 1.0);
    for (uint64_t i = 0; i < 50; ++i) EXPECT_EQ(*runtime::numeric_element(*var(kM), i), 0.0);

    std::strcpy(runtime::string_element(*var(kZ), 23), "last");
    EXPECT_EQ(call(fn_arinit, {A(var(kZ))}).number, 1.0);
    EXPECT_STREQ(runtime::peek_string_element(*var(kZ), 23), "");
    // An element never used still has no buffer.
    const char* const* slots = reinterpret_cast<const char* const*>(var(kZ)->value);
    EXPECT_EQ(slots[0], nullptr);
    EXPECT_NE(slots[23], nullptr);
}

// M has two dimensions, so asking for the third raises 500; 0 and 4 fall outside 1 to 3 for any
// array.
TEST_F(ArrayFunctions, Size) {
    testing::expect_number_cases({
        {"first of 10 x 5", fn_arsize, {A(var(kM)), N(1)}, 10.0},
        {"second of 10 x 5", fn_arsize, {A(var(kM)), N(2)}, 5.0},
        {"third of 10 x 5", fn_arsize, {A(var(kM)), N(3)}, 0.0, 500},
        {"third of 2 x 3 x 4", fn_arsize, {A(var(kZ)), N(3)}, 4.0},
        {"zero", fn_arsize, {A(var(kZ)), N(0)}, 0.0, 500},
        {"four", fn_arsize, {A(var(kZ)), N(4)}, 0.0, 500},
    });
}

// Arguments become 16 bits as they are popped: -1 reads as 65535 and 70000 also as 65535, so 65535
// & 255 = 255 and 70000 & 65535 = 65535. A count of -1 reads as 65535 and shifts to 0, and 65535
// >> 8 = 255 shows the right shift is logical.
TEST(BitFunctions, Table) {
    testing::expect_number_cases({
        {"BTand", fn_btand, {N(12), N(10)}, 8.0},
        {"BTand of -1", fn_btand, {N(-1), N(255)}, 255.0},
        {"BTor", fn_btor, {N(12), N(10)}, 14.0},
        {"BTxor", fn_btxor, {N(12), N(10)}, 6.0},
        {"BTnot 0", fn_btnot, {N(0)}, 65535.0},
        {"BTnot", fn_btnot, {N(0x00FF)}, 65280.0},
        {"BTshl", fn_btshl, {N(1), N(15)}, 32768.0},
        {"BTshl out of 16 bits", fn_btshl, {N(0x8001), N(1)}, 2.0},
        {"BTshl 16", fn_btshl, {N(1), N(16)}, 0.0},
        {"BTshl huge count", fn_btshl, {N(1), N(-1)}, 0.0},
        {"BTshr", fn_btshr, {N(32768), N(15)}, 1.0},
        {"BTshr logical", fn_btshr, {N(-1), N(8)}, 255.0},
        {"BTshr 16", fn_btshr, {N(65535), N(16)}, 0.0},
        {"argument above 65535", fn_btand, {N(70000), N(65535)}, 65535.0},
    });
}

}  // namespace
}  // namespace zant::builtins
