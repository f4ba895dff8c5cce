// Asking the user about a rule that has no lines: a True/False choice under the rule's name.
#include <string_view>

#include "platform/keyboard.h"
#include "runtime/executor.h"
#include "runtime/runtime_errors.h"

namespace zant::runtime {

namespace {

// BIOS key words: scan code in the high byte, character in the low byte.
constexpr uint16_t kKeyTab = 0x0F09;
constexpr uint16_t kKeyShiftTab = 0x0F00;
constexpr uint16_t kKeyEnter = 0x1C0D;
constexpr uint16_t kKeyUp = 0x4800;
constexpr uint16_t kKeyDown = 0x5000;
constexpr uint16_t kKeyLeft = 0x4B00;
constexpr uint16_t kKeyRight = 0x4D00;

void draw_picture(std::string_view /*name*/, bool /*true_highlighted*/) {}

}  // namespace

// Returns 1 for True and 0 for False. Tab, Shift-Tab and the arrows only toggle the highlight,
// Enter takes the highlighted choice, and Esc runs escape_prompt before asking again.
uint16_t ask_rule(std::string_view name) {
    bool on_true = true;
    for (;;) {
        draw_picture(name, on_true);
        const uint16_t key = plat::kbd::read();
        switch (key) {
            case kKeyTab: case kKeyShiftTab: case kKeyUp: case kKeyDown: case kKeyLeft:
            case kKeyRight:
                on_true = !on_true;
                continue;
            case kKeyEnter:
                return on_true ? 1 : 0;
            case kKeyEsc:
                escape_prompt();
                continue;
            default:
                break;
        }
        // Other keys are judged by their character: T or Y answers True and F or N answers False
        // whatever is highlighted; anything else is ignored.
        switch (key & 0xFF) {
            case 'T': case 't': case 'Y': case 'y': return 1;
            case 'F': case 'f': case 'N': case 'n': return 0;
            default: break;
        }
    }
}

}  // namespace zant::runtime
