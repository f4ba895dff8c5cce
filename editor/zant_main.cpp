// ZANT, the editor.
#include "editor/main_menu.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    // Hands argc and argv to the platform layer before anything else runs.
    zant::plat::init(argc, argv);
    // The editor's return value becomes the process exit status.
    return zant::editor::zant_main(zant::plat::args());
}
