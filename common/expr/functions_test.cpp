/*
 * Checks the built-in function table through its look-ups: find_function by name,
 * function_arg_types, function_screen_flag and the display case set by apply_function_case.
 * Matching ignores case but otherwise needs the exact name, so a missing "$" or a trailing space
 * misses. The static_asserts show that the same look-up runs in constant expressions. The display
 * case is process-wide state, so the case test ends at Upper, where function_name gives the
 * table's own spelling.
 */
#include "common/expr/functions.h"

#include <gtest/gtest.h>

#include <string>

namespace zant::expr {
namespace {

TEST(Functions, FindIgnoresCaseAndStaysInsideTheTable) {
    struct Case {
        const char* name;
        int index;  // -1: not found
    } cases[] = {
        {"ABS", 0},     {"abs", 0},       {"left$", 120},  {"Left$", 120}, {"LEFT$", 120},
        {"LEFT", -1},   {"XOR", 183},     {"xor", 183},    {"ZZZ", -1},    {"", -1},
        {"A", -1},      {"DTdate", 73},   {"DTDATE$", 74}, {"log10", 125}, {"LOG", 124},
        {"OSwd$", 146}, {"VERSION", 182}, {"\xff", -1},    {"ABS ", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = find_function(c.name);
        if (c.index < 0) {
            EXPECT_FALSE(found);
        } else {
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, c.index);
        }
    }
    // Every entry must find itself. If two table names matched ignoring case, the later one would
    // resolve to the earlier index and fail here.
    for (size_t i = 0; i < kFunctionCount; ++i) {
        SCOPED_TRACE(kFunctionTable[i].name);
        EXPECT_EQ(find_function(kFunctionTable[i].name), i);
    }
}

// The look-up also works while compiling, where code names the built-ins it needs.
static_assert(function_index("ABS") == 0);
static_assert(function_index("left$") == 120);
static_assert(function_index("ERmsg$") == 94);
static_assert(function_index("XOR") == 183);
static_assert(!find_function("LEFT"));
static_assert(!find_function("ZZZ"));

TEST(Functions, ArgumentTypesAndScreenFlags) {
    EXPECT_EQ(function_arg_types(*find_function("OSdir")), "tnx111");
    EXPECT_EQ(function_arg_types(*find_function("DBmkdbf")), "tnxx11");
    EXPECT_EQ(function_arg_types(*find_function("PI")), "");
    EXPECT_EQ(function_arg_types(*find_function("DBseek")), "v");
    EXPECT_EQ(function_arg_types(*find_function("ARcount")), "bnn");
    const char* screen[] = {"ATTRXY",  "BOX",    "CHARXY$", "CLS",    "DBmkndx", "DISPLAY",
                            "FILL",    "GOTOXY", "INPUT",   "INPUT$", "INVERSE", "LOAD",
                            "LOADSCR", "OScmd",  "PAINT",   "PEEK",   "PEEKW",   "POKE",
                            "POKEW",   "POPSCR", "PUSHSCR", "QUIT"};
    // A total of 22, together with the 22 names checked below, means the flag is set on exactly
    // these functions and no others.
    int flagged = 0;
    for (size_t i = 0; i < kFunctionCount; ++i) flagged += function_screen_flag(i);
    EXPECT_EQ(flagged, 22);
    for (const char* name : screen)
        EXPECT_EQ(function_screen_flag(*find_function(name)), 1) << name;
}

TEST(Functions, DisplayCaseSwitchesBothWays) {
    auto name = [](const char* n) { return std::string(function_name(*find_function(n))); };
    apply_function_case(FunctionCase::Lower);
    EXPECT_EQ(name("DBappend"), "dbappend");
    EXPECT_EQ(name("OSwd$"), "oswd$");
    EXPECT_EQ(name("ABS"), "abs");
    // Upper restores the table's mixed spellings such as DBappend and ERmsg$ rather than
    // capitalising every letter; only names that are all capitals in the table come back all
    // capitals.
    apply_function_case(FunctionCase::Upper);
    EXPECT_EQ(name("dbappend"), "DBappend");
    EXPECT_EQ(name("ARavg"), "ARavg");
    EXPECT_EQ(name("abs"), "ABS");
    EXPECT_EQ(name("escwatch"), "ESCWATCH");
    EXPECT_EQ(name("ERmsg$"), "ERmsg$");
    for (size_t i = 0; i < kFunctionCount; ++i) EXPECT_EQ(function_name(i), kFunctionTable[i].name);
}

}  // namespace
}  // namespace zant::expr
