// The handler table and the call of a built-in by its index.
#include "runtime/core/builtin_handlers.h"

#include <array>
#include <cstdio>

#include "common/expr/functions.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"

namespace zant::runtime {

namespace detail {
uint32_t g_builtin_calls = 0;
}  // namespace detail

namespace {

// One handler slot per built-in function.
std::array<BuiltinHandler, expr::kFunctionCount> g_handlers{};

}  // namespace

void set_builtin_handler(uint16_t index, BuiltinHandler handler) {
    if (index < expr::kFunctionCount) g_handlers[index] = handler;
}

BuiltinHandler builtin_handler(uint16_t index) {
    return index < expr::kFunctionCount ? g_handlers[index] : nullptr;
}

void install_handlers(HandlerTable table) {
    for (const HandlerRegistration& r : table) set_builtin_handler(r.index, r.handler);
}

void call_function(uint16_t index) {
    ++detail::g_builtin_calls;
    BuiltinHandler handler = builtin_handler(index);
    if (handler != nullptr) {
        handler();
        return;
    }
    // A function whose handler this program does not have yet: said plainly, and the run goes
    // on with the substitute value of its kind.
    const std::string_view name = expr::function_name(index);
    char text[64];
    std::snprintf(text, sizeof text, "Function %.*s is not available",
                  static_cast<int>(name.size()), name.data());
    show_runtime_message(text, kNoErrorNumber, kRuntimeErrorAttr);
    if (!name.empty() && name.back() == '$') {
        push_string("");
    } else {
        push_number(0.0);
    }
}

void install_core_handlers() { install_handlers(error_handlers()); }

void clear_builtin_handlers() { g_handlers.fill(nullptr); }

}  // namespace zant::runtime
