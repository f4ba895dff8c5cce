/*
 * Checks the operator helpers against cases traced by hand. NotingStack plays the stack that
 * place_operator drives. `waiting` is the stack itself, with its top at the back, and `applied`
 * records, in order, every entry that apply() removed, so each test can compare both vectors after
 * a run of placements. The arith tests go through arith_of, which also checks that arith accepted
 * the operator. The other tests call holds, logical_not and compare_text directly on chosen
 * operands.
 */
#include "common/expr/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace zant::expr {
namespace {

// An operator stack that only notes what it is asked to do.
struct NotingStack {
    std::vector<uint16_t> waiting;
    std::vector<uint16_t> applied;
    // When set, apply() still removes and records the top but reports that the evaluation must
    // stop, so place_operator returns at once.
    bool stop_after_apply = false;

    bool empty() const { return waiting.empty(); }
    uint16_t top() const { return waiting.back(); }
    void push(uint16_t code) { waiting.push_back(code); }
    void drop() { waiting.pop_back(); }
    bool apply() {
        applied.push_back(waiting.back());
        waiting.pop_back();
        return !stop_after_apply;
    }
    // Any call fails the test; none of the sequences placed here is expected to reach it.
    void malformed() { ADD_FAILURE() << "no bracket can stand where a lower operator meets it"; }

