// The designer's menus and its two pickers, for a colour and for a character.
#include <algorithm>
#include <string>
#include <vector>

#include "common/formats/config_file.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"
#include "editor/main_menu.h"
#include "platform/video.h"

namespace zant::editor::designer {

namespace {

constexpr int kHelpPaint = 154;
constexpr int kHelpFill = 103;

}  // namespace

// One of the designer's menus, drawn as its own descriptor says (the configuration file keeps its
// colours, frame and place) and opened on the item chosen last. A descriptor still at the place
// 0, 0 it starts with has not been placed by the author: the menu opens at the designer's spot
// beside the middle of the screen, and only a move with Scroll Lock gives it a place of its own.
int menu(int which, const std::vector<std::string>& items, int help, std::string_view title) {
    constexpr uint8_t kCol = 30, kRow = 6;
    ui::ListDescriptor& desc = editor_list(which);
    const bool placed = desc.col != 0 || desc.row != 0;
    if (!placed) desc.col = kCol, desc.row = kRow;
    desc.help_context = help;
    desc.title = title;
    // Wide enough for the whole title.
    size_t longest = title.size();
    for (const std::string& item : items) longest = std::max(longest, item.size());
    desc.width = static_cast<uint8_t>(longest);
    std::vector<std::string_view> views(items.begin(), items.end());
    const int chosen = ui::pick_list(views, desc);
    if (!placed && desc.col == kCol && desc.row == kRow) desc.col = desc.row = 0;
    return chosen;
}

// The colour picker: the attribute follows every step, `apply` puts it on the screen.
uint8_t pick_colour(uint8_t attr, const std::function<void(uint8_t)>& apply) {
    ui::HelpScope help(kHelpPaint);
    // Its place is kept in the configuration file.
    ui::Place& place = ui::window_config().colour_window;
    int wx = std::min<int>(place.col, kCols - 18), wy = std::min<int>(place.row, kRows - 7);
    for (;;) {
        ui::SavedRect under(wx, wy, 17, 6);
        const int px = wx, py = wy;
        ui::draw_box(px, py, 17, 6, 0x70, 0);
        ui::draw_title("Colour", px, py, 17, 0x70, 0x70);
        for (int i = 0; i < 16; ++i) {
            const int gx = px + 2 + (i % 4) * 2, gy = py + 1 + i / 4;
            const uint8_t fg = static_cast<uint8_t>(i);
            ui::put_cell(gx, gy, fg, (attr & 0x0F) == i ? 0x04 : 0xFE);
            const int bx = px + 10 + (i % 4) * 2;
            ui::put_cell(bx, gy, static_cast<uint8_t>((i << 4) | (i < 8 ? 0x0F : 0x00)),
                         ((attr >> 4) & 0x0F) == i ? 0x04 : ' ');
        }
        ui::put_text(px + 1, py + 5, attr, std::string(16, 'x'));
        apply(attr);
        ui::cursor_hide();
        const uint16_t k = read_key();
        switch (k) {
            case key::kUp: attr = static_cast<uint8_t>((attr & 0xF0) | ((attr - 1) & 0x0F)); break;
            case key::kDown:
                attr = static_cast<uint8_t>((attr & 0xF0) | ((attr + 1) & 0x0F));
                break;
            case key::kPgUp:
                attr = (attr & 0xF0) == 0 ? static_cast<uint8_t>(attr | 0xF0)
                                          : static_cast<uint8_t>(attr - 16);
                break;
            case key::kPgDn:
                if ((attr & 0xF0) != 0xF0) attr = static_cast<uint8_t>(attr + 16);
                break;
            case kAltT: plat::video::set_blink(!plat::video::blink()); break;
            case key::kScrollLock:
                under.restore();
                {
                    ui::SavedRect again(wx, wy, 17, 6);
                    ui::draw_box(wx, wy, 17, 6, 0x70, 0);
                    ui::move_window(wx, wy, 17, 6, again.bytes());
                    again.move_to(wx, wy);
                    again.restore();
                    place = ui::Place{static_cast<uint8_t>(wx), static_cast<uint8_t>(wy)};
                }
                break;
            case key::kEnter:
            case key::kEsc:
                under.restore();
                apply(attr);
                return attr;
            default: break;
        }
    }
}

// The character picker: 8 x 8 cells, four pages; -1 when left with Esc.
int pick_char() {
    ui::HelpScope help(kHelpFill);
    int c = 0;
    const ui::Place& place = ui::window_config().char_chart;
    const int px = std::min<int>(place.col, kCols - 18), py = std::min<int>(place.row, kRows - 10);
    ui::SavedRect under(px, py, 17, 9);
    for (;;) {
        const int page = c / 64;
        ui::draw_box(px, py, 17, 9, 0x70, 0);
        ui::draw_title("Character", px, py, 17, 0x70, 0x70);
        for (int i = 0; i < 64; ++i) {
            const int v = page * 64 + i;
            ui::put_cell(px + 1 + (i % 8) * 2, py + 1 + i / 8, v == c ? 0x07 : 0x70,
                         v == 0 ? ' ' : static_cast<uint8_t>(v));
        }
        ui::cursor_hide();
        const uint16_t k = read_key();
        switch (k) {
            case key::kLeft: c = (c + 255) % 256; break;
            case key::kRight: c = (c + 1) % 256; break;
            case key::kUp: c = (c + 256 - 8) % 256; break;
            case key::kDown: c = (c + 8) % 256; break;
            case key::kPgUp: c = (c + 256 - 64) % 256; break;
            case key::kPgDn: c = (c + 64) % 256; break;
            case key::kEnter: return c;
            case key::kEsc: return -1;
            default: break;
        }
    }
}

}  // namespace zant::editor::designer
