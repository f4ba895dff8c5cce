#include "runtime/core/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/expr/compiler.h"
#include "common/expr/functions.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/variables.h"
#include "tests/support/runtime_test_support.h"
#include "tests/support/token_assembler.h"

namespace zant::runtime {
namespace {

using namespace zant::expr;
using namespace testing;

constexpr uint16_t kFnMax = function_index("MAX");
constexpr uint16_t kFnSize = function_index("ARsize");  // used here to see a whole-array argument

// Variables of the fixture, by number.
enum : uint16_t { kA, kB, kS, kT, kArr3, kGrid, kNames, kBig, kVarCount };

class EvaluatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::reset_runtime_for_test();
        clear_builtin_handlers();
        install_core_handlers();
        set_exact_compare(false);
        set_work_area_hooks({});
        set_run_stop(RunStop::None);
        set_builtin_handler(kFnMax, [] {
            double b = pop_number();
            double a = pop_number();
            push_number(a > b ? a : b);
        });
        set_builtin_handler(kFnSize, [] {
            uint16_t dim = pop_uint16();
            listing::Variable* v = pop_array();
            push_number(v == nullptr ? -1 : dim == 1 ? v->dim1 : dim == 2 ? v->dim2 : v->dim3);
        });
        // Numbered in the order of the enum.
        const struct {
            const char* name;
            uint16_t dim1, dim2, dim3;
        } vars[] = {{"A", 0, 0, 0},      {"B", 0, 0, 0},    {"S$", 0, 0, 0},
                    {"T$", 0, 0, 0},     {"Arr3", 3, 0, 0}, {"Grid", 300, 300, 0},
                    {"Names$", 4, 2, 0}, {"Big", 3, 4, 5}};
        for (const auto& v : vars) {
            const uint8_t type =
                std::string_view(v.name).ends_with('$') ? listing::kVarString : listing::kVarNumber;
            ASSERT_TRUE(listing_.create_variable(v.name, type, v.dim1, v.dim2, v.dim3).created);
        }
        ASSERT_TRUE(allocate_variable_storage(vars_));
    }
    void TearDown() override { release_variable_storage(); }

    double& num(uint16_t v) { return *number_value(vars_[v]); }
    char* str(uint16_t v) { return string_value(vars_[v]); }
    uint16_t error() const { return last_error().number; }

    // The token stream of a condition, or else of a value (a string expression), compiled as the
    // debugger compiles (no new variables).
    Bytes compile(std::string_view text) {
        expr::ListingScope scope(listing_);
        expr::Compiler compiler(expr::CompilerMode::Runtime, scope);
        if (compiler.compile_line(text, false) == 0) {
            EXPECT_NE(compiler.compile_value(text, expr::kValueAny), 0)
                << text << ": " << compiler.error().text;
        }
        return Bytes(compiler.stream().begin(), compiler.stream().end());
    }

    listing::Listing listing_;
    std::vector<listing::Variable>& vars_ = listing_.variables;
};

