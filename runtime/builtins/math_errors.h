// The mathematics routines of the built-ins with their error handling: each failure is raised as
// runtime error 20 + its kind ("Math error : ..."), and the routine's result is replaced by the
// substitute of that kind, after which evaluation goes on.
#pragma once

#include <cstdint>

namespace zant::builtins {

enum class MathError : uint8_t {
    Domain = 1,       // argument outside the routine's domain; result 0
    Singularity = 2,  // pole (LOG(0), POW(0, -1)); result 0
    Overflow = 3,     // result too large; the largest double, with the result's sign
    Underflow = 4,    // result too small to be a normal double; 0
    TotalLoss = 5,    // no significant digits left (trigonometry of huge angles); library result
    PartialLoss = 6,  // some digits lost; library result
};

// Raises the error (recorded for the ER functions, shown unless error display is off) and
// returns the substitute for `library_result`. `routine` is the routine's name in upper case.
double math_error(MathError kind, const char* routine, double library_result);

// The checked routines. A NaN argument counts as outside the domain.
double checked_sqrt(double x);
double checked_exp(double x);
double checked_log(double x);
double checked_log10(double x);
double checked_pow(double x, double y);
double checked_acos(double x);
double checked_asin(double x);
double checked_sin(double x);
double checked_cos(double x);
double checked_tan(double x);

}  // namespace zant::builtins
