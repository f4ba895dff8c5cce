// DOS console output: the BIOS teletype into the video page, and stdout/stderr, held back while the
// terminal shows the page so they never land in the middle of it.
#include "platform/console.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/mem.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace zant::plat {
namespace {

// Output of out and err held while the terminal shows the video page; flush_pending_console writes
// stdout's share before stderr's.
std::string g_pending_out, g_pending_err;

// Cells are two bytes, character then attribute. Rows move up one, then the last row is blanked
// with spaces in attribute 07h.
void scroll_up() {
    auto page = mem::video_page();
    std::copy(page.begin() + video::kRowBytes, page.end(), page.begin());
    for (size_t i = (video::kScreenRows - 1) * video::kRowBytes; i < video::kScreenBytes; i += 2) {
        page[i] = ' ';
        page[i + 1] = 0x07;
    }
}

}  // namespace

namespace detail {
void flush_pending_console() {
    if (!g_pending_out.empty()) detail::write_fd(1, g_pending_out);
    if (!g_pending_err.empty()) detail::write_fd(2, g_pending_err);
    g_pending_out.clear();
    g_pending_err.clear();
}
}  // namespace detail

namespace con {

void tty(std::string_view text) {
    detail::layer_call();
    auto page = mem::video_page();
    auto pos = video::cursor_pos();
    // A cursor outside the screen is pulled in, so every write lands inside the page.
    int col = std::min<int>(pos.col, video::kScreenCols - 1);
    int row = std::min<int>(pos.row, video::kScreenRows - 1);
    // Only a line feed on the bottom row scrolls; elsewhere the row just moves down.
    auto line_feed = [&] {
        if (++row > video::kScreenRows - 1) {
            row = video::kScreenRows - 1;
            scroll_up();
        }
    };
    for (char ch : text) {
        u8 c = static_cast<u8>(ch);
        switch (c) {
            case '\r': col = 0; break;
            case '\n': line_feed(); break;
            case 0x08:
                if (col > 0) --col;
                break;
            // BEL plays through the speaker model as an 880 Hz tone switched on and straight off.
            case 0x07:
                sound::tone_on(880);
                sound::tone_off();
                break;
            case '\t':
                // Pads with blanks to the next multiple of 8: from column 3 it writes 3 to 7 and
                // stops at 8. At the right edge it wraps to column 0 of the next line and stops
                // there.
                do {
                    page[static_cast<size_t>((row * video::kScreenCols + col) * 2)] = ' ';
                    if (++col == video::kScreenCols) {
                        col = 0;
                        line_feed();
                        break;
                    }
                } while (col % 8 != 0);
                break;
            default:
                // Only the character byte is written; the cell keeps its attribute.
                page[static_cast<size_t>((row * video::kScreenCols + col) * 2)] = c;
                if (++col == video::kScreenCols) {
                    col = 0;
                    line_feed();
                }
        }
    }
    video::set_cursor_pos(static_cast<u8>(col), static_cast<u8>(row));
}

void out(std::string_view text) {
    std::string s = cp437::to_utf8(text);
    // Converted to UTF-8 at once; while the terminal is taken over it waits in the pending buffer.
    if (detail::terminal_active()) {
        g_pending_out += s;
    } else {
        detail::write_fd(1, s);
    }
}

void err(std::string_view text) {
    std::string s = cp437::to_utf8(text);
    if (detail::terminal_active()) {
        g_pending_err += s;
    } else {
        detail::write_fd(2, s);
    }
}

}  // namespace con
}  // namespace zant::plat
