// ZANTRD, the runtime-debugger.
#include "platform/platform.h"
#include "runtime/builtins/library.h"
#include "runtime/startup.h"

// The platform is set up first, and the library's built-in handlers are installed before
// zantrd_main starts.
int main(int argc, char** argv) {
    zant::plat::init(argc, argv);
    zant::builtins::install_library_handlers();
    return zant::runtime::zantrd_main(zant::plat::args());
}
