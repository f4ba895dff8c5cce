#include <vector>

#include "runtime/builtins/library.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/variables.h"
#include "tests/support/builtins_test_support.h"
#include "tests/support/token_assembler.h"

namespace zant::builtins {
namespace testing {
// Index of a function in the function table (install_test.cpp).
uint16_t index_of(const char* name);
}  // namespace testing

namespace {

using namespace runtime::testing;
using testing::index_of;

class LibraryInExpressions : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime::clear_builtin_handlers();
        runtime::install_core_handlers();
        install_library_handlers();
        runtime::set_exact_compare(false);
        reset_runtime_for_test();
    }
    void TearDown() override {
        runtime::release_variable_storage();
        runtime::clear_builtin_handlers();
        runtime::set_exact_compare(false);
    }

    // The run's variables: they outlive the storage, which is released before them.
    std::vector<listing::Variable> vars_ = std::vector<listing::Variable>(1);
};

// The library as the evaluator runs it: arguments from compiled expressions, results used by
// the operators around the call.
TEST_F(LibraryInExpressions, ArgumentsResultsAndComparisonMode) {
    vars_[0] = {0x82, 5, 0, 0, 0, 0, nullptr};
    ASSERT_TRUE(runtime::allocate_variable_storage(vars_));
    for (uint64_t i = 0; i < 5; ++i) {
        *runtime::numeric_element(vars_[0], i) = static_cast<double>(i + 1);
    }

    EXPECT_STREQ(
        runtime::evaluate_value(code({fn(index_of("LEFT$")), LP, s("hello"), COMMA, n(2), RP}))
            .text,
        "he");
    EXPECT_EQ(runtime::evaluate_value(code({fn(index_of("ARsum")), LP, arr(0), LB, HASH, RB, COMMA,
                                            n(0), COMMA, n(4), RP, op(TK_MUL), n(2)}))
                  .number,
              30.0);

    // EXACT switches the comparison the operators use.
    Bytes same = code({s("abc"), op(TK_EQ), s("ABC")});
    EXPECT_EQ(runtime::evaluate_value(same).number, 1.0);
    EXPECT_EQ(runtime::evaluate_value(code({fn(index_of("EXACT")), LP, n(1), RP})).number, 1.0);
    EXPECT_EQ(runtime::evaluate_value(same).number, 0.0);
    (void)runtime::evaluate_value(code({fn(index_of("EXACT")), LP, n(0), RP}));
    EXPECT_EQ(runtime::evaluate_value(same).number, 1.0);

    // A math error substitutes its value and the expression goes on.
    EXPECT_EQ(runtime::evaluate_value(
                  code({fn(index_of("SQRT")), LP, op(TK_NEG), n(1), RP, op(TK_ADD), n(1)}))
                  .number,
              1.0);
    EXPECT_EQ(runtime::last_error().number, 21);

    // "^" is the library's power function, so its failures are math errors too.
    EXPECT_EQ(runtime::evaluate_value(
                  code({n(0), op(TK_POW), LP, op(TK_NEG), n(1), RP, op(TK_ADD), n(3)}))
                  .number,
              3.0);
    EXPECT_EQ(runtime::last_error().number, 22);
    EXPECT_EQ(runtime::evaluate_value(code({n(2), op(TK_POW), n(10)})).number, 1024.0);
}

}  // namespace
}  // namespace zant::builtins
