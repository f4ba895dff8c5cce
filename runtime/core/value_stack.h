// The value stack through which expressions compute and built-in functions take their arguments
// (last argument on top) and return their one result: numbers, strings of at most 80 characters
// and array references, each kind in its own part, with one tag per value in push order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zant::listing {
struct Variable;
}

namespace zant::runtime {

// Tags are the token codes of a real constant, a string constant and "#"; the evaluator and the
// debugger compare them with those codes.
constexpr uint16_t TAG_NUMBER = 35;
constexpr uint16_t TAG_STRING = 27;
constexpr uint16_t TAG_ARRAY = 30;

// Entries per part and in the tag record; a knowledge base never needs more for one expression.
constexpr size_t kValueStackSize = 50;
// The width of a string variable; every string value is cut to it.
constexpr size_t kMaxStringLength = 80;

struct ValueStack {
    std::array<double, kValueStackSize> numbers{};
    std::array<std::array<char, kMaxStringLength + 1>, kValueStackSize> strings{};
    std::array<listing::Variable*, kValueStackSize> arrays{};
    std::array<uint16_t, kValueStackSize> tags{};
    size_t number_count = 0;
    size_t string_count = 0;
    size_t array_count = 0;
    size_t tag_count = 0;
};

namespace detail {
extern ValueStack g_value_stack;
void push_number_overflow();
double pop_number_underflow();
}  // namespace detail

// The single stack of the runtime. Exposed for the debugger's windows and for saving the state
// around a nested evaluation; everything else goes through the operations below.
inline ValueStack& value_stack() { return detail::g_value_stack; }

// Empties all four parts (done at the start of every expression).
inline void reset_values() {
    ValueStack& s = detail::g_value_stack;
    s.number_count = s.string_count = s.array_count = s.tag_count = 0;
}

// Pushes fail with error 510 "Stack overflow" and drop the value when the kind's part or the tag
// record is full. Pops from an empty part raise 509 "Stack underflow" and yield 0.0, "" or null.
inline void push_number(double value) {
    ValueStack& s = detail::g_value_stack;
    if (s.number_count >= kValueStackSize || s.tag_count >= kValueStackSize) {
        detail::push_number_overflow();
        return;
    }
    s.numbers[s.number_count++] = value;
    s.tags[s.tag_count++] = TAG_NUMBER;
}
inline double pop_number() {
    ValueStack& s = detail::g_value_stack;
    if (s.number_count == 0) return detail::pop_number_underflow();
    if (s.tag_count > 0) --s.tag_count;
    return s.numbers[--s.number_count];
}
// Copies at most 80 characters (up to an embedded NUL). The text may point into the stack itself
// (a handler pushing a part of its popped argument): the copy is overlap-safe.
void push_string(std::string_view text);
// The text stays valid until the next push of a string.
const char* pop_string();
void push_array(listing::Variable* array);
listing::Variable* pop_array();
// The kind of the value pushed last; on an empty stack error 509 and 0.
uint16_t top_tag();

// Integer views of a popped number: above the limit gives the limit, otherwise truncation toward
// zero keeping the low bits (-1 gives 0xFFFF), NaN gives 0.
uint32_t pop_uint32();
uint16_t pop_uint16();
// 0 when the number equals 0.0 exactly, else 1.
uint16_t pop_truth();
void push_uint32(uint32_t value);
void push_uint16(uint16_t value);

// The one conversion of a double to an unsigned integer used throughout the runtime: NaN gives 0,
// a value above the limit gives the limit, a value below -2^63 gives 0, anything else is truncated
// toward zero through a 64-bit integer and the low bits are kept.
uint16_t to_uint16(double value);
uint32_t to_uint32(double value);
// Truncation toward zero with saturation at the int64 limits (NaN gives 0).
int64_t to_int64(double value);

}  // namespace zant::runtime
