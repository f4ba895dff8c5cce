/*
 * Runs the numeric, logical and financial handlers through the test support's call helper. Its
 * Outcome carries the pushed number, the error raised, the message shown and the count of values
 * left. Table rows give the expected number and, where one applies, the error: 506 for divide by
 * zero, 511 for out of range, 21 to 25 for math errors. The random test resets the library state
 * first because the generator state persists between calls. The financial tests use hand-worked
 * values and check that the functions invert one another.
 */
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "runtime/builtins/library.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace {

using testing::call;
using testing::N;
using testing::NumberCase;
using testing::T;

// The overflow substitute, expected with the result's sign.
constexpr double kMax = DBL_MAX;

// Each row holds a name, a handler, its arguments and the expected number. An optional expected
// error and tolerance follow, as in the ATAN and DIV-by-0 rows.
TEST(NumericFunctions, Table) {
    testing::expect_number_cases({
        {"ABS", fn_abs, {N(-2.5)}, 2.5},
        {"CEIL", fn_ceil, {N(-2.5)}, -2.0},
        {"FLOOR", fn_floor, {N(-2.5)}, -3.0},
        {"DEG", fn_deg, {N(3.141592653589793)}, 180.0},
        {"RAD", fn_rad, {N(180)}, 3.141592653589793},
        {"PI", fn_pi, {}, 3.141592653589793},
        {"ATAN", fn_atan, {N(1)}, 0.7853981633974483, 0, 1e-15},
        {"SQRT", fn_sqrt, {N(2)}, 1.4142135623730951},
        {"POW", fn_pow, {N(2), N(10)}, 1024.0},
        {"POW of a negative base, integer exponent", fn_pow, {N(-2), N(3)}, -8.0},
        {"MAX", fn_max, {N(3), N(5)}, 5.0},
        {"MAX equal", fn_max, {N(4), N(4)}, 4.0},
        {"MIN", fn_min, {N(3), N(5)}, 3.0},
        {"MIN equal", fn_min, {N(-1), N(-1)}, -1.0},
        {"DIV", fn_div, {N(7), N(2)}, 3.0},
        {"MOD", fn_mod, {N(7), N(2)}, 1.0},
        {"DIV of -1 works on 4294967295", fn_div, {N(-1), N(2)}, 2147483647.0},
        {"DIV by 0", fn_div, {N(1), N(0)}, 0.0, 506},
        {"MOD by 0", fn_mod, {N(1), N(0)}, 0.0, 506},
        {"DIV truncates its arguments", fn_div, {N(7.9), N(2.9)}, 3.0},
    });
}

// The 65535 row reads as −1 place: 1234.5/10 = 123.45, which rounds to 123 and scales back to
// 1230. A huge value keeps its digits, and a value far below the tenth place rounds to 0.
TEST(NumericFunctions, Round) {
    testing::expect_number_cases({
        {"two places", fn_round, {N(2.567), N(2)}, 2.57},
        {"no places leaves x unchanged", fn_round, {N(2.5), N(0)}, 2.5},
        {"negative places", fn_round, {N(1234.5), N(-2)}, 1200.0},
        {"more than 10 places uses 10", fn_round, {N(1.234567890123456), N(20)}, 1.2345678901},
        {"more than 10 places to the left uses 10", fn_round, {N(123456.0), N(-20)}, 0.0},
        {"65535 reads as -1", fn_round, {N(1234.5), N(65535)}, 1230.0},
        // Halfway values go away from zero, judged on the decimal the double stands for.
        {"half up", fn_round, {N(0.125), N(2)}, 0.13},
        {"half of a negative", fn_round, {N(-0.125), N(2)}, -0.13},
        {"2.675 as typed", fn_round, {N(2.675), N(2)}, 2.68},
        {"half to the left", fn_round, {N(1250), N(-2)}, 1300.0},
        {"carry into a new digit", fn_round, {N(9.996), N(2)}, 10.0},
        {"huge value with places", fn_round, {N(1e308), N(10)}, 1e308},
        {"tiny value", fn_round, {N(1e-300), N(10)}, 0.0},
    });
}

// -0.001 to two places keeps no nonzero digit, so the fixed text is "0.00" with no sign and reads
// back as positive zero.
TEST(NumericFunctions, RoundNeverGivesNegativeZero) {
    testing::Outcome o = call(fn_round, {N(-0.001), N(2)});
    EXPECT_EQ(o.number, 0.0);
    EXPECT_FALSE(std::signbit(o.number));
}

