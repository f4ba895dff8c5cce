// The toolkit's state and start-up.
#include "common/ui/ui.h"

#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/keyboard.h"
#include "platform/mem.h"

namespace zant::ui {

namespace {
UiState g_state;
}  // namespace

UiState& state() { return g_state; }

// Reassigning a default UiState drops everything, saved status buffers and macros included, before
// the shared lists are reset too.
void reset() {
    g_state = UiState{};
    reset_shared_lists();
}

void init(Program program, bool lcd) {
    reset();
    g_state.program = program;
    g_state.insert_mode = (plat::mem::kbd_flags() & plat::kbd::kInsert) != 0;
    // LCD is tested first, so it wins even on monochrome video.
    g_state.scheme = lcd ? Scheme::Lcd : is_mono() ? Scheme::Mono : Scheme::Normal;
    for (int i = 0; i < kSharedListCount; ++i)
        apply_scheme(shared_list(i), g_state.scheme, program);
    // Drawing starts on video memory, whatever target an earlier run left behind.
    set_target(nullptr);
}

int help_context() { return g_state.help_context; }
void set_help_context(int context) { g_state.help_context = context; }

}  // namespace zant::ui
