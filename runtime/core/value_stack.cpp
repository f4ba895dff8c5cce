// The value stack: fixed arrays in static memory, never allocating.
#include "runtime/core/value_stack.h"

#include <cmath>
#include <cstring>

#include "runtime/core/runtime_errors.h"

namespace zant::runtime {

namespace detail {
ValueStack g_value_stack;

void push_number_overflow() { raise_runtime_error(kErrStackOverflow); }

double pop_number_underflow() {
    raise_runtime_error(kErrStackUnderflow);
    return 0.0;
}
}  // namespace detail

namespace {

ValueStack& g_stack = detail::g_value_stack;

// Every push checks the tag record as well as its own part: values of different kinds share the
// 50 tags, so 30 numbers and 30 strings would overrun it although neither part is full.
bool has_room(size_t part_count) {
    if (part_count >= kValueStackSize || g_stack.tag_count >= kValueStackSize) {
        raise_runtime_error(kErrStackOverflow);
        return false;
    }
    return true;
}

void push_tag(uint16_t tag) { g_stack.tags[g_stack.tag_count++] = tag; }

void drop_tag() {
    if (g_stack.tag_count > 0) --g_stack.tag_count;
}

}  // namespace

void push_string(std::string_view text) {
    if (!has_room(g_stack.string_count)) return;
    size_t len = text.size();
    // An empty view may carry a null pointer, which memchr and memmove must not see.
    if (len != 0) {
        if (const void* nul = std::memchr(text.data(), 0, len)) {
            len = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
        }
    }
    if (len > kMaxStringLength) len = kMaxStringLength;
    char* entry = g_stack.strings[g_stack.string_count++].data();
    // The text may be (part of) the entry just popped: memmove, not memcpy.
    if (len != 0) std::memmove(entry, text.data(), len);
    entry[len] = '\0';
    push_tag(TAG_STRING);
}

const char* pop_string() {
    if (g_stack.string_count == 0) {
        raise_runtime_error(kErrStackUnderflow);
        return "";
    }
    drop_tag();
    return g_stack.strings[--g_stack.string_count].data();
}

void push_array(listing::Variable* array) {
    if (!has_room(g_stack.array_count)) return;
    g_stack.arrays[g_stack.array_count++] = array;
    push_tag(TAG_ARRAY);
}

listing::Variable* pop_array() {
    if (g_stack.array_count == 0) {
        raise_runtime_error(kErrStackUnderflow);
        return nullptr;
    }
    drop_tag();
    return g_stack.arrays[--g_stack.array_count];
}

uint16_t top_tag() {
    if (g_stack.tag_count == 0) {
        raise_runtime_error(kErrStackUnderflow);
        return 0;
    }
    return g_stack.tags[g_stack.tag_count - 1];
}

int64_t to_int64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (value >= 9223372036854775808.0) return INT64_MAX;
    if (value < -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

uint32_t to_uint32(double value) {
    if (std::isnan(value)) return 0;
    if (value > 4294967295.0) return 0xFFFFFFFFu;
    if (value < -9223372036854775808.0) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

uint16_t to_uint16(double value) {
    if (std::isnan(value)) return 0;
    if (value > 65535.0) return 0xFFFF;
    if (value < -9223372036854775808.0) return 0;
    return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
}

uint32_t pop_uint32() { return to_uint32(pop_number()); }
uint16_t pop_uint16() { return to_uint16(pop_number()); }
uint16_t pop_truth() { return pop_number() == 0.0 ? 0 : 1; }
void push_uint32(uint32_t value) { push_number(static_cast<double>(value)); }
void push_uint16(uint16_t value) { push_number(static_cast<double>(value)); }

}  // namespace zant::runtime
