// String built-ins. Lengths and positions are computed in int: a 16-bit position plus a 16-bit
// count must not wrap back inside the string.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/expr/number_format.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/number_text.h"
#include "runtime/builtins/soundex.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/value_stack.h"

namespace zant::builtins {

using runtime::pop_number;
using runtime::pop_string;
using runtime::pop_truth;
using runtime::pop_uint16;
using runtime::pop_uint32;
using runtime::push_number;
using runtime::push_string;
using runtime::push_uint16;

namespace {

// REPEAT$ stops before a copy that would pass this length.
constexpr size_t kRepeatLimit = 79;

// Only the ASCII letters a to z and A to Z change case; every other byte, including bytes above
// 127, passes through unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

// Counts bytes up to the first NUL.
void fn_length() { push_number(static_cast<double>(std::strlen(pop_string()))); }

// Reads the first byte as unsigned, giving 0 to 255; an empty text yields its terminator, so CODE
// of "" is 0.
void fn_code() { push_number(static_cast<unsigned char>(pop_string()[0])); }

// Keeps the low 8 bits, so 321 (0x141) gives "A"; a byte of 0 ends the string at once, so 0 and
// 256 give the empty text.
void fn_char_str() {
    char c[2] = {static_cast<char>(pop_uint16() & 0xFF), '\0'};
    push_string(c);
}

// Arguments come off the stack last first, so the count is popped before the text; substr cuts a
// count past the end to the length.
void fn_left_str() {
    size_t n = pop_uint16();
    std::string_view s = pop_string();
    push_string(s.substr(0, n));
}

void fn_right_str() {
    size_t n = pop_uint16();
    std::string_view s = pop_string();
    push_string(n >= s.size() ? s : s.substr(s.size() - n));
}

// Positions count from 0 ("ABCDE", 1, 2 gives "BC"); a position past the length is caught first
// because substr would throw there, and substr itself cuts the count, so 65535 cannot wrap.
void fn_mid_str() {
    size_t n = pop_uint16();
    size_t p = pop_uint16();
    std::string_view s = pop_string();
    push_string(p > s.size() ? std::string_view("") : s.substr(p, n));
}

// The replacement, the last argument, is popped first; a position at or past the length leaves the
// text unchanged, so REPLACE$ never appends. The count is then cut to the rest: "ABC", 1, 5 makes
// n 2, giving "A" + "X" = "AX".
void fn_replace_str() {
    std::string r = pop_string();
    size_t n = pop_uint16();
    size_t p = pop_uint16();
    std::string_view s = pop_string();
    if (p >= s.size()) {
        push_string(s);
        return;
    }
    if (p + n > s.size()) n = s.size() - p;
    std::string out(s.substr(0, p));
    out += r;
    out += s.substr(p + n);
    push_string(out);  // cut to 80 characters there
}

// The whole number of copies that fit in 79 is taken before any copy: a 10-character text fits 7
// times (70), a 30-character one twice even if 3 are asked. The empty check keeps the division
// away from zero.
void fn_repeat_str() {
    size_t n = pop_uint16();
    std::string_view s = pop_string();
    std::string out;
    if (!s.empty()) {
        size_t fit = kRepeatLimit / s.size();
        for (size_t i = 0; i < n && i < fit; ++i) out += s;
    }
    push_string(out);
}

// Mode 0 trims both ends, 1 only the end, 2 only the start, any other mode nothing; only the space
// character counts, not tabs.
void fn_trim_str() {
    uint16_t mode = pop_uint16();
    std::string_view s = pop_string();
    if (mode == 0 || mode == 2) {
        size_t first = s.find_first_not_of(' ');
        s.remove_prefix(first == std::string_view::npos ? s.size() : first);
    }
    if (mode == 0 || mode == 1) {
        size_t last = s.find_last_not_of(' ');
        s = s.substr(0, last == std::string_view::npos ? 0 : last + 1);
    }
    push_string(s);
}

void fn_upper_str() {
    std::string s = pop_string();
    for (char& c : s) c = upper(c);
    push_string(s);
}

void fn_lower_str() {
    std::string s = pop_string();
    for (char& c : s) c = lower(c);
    push_string(s);
}

// The text searched in is the second argument, so it is popped first. Without exact comparison
// both are upper-cased copies, making the search case-blind; the result is a 0-based position or
// -1, and an empty search text gives 0.
void fn_find() {
    std::string s = pop_string();
    std::string f = pop_string();
    if (!runtime::exact_compare()) {
        for (char& c : s) c = upper(c);
        for (char& c : f) c = upper(c);
    }
    size_t pos = s.find(f);
    push_number(pos == std::string::npos ? -1.0 : static_cast<double>(pos));
}

void fn_soundex_str() {
    char code[5];
    soundex(pop_string(), code);
    push_string(code);
}

void fn_value() { push_number(read_number(pop_string())); }

// Both 16-bit values are read as signed, so a negative width or place count reaches the formatter;
// width 0 chooses the general form and ignores the places.
void fn_string_str() {
    int d = static_cast<int16_t>(pop_uint16());
    int w = static_cast<int16_t>(pop_uint16());
    double x = pop_number();
    if (w == 0) {
        push_string(format_general(x));
        return;
    }
    // The form Output fields show numbers in, so that both always show the same text.
    push_string(expr::format_fixed(x, w, d));  // cut to 80 characters there
}

// The suffix comes from the unsigned value but the text prints it as signed 32-bit, so -1
// (4294967295, ending in 5) becomes "-1th"; tens of 11, 12 or 13 always give "th".
void fn_suffix_str() {
    uint32_t n = pop_uint32();
    uint32_t units = n % 10;
    uint32_t tens = n % 100;
    const char* suffix = "th";
    if (units == 1 && tens != 11) {
        suffix = "st";
    } else if (units == 2 && tens != 12) {
        suffix = "nd";
    } else if (units == 3 && tens != 13) {
        suffix = "rd";
    }
    push_string(std::to_string(static_cast<int32_t>(n)) + suffix);
}

// Sets the shared comparison mode that FIND and string comparison read; any non-zero truth turns
// it on, and the result is always 1.
void fn_exact() {
    runtime::set_exact_compare(pop_truth() != 0);
    push_uint16(1);
}

void fn_version() { push_number(2.11); }

// The array is static, so the table returned still refers to live entries after the call.
runtime::HandlerTable string_handlers() {
    // clang-format off
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"LENGTH", fn_length}, {"CODE", fn_code}, {"CHAR$", fn_char_str}, {"LEFT$", fn_left_str},
        {"RIGHT$", fn_right_str}, {"MID$", fn_mid_str}, {"REPLACE$", fn_replace_str},
        {"REPEAT$", fn_repeat_str}, {"TRIM$", fn_trim_str}, {"UPPER$", fn_upper_str},
        {"LOWER$", fn_lower_str}, {"FIND", fn_find}, {"SOUNDEX$", fn_soundex_str},
        {"VALUE", fn_value}, {"STRING$", fn_string_str}, {"SUFFIX$", fn_suffix_str},
        {"EXACT", fn_exact}, {"VERSION", fn_version},
    };
    // clang-format on
    return kHandlers;
}

}  // namespace zant::builtins
