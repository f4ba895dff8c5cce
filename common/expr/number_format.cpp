// format_number and dbl2fld.
#include "common/expr/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace zant::expr {

// Shows at most fifteen significant digits. Fixed form gets 15 - k decimals, where k is the
// truncated log10 of |x|, when k is 1 to 14, and 15 decimals otherwise. For example, 1234.5 gives
// k 3 and "%15.12f", then "1234.5" once the zeros are trimmed. Below 1e-8 (zero included) or above
// 1e15, %g is used instead, so 0 prints as "0".
std::string format_number(double x) {
    double ax = std::fabs(x);
    bool exponent_form = ax < 1e-8 || ax > 1e15;
    int precision = 15;
    if (x != 0.0 && std::isfinite(x)) {
        int k = static_cast<int>(std::log10(ax));  // truncated toward zero
        if (k >= 1 && k <= 14) precision = 15 - k;
    }
    // Fixed form below 1e15 needs at most 16 integer digits, a sign, a point and 15 decimals.
    char buf[64];
    if (exponent_form)
        std::snprintf(buf, sizeof buf, "%15.*g", precision, x);
    else
        std::snprintf(buf, sizeof buf, "%15.*f", precision, x);
    std::string s(buf);
    // Only a fixed form with a point loses its trailing zeros. %g output is left as it is, since
    // %g already drops them and an exponent's digits must stay.
    if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // The width of 15 pads on the left; that padding is dropped here.
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

namespace {

// |x| rounded half away from zero to `decimals` places, as its integer digits (no leading zeros,
// empty below 1) and exactly `decimals` fraction digits. The rounding works on the shortest
// decimal text of the double, so 2.675 rounds to 2.68 like the decimal the author typed.
void round_decimal(double ax, int decimals, std::string& int_digits, std::string& frac_digits) {
    char buf[400];  // the longest fixed form of a double has 309 integer digits
    auto res = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    size_t point = text.find('.');
    std::string ip(text.substr(0, point));
    std::string fp(point == std::string_view::npos ? std::string_view() : text.substr(point + 1));
    // Only the first dropped digit decides, so halves round away from zero on the decimal text
    // rather than on the binary value.
    bool round_up = fp.size() > static_cast<size_t>(decimals) && fp[decimals] >= '5';
    fp.resize(decimals, '0');
    std::string digits = ip + fp;
    if (round_up) {
        size_t i = digits.size();
        while (i > 0) {
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
                continue;
            }
            ++digits[i];
            break;
        }
        // A carry past the first digit adds a leading 1. For example, 9.96 to one place gives
        // "99", then "00", then "100", which is 10 and 0.
        if (i == 0 && digits[0] == '0') digits.insert(digits.begin(), '1');
    }
    int_digits = digits.substr(0, digits.size() - decimals);
    frac_digits = digits.substr(digits.size() - decimals);
    size_t nz = int_digits.find_first_not_of('0');
    int_digits = nz == std::string::npos ? std::string() : int_digits.substr(nz);
}

}  // namespace

std::string format_fixed(double x, int width, int decimals) {
    std::string text;
    if (std::isnan(x)) {
        text = "nan";
    } else if (std::isinf(x)) {
        text = x < 0 ? "-inf" : "inf";
    } else {
        if (decimals < 0) decimals = 6;
        std::string int_digits, frac_digits;
        round_decimal(std::fabs(x), decimals, int_digits, frac_digits);
        // The sign comes from signbit, so -0.0 and negatives that round to zero keep a minus, e.g.
        // -0.001 to two places prints as "-0.00".
        if (std::signbit(x)) text.push_back('-');
        text += int_digits.empty() ? "0" : int_digits;
        if (decimals > 0) text += "." + frac_digits;
    }
    // A negative width pads on the right and a positive one on the left; text wider than the width
    // is not cut.
    const size_t columns = static_cast<size_t>(width < 0 ? -static_cast<long>(width) : width);
    if (text.size() < columns) {
        const std::string pad(columns - text.size(), ' ');
        text = width < 0 ? text + pad : pad + text;
    }
    return text;
}

std::string dbl2fld(double x, int16_t w, int16_t d) {
    int width = w < 0 ? -static_cast<int>(w) : w;
    if (width > kMaxFieldWidth) width = kMaxFieldWidth;
    if (width == 0) return std::string();
    if (!std::isfinite(x)) return std::string(width, '*');

    int decimals = 0;
    int point = width;
    // Decimals need d of at least 1 and a width of 2 or more, and are capped at kMaxFieldDecimals
    // and at width - 1. point is the column of the '.', or width when there is none.
    if (d >= 1 && width - 1 >= 1) {
        decimals = d;
        if (decimals > kMaxFieldDecimals) decimals = kMaxFieldDecimals;
        if (decimals > width - 1) decimals = width - 1;
        point = width - decimals - 1;
    }
    std::string int_digits, frac_digits;
    round_decimal(std::fabs(x), decimals, int_digits, frac_digits);
    int k = static_cast<int>(int_digits.size());
    bool negative = std::signbit(x) && x != 0.0;
    // The sign goes just left of the integer digits. For example, -1.5 in width 6 with 2 decimals
    // gives " -1.50". A value under 1 gets a '0' before the point and the sign before that. With
    // the point in column 1, the sign takes column 0 and replaces the zero, so -0.25 in width 4
    // with 2 decimals gives "-.25".
    int sign_pos = k >= 1 ? point - k - 1 : (point == 1 ? 0 : point - 2);
    // Too many integer digits, or a negative with no column for its sign, fills the field with
    // '*'; 1234 in width 3 gives "***".
    if (k > point || (negative && sign_pos < 0)) return std::string(width, '*');

    std::string out(width, ' ');
    if (k >= 1) {
        out.replace(point - k, k, int_digits);
    } else if (point > 0) {
        out[point - 1] = '0';
    }
    if (negative) out[sign_pos] = '-';
    if (decimals > 0) {
        out[point] = '.';
        out.replace(point + 1, decimals, frac_digits);
    }
    return out;
}

}  // namespace zant::expr
