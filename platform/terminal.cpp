// Terminal backend (taken over lazily on first use of the screen or keyboard).
#include "platform/terminal.h"

namespace zant::plat::terminal {

std::unique_ptr<backend::Display> open_display(bool, std::string& why) {
    why = "the terminal display is not available";
    return nullptr;
}

bool read_keys(int, std::vector<kbd::KeyEvent>&) { return false; }

void emergency_restore() {}

std::string Painter::frame(std::span<const u8, 4000>, const backend::VideoState&) { return {}; }

}  // namespace zant::plat::terminal
