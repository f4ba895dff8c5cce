// The two ways a number becomes text: the shortest readable form for windows, and the fixed-width
// form of numeric table fields, key texts and number input fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zant::expr {

// Widest text dbl2fld produces.
inline constexpr int kMaxFieldWidth = 128;
// Most decimals dbl2fld shows.
inline constexpr int kMaxFieldDecimals = 15;

// At most 15 significant digits, no trailing zeros: 3.5, 100, 0.333333333333333, 2e+20, 0.
std::string format_number(double x);

// x as the C form "%*.*f" writes it (STRING$ and the Output and Input fields of screens), except
// that halfway values round away from zero in decimal (2.675 to 2 places is 2.68): right-aligned in
// `width` columns, or left-aligned in -width columns when width is negative, never cut; `decimals`
// places, six when negative; a "-" on every negative value, one that rounds to zero included
// ("-0.00"); "inf", "-inf" or "nan" for values that are not finite.
std::string format_fixed(double x, int width, int decimals);

// Exactly |w| characters (at most 128): x right-justified with d decimals (at most 15 and at most
// |w| - 1; none when |w| < 2), blanks on the left, a leading "-" for negatives; all "*" when the
// number does not fit or is not finite. Halfway values round away from zero in decimal.
std::string dbl2fld(double x, int16_t w, int16_t d);

}  // namespace zant::expr
