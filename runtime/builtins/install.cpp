// Installation of the library: each module's registration table, then the library's hooks.
#include <initializer_list>

#include "runtime/builtins/library.h"
#include "runtime/builtins/math_errors.h"
#include "runtime/builtins/os_functions.h"
#include "runtime/builtins/screen_functions.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"

namespace zant::builtins {

// The five modules' tables go to the runtime one at a time, and then the screen functions install
// themselves. After that the power hook is set and the run state is reset, so a handler's first
// call finds the generator at state 1 and the date settings loaded.
void install_library_handlers() {
    for (runtime::HandlerTable table : {numeric_handlers(), string_handlers(), array_bit_handlers(),
                                        date_time_handlers(), os_handlers()}) {
        runtime::install_handlers(table);
    }
    install_screen_functions();
    // The runtime gets checked_pow as its power function, so a power failure raises the same POW
    // math errors and substitutes as the POW built-in.
    runtime::set_power_function(checked_pow);
    reset_library_state();
}

}  // namespace zant::builtins
