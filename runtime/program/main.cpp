// ZANTRD, the runtime-debugger.
#include "platform/platform.h"
#include "runtime/builtins/db_functions.h"
#include "runtime/builtins/library.h"
#include "runtime/debugger/debugger.h"
#include "runtime/program/startup.h"

int main(int argc, char** argv) {
    // The platform layer is initialised first, and every handler is installed before zantrd_main
    // loads and runs the listing; its return value, 0 or 1, becomes the exit code.
    zant::plat::init(argc, argv);
    zant::builtins::install_library_handlers();
    zant::table::install_table_handlers();
    zant::debugger::install_debugger();
    return zant::runtime::zantrd_main(zant::plat::args());
}
