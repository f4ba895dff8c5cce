// Numbers as text for ROUND, STRING$ and VALUE: the fixed and "%g" forms of the C library, but
// with halfway values rounded away from zero on the shortest decimal text of the double (so 2.675
// rounds to 2.68, as the author typed it), the same rule the number display follows.
#pragma once

#include <string>
#include <string_view>

namespace zant::builtins {

// x with `decimals` digits after the point (at least 0), like "%.*f": "-" for negatives, at least
// one integer digit, no sign on a value that rounds to zero. "inf", "-inf" or "nan" for values
// that are not finite.
std::string format_fixed(double x, int decimals);

// x like "%g": at most six significant digits, no trailing zeros, exponent form ("1e+06",
// "1.5e-05") below 1e-4 and from 1e6 on after rounding.
std::string format_general(double x);

// x rounded to `decimals` places (0 or more) as a double.
double round_decimals(double x, int decimals);

// The number at the start of a text: blanks skipped, an optional sign, digits with an optional
// point, an optional exponent; the rest ignored. 0 when no digits are there. A value beyond the
// range of a double gives the largest double with its sign; one too small for it gives 0.
double read_number(std::string_view text);

}  // namespace zant::builtins