TEST_F(EvaluatorTest, Expressions) {
    num(kA) = 2;
    std::strcpy(str(kS), "abc");
    const struct {
        const char* text;
        double number;       // the value when `string` is null
        const char* string;  // the value of a string expression
        uint16_t error;
        bool exact = false;
    } cases[] = {
        // Priorities: unary minus waits above everything pending; equal priorities group left.
        {"-2^2", -4, nullptr, 0},
        {"2^-2", 0.25, nullptr, 0},
        {"3*-2", -6, nullptr, 0},
        {"2^3^2", 64, nullptr, 0},
        {"1+2*3", 7, nullptr, 0},
        {"(1+2)*3", 9, nullptr, 0},
        {"10-4-3", 3, nullptr, 0},
        {"8/4/2", 1, nullptr, 0},
        {"-(2+3)", -5, nullptr, 0},
        {"!A = 0", 1, nullptr, 0},  // (!A) = 0
        {"1=2|2=2&3=4", 0, nullptr, 0},
        {"1=1|2=3&3=4", 1, nullptr, 0},
        // Comparisons within 1e-13.
        {"1 = 1 + 1e-14", 1, nullptr, 0},
        {"1 <> 1 + 1e-14", 0, nullptr, 0},
        {"1 = 1.5", 0, nullptr, 0},
        // A difference of exactly 1e-13 is neither equal nor unequal.
        {"1e-13 = 0", 0, nullptr, 0},
        {"1e-13 <> 0", 0, nullptr, 0},
        {"0 = 1e-13", 0, nullptr, 0},
        {"0 <> 1e-13", 0, nullptr, 0},
        {"5e-14 = 0", 1, nullptr, 0},
        {"5e-14 <> 0", 0, nullptr, 0},
        {"2e-13 = 0", 0, nullptr, 0},
        {"2e-13 <> 0", 1, nullptr, 0},
        // The same through a built-in, which keeps the stream from being recorded.
        {"MAX(1e-13, 0) = 0", 0, nullptr, 0},
        {"MAX(1e-13, 0) <> 0", 0, nullptr, 0},
        {"MAX(5e-14, 0) = 0", 1, nullptr, 0},
        {"MAX(2e-13, 0) <> 0", 1, nullptr, 0},
        {"2 <= 2", 1, nullptr, 0},
        {"3 > 2 + 1", 0, nullptr, 0},
        {"3 >= 2 + 1", 1, nullptr, 0},
        // "!" reads a 16-bit integer: a fraction counts as false.
        {"!0.5", 1, nullptr, 0},
        {"!2", 0, nullptr, 0},
        {"!0", 1, nullptr, 0},
        // & and | take both operands off the stack.
        {"5+(1&0)", 5, nullptr, 0},
        {"2*(0|1)", 2, nullptr, 0},
        {"MAX(5,1&0)", 5, nullptr, 0},
        {"MAX(2+3, 4)*2", 10, nullptr, 0},
        {"5 / 0", 0, nullptr, kErrDivideByZero},
        {"70000+1.5+5e9", 5000070001.5, nullptr, 0},
        {"ERok()", 1, nullptr, 0},
        {"ARsize(Big[#,#,#], 3)", 5, nullptr, 0},
        {"Arr3[3] + 1", 1, nullptr, kErrArrayBounds},
        // Strings: compared through the current comparison function.
        {"\"abc\" = \"ABC\"", 1, nullptr, 0},
        {"\"abc\" = \"ABC\"", 0, nullptr, 0, true},
        {"S$ < \"abd\"", 1, nullptr, 0},
        {"\"a\" < \"ab\"", 1, nullptr, 0},
        {"\"_\" > \"a\"", 1, nullptr, 0},  // "a" folds to "A", below "_"
        {"\"_\" > \"a\"", 0, nullptr, 0, true},
        {"S$ + \"def\"", 0, "abcdef", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clear_last_error();
        set_exact_compare(c.exact);
        Value v = evaluate_value(compile(c.text));
        if (c.string != nullptr) {
            EXPECT_EQ(v.tag, TAG_STRING);
            EXPECT_STREQ(v.text, c.string);
        } else {
            EXPECT_EQ(v.tag, TAG_NUMBER);
            EXPECT_DOUBLE_EQ(v.number, c.number);
        }
        EXPECT_EQ(error(), c.error);
    }
}

// Every operator beside one of the level above and one of the level below (and its own level
// for left grouping), so that moving any one operator by one level changes a value. The values
// were worked out by hand from the priority ladder: ! ^ (9), * / (7), + - (6), comparisons (5),
// & (4), | (3). A row "a X b H c" with H one level above X gives (a X b) H c when X rises to H's
// level; "a L b X c" with L one level below gives (a L b) X c when X sinks to L's.
TEST_F(EvaluatorTest, EachOperatorBindsAtItsOwnLevel) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        // ^ above * and /; left grouping among equals.
        {"2 * 3 ^ 2", 18},
        {"3 ^ 2 * 2", 18},
        {"16 / 2 ^ 2", 4},
        {"2 ^ 3 ^ 2", 64},
        // ! above * (and so above + and the comparisons).
        {"!2 ^ 0", 1},
        {"!0 * 5", 5},
        {"!1 + 1", 1},
        {"!0 = 1", 1},
        // * and / between ^ and + -.
        {"8 / 2 ^ 2", 2},
        {"1 + 2 * 3", 7},
        {"1 + 6 / 2", 4},
        {"8 / 2 * 2", 8},
        {"12 / 2 * 3", 18},
        {"12 / 3 / 2", 2},
        // + and - between * / and the comparisons.
        {"2 + 3 * 4", 14},
        {"10 - 2 * 3", 4},
        {"7 - 2 + 1", 6},
        {"7 - 2 - 1", 4},
        {"3 = 1 + 2", 1},
        {"1 = 3 - 2", 1},
        // Each comparison below + - and above &.
        {"2 < 1 + 2", 1},
        {"1 <= 1 + 1", 1},
        {"3 > 1 + 1", 1},
        {"2 >= 1 + 1", 1},
        {"5 <> 3 - 2", 1},
        {"0 & 0 < 1", 0},
        {"0 & 0 <= 1", 0},
        {"1 & 3 > 2", 1},
        {"0 & 0 >= 0", 0},
        {"0 & 0 = 0", 0},
        {"1 & 2 <> 1", 1},
        // Comparisons among themselves group from the left.
        {"3 > 2 > 1", 0},
        {"1 < 2 = 1", 1},
        // & between the comparisons and |.
        {"1 | 1 & 0", 1},
        {"0 & 1 | 1", 1},
        {"1 = 1 & 2 = 3", 0},
        {"1 & 2 = 2", 1},
        // | below &; ! binds before both.
        {"1 | 0 & 0", 1},
        {"!1 | 1", 1},
        {"!0 & 0", 0},
        {"!(1 | 0)", 0},
        {"1 | !1 & 1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Bytes tokens = compile(c.text);
        // The second evaluation replays what the first one recorded.
        for (const char* pass : {"scanned", "replayed"}) {
            SCOPED_TRACE(pass);
            clear_last_error();
            Value v = evaluate_value(tokens);
            EXPECT_EQ(v.tag, TAG_NUMBER);
            EXPECT_DOUBLE_EQ(v.number, c.value);
            EXPECT_EQ(error(), 0);
        }
    }
}