// Any nonzero argument counts as true, even 0.0001 or 1e-300, so NOT(0.0001) is 0 and IIF(1e-300,
// 10, 20) is 10.
TEST(LogicalFunctions, Table) {
    testing::expect_number_cases({
        {"TRUE", fn_true, {}, 1.0},
        {"FALSE", fn_false, {}, 0.0},
        {"NOT of a fraction is false", fn_not, {N(0.0001)}, 0.0},
        {"NOT 0", fn_not, {N(0)}, 1.0},
        {"AND", fn_and, {N(2), N(0.5)}, 1.0},
        {"AND false", fn_and, {N(2), N(0)}, 0.0},
        {"OR", fn_or, {N(0), N(-3)}, 1.0},
        {"OR false", fn_or, {N(0), N(0)}, 0.0},
        {"XOR", fn_xor, {N(1), N(0)}, 1.0},
        {"XOR both", fn_xor, {N(3), N(5)}, 0.0},
        {"EQV both false", fn_eqv, {N(0), N(0)}, 1.0},
        {"EQV both true", fn_eqv, {N(3), N(5)}, 1.0},
        {"EQV differ", fn_eqv, {N(3), N(0)}, 0.0},
        {"IMP true to false", fn_imp, {N(1), N(0)}, 0.0},
        {"IMP false to false", fn_imp, {N(0), N(0)}, 1.0},
        {"IMP false to true", fn_imp, {N(0), N(1)}, 1.0},
        {"IIF true", fn_iif, {N(1e-300), N(10), N(20)}, 10.0},
        {"IIF false", fn_iif, {N(0), N(10), N(20)}, 20.0},
    });
    testing::expect_text_cases({
        {"IIF$ true", fn_iif_str, {N(1), T("yes"), T("no")}, "yes"},
        {"IIF$ false", fn_iif_str, {N(0), T("yes"), T("no")}, "no"},
    });
}

// Besides the number, error and exact message, each case checks that exactly one value remains:
// the substitute the failed routine pushed.
TEST(MathErrors, NumbersSubstitutesAndMessages) {
    struct Case {
        runtime::BuiltinHandler handler;
        std::vector<testing::Arg> args;
        double expected;
        uint16_t error;
        const char* message;
    };
    // The two POW overflow rows differ in sign. 10^400 gives +kMax, while (−10)^401 overflows to
    // −inf and gives −kMax. 10^−400 is an underflow with substitute 0.
    const Case cases[] = {
        {fn_sqrt, {N(-1)}, 0.0, 21, "Math error : Parameter out of range in function SQRT"},
        {fn_log, {N(0)}, 0.0, 22, "Math error : Parameter singularity in function LOG"},
        {fn_log, {N(-1)}, 0.0, 21, "Math error : Parameter out of range in function LOG"},
        {fn_log10, {N(0)}, 0.0, 22, "Math error : Parameter singularity in function LOG10"},
        {fn_exp, {N(1000)}, kMax, 23, "Math error : numeric overflow"},
        {fn_exp, {N(-1000)}, 0.0, 24, "Math error : numeric underflow"},
        {fn_pow, {N(0), N(-1)}, 0.0, 22, "Math error : Parameter singularity in function POW"},
        {fn_pow,
         {N(-8), N(1.0 / 3)},
         0.0,
         21,
         "Math error : Parameter out of range in function POW"},
        {fn_pow, {N(10), N(400)}, kMax, 23, "Math error : numeric overflow"},
        {fn_pow, {N(-10), N(401)}, -kMax, 23, "Math error : numeric overflow"},
        {fn_pow, {N(10), N(-400)}, 0.0, 24, "Math error : numeric underflow"},
        {fn_acos, {N(2)}, 0.0, 21, "Math error : Parameter out of range in function ACOS"},
        {fn_asin, {N(-1.5)}, 0.0, 21, "Math error : Parameter out of range in function ASIN"},
        {fn_sin, {N(INFINITY)}, 0.0, 21, "Math error : Parameter out of range in function SIN"},
        {fn_sqrt, {N(NAN)}, 0.0, 21, "Math error : Parameter out of range in function SQRT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        testing::Outcome o = call(c.handler, c.args);
        EXPECT_EQ(o.number, c.expected) << o;
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.values_left, 1u);
    }
}