    void place_all(std::initializer_list<uint16_t> ops) {
        for (uint16_t op : ops) place_operator(*this, op);
    }
};

// Codes with no case of their own, including the function codes from kFunctionOperatorBase up and
// 0xFFFF, fall to the default priority 9, the same as "^"; ":=" binds exactly as loosely as ")".
TEST(OperatorPriority, EverythingThatIsNoOperatorBindsAsPower) {
    EXPECT_EQ(operator_priority(TK_POW), 9);
    EXPECT_EQ(operator_priority(TK_NOT), 9);
    EXPECT_EQ(operator_priority(TK_NUMELEM), 9);
    EXPECT_EQ(operator_priority(TK_STRELEM), 9);
    EXPECT_EQ(operator_priority(kFunctionOperatorBase), 9);
    EXPECT_EQ(operator_priority(kFunctionOperatorBase + 183), 9);
    EXPECT_EQ(operator_priority(0xFFFF), 9);
    EXPECT_EQ(operator_priority(TK_ASSIGN), operator_priority(TK_RPAREN));
}

TEST(PlaceOperator, HigherPriorityWaitsAndEqualGroupsFromTheLeft) {
    NotingStack s;
    // MUL (7) outranks the waiting ADD (6), so it is pushed without applying anything.
    s.place_all({TK_ADD, TK_MUL});  // a + b * c
    EXPECT_TRUE(s.applied.empty());
    EXPECT_EQ(s.waiting, (std::vector<uint16_t>{TK_ADD, TK_MUL}));

    NotingStack pow;
    // The second "^" finds an equal priority on top: 9 <= 9 applies the first, the stack empties,
    // and the new one waits alone.
    pow.place_all({TK_POW, TK_POW});  // 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2
    EXPECT_EQ(pow.applied, (std::vector<uint16_t>{TK_POW}));
    EXPECT_EQ(pow.waiting, (std::vector<uint16_t>{TK_POW}));

    NotingStack low;
    // Each new operator applies the one waiting and, with the stack then empty, takes its place;
    // only OR is left.
    low.place_all({TK_MUL, TK_SUB, TK_EQ, TK_AND, TK_OR});  // each lower than all before it
    EXPECT_EQ(low.applied, (std::vector<uint16_t>{TK_MUL, TK_SUB, TK_EQ, TK_AND}));
    EXPECT_EQ(low.waiting, (std::vector<uint16_t>{TK_OR}));
}

TEST(PlaceOperator, ClosingBracketAppliesDownToItsOpeningOneAndDropsIt) {
    NotingStack s;
    // ")" (priority 2) applies MUL and then ADD, both higher, and stops at "(" (priority 1), which
    // it drops.
    s.place_all({TK_LPAREN, TK_ADD, TK_MUL, TK_RPAREN});  // (a + b * c)
    EXPECT_EQ(s.applied, (std::vector<uint16_t>{TK_MUL, TK_ADD}));
    EXPECT_TRUE(s.waiting.empty());

    // A subscript operator under "[" stays pending after "]"; "]" also closes "(".
    NotingStack e;
    // Pushed directly, not placed, to build the stack a subscripted element leaves behind: the
    // variable number under its TK_NUMELEM.
    e.push(7);  // the variable number
    e.push(TK_NUMELEM);
    e.place_all({TK_LBRACKET, TK_SUB, TK_RBRACKET});
    EXPECT_EQ(e.applied, (std::vector<uint16_t>{TK_SUB}));
    EXPECT_EQ(e.waiting, (std::vector<uint16_t>{7, TK_NUMELEM}));
    NotingStack mixed;
    // place_operator does not match bracket kinds: a closing bracket drops whichever opening
    // bracket is on top.
    mixed.place_all({TK_LPAREN, TK_RBRACKET});
    EXPECT_TRUE(mixed.waiting.empty());
}

TEST(PlaceOperator, CommaReducesToItsBracketAndNeverWaits) {
    NotingStack s;
    s.push(kFunctionOperatorBase + 3);
    // By number the comma (8) would not reduce "+" (6) or "|" (3); its own branch reduces them
    // anyway until "(" is on top, then returns without waiting, leaving the function and its
    // bracket.
    s.place_all({TK_LPAREN, TK_OR, TK_ADD, TK_COMMA});  // f(a | b + c,
    EXPECT_EQ(s.applied, (std::vector<uint16_t>{TK_ADD, TK_OR}));
    EXPECT_EQ(s.waiting, (std::vector<uint16_t>{kFunctionOperatorBase + 3, TK_LPAREN}));

    // Outside brackets a comma and a closing bracket reduce everything and are dropped.
    for (uint16_t closing : {TK_COMMA, TK_RPAREN}) {
        NotingStack bare;
        // With no bracket below to stop at, the reduction empties the stack, and the closing code
        // is not pushed.
        bare.place_all({TK_ADD, closing});
        EXPECT_EQ(bare.applied, (std::vector<uint16_t>{TK_ADD}));
        EXPECT_TRUE(bare.waiting.empty());
    }
}

TEST(PlaceOperator, StopsWhenAnAppliedOperatorEndsTheEvaluation) {
    NotingStack s;
    s.stop_after_apply = true;
    // Applying MUL reports a stop, so "-" returns before it is pushed, and ADD stays unapplied.
    s.place_all({TK_ADD, TK_MUL, TK_SUB});
    EXPECT_EQ(s.applied, (std::vector<uint16_t>{TK_MUL}));
    EXPECT_EQ(s.waiting, (std::vector<uint16_t>{TK_ADD}));  // "-" neither applied nor waiting
}

double arith_of(uint16_t op, double a, double b) {
    // A value no case produces, so an operator that left `out` untouched shows up as -99.
    double r = -99.0;
    EXPECT_TRUE(arith(op, a, b, r)) << "operator " << op;
    return r;
}

TEST(Arith, NumbersAndTruths) {
    EXPECT_EQ(arith_of(TK_ADD, 2, 3), 5);
    EXPECT_EQ(arith_of(TK_SUB, 2, 3), -1);
    EXPECT_EQ(arith_of(TK_MUL, 2, 3), 6);
    EXPECT_EQ(arith_of(TK_DIV, 3, 2), 1.5);
    EXPECT_EQ(arith_of(TK_LT, 2, 3), 1);
    EXPECT_EQ(arith_of(TK_LE, 3, 3), 1);
    EXPECT_EQ(arith_of(TK_GT, 2, 3), 0);
    EXPECT_EQ(arith_of(TK_GE, 2, 3), 0);
    // & and | take any nonzero number as true, fractions and negatives included.
    EXPECT_EQ(arith_of(TK_AND, 0.5, -2), 1);
    EXPECT_EQ(arith_of(TK_AND, 1, 0), 0);
    EXPECT_EQ(arith_of(TK_OR, 0, 0), 0);
    EXPECT_EQ(arith_of(TK_OR, 0, 0.25), 1);
}

TEST(Arith, EqualityWithinTheToleranceOnly) {
    // The double nearest 1+1e-14 lies about 1e-14 above 1, inside the 1e-13 tolerance; 1+1e-12
    // lies outside it.
    EXPECT_EQ(arith_of(TK_EQ, 1, 1 + 1e-14), 1);
    EXPECT_EQ(arith_of(TK_NE, 1, 1 + 1e-14), 0);
    EXPECT_EQ(arith_of(TK_EQ, 1, 1 + 1e-12), 0);
    EXPECT_EQ(arith_of(TK_NE, 1, 1 + 1e-12), 1);
    // Exactly the tolerance apart: neither.
    EXPECT_EQ(arith_of(TK_EQ, kEqualTolerance, 0), 0);
    // fabs(0 - 1e-13) is exactly the tolerance, which is neither below it for = nor above it for
    // <>.
    EXPECT_EQ(arith_of(TK_NE, 0, kEqualTolerance), 0);
    // Ordering has no tolerance.
    EXPECT_EQ(arith_of(TK_LT, 1, 1 + 1e-14), 1);
}

TEST(Arith, NotANumberIsNeitherBelowNorAboveNorEqual) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(arith_of(TK_LT, nan, 1), 0);
    EXPECT_EQ(arith_of(TK_GT, 1, nan), 0);
    // <= and >= are computed as the negations of > and <, and both of those are false for NaN.
    EXPECT_EQ(arith_of(TK_LE, nan, 1), 1);
    EXPECT_EQ(arith_of(TK_GE, 1, nan), 1);
    // A NaN difference is neither below nor above the tolerance, so = and <> both give 0.
    EXPECT_EQ(arith_of(TK_EQ, nan, nan), 0);
    EXPECT_EQ(arith_of(TK_NE, nan, 1), 0);
    EXPECT_EQ(arith_of(TK_AND, nan, nan), 1);  // not 0.0, so true
    EXPECT_TRUE(std::isnan(arith_of(TK_ADD, nan, 1)));
}

