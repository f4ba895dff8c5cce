// The Esc termination prompt, shared by the executor, ask_rule and the screens.
#include <cstdlib>

#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "runtime/core/runtime_errors.h"

namespace zant::runtime {

void escape_prompt() {
    if (!keyboard_watch()) return;
    ui::status_push("Press <ESC> to terminate, any other key to continue", true);
    // Esc ends the program; the exit routines (the return to the editor among them) run at exit.
    if (ui::get_key() == ui::key::kEsc) std::exit(0);
    ui::status_pop();
}

}  // namespace zant::runtime
