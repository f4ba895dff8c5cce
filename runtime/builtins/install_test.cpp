/*
 * Checks that installing the library fills the runtime's handler table. It clears the table,
 * installs, and counts the non-null handlers over every index up to kFunctionCount. It then checks
 * that names from several modules map to the expected handler functions, and that a name outside
 * this library keeps an empty slot. index_of looks a name up in the expression function list and
 * records a test failure when the name is absent.
 */
#include <optional>

#include "common/expr/functions.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/os_functions.h"
#include "runtime/builtins/screen_functions.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace testing {

// On a missing name, index_of records the failure and returns 0 rather than calling value() on an
// empty optional, so the comparisons that follow still run.
uint16_t index_of(const char* name) {
    std::optional<uint16_t> index = expr::find_function(name);
    EXPECT_TRUE(index.has_value()) << name;
    return index.value_or(0);
}

}  // namespace testing

namespace {

using testing::index_of;

TEST(LibraryInstaller, EveryFunctionOfTheLibraryIsInstalledUnderItsOwnName) {
    // The table is cleared first so that handlers left by other tests cannot raise the count. It
    // is cleared again at the end so that later tests start from an empty table.
    runtime::clear_builtin_handlers();
    install_library_handlers();
    size_t installed = 0;
    for (uint16_t i = 0; i < expr::kFunctionCount; ++i) {
        if (runtime::builtin_handler(i) != nullptr) ++installed;
    }
    // 42 numeric, logical and financial, 18 string, 15 array and bit, 19 date and time,
    // 14 operating-system, 31 screen, keyboard and system.
    EXPECT_EQ(installed, 139u);
    EXPECT_EQ(runtime::builtin_handler(index_of("LOADSCR")), &fn_loadscr);
    EXPECT_EQ(runtime::builtin_handler(index_of("LEFT$")), &fn_left_str);
    EXPECT_EQ(runtime::builtin_handler(index_of("DTdate$")), &fn_dtdate_str);
    EXPECT_EQ(runtime::builtin_handler(index_of("ARsum")), &fn_arsum);
    EXPECT_EQ(runtime::builtin_handler(index_of("IIF$")), &fn_iif_str);
    EXPECT_EQ(runtime::builtin_handler(index_of("OSwd$")), &fn_oswd_str);
    // DBappend has a function index but is in none of the installed tables, so its slot must stay
    // null.
    EXPECT_EQ(runtime::builtin_handler(index_of("DBappend")), nullptr);
    runtime::clear_builtin_handlers();
}

}  // namespace
}  // namespace zant::builtins
