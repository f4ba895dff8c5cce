// Numeric, logical and financial built-ins.
#include <cmath>
#include <cstdint>

#include "runtime/builtins/library.h"
#include "runtime/builtins/library_internal.h"
#include "runtime/builtins/math_errors.h"
#include "runtime/builtins/number_text.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"

namespace zant::builtins {

using runtime::pop_number;
using runtime::pop_truth;
using runtime::pop_uint16;
using runtime::pop_uint32;
using runtime::push_number;
using runtime::push_uint16;
using runtime::push_uint32;

namespace {

// The double nearest π, shared by PI, DEG and RAD. DEG(kPi) therefore gives exactly 180.
constexpr double kPi = 3.141592653589793;
// ROUND keeps at most this many places either side of the point.
constexpr int kMaxRoundPlaces = 10;

// Pops one number, applies f and pushes one result. The checked routines report their own errors,
// so on failure it is their substitute that gets pushed.
void unary(double (*f)(double)) { push_number(f(pop_number())); }

// Raises the error and still pushes 0, so the handler leaves one result on the stack like a
// successful call.
void fail(uint16_t error) {
    runtime::raise_runtime_error(error);
    push_number(0.0);
}

// A quotient whose divisor can come out as zero from valid-looking arguments (a payment over
// zero periods, a rate too small to move 1 + r): divide by zero rather than give an infinity.
void push_quotient(double numerator, double denominator) {
    // This catches divisors that only become zero during computation. With TERM and r = 1e-300, 1
    // + r rounds to 1 and log(1) is 0, so the call fails with divide-by-zero instead of pushing an
    // infinity.
    if (denominator == 0.0) {
        fail(runtime::kErrDivideByZero);
        return;
    }
    push_number(numerator / denominator);
}

}  // namespace

void fn_abs() {
    unary([](double x) { return std::fabs(x); });
}
void fn_acos() { unary(checked_acos); }
void fn_asin() { unary(checked_asin); }
void fn_atan() {
    unary([](double x) { return std::atan(x); });
}
void fn_cos() { unary(checked_cos); }
void fn_sin() { unary(checked_sin); }
void fn_tan() { unary(checked_tan); }
void fn_ceil() {
    unary([](double x) { return std::ceil(x); });
}
void fn_floor() {
    unary([](double x) { return std::floor(x); });
}
void fn_deg() {
    unary([](double x) { return x * 180.0 / kPi; });
}
void fn_rad() {
    unary([](double x) { return x * kPi / 180.0; });
}
void fn_exp() { unary(checked_exp); }
void fn_log() { unary(checked_log); }
void fn_log10() { unary(checked_log10); }
void fn_sqrt() { unary(checked_sqrt); }

// Arguments come off in reverse: the last argument is on top, so y is popped before x.
void fn_pow() {
    double y = pop_number();
    double x = pop_number();
    push_number(checked_pow(x, y));
}

void fn_pi() { push_number(kPi); }

// On equal values, or when the comparison is false because of a NaN, the first argument x is
// pushed.
void fn_max() {
    double y = pop_number();
    double x = pop_number();
    push_number(y > x ? y : x);
}

void fn_min() {
    double y = pop_number();
    double x = pop_number();
    push_number(y < x ? y : x);
}

void fn_div() {
    uint32_t b = pop_uint32();
    uint32_t a = pop_uint32();
    if (b == 0) return fail(runtime::kErrDivideByZero);
    push_uint32(a / b);
}

void fn_mod() {
    uint32_t b = pop_uint32();
    uint32_t a = pop_uint32();
    if (b == 0) return fail(runtime::kErrDivideByZero);
    push_uint32(a % b);
}

// The place count is read as 16 bits and reinterpreted as signed, so 65535 means -1. Positive
// counts, capped at 10, round through round_decimals. Negative counts scale down, round to a whole
// number and scale back. For example, ROUND(1234.5, -2) gives 12.345, then 12, then 1200.
void fn_round() {
    int n = static_cast<int16_t>(pop_uint16());
    double x = pop_number();
    if (n == 0) {
        // Deliberately no rounding at all: ROUND(x, 0) is x.
        push_number(x);
    } else if (n > 0) {
        push_number(round_decimals(x, n > kMaxRoundPlaces ? kMaxRoundPlaces : n));
    } else {
        // The cap applies on the left too. ROUND(123456, -20) uses 10^10, and 0.0000123456 rounds
        // to 0.
        int m = -n > kMaxRoundPlaces ? kMaxRoundPlaces : -n;
        double scale = std::pow(10.0, m);
        push_number(round_decimals(x / scale, 0) * scale);
    }
}

// Linear congruential step; uint32 arithmetic wraps modulo 2^32. Bits 16 to 30 give 0 to 32767,
// and dividing by 32767 makes both 0 and 1 reachable. From state 1, the next state is 22695478,
// its bits give 346, and the result is 346/32767.
void fn_rand() {
    uint32_t& s = internal::state().random;
    s = s * 22695477u + 1u;
    push_number(static_cast<double>((s >> 16) & 32767u) / 32767.0);
}

// The seed is taken as a 16-bit value, so the state restarts at 0 to 65535. The function itself
// always yields 1.
void fn_seed() {
    internal::state().random = pop_uint16();
    push_uint16(1);
}

uint32_t random_state() { return internal::state().random; }

void fn_true() { push_uint16(1); }
void fn_false() { push_uint16(0); }

// Results are always 0 or 1, whatever nonzero values the operands had.
void fn_not() { push_uint16(pop_truth() == 0 ? 1 : 0); }

void fn_and() {
    uint16_t b = pop_truth();
    uint16_t a = pop_truth();
    push_uint16(a && b ? 1 : 0);
}

void fn_or() {
    uint16_t b = pop_truth();
    uint16_t a = pop_truth();
    push_uint16(a || b ? 1 : 0);
}

void fn_xor() {
    uint16_t b = pop_truth();
    uint16_t a = pop_truth();
    push_uint16(a != b ? 1 : 0);
}

void fn_eqv() {
    uint16_t b = pop_truth();
    uint16_t a = pop_truth();
    push_uint16(a == b ? 1 : 0);
}

void fn_imp() {
    uint16_t b = pop_truth();
    uint16_t a = pop_truth();
    // IMP is false only when a is true and b is false.
    push_uint16(a && !b ? 0 : 1);
}

// The condition is the first argument, so it lies deepest and is popped after both values. Both
// branches were already evaluated.
void fn_iif() {
    double y = pop_number();
    double x = pop_number();
    push_number(pop_truth() ? x : y);
}

void fn_iif_str() {
    // Both texts stay valid in their stack entries until the next string push.
    const char* y = runtime::pop_string();
    const char* x = runtime::pop_string();
    runtime::push_string(pop_truth() ? x : y);
}

// FV = p·((1+r)^n − 1)/r. A zero rate is rejected as a division by zero. For example, 100 a period
// at 1% over 12 periods gives 1268.25.
void fn_fv() {
    double n = pop_number();
    double r = pop_number();
    double p = pop_number();
    if (r == 0.0) return fail(runtime::kErrDivideByZero);
    push_number(p * (checked_pow(1.0 + r, n) - 1.0) / r);
}

// PV = p·(1 − (1+r)^−n)/r. Its zero-rate check matches FV's.
void fn_pv() {
    double n = pop_number();
    double r = pop_number();
    double p = pop_number();
    if (r == 0.0) return fail(runtime::kErrDivideByZero);
    push_number(p * (1.0 - checked_pow(1.0 + r, -n)) / r);
}

// PMT = a·r/(1 − (1+r)^−n). With zero periods the denominator is 1 − 1 = 0, and push_quotient
// turns that into error 506. For example, 100000 at 0.5% over 360 periods gives 599.55.
void fn_pmt() {
    double n = pop_number();
    double r = pop_number();
    double a = pop_number();
    if (r == 0.0) return fail(runtime::kErrDivideByZero);
    push_quotient(a * r, 1.0 - checked_pow(1.0 + r, -n));
}

// RATE = (f/a)^(1/n) − 1. Non-positive periods or principal give 0 with no error. For example,
// (2000/1000)^(1/10) − 1 ≈ 0.0718. A negative f/a is a POW domain error, and its 0 substitute
// gives −1.
void fn_rate() {
    double n = pop_number();
    double a = pop_number();
    double f = pop_number();
    if (n <= 0.0 || a <= 0.0) {
        push_number(0.0);
        return;
    }
    push_number(checked_pow(f / a, 1.0 / n) - 1.0);
}

// TERM = ln(1 + f·r/p)/ln(1 + r). A rate or payment that is not positive raises out-of-range
// (511). The arguments are popped as payment p, rate r, future value f.
void fn_term() {
    double f = pop_number();
    double r = pop_number();
    double p = pop_number();
    if (r <= 0.0 || p <= 0.0) return fail(runtime::kErrOutOfRange);
    push_quotient(checked_log(1.0 + f * r / p), checked_log(1.0 + r));
}

// CTERM = ln(f/a)/ln(1 + r). f = 0 passes the guard, but LOG(0) is then a singularity, and its
// substitute 0 yields 0 periods with error 22.
void fn_cterm() {
    double a = pop_number();
    double f = pop_number();
    double r = pop_number();
    if (f < 0.0 || a <= 0.0 || r <= 0.0) return fail(runtime::kErrDivideByZero);
    push_quotient(checked_log(f / a), checked_log(1.0 + r));
}

// Only a zero life is rejected. A negative life divides normally, so (1000 − 100)/−9 = −100.
void fn_sln() {
    double l = pop_number();
    double s = pop_number();
    double cost = pop_number();
    if (l == 0.0) return fail(runtime::kErrOutOfRange);
    push_number((cost - s) / l);
}

// SYD = (cost − s)·(l − k + 1)/(l(l+1)/2). With 1000, 100, 5 and year 1, that is 900·5/15 = 300.
// The year k is not range-checked.
void fn_syd() {
    double k = pop_number();
    double l = pop_number();
    double s = pop_number();
    double cost = pop_number();
    if (l <= 0.0) return fail(runtime::kErrOutOfRange);
    push_number((cost - s) * (l - k + 1.0) / (l * (l + 1.0) / 2.0));
}

// The registration array is static, so it exists for the whole program after this returns. It has
// 42 entries, matching the count the installer test expects for this module.
runtime::HandlerTable numeric_handlers() {
    // clang-format off
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"ABS", fn_abs}, {"ACOS", fn_acos}, {"ASIN", fn_asin}, {"ATAN", fn_atan}, {"COS", fn_cos},
        {"SIN", fn_sin}, {"TAN", fn_tan}, {"CEIL", fn_ceil}, {"FLOOR", fn_floor}, {"DEG", fn_deg},
        {"RAD", fn_rad}, {"EXP", fn_exp}, {"LOG", fn_log}, {"LOG10", fn_log10}, {"SQRT", fn_sqrt},
        {"POW", fn_pow}, {"PI", fn_pi}, {"MAX", fn_max}, {"MIN", fn_min}, {"DIV", fn_div},
        {"MOD", fn_mod}, {"ROUND", fn_round}, {"RAND", fn_rand}, {"SEED", fn_seed},
        {"TRUE", fn_true}, {"FALSE", fn_false}, {"NOT", fn_not}, {"AND", fn_and}, {"OR", fn_or},
        {"XOR", fn_xor}, {"EQV", fn_eqv}, {"IMP", fn_imp}, {"IIF", fn_iif}, {"IIF$", fn_iif_str},
        {"FV", fn_fv}, {"PV", fn_pv}, {"PMT", fn_pmt}, {"RATE", fn_rate}, {"TERM", fn_term},
        {"CTERM", fn_cterm}, {"SLN", fn_sln}, {"SYD", fn_syd},
    };
    // clang-format on
    return kHandlers;
}

}  // namespace zant::builtins
