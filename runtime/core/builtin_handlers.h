// The runtime's handlers of the built-in functions, a table parallel to the function table and
// indexed like it: the evaluator calls a function by its index through this table.
//
// The handler contract: a handler takes no parameters and returns nothing. It pops its arguments
// from the value stack in reverse order (the last argument is on top): pop_number, pop_uint16,
// pop_uint32 or pop_truth for a number, pop_string for a string, top_tag first for an argument of
// either kind, pop_array for a whole array. It pushes exactly one result, a string when the
// function's name ends in "$", else a number (1 for a function that only acts). On failure it
// raises a numbered error (raise_runtime_error) and still pushes its substitute result, 0 or "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/expr/functions.h"

namespace zant::runtime {

using BuiltinHandler = void (*)();

// Installs the handler of function `index` (ignored for an index outside the table).
void set_builtin_handler(uint16_t index, BuiltinHandler handler);
BuiltinHandler builtin_handler(uint16_t index);

// One line of a module's registration table: a built-in's name and its handler. The index is
// looked up while compiling, so a name that is not in the function table does not build, and no
// module carries function numbers of its own.
struct HandlerRegistration {
    consteval HandlerRegistration(std::string_view function, BuiltinHandler fn)
        : name(function), index(expr::function_index(function)), handler(fn) {}
    std::string_view name;
    uint16_t index;
    BuiltinHandler handler;
};

// Each module of built-ins (numeric, strings, arrays and bits, dates and times, screen and
// keyboard, operating system, errors, tables) has one such table.
using HandlerTable = std::span<const HandlerRegistration>;

// Installs every handler of a module's table under its function's index.
void install_handlers(HandlerTable table);

// Calls the handler of function `index`. A function whose handler is not installed shows
// "Function NAME is not available" on the message line (recorded as the last error) and leaves
// its substitute result, so the run goes on. Requires index < expr::kFunctionCount (the evaluator
// treats any other index as a damaged listing).
void call_function(uint16_t index);

// Calls made so far; the executor watches it to know when the knowledge base may have read keys.
namespace detail {
extern uint32_t g_builtin_calls;
}
inline uint32_t builtin_call_count() { return detail::g_builtin_calls; }

// Installs the handlers that live in the runtime core (the ER functions); start-up calls it
// before the library's and the table engine's installers.
void install_core_handlers();
// Removes every handler (tests).
void clear_builtin_handlers();

}  // namespace zant::runtime