TEST_F(EvaluatorTest, ConcatenationKeepsEightyCharacters) {
    const std::string fifty(50, 'x');
    Value v = evaluate_value(code({s(fifty), op(TK_ADD), s(fifty)}));
    EXPECT_EQ(std::string(v.text), std::string(80, 'x'));
}

TEST_F(EvaluatorTest, AssignsVariablesAndElements) {
    execute_assignment(code({var(kA), SP, ASSIGN, SP, n(2), op(TK_MUL), n(21)}));
    EXPECT_EQ(num(kA), 42);
    execute_assignment(code({svar(kS), ASSIGN, s(std::string(90, 'q'))}));
    EXPECT_EQ(std::string(str(kS)), std::string(80, 'q'));
    execute_assignment(code({arr(kArr3), LB, n(2), RB, ASSIGN, var(kA), op(TK_ADD), n(1)}));
    EXPECT_EQ(numeric_element(vars_[kArr3], 2)[0], 43);
    execute_assignment(code({sarr(kNames), LB, n(3), COMMA, n(1), RB, ASSIGN, s("hi")}));
    EXPECT_STREQ(peek_string_element(vars_[kNames], 3 + 4 * 1), "hi");
    EXPECT_STREQ(evaluate_value(code({sarr(kNames), LB, n(3), COMMA, n(1), RB})).text, "hi");
    // Elements (1, 2) of a 3 x 4 x 5 array is element 7.
    execute_assignment(code({arr(kBig), LB, n(1), COMMA, n(2), COMMA, n(0), RB, ASSIGN, n(9)}));
    EXPECT_EQ(numeric_element(vars_[kBig], 7)[0], 9);
    // A 300 x 300 array is larger than 16-bit element numbers: its corners stay distinct.
    execute_assignment(code({arr(kGrid), LB, n(299), COMMA, n(299), RB, ASSIGN, n(1)}));
    execute_assignment(code({arr(kGrid), LB, n(0), COMMA, n(0), RB, ASSIGN, n(2)}));
    EXPECT_EQ(evaluate_value(code({arr(kGrid), LB, n(299), COMMA, n(299), RB})).number, 1);
    EXPECT_EQ(numeric_element(vars_[kGrid], 299 + 300 * 299)[0], 1);
    EXPECT_EQ(error(), 0);
}

// The same streams run again with storage given afresh (the next run, a LOAD) must read and write
// the variables' new storage, not where the values lay before. The second table is larger, so
// that its storage cannot lie where the first one's did.
TEST_F(EvaluatorTest, StreamsFollowTheVariablesToNewStorage) {
    const Bytes condition = code({var(kA), SP, op(TK_LT), SP, var(kB)});
    const Bytes assignment = code({var(kB), SP, ASSIGN, SP, var(kA), op(TK_ADD), n(1)});
    std::vector<listing::Variable> larger = vars_;
    larger.emplace_back();
    larger.back().type = listing::kVarNumber | listing::kVarArrayBit;
    larger.back().dim1 = 1000;
    for (auto* table : {&vars_, &larger}) {
        ASSERT_TRUE(allocate_variable_storage(*table));
        const double a = table == &vars_ ? 1.0 : 5.0;
        *number_value((*table)[kA]) = a;
        *number_value((*table)[kB]) = 3;
        EXPECT_EQ(evaluate_condition(condition), a < 3 ? 1 : 0) << a;
        execute_assignment(assignment);
        EXPECT_EQ(*number_value((*table)[kB]), a + 1);
    }
    release_variable_storage();
    ASSERT_TRUE(allocate_variable_storage(vars_));  // for TearDown
}