// 1e19 is above 2^63 (about 9.22e18), so COS reports total loss (25) but keeps the library's own
// cosine as the result.
TEST(MathErrors, TrigonometryOfHugeAnglesLosesAllPrecisionButKeepsTheResult) {
    testing::Outcome o = call(fn_cos, {N(1e19)});
    EXPECT_EQ(o.error, 25);
    EXPECT_EQ(o.message, "Math error : precision loss");
    EXPECT_EQ(o.number, std::cos(1e19));
}

// Boundary arguments inside each domain raise nothing. POW(0, 2) = 0 is not an underflow because a
// zero base is excluded from that check.
TEST(MathErrors, EdgeValuesThatAreNoErrors) {
    testing::expect_number_cases({
        {"SQRT(0)", fn_sqrt, {N(0)}, 0.0},
        {"ACOS(1)", fn_acos, {N(1)}, 0.0},
        {"POW(0, 0)", fn_pow, {N(0), N(0)}, 1.0},
        {"POW(0, 2)", fn_pow, {N(0), N(2)}, 0.0},
        {"EXP(0)", fn_exp, {N(0)}, 1.0},
        {"LOG10(1000)", fn_log10, {N(1000)}, 3.0},
    });
}

// The reset is needed because the generator state carries over from any earlier RAND or SEED call.
TEST(RandomNumbers, SequenceStartsFromStateOneAndRepeatsAfterSeed) {
    reset_library_state();
    testing::Outcome first = call(fn_rand, {});
    // From state 1: 1·22695477 + 1 = 22695478, and (22695478 >> 16) & 32767 = 346.
    EXPECT_EQ(first.number, 346.0 / 32767.0);
    EXPECT_EQ(random_state(), 22695478u);

    // The generator on its own terms, as a 64-bit computation taken modulo 2^32.
    uint64_t state = 22695478u;
    // A wider 64-bit reference reduced modulo 2^32 confirms that the handler's 32-bit wraparound
    // gives the same sequence.
    for (int i = 0; i < 1000; ++i) {
        state = (state * 22695477u + 1u) % 4294967296u;
        testing::Outcome o = call(fn_rand, {});
        ASSERT_EQ(o.number, static_cast<double>((state >> 16) & 32767u) / 32767.0);
        ASSERT_GE(o.number, 0.0);
        // The upper bound is inclusive because the largest draw, 32767, divides to exactly 1.
        ASSERT_LE(o.number, 1.0);
    }

    // SEED returns 1. Seeding 5 twice must reproduce the same five draws.
    testing::Outcome seeded = call(fn_seed, {N(5)});
    EXPECT_EQ(seeded.number, 1.0);
    std::vector<double> run;
    for (int i = 0; i < 5; ++i) run.push_back(call(fn_rand, {}).number);
    (void)call(fn_seed, {N(5)});
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(fn_rand, {}).number, run[static_cast<size_t>(i)]);

    // SEED reads a 16-bit number: above 65535 gives 65535, and so does -1.
    (void)call(fn_seed, {N(70000)});
    EXPECT_EQ(random_state(), 65535u);
    (void)call(fn_seed, {N(-1)});
    EXPECT_EQ(random_state(), 65535u);
}

// Closed forms worked out by hand (a 6 % mortgage over 30 years pays 599.55 a month).
TEST(FinancialFunctions, KnownValues) {
    // The rows can be checked by hand. PV of the 599.55 payment recovers 100000. CTERM is ln 2/ln
    // 1.01 ≈ 69.66. SLN is 900/9 = 100. SYD's last year is 900·1/15 = 60.
    testing::expect_number_cases({
        {"FV", fn_fv, {N(100), N(0.01), N(12)}, 1268.2503013196972, 0, 1e-9},
        {"PV", fn_pv, {N(599.5505251527569), N(0.005), N(360)}, 100000.0, 0, 1e-6},
        {"PMT", fn_pmt, {N(100000), N(0.005), N(360)}, 599.5505251527569, 0, 1e-9},
        {"RATE", fn_rate, {N(2000), N(1000), N(10)}, 0.07177346253629313, 0, 1e-15},
        {"TERM", fn_term, {N(100), N(0.01), N(1268.2503013196972)}, 12.0, 0, 1e-9},
        {"CTERM", fn_cterm, {N(0.01), N(2000), N(1000)}, 69.66071689357483, 0, 1e-9},
        {"SLN", fn_sln, {N(1000), N(100), N(9)}, 100.0},
        {"SYD first year", fn_syd, {N(1000), N(100), N(5), N(1)}, 300.0},
        {"SYD last year", fn_syd, {N(1000), N(100), N(5), N(5)}, 60.0},
    });
}

