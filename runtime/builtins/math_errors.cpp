// Math errors are found by checking arguments and results, not by floating-point traps: doubles
// never trap, so each routine states its own domain and poles.
#include "runtime/builtins/math_errors.h"

#include <cmath>
#include <limits>
#include <string>

#include "runtime/core/runtime_errors.h"

namespace zant::builtins {
namespace {

// The 8087 reduces angles only below 2^63; beyond it no digit of the result is meaningful.
constexpr double kTrigLimit = 9223372036854775808.0;

// A zero or subnormal result counts as too small. Callers use this only where the exact result
// cannot be zero, such as exp of a finite argument, so a zero there means the true value
// underflowed.
bool too_small(double r) { return r == 0.0 || std::fpclassify(r) == FP_SUBNORMAL; }

// Overflow and underflow of a routine whose arguments were finite.
double check_range(const char* routine, double r) {
    // An infinity is an overflow (substitute ±DBL_MAX) and a subnormal is an underflow (substitute
    // 0). A plain zero passes through here unchanged.
    if (std::isinf(r)) return math_error(MathError::Overflow, routine, r);
    if (std::fpclassify(r) == FP_SUBNORMAL) return math_error(MathError::Underflow, routine, r);
    return r;
}

// An infinite or NaN angle is a domain error with result 0. A finite angle is still evaluated
// first, so that a total loss can hand the library's own value back as the substitute. For
// example, COS(1e19) gives error 25 and std::cos(1e19).
double trig(const char* routine, double x, double (*f)(double)) {
    if (!std::isfinite(x)) return math_error(MathError::Domain, routine, 0.0);
    double r = f(x);
    if (std::fabs(x) >= kTrigLimit) return math_error(MathError::TotalLoss, routine, r);
    return r;
}

// The NaN and negative test comes before the zero test. Because -0.0 < 0.0 is false, a negative
// zero reaches the singularity branch just as LOG(0) does.
double logarithm(const char* routine, double x, double (*f)(double)) {
    if (std::isnan(x) || x < 0.0) return math_error(MathError::Domain, routine, 0.0);
    if (x == 0.0) return math_error(MathError::Singularity, routine, 0.0);
    return f(x);
}

}  // namespace

// The error number is 20 plus the kind's value, so Domain is 21, Singularity 22, Overflow 23,
// Underflow 24, TotalLoss 25 and PartialLoss 26. The substitute stays 0 unless a case below sets
// it.
double math_error(MathError kind, const char* routine, double library_result) {
    std::string text = "Math error : ";
    double substitute = 0.0;
    switch (kind) {
        case MathError::Domain:
            text += "Parameter out of range in function ";
            text += routine;
            break;
        case MathError::Singularity:
            text += "Parameter singularity in function ";
            text += routine;
            break;
        case MathError::Overflow:
            text += "numeric overflow";
            // The sign comes from the overflowed library result. POW(-10, 401) gives -inf, so the
            // substitute is -DBL_MAX.
            substitute = std::signbit(library_result) ? -std::numeric_limits<double>::max()
                                                      : std::numeric_limits<double>::max();
            break;
        case MathError::Underflow: text += "numeric underflow"; break;
        case MathError::TotalLoss:
        case MathError::PartialLoss:
            text += "precision loss";
            substitute = library_result;
            break;
    }
    runtime::show_runtime_message(text, static_cast<uint16_t>(20 + static_cast<int>(kind)),
                                  runtime::kRuntimeErrorAttr);
    return substitute;
}

double checked_sqrt(double x) {
    if (std::isnan(x) || x < 0.0) return math_error(MathError::Domain, "SQRT", 0.0);
    return std::sqrt(x);
}

double checked_exp(double x) {
    if (std::isnan(x)) return math_error(MathError::Domain, "EXP", 0.0);
    double r = std::exp(x);
    // exp(+inf) is +inf and exp(-inf) is 0, both exact, so neither is reported as overflow or
    // underflow.
    if (std::isinf(x)) return r;  // e^inf and e^-inf are exact
    if (too_small(r)) return math_error(MathError::Underflow, "EXP", r);
    return check_range("EXP", r);
}

double checked_log(double x) {
    return logarithm("LOG", x, [](double v) { return std::log(v); });
}

double checked_log10(double x) {
    return logarithm("LOG10", x, [](double v) { return std::log10(v); });
}

double checked_pow(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return math_error(MathError::Domain, "POW", 0.0);
    // A zero base with a negative exponent is a pole. Zero is not negative, so this case has to be
    // caught before the fractional-exponent check.
    if (x == 0.0 && y < 0.0) return math_error(MathError::Singularity, "POW", 0.0);
    // A negative base with a finite fractional exponent has no real result, as in POW(-8, 1/3).
    // Integral exponents pass, so POW(-2, 3) is -8, and infinite exponents skip this test.
    if (x < 0.0 && std::isfinite(y) && y != std::trunc(y)) {
        return math_error(MathError::Domain, "POW", 0.0);
    }
    double r = std::pow(x, y);
    // With an infinite base or exponent, the library result is taken as exact and never reported
    // as overflow or underflow.
    if (!std::isfinite(x) || !std::isfinite(y)) return r;
    // The x != 0.0 test keeps POW(0, 2) = 0 from being flagged as underflow. A zero from a nonzero
    // base, such as 10^-400, is flagged.
    if (x != 0.0 && too_small(r)) return math_error(MathError::Underflow, "POW", r);
    return check_range("POW", r);
}

double checked_acos(double x) {
    if (std::isnan(x) || std::fabs(x) > 1.0) return math_error(MathError::Domain, "ACOS", 0.0);
    return std::acos(x);
}

double checked_asin(double x) {
    if (std::isnan(x) || std::fabs(x) > 1.0) return math_error(MathError::Domain, "ASIN", 0.0);
    return std::asin(x);
}

double checked_sin(double x) {
    return trig("SIN", x, [](double v) { return std::sin(v); });
}
double checked_cos(double x) {
    return trig("COS", x, [](double v) { return std::cos(v); });
}
double checked_tan(double x) {
    return trig("TAN", x, [](double v) { return std::tan(v); });
}

}  // namespace zant::builtins