TEST_F(EvaluatorTest, ArrayErrors) {
    num(kA) = 5;
    // A[3] on an array of dimension 3: 0 and error 500; a store goes nowhere.
    Value v = evaluate_value(code({arr(kArr3), LB, n(3), RB, op(TK_ADD), n(1)}));
    EXPECT_EQ(v.number, 1);
    EXPECT_EQ(error(), kErrArrayBounds);
    clear_last_error();
    execute_assignment(code({arr(kArr3), LB, op(TK_NEG), n(1), RB, ASSIGN, n(7)}));
    EXPECT_EQ(error(), kErrArrayBounds);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(numeric_element(vars_[kArr3], i)[0], 0);
    clear_last_error();
    execute_assignment(code({arr(kArr3), LB, n(0), RB, ASSIGN, s("x")}));
    EXPECT_EQ(error(), kErrStringNumeric);
    EXPECT_EQ(numeric_element(vars_[kArr3], 0)[0], 0);
    clear_last_error();
    execute_assignment(code({sarr(kNames), LB, n(0), COMMA, n(0), RB, ASSIGN, n(1)}));
    EXPECT_EQ(error(), kErrStringNumeric);
}

TEST_F(EvaluatorTest, FieldReferenceWithoutTableGives513AndSubstitute) {
    num(kA) = 1;
    Value v = evaluate_value(code({field(true, kA, "NAME"), op(TK_ADD), s("x")}));
    EXPECT_EQ(v.tag, TAG_STRING);
    EXPECT_STREQ(v.text, "x");
    EXPECT_EQ(error(), kErrBadDbHandle);
    clear_last_error();
    v = evaluate_value(code({field(false, 0xFFFF, "AGE"), op(TK_ADD), n(2)}));
    EXPECT_EQ(v.number, 2);
    EXPECT_EQ(error(), kErrBadDbHandle);
    clear_last_error();
    execute_assignment(code({field(false, 0xFFFF, "AGE"), ASSIGN, n(2)}));
    EXPECT_EQ(error(), kErrBadDbHandle);
}

// A fake table engine with two work areas; DBrnum/DBrstr$/DBreplace see which one is selected.
int g_area = 0;
std::string g_replaced;

TEST_F(EvaluatorTest, FieldReferencesSelectTheirWorkAreaAndRestoreIt) {
    g_area = 0;
    g_replaced.clear();
    set_work_area_hooks(
        {[] { return g_area; }, [](int a) { return a == 0 || a == 1; }, [](int a) { g_area = a; }});
    set_builtin_handler(function_index("DBrnum"), [] {
        std::string name = pop_string();
        push_number(g_area * 100 + static_cast<double>(name.size()));
    });
    set_builtin_handler(function_index("DBreplace"), [] {
        double value = pop_number();
        std::string name = pop_string();
        g_replaced = name + "@" + std::to_string(g_area) + "=" + std::to_string(int(value));
        push_number(1);
    });
    num(kB) = 2;  // work area 1
    EXPECT_EQ(evaluate_value(code({field(false, kB, "AGE"), op(TK_ADD), n(1)})).number, 104);
    EXPECT_EQ(g_area, 0);
    execute_assignment(code({field(false, kB, "AGE"), ASSIGN, n(7)}));
    EXPECT_EQ(g_replaced, "AGE@1=7");
    EXPECT_EQ(g_area, 0);
    num(kB) = 3;  // no such work area
    execute_assignment(code({field(false, kB, "AGE"), ASSIGN, n(8)}));
    EXPECT_EQ(error(), kErrBadDbHandle);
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
    EXPECT_EQ(
        evaluate_value(code({n(1), op(TK_ADD), fn(kFnMax), LP, n(2), COMMA, n(3), RP})).number,
        306);
}

TEST_F(EvaluatorTest, BlockEndStopsTheScan) {
    Bytes tokens = code({n(2), op(TK_ADD), n(3)});
    tokens.pop_back();  // no TK_END
    EXPECT_EQ(evaluate_value(tokens).number, 5);
}

