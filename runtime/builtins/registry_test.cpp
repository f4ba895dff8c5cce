// The registration tables of all built-in modules against the function table: together they
// give every function exactly one handler, and the installers put each one in place.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "common/expr/functions.h"
#include "runtime/builtins/db_functions.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/os_functions.h"
#include "runtime/builtins/screen_functions.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"

namespace zant::builtins {
namespace {

struct Module {
    const char* name;
    runtime::HandlerTable table;
};

std::array<Module, 8> modules() {
    return {{
        {"error", runtime::error_handlers()},
        {"numeric", numeric_handlers()},
        {"string", string_handlers()},
        {"array and bit", array_bit_handlers()},
        {"date and time", date_time_handlers()},
        {"operating-system", os_handlers()},
        {"screen, keyboard and system", screen_handlers()},
        {"DB", table::db_handlers()},
    }};
}

// What start-up installs, in its order: the runtime core's, the library's, the table engine's.
void install_everything() {
    runtime::clear_builtin_handlers();
    runtime::install_core_handlers();
    install_library_handlers();
    table::install_table_handlers();
}

TEST(HandlerRegistry, EveryNameOfEveryModuleIsTheFunctionAtItsIndex) {
    for (const Module& m : modules()) {
        SCOPED_TRACE(m.name);
        EXPECT_FALSE(m.table.empty());
        for (const runtime::HandlerRegistration& r : m.table) {
            SCOPED_TRACE(std::string(r.name));
            ASSERT_EQ(expr::find_function(r.name), r.index);
            // Spelt as the table spells it, not merely found by the case-blind look-up.
            EXPECT_EQ(r.name, expr::kFunctionTable[r.index].name);
            EXPECT_NE(r.handler, nullptr);
        }
    }
}

TEST(HandlerRegistry, EachFunctionIsRegisteredByExactlyOneModule) {
    std::array<int, expr::kFunctionCount> registrations{};
    std::array<const char*, expr::kFunctionCount> owner{};
    for (const Module& m : modules()) {
        for (const runtime::HandlerRegistration& r : m.table) {
            ASSERT_LT(r.index, expr::kFunctionCount);
            if (registrations[r.index]++ > 0) {
                ADD_FAILURE() << r.name << " is registered by the " << owner[r.index] << " and the "
                              << m.name << " module";
            }
            owner[r.index] = m.name;
        }
    }
    for (size_t i = 0; i < expr::kFunctionCount; ++i)
        EXPECT_EQ(registrations[i], 1) << expr::kFunctionTable[i].name;
}

TEST(HandlerRegistry, FullInstallationLeavesNoFunctionWithoutItsHandler) {
    install_everything();
    for (uint16_t i = 0; i < expr::kFunctionCount; ++i)
        EXPECT_NE(runtime::builtin_handler(i), nullptr) << expr::kFunctionTable[i].name;
    // And each is the one its module registered: no installer overwrites another's function.
    for (const Module& m : modules()) {
        for (const runtime::HandlerRegistration& r : m.table)
            EXPECT_EQ(runtime::builtin_handler(r.index), r.handler) << m.name << ": " << r.name;
    }
    runtime::clear_builtin_handlers();
}

}  // namespace
}  // namespace zant::builtins
