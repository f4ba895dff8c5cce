// Test helper: runs one handler on prepared arguments and takes its result and error off the
// value stack, so each family's tests are tables of {arguments -> result, error number}.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/listing/listing.h"
#include "runtime/builtins/library.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "tests/support/runtime_test_support.h"

namespace zant::builtins::testing {

struct Arg {
    enum class Kind { Number, Text, Array } kind = Kind::Number;
    double number = 0.0;
    std::string text;
    listing::Variable* array = nullptr;
};
inline Arg N(double x) { return Arg{Arg::Kind::Number, x, {}, nullptr}; }
inline Arg T(std::string s) { return Arg{Arg::Kind::Text, 0.0, std::move(s), nullptr}; }
inline Arg A(listing::Variable* v) { return Arg{Arg::Kind::Array, 0.0, {}, v}; }

struct Outcome {
    bool is_text = false;
    double number = 0.0;
    std::string text;
    uint16_t error = 0;      // number of the last error raised, 0 for none
    std::string message;     // its text
    size_t values_left = 0;  // values on the stack after the handler (always 1)
};

inline std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (o.is_text) {
        os << '"' << o.text << '"';
    } else {
        os.precision(17);
        os << o.number;
    }
    return os << " error " << o.error << " (" << o.message << ")";
}

// Runs `handler` on a fresh stack and error state; the library's own state (comparison mode,
// random generator, date settings) is left as the test set it.
inline Outcome call(runtime::BuiltinHandler handler, const std::vector<Arg>& args) {
    runtime::testing::reset_runtime_for_test();
    for (const Arg& a : args) {
        switch (a.kind) {
            case Arg::Kind::Number: runtime::push_number(a.number); break;
            case Arg::Kind::Text: runtime::push_string(a.text); break;
            case Arg::Kind::Array: runtime::push_array(a.array); break;
        }
    }
    handler();
    Outcome o;
    o.values_left = runtime::value_stack().tag_count;
    o.error = runtime::last_error().number;
    o.message = runtime::last_error().text;
    if (o.values_left > 0 && runtime::top_tag() == runtime::TAG_STRING) {
        o.is_text = true;
        o.text = runtime::pop_string();
    } else if (o.values_left > 0) {
        o.number = runtime::pop_number();
    }
    return o;
}

// One row of a numeric table: the result is compared within `tolerance` (0 means exactly).
struct NumberCase {
    const char* name;
    runtime::BuiltinHandler handler;
    std::vector<Arg> args;
    double expected;
    uint16_t error = 0;
    double tolerance = 0.0;
};

struct TextCase {
    const char* name;
    runtime::BuiltinHandler handler;
    std::vector<Arg> args;
    std::string expected;
    uint16_t error = 0;
};

inline void expect_number_cases(const std::vector<NumberCase>& cases) {
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = call(c.handler, c.args);
        EXPECT_EQ(o.values_left, 1u);
        EXPECT_FALSE(o.is_text) << o;
        if (c.tolerance == 0.0) {
            EXPECT_EQ(o.number, c.expected) << o;
        } else {
            EXPECT_NEAR(o.number, c.expected, c.tolerance) << o;
        }
        EXPECT_EQ(o.error, c.error) << o;
    }
}

inline void expect_text_cases(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = call(c.handler, c.args);
        EXPECT_EQ(o.values_left, 1u);
        EXPECT_TRUE(o.is_text) << o;
        EXPECT_EQ(o.text, c.expected) << o;
        EXPECT_EQ(o.error, c.error) << o;
    }
}

// The arrays DBmkdbf and DBstruct take (names, types, lengths, decimals), declared as an author
// declares them in the editor.
inline void declare_table_arrays(listing::Listing& l) {
    (void)l.create_variable("N$", listing::kVarString | listing::kVarArrayBit, 2);
    (void)l.create_variable("T$", listing::kVarString | listing::kVarArrayBit, 2);
    (void)l.create_variable("L", listing::kVarNumber | listing::kVarArrayBit, 2);
    (void)l.create_variable("D", listing::kVarNumber | listing::kVarArrayBit, 2);
}

}  // namespace zant::builtins::testing