// Replaying a decoded stream must leave exactly what scanning it leaves: the value stack, the
// error and the stopping point, for well-formed and malformed token orders alike.
TEST_F(EvaluatorTest, ReplayedStreamsMatchScannedOnes) {
    const Bytes pieces[] = {n(0),       n(1),       n(2.5),     n(70000),   n(-0.5),    var(kA),
                            var(kB),    svar(kS),   s("ab"),    op(TK_ADD), op(TK_SUB), op(TK_MUL),
                            op(TK_DIV), op(TK_POW), op(TK_LT),  op(TK_LE),  op(TK_GT),  op(TK_GE),
                            op(TK_EQ),  op(TK_NE),  op(TK_AND), op(TK_OR),  op(TK_NOT), op(TK_NEG),
                            LP,         RP,         COMMA,      SP};
    const size_t kRightParen = std::size(pieces) - 3;
    struct Outcome {
        size_t stopped_at = 0;
        uint16_t error = 0;
        std::vector<double> numbers;
        std::vector<std::string> strings;
        std::vector<uint16_t> tags;
        uint16_t truth = 0;     // as a condition
        double assigned = 0.0;  // stored by "B := ..."
        bool operator==(const Outcome& o) const {
            const bool same_assigned =
                assigned == o.assigned || (std::isnan(assigned) && std::isnan(o.assigned));
            if (truth != o.truth || !same_assigned) return false;
            if (numbers.size() != o.numbers.size()) return false;
            for (size_t i = 0; i < numbers.size(); ++i) {
                if (!(numbers[i] == o.numbers[i] ||
                      (std::isnan(numbers[i]) && std::isnan(o.numbers[i])))) {
                    return false;
                }
            }
            return stopped_at == o.stopped_at && error == o.error && strings == o.strings &&
                   tags == o.tags;
        }
    };
    auto run = [&](const Bytes& tokens, bool replay) {
        use_recorded_programs(replay);
        num(kA) = 3;
        num(kB) = 0;
        std::strcpy(str(kS), "abc");
        clear_last_error();
        Outcome o;
        o.stopped_at = evaluate(tokens);
        o.error = error();
        const ValueStack& st = value_stack();
        o.numbers.assign(st.numbers.begin(), st.numbers.begin() + st.number_count);
        for (size_t i = 0; i < st.string_count; ++i) o.strings.emplace_back(st.strings[i].data());
        o.tags.assign(st.tags.begin(), st.tags.begin() + st.tag_count);
        o.truth = evaluate_condition(tokens);
        Bytes assignment = var(kB);
        assignment.push_back(TK_ASSIGN);
        assignment.insert(assignment.end(), tokens.begin(), tokens.end());
        execute_assignment(assignment);
        o.assigned = num(kB);
        return o;
    };
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        Bytes tokens;
        // Short enough that the operator stack cannot overflow. A ")" without its "(" is a
        // damaged stream, which ends the program either way.
        int open = 0;
        for (uint32_t k = 0, len = 1 + next(30); k < len; ++k) {
            size_t i = next(static_cast<uint32_t>(std::size(pieces)));
            if (i == kRightParen && open == 0) continue;
            if (i == kRightParen) --open;
            if (i == kRightParen - 1) ++open;
            tokens.insert(tokens.end(), pieces[i].begin(), pieces[i].end());
        }
        tokens.push_back(TK_END);
        Outcome scanned = run(tokens, false);
        Outcome replayed = run(tokens, true);
        Outcome again = run(tokens, true);
        ASSERT_TRUE(scanned == replayed) << "round " << round;
        ASSERT_TRUE(scanned == again) << "round " << round;
    }
    use_recorded_programs(true);
}

// An error shown during a replay may evaluate expressions of its own (a message hook here; a
// debugger stopping at the error later). However many it evaluates, the replay under way keeps
// its program.
TEST_F(EvaluatorTest, EvaluationsInsideAReplayLeaveItsProgramAlone) {
    set_error_display(true);
    set_message_line_hook([](std::string_view, uint8_t) {
        // Enough distinct streams that some land in the replaying program's slot.
        static std::vector<Bytes> streams;
        for (int k = 0; k < 2000; ++k) {
            streams.push_back(code({n(k), op(TK_MUL), n(2), op(TK_SUB), var(kA)}));
            Value v = evaluate_value(streams.back());
            ASSERT_EQ(v.number, 2.0 * k - 3);
        }
    });
    num(kA) = 3;
    const Bytes outer = code({n(6), op(TK_DIV), n(0), op(TK_ADD), n(5), op(TK_MUL), var(kA)});
    EXPECT_EQ(evaluate_value(outer).number, 15);
    EXPECT_EQ(error(), kErrDivideByZero);
    set_message_line_hook(nullptr);
}

using EvaluatorDeathTest = EvaluatorTest;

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
        {"61 nested brackets",
         [] {
             Bytes b;
             for (int i = 0; i < 61; ++i) b.push_back(TK_LPAREN);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(evaluate(c.tokens), ::testing::ExitedWithCode(1), "Corrupted listing!");
    }
}

}  // namespace
}  // namespace zant::runtime
