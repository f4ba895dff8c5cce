// Decimal rounding on the shortest round-trip digits of a double.
#include "runtime/builtins/number_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zant::builtins {
namespace {

// |x| = 0.digits x 10^point, digits without leading or trailing zeros; empty digits for zero.
struct Decimal {
    std::string digits;
    int point = 0;
    bool negative = false;
};

Decimal to_decimal(double x) {
    Decimal d;
    d.negative = std::signbit(x);
    if (x == 0.0) return d;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
    size_t e = text.find('e');
    for (char c : text.substr(0, e)) {
        if (c != '.') d.digits.push_back(c);
    }
    int exponent = 0;
    std::string_view exp_text = text.substr(e + 1);
    if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    d.point = exponent + 1;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero on the next one.
void round_digits(Decimal& d, long keep) {
    if (keep >= static_cast<long>(d.digits.size())) return;
    if (keep < 0) {
        d.digits.clear();
        return;
    }
    bool up = d.digits[static_cast<size_t>(keep)] >= '5';
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') {
            d.digits.pop_back();
            --i;
        }
        if (i == 0) {
            d.digits.assign(1, '1');
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

char digit_at(const Decimal& d, long pos) {
    return pos >= 0 && pos < static_cast<long>(d.digits.size()) ? d.digits[static_cast<size_t>(pos)]
                                                                : '0';
}

// The digits as a plain number with `decimals` places (the digits are already rounded to them).
std::string fixed_text(const Decimal& d, int decimals) {
    std::string out;
    if (d.negative && !d.digits.empty()) out.push_back('-');
    if (d.point <= 0) {
        out.push_back('0');
    } else {
        for (long i = 0; i < d.point; ++i) out.push_back(digit_at(d, i));
    }
    if (decimals > 0) {
        out.push_back('.');
        for (long i = 0; i < decimals; ++i) out.push_back(digit_at(d, d.point + i));
    }
    return out;
}

std::string not_finite_text(double x) {
    if (std::isnan(x)) return "nan";
    return x < 0 ? "-inf" : "inf";
}

}  // namespace

std::string format_fixed(double x, int decimals) {
    if (!std::isfinite(x)) return not_finite_text(x);
    if (decimals < 0) decimals = 0;
    Decimal d = to_decimal(x);
    round_digits(d, static_cast<long>(d.point) + decimals);
    return fixed_text(d, decimals);
}

std::string format_general(double x) {
    if (!std::isfinite(x)) return not_finite_text(x);
    constexpr int kPrecision = 6;
    Decimal d = to_decimal(x);
    round_digits(d, kPrecision);
    if (d.digits.empty()) return "0";
    int exponent = d.point - 1;
    if (exponent >= -4 && exponent < kPrecision) {
        // Only the digits there are: trailing zeros of the fraction never appear.
        long fraction = static_cast<long>(d.digits.size()) - d.point;
        return fixed_text(d, fraction > 0 ? static_cast<int>(fraction) : 0);
    }
    std::string out;
    if (d.negative) out.push_back('-');
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
        out.push_back('.');
        out.append(d.digits, 1);
    }
    out.push_back('e');
    out.push_back(exponent < 0 ? '-' : '+');
    int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out.push_back('0');
    out += std::to_string(magnitude);
    return out;
}

double round_decimals(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    std::string text = format_fixed(x, decimals);
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

double read_number(std::string_view text) {
    size_t i = 0;
    auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') negative = text[i++] == '-';
    size_t start = i;
    size_t mantissa_digits = 0;
    while (is_digit(at(i))) ++i, ++mantissa_digits;
    if (at(i) == '.') {
        ++i;
        while (is_digit(at(i))) ++i, ++mantissa_digits;
    }
    if (mantissa_digits == 0) return 0.0;
    size_t end = i;
    // An exponent counts only when digits follow it ("2e" reads as 2).
    if (at(i) == 'e' || at(i) == 'E') {
        size_t k = i + 1;
        if (at(k) == '+' || at(k) == '-') ++k;
        if (is_digit(at(k))) {
            while (is_digit(at(k))) ++k;
            end = k;
        }
    }
    // The prefix is delimited above, so the library conversion sees only the accepted form (it
    // would also take hexadecimal, "inf" and "nan").
    std::string prefix(text.substr(start, end - start));
    double value = std::strtod(prefix.c_str(), nullptr);
    if (std::isinf(value)) value = std::numeric_limits<double>::max();
    return negative ? -value : value;
}

}  // namespace zant::builtins
