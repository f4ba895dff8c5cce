// The expression evaluator: executes a compiled token stream in place, in one pass from left to
// right, applying operator priorities with an operator stack and computing on the value stack.
#pragma once

#include <cstdint>
#include <span>

#include "common/expr/operators.h"
#include "runtime/core/value_stack.h"

namespace zant::runtime {

// Entries of the operator stack; deeper nesting is a damaged stream.
constexpr size_t kOperatorStackSize = expr::kOperatorStackEntries;

// Result of an expression taken off the value stack.
struct Value {
    uint16_t tag = TAG_NUMBER;  // TAG_NUMBER or TAG_STRING
    double number = 0.0;
    char text[kMaxStringLength + 1] = {};
};

// Runs the token stream `tokens` (the bytes after a CodeBlock's byte count; its end counts as
// TK_END) on the emptied value stack, stopping at TK_END or ":=". The result is the top of the
// value stack. Returns the offset just past where the scan stopped (past ":=" when it stopped
// there). A damaged stream ends the program with "Corrupted listing!" and exit code 1.
size_t evaluate(std::span<const uint8_t> tokens);

// Entry points for whole lines and fields. They may be called while another expression is being
// evaluated (a screen shown by a built-in evaluates its fields): the outer expression's value
// stack is kept intact.
//
// Where a stream lies. A line of the running listing stays where it is, unchanged, until the run
// ends: its bytes need not be compared again with those a program was recorded from.
enum class StreamPlace : uint8_t { Anywhere, RunningListing };
// A condition: the truth of the expression's value (1 or 0).
uint16_t evaluate_condition(std::span<const uint8_t> tokens,
                            StreamPlace place = StreamPlace::Anywhere);
// An assignment "target := value": stores the value in a variable, an array element or a table
// field (through DBreplace); a failed store raises its error and stores nothing.
void execute_assignment(std::span<const uint8_t> tokens, StreamPlace place = StreamPlace::Anywhere);
// Any expression's value (screen fields, the debugger's windows).
Value evaluate_value(std::span<const uint8_t> tokens);

// The tokens of a CodeBlock in memory (16-bit byte count, then the stream).
std::span<const uint8_t> code_tokens(const uint8_t* block);

// The power function behind "^": the mathematics library's pow, whose failures (0^-1, a negative
// base with a fractional exponent, overflow) the built-in library reports as math errors.
using PowerFunction = double (*)(double base, double exponent);
void set_power_function(PowerFunction fn);

// String comparison: case-insensitive with only a-z folded (the default), or exact (EXACT).
void set_exact_compare(bool exact);
bool exact_compare();
int compare_strings(const char* a, const char* b);

// The table engine's work areas, as table-field references need them. Without hooks no work
// area is in use. `in_use` must accept any area number and say false when it is out of range.
struct WorkAreaHooks {
    int (*current)() = nullptr;
    bool (*in_use)(int area) = nullptr;
    void (*select)(int area) = nullptr;
};
void set_work_area_hooks(const WorkAreaHooks& hooks);

// Set when the run must end or restart (LOAD): the evaluator stops at its next token and the
// executor unwinds to its start.
enum class RunStop : uint8_t { None, End, Restart };
void set_run_stop(RunStop stop);
namespace detail {
extern RunStop g_run_stop;
}
inline RunStop run_stop() { return detail::g_run_stop; }

// Streams of constants, variables and operators are decoded once and their effect replayed
// afterwards; switched off, every evaluation scans its tokens. On by default; tests compare both.
void use_recorded_programs(bool on);

// Writes "Corrupted listing!" to the standard error stream and ends the program with exit code 1.
[[noreturn]] void corrupted_listing();

}  // namespace zant::runtime
