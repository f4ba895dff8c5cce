// Array statistics over element ranges, array clearing and sizes, and 16-bit bit arithmetic.
#include <cstdint>

#include "common/listing/listing.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/math_errors.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"

namespace zant::builtins {

using listing::Variable;
using runtime::pop_array;
using runtime::pop_uint16;
using runtime::push_number;
using runtime::push_uint16;

namespace {

// Starting bound for ARmax and ARmin; a valid range holds at least one element, so the result is
// an element's value unless every element lies beyond this bound.
constexpr double kLargest = 1.797693E308;

// A range of elements taken off the stack with its array. `array` is null when the array
// argument was missing (stack underflow, already reported) or has no storage; then the handler
// gives 0 without a further error.
struct Range {
    Variable* array = nullptr;
    uint16_t first = 0;
    uint16_t last = 0;
    // Set only when first <= last and last < dim1; only the first dimension bounds the range.
    bool valid = false;
};

// Pops in reverse of argument order: last, then first, then the array. raise_runtime_error returns
// here, and the handler still pushes 0 because valid stays false.
Range pop_range() {
    Range r;
    r.last = pop_uint16();
    r.first = pop_uint16();
    r.array = pop_array();
    if (r.array == nullptr || r.array->value == nullptr) {
        r.array = nullptr;
        return r;
    }
    r.valid = r.first <= r.last && r.last < r.array->dim1;
    if (!r.valid) runtime::raise_runtime_error(runtime::kErrArrayBounds);
    return r;
}

// The numeric range for a statistic, or null after pushing the 0 of a failed one.
const double* numeric_range(const Range& r) {
    // A string array gives 0 with no error; a missing array was already reported by pop_array.
    if (r.array == nullptr || !r.valid || r.array->is_string()) {
        push_number(0.0);
        return nullptr;
    }
    return runtime::numeric_element(*r.array, 0);
}

// A uint32_t index keeps i <= last finite even when last is 65535. For elements 0 to 4 holding 1
// to 5: 15 / 5 = 3.
double mean(const double* v, const Range& r) {
    double sum = 0.0;
    for (uint32_t i = r.first; i <= r.last; ++i) sum += v[i];
    return sum / (r.last - r.first + 1);
}

// Population variance, divided by the count and not count - 1: for 1 to 5 the squared deviations
// 4, 1, 0, 1, 4 sum to 10, and 10 / 5 = 2.
double variance(const double* v, const Range& r) {
    double m = mean(v, r);
    double sum = 0.0;
    for (uint32_t i = r.first; i <= r.last; ++i) sum += checked_pow(v[i] - m, 2.0);
    return sum / (r.last - r.first + 1);
}

}  // namespace

void fn_aravg() {
    Range r = pop_range();
    if (const double* v = numeric_range(r)) push_number(mean(v, r));
}

void fn_arsum() {
    Range r = pop_range();
    // The sum is the mean times the count: 3 × 5 = 15 for elements 0 to 4 holding 1 to 5.
    if (const double* v = numeric_range(r)) push_number(mean(v, r) * (r.last - r.first + 1));
}

void fn_arvar() {
    Range r = pop_range();
    if (const double* v = numeric_range(r)) push_number(variance(v, r));
}

void fn_arstd() {
    Range r = pop_range();
    if (const double* v = numeric_range(r)) push_number(checked_sqrt(variance(v, r)));
}

void fn_armax() {
    Range r = pop_range();
    if (const double* v = numeric_range(r)) {
        double best = -kLargest;
        for (uint32_t i = r.first; i <= r.last; ++i) {
            if (v[i] > best) best = v[i];
        }
        push_number(best);
    }
}

void fn_armin() {
    Range r = pop_range();
    if (const double* v = numeric_range(r)) {
        double best = kLargest;
        for (uint32_t i = r.first; i <= r.last; ++i) {
            if (v[i] < best) best = v[i];
        }
        push_number(best);
    }
}

// Works on both kinds of array; a string element counts when its text is non-empty, and a number
// when it is non-zero. Element reads use peek, so no buffers are created.
void fn_arcount() {
    Range r = pop_range();
    if (r.array == nullptr || !r.valid) {
        push_uint16(0);
        return;
    }
    uint16_t count = 0;
    for (uint32_t i = r.first; i <= r.last; ++i) {
        bool filled = r.array->is_string() ? *runtime::peek_string_element(*r.array, i) != '\0'
                                           : *runtime::numeric_element(*r.array, i) != 0.0;
        if (filled) ++count;
    }
    push_uint16(count);
}

// Clears every element across all dimensions, not just dim1, and pushes 1; a missing, unallocated
// or non-array variable gives 0.
void fn_arinit() {
    Variable* a = pop_array();
    if (a == nullptr || a->value == nullptr || !a->is_array()) {
        push_uint16(0);
        return;
    }
    uint64_t count = a->element_count();
    for (uint64_t i = 0; i < count; ++i) {
        if (!a->is_string()) {
            *runtime::numeric_element(*a, i) = 0.0;
        } else if (*runtime::peek_string_element(*a, i) != '\0') {
            // The element has its buffer (it holds text): empty it. Elements never used keep
            // having none.
            runtime::string_element(*a, i)[0] = '\0';
        }
    }
    push_uint16(1);
}

// The dimension is popped first, as the last argument. It must be 1 to 3 and no more than the
// array has, so asking for the third of a 10 x 5 array raises kErrArrayBounds and gives 0.
void fn_arsize() {
    uint16_t d = pop_uint16();
    Variable* a = pop_array();
    if (a == nullptr) {
        push_uint16(0);
        return;
    }
    if (d < 1 || d > 3 || d > runtime::dimension_count(*a)) {
        runtime::raise_runtime_error(runtime::kErrArrayBounds);
        push_uint16(0);
        return;
    }
    push_uint16(d == 1 ? a->dim1 : d == 2 ? a->dim2 : a->dim3);
}

// The second argument is on top, so it is popped first.
void fn_btand() {
    uint16_t y = pop_uint16();
    push_uint16(static_cast<uint16_t>(pop_uint16() & y));
}

void fn_btor() {
    uint16_t y = pop_uint16();
    push_uint16(static_cast<uint16_t>(pop_uint16() | y));
}

void fn_btxor() {
    uint16_t y = pop_uint16();
    push_uint16(static_cast<uint16_t>(pop_uint16() ^ y));
}

// ~ works on the value promoted to int; the cast keeps 16 bits, so ~0 gives 65535.
void fn_btnot() { push_uint16(static_cast<uint16_t>(~pop_uint16())); }

void fn_btshl() {
    uint16_t n = pop_uint16();
    uint16_t x = pop_uint16();
    // Counts of 16 or more give 0 explicitly; otherwise x is shifted as an int and cut to 16 bits,
    // so 0x8001 shifted by 1 gives 0x10002 and then 2.
    push_uint16(static_cast<uint16_t>(n >= 16 ? 0 : x << n));
}

void fn_btshr() {
    uint16_t n = pop_uint16();
    uint16_t x = pop_uint16();
    push_uint16(static_cast<uint16_t>(n >= 16 ? 0 : x >> n));
}

// The registrations are a static array, so the table stays valid after the function returns.
runtime::HandlerTable array_bit_handlers() {
    // clang-format off
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"ARsum", fn_arsum}, {"ARavg", fn_aravg}, {"ARvar", fn_arvar}, {"ARstd", fn_arstd},
        {"ARmax", fn_armax}, {"ARmin", fn_armin}, {"ARcount", fn_arcount}, {"ARinit", fn_arinit},
        {"ARsize", fn_arsize}, {"BTand", fn_btand}, {"BTor", fn_btor}, {"BTxor", fn_btxor},
        {"BTnot", fn_btnot}, {"BTshl", fn_btshl}, {"BTshr", fn_btshr},
    };
    // clang-format on
    return kHandlers;
}

}  // namespace zant::builtins
