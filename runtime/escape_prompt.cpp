// The Esc termination prompt, shared by the executor, ask_rule and the screens.
#include <cstdlib>

#include "platform/keyboard.h"
#include "runtime/runtime_errors.h"

namespace zant::runtime {

namespace {
constexpr uint16_t kEsc = 0x011B;
}

void escape_prompt() {
    if (!keyboard_watch()) return;
    if (plat::kbd::read() == kEsc) std::exit(0);
}

}  // namespace zant::runtime