TEST(FinancialFunctions, ChecksAndErrors) {
    // The zero-period and zero-principal RATE rows expect error 0, because RATE returns 0
    // silently. The tiny-rate TERM row reaches push_quotient's zero divisor and expects 506, not
    // 511.
    testing::expect_number_cases({
        {"FV rate 0", fn_fv, {N(100), N(0), N(12)}, 0.0, 506},
        {"PV rate 0", fn_pv, {N(100), N(0), N(12)}, 0.0, 506},
        {"PMT rate 0", fn_pmt, {N(1000), N(0), N(12)}, 0.0, 506},
        // Zero periods leave nothing to divide the principal over.
        {"PMT zero periods", fn_pmt, {N(1000), N(0.01), N(0)}, 0.0, 506},
        {"RATE zero periods", fn_rate, {N(200), N(100), N(0)}, 0.0, 0},
        {"RATE no principal", fn_rate, {N(200), N(0), N(5)}, 0.0, 0},
        {"TERM rate 0", fn_term, {N(100), N(0), N(1000)}, 0.0, 511},
        {"TERM payment 0", fn_term, {N(0), N(0.01), N(1000)}, 0.0, 511},
        // A rate too small to change 1 + r.
        {"TERM tiny rate", fn_term, {N(100), N(1e-300), N(1000)}, 0.0, 506},
        {"CTERM negative future", fn_cterm, {N(0.01), N(-1), N(1000)}, 0.0, 506},
        {"CTERM no principal", fn_cterm, {N(0.01), N(2000), N(0)}, 0.0, 506},
        {"CTERM rate 0", fn_cterm, {N(0), N(2000), N(1000)}, 0.0, 506},
        {"SLN life 0", fn_sln, {N(1000), N(100), N(0)}, 0.0, 511},
        {"SLN negative life is allowed", fn_sln, {N(1000), N(100), N(-9)}, -100.0},
        {"SYD life 0", fn_syd, {N(1000), N(100), N(0), N(1)}, 0.0, 511},
        // The logarithm of 0 inside CTERM is a math error; its substitute 0 gives 0 periods.
        {"CTERM future 0", fn_cterm, {N(0.01), N(0), N(1000)}, 0.0, 22},
        // A negative ratio cannot be raised to a fraction: POW's domain error, 0 - 1.
        {"RATE negative future", fn_rate, {N(-200), N(100), N(2)}, -1.0, 21},
    });
}

// For every rate and period pair, each function is fed the output of its partner and must give the
// starting value back: PMT then PV returns the principal, FV then TERM returns n, and a compounded
// amount gives n through CTERM and r through RATE.
TEST(FinancialFunctions, InverseRelations) {
    const double rates[] = {0.001, 0.005, 0.01, 0.08, 0.25};
    const double periods[] = {1, 12, 60, 360};
    for (double r : rates) {
        for (double n : periods) {
            SCOPED_TRACE(::testing::Message() << "r=" << r << " n=" << n);
            double payment = call(fn_pmt, {N(25000), N(r), N(n)}).number;
            EXPECT_NEAR(call(fn_pv, {N(payment), N(r), N(n)}).number, 25000.0, 1e-6);
            double future = call(fn_fv, {N(100), N(r), N(n)}).number;
            EXPECT_NEAR(call(fn_term, {N(100), N(r), N(future)}).number, n, 1e-7);
            double grown = 1000.0 * std::pow(1.0 + r, n);
            EXPECT_NEAR(call(fn_cterm, {N(r), N(grown), N(1000)}).number, n, 1e-7);
            EXPECT_NEAR(call(fn_rate, {N(grown), N(1000), N(n)}).number, r, 1e-12);
        }
    }
    // The yearly amounts of sum-of-years'-digits add up to the depreciable amount.
    double total = 0.0;
    // Over a life of 7 years the weights 7 + 6 + … + 1 sum to 28 = 7·8/2. The yearly amounts
    // therefore add up to 5000 − 800 = 4200.
    for (int k = 1; k <= 7; ++k) total += call(fn_syd, {N(5000), N(800), N(7), N(k)}).number;
    EXPECT_NEAR(total, 4200.0, 1e-9);
}

}  // namespace
}  // namespace zant::builtins
