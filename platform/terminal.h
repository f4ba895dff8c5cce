// The terminal display and keyboard: raw ANSI/xterm sequences over termios, a painter that sends
// only the cells that changed, and the byte reader behind the key decoder.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keys.h"

namespace zant::plat::terminal {

// Takes over the terminal on stdin/stdout. Returns null with `why` set when it cannot show an
// 80 x 25 screen (no terminal, TERM dumb or unset, not xterm-compatible, too small). With `mouse`
// the terminal reports clicks, drags and the wheel (SGR) while the program has it.
std::unique_ptr<backend::Display> open_display(bool truecolor, bool mouse, std::string& why);
// Waits up to timeout_ms (-1 forever) for input bytes and decodes them.
bool read_keys(int timeout_ms, std::vector<kbd::KeyEvent>& out);
// Asks the terminal where its cursor is (200 ms limit); false when it does not answer.
bool query_cursor(int& col, int& row);
// Async-signal-safe: leaves raw mode and the alternate screen.
void emergency_restore();

// The escape sequences that turn one painted frame into the next. Pure, for tests and benchmarks.
class Painter {
  public:
    struct Options {
        bool truecolor = false;
        bool utf8 = true;
        int cols = 80, rows = 25;  // the terminal's size
    };
    explicit Painter(Options o) : opt_(o) {}
    // Output for showing `page` with `state`; only changed cells unless a full repaint is due.
    std::string frame(std::span<const u8, video::kScreenBytes> page,
                      const backend::VideoState& state);
    void invalidate() { valid_ = false; }
    void resize(int cols, int rows) {
        opt_.cols = cols;
        opt_.rows = rows;
        valid_ = false;
    }

  private:
    Options opt_;
    std::array<u8, video::kScreenBytes> last_{};
    backend::VideoState last_state_{};
    bool valid_ = false;
    int last_shape_kind_ = -1;
};

}  // namespace zant::plat::terminal