TEST(Arith, LeavesDivisionByZeroPowerAndOthersToTheCaller) {
    double r = 42.0;
    EXPECT_FALSE(arith(TK_DIV, 1, 0.0, r));
    // -0.0 == 0.0 holds, so a negative zero divisor is also left to the caller.
    EXPECT_FALSE(arith(TK_DIV, 1, -0.0, r));
    EXPECT_FALSE(arith(TK_POW, 2, 3, r));
    EXPECT_FALSE(arith(TK_NOT, 2, 3, r));
    EXPECT_FALSE(arith(TK_COMMA, 2, 3, r));
    EXPECT_FALSE(arith(kFunctionOperatorBase, 2, 3, r));
    EXPECT_EQ(r, 42.0);
    EXPECT_EQ(arith_of(TK_DIV, 1, -4), -0.25);
}

TEST(Holds, ComparisonsOfAnOrder) {
    const uint16_t ops[] = {TK_LT, TK_LE, TK_GT, TK_GE, TK_EQ, TK_NE};
    const bool below[] = {true, true, false, false, false, true};
    const bool same[] = {false, true, false, true, true, false};
    const bool above[] = {false, false, true, true, false, true};
    for (size_t i = 0; i < std::size(ops); ++i) {
        EXPECT_EQ(holds(ops[i], -5), below[i]) << ops[i];
        EXPECT_EQ(holds(ops[i], 0), same[i]) << ops[i];
        EXPECT_EQ(holds(ops[i], 2), above[i]) << ops[i];
    }
}

TEST(LogicalNot, OfASixteenBitOperand) {
    EXPECT_EQ(logical_not(0), 1.0);
    EXPECT_EQ(logical_not(1), 0.0);
    // 0xFFFF is nonzero, so it counts as true whatever its signed reading.
    EXPECT_EQ(logical_not(0xFFFF), 0.0);
}

TEST(CompareText, FoldsOnlyAToZUnlessExact) {
    EXPECT_EQ(compare_text("abc", "ABC", false), 0);
    // With exact comparison, lowercase bytes lie above their capitals: 'a' - 'A' is 32.
    EXPECT_GT(compare_text("abc", "ABC", true), 0);
    EXPECT_LT(compare_text("ab", "abc", false), 0);
    EXPECT_GT(compare_text("b", "A", false), 0);
    // Letters fold to capitals: "_" lies between "Z" and "a".
    EXPECT_LT(compare_text("a", "_", false), 0);
    EXPECT_GT(compare_text("a", "_", true), 0);
    // Bytes above 127 order after ASCII and are never folded.
    EXPECT_GT(compare_text("\xE9", "z", false), 0);
    EXPECT_NE(compare_text("\xE9", "\xC9", false), 0);
}

}  // namespace
}  // namespace zant::expr
