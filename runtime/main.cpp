// ZANTRD, the runtime-debugger.
#include "platform/platform.h"
#include "runtime/startup.h"

int main(int argc, char** argv) {
    zant::plat::init(argc, argv);
    return zant::runtime::zantrd_main(zant::plat::args());
}
