// Asking the user about a rule that has no lines: a True/False choice under the rule's name.
#include <array>
#include <cstring>
#include <string_view>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "platform/mem.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"

namespace zant::runtime {

namespace {

constexpr uint8_t kShade = 176;
constexpr uint8_t kShadeAttr = 0x07;
constexpr int kFrameStyle = 4;

// The picture is composed off screen and copied to the display whole; nothing puts back what was
// there before, the knowledge base's next drawing replaces it.
void draw_picture(std::string_view name, bool on_true) {
    const bool lcd = executor_state().options.lcd;
    const uint8_t box = lcd ? 0x01 : 0x3F;
    const uint8_t highlight = lcd ? 0x10 : 0x1F;
    static std::array<uint8_t, ui::kScreenBytes> canvas;
    uint8_t* previous = ui::set_target(canvas.data());
    for (size_t i = 0; i < canvas.size(); i += 2) {
        canvas[i] = kShade;
        canvas[i + 1] = kShadeAttr;
    }
    int n = static_cast<int>(name.size());
    if (n < 12) n = 12;
    n &= ~1;
    ui::draw_box(37 - n / 2, 8, n + 4, 5, box, kFrameStyle);
    ui::put_chars(39 - static_cast<int>(name.size()) / 2, 10, name);
    ui::draw_box(33, 12, 12, 3, box, kFrameStyle);
    ui::put_text(36, 13, on_true ? highlight : box, " True  ");
    ui::put_text(36, 14, on_true ? box : highlight, " False ");
    ui::set_target(previous);
    std::memcpy(plat::mem::video_page().data(), canvas.data(), canvas.size());
}

}  // namespace

uint16_t ask_rule(std::string_view name) {
    ui::cursor_push();
    ui::cursor_hide();
    bool on_true = true;
    uint16_t answer = 0;
    for (bool asking = true; asking;) {
        draw_picture(name, on_true);
        const uint16_t key = ui::get_key();
        switch (key) {
            case ui::key::kTab:
            case ui::key::kShiftTab:
            case ui::key::kUp:
            case ui::key::kDown:
            case ui::key::kLeft:
            case ui::key::kRight: on_true = !on_true; break;
            case ui::key::kEnter:
                answer = on_true ? 1 : 0;
                asking = false;
                break;
            case ui::key::kEsc: escape_prompt(); break;
            case 'T':
            case 't':
            case 'Y':
            case 'y':
                answer = 1;
                asking = false;
                break;
            case 'F':
            case 'f':
            case 'N':
            case 'n':
                answer = 0;
                asking = false;
                break;
            case ui::key::kMouse:
                // " True " and " False " stand on rows 13 and 14 inside the small box.
                if (ui::mouse_click_in(36, 13, 7, 2)) {
                    answer = ui::mouse().row == 13 ? 1 : 0;
                    asking = false;
                }
                break;
            default: break;
        }
    }
    ui::cursor_pop();
    return answer;
}

}  // namespace zant::runtime
