// Terminal backend: raw mode over termios, xterm sequences, a painter that sends only changed
// cells, and the input reader in front of the key decoder. Taken over lazily, so help texts and
// command-line errors never touch the terminal.
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/internal.h"

namespace zant::plat::terminal {
namespace {

// clang-format off
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour index -> ANSI colour index
// Used only in truecolor mode, indexed by the PC colour 0 to 15; each entry packs red, green and
// blue into bits 23-16, 15-8 and 7-0, which is how append_sgr unpacks it.
constexpr u32 kVga[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};
// clang-format on

constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[>1u\x1b[>4;2m\x1b[0m\x1b[2J";
// Carries the same modes as kEnter but without the screen switch and the clear, so output a child
// left on screen survives resume.
constexpr char kEnterKeys[] = "\x1b[?7l\x1b[?2004h\x1b[>1u\x1b[>4;2m";  // again after a child
// Button presses, motion while held, SGR coordinates (no 223-column limit, releases say which
// button). Switched off whether or not it was on: leaving must never depend on state.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
// Written by suspend, close and emergency_restore alike, so every way out undoes the modes kEnter
// and kMouseOn set.
constexpr char kLeaveModes[] =
    "\x1b[?1006l\x1b[?1002l\x1b[?1000l"
    "\x1b[<u\x1b[>4;0m\x1b[?2004l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h";
// Kept apart from kLeaveModes because suspend leaves the modes but stays on the alternate screen;
// only close and emergency_restore leave it.
constexpr char kLeaveScreen[] = "\x1b[?1049l";

// The settings read by open_display before raw mode; every restore returns to these, and enter_raw
// builds from them afresh.
struct termios g_saved;
// These flags are sig_atomic_t and volatile because on_stop, on_winch and emergency_restore read
// or write them from signal handlers.
volatile std::sig_atomic_t g_raw = 0;      // raw mode is on
volatile std::sig_atomic_t g_alt = 0;      // on the alternate screen
volatile std::sig_atomic_t g_resized = 0;  // SIGWINCH seen
bool g_mouse = false;                      // mouse reporting asked for
// Holds partly received escape sequences between read_keys calls; open_display resets it.
kbd::DecoderState g_decoder;

void write_all(const char* p, size_t n) { detail::write_fd(1, p, n); }
void write_all(const std::string& s) { write_all(s.data(), s.size()); }

void on_winch(int) { g_resized = 1; }

void enter_raw();
void install_stop_handler();

// A stop from job control (SIGTSTP; Ctrl-Z itself is a key in raw mode): the terminal goes back as
// it was, mouse reports off, while the program is stopped, and is taken again when it continues.
void on_stop(int) {
    // errno is saved because tcsetattr, write and sigaction below may change it under the
    // interrupted code.
    const int saved_errno = errno;
    // The terminal is only given back and retaken when the program actually held it in raw mode on
    // the alternate screen.
    const bool had = g_raw && g_alt;
    if (had) emergency_restore();
    ::signal(SIGTSTP, SIG_DFL);
    // SIGTSTP is blocked while its own handler runs, so it must be unblocked here, after the
    // handler has been reset to the default, for raise to stop the process now.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Continued.
    install_stop_handler();
    if (had) {
        // kEnter clears the screen, so g_resized makes the next paint re-measure the window and
        // repaint every cell.
        enter_raw();
        write_all(kEnter, sizeof kEnter - 1);
        if (g_mouse) write_all(kMouseOn, sizeof kMouseOn - 1);
        g_alt = 1;
        g_resized = 1;  // the next paint draws everything
    }
    errno = saved_errno;
}

void install_stop_handler() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop;
    sigaction(SIGTSTP, &sa, nullptr);
}

// Only the first non-empty variable decides. For example, LC_ALL=C with LANG=en_US.UTF-8 gives
// false, because LANG is never looked at.
bool utf8_locale() {
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* s = ::getenv(v);
        if (s == nullptr || *s == '\0') continue;
        std::string l = s;
        for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return l.find("utf-8") != std::string::npos || l.find("utf8") != std::string::npos;
    }
    return false;
}

// An entry matches as a prefix only when the name ends there or continues with '-', so
// xterm-256color matches xterm but stx does not match st. An entry ending in '-' accepts anything
// after it.
bool xterm_compatible(const std::string& term) {
    static constexpr const char* kFamilies[] = {
        "xterm",     "screen",  "tmux",    "rxvt",  "linux",  "foot",  "kitty",
        "alacritty", "wezterm", "konsole", "st-",   "st",     "putty", "contour",
        "ghostty",   "vte",     "gnome",   "iterm", "mintty",
    };
    for (const char* f : kFamilies) {
        size_t n = std::strlen(f);
        if (term.compare(0, n, f) == 0 && (term.size() == n || term[n] == '-' || f[n - 1] == '-'))
            return true;
    }
    // Any other name that contains xterm anywhere, such as screen.xterm-256color, is accepted as
    // well.
    return term.find("xterm") != std::string::npos;
}

// When the ioctl fails or reports zero, 80 x 25 is assumed, which passes open_display's size
// check.
void window_size(int& cols, int& rows) {
    struct winsize ws {};
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
    } else {
        cols = 80;
        rows = 25;
    }
}

// The mode is built from g_saved each time, so repeated calls after suspend or a stop never pile
// up changes. With ISIG off, Ctrl-C and Ctrl-Z arrive as key bytes. TCSAFLUSH discards input that
// is still unread.
void enter_raw() {
    struct termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | INLCR | IGNCR | ISTRIP | BRKINT);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(0, TCSAFLUSH, &raw);
    g_raw = 1;
}

// ASCII stand-ins for a terminal that cannot show UTF-8.
char ascii_fallback(u8 c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    if (c == 0 || c == 0xFF) return ' ';
    if (c == 0xB3 || c == 0xBA) return '|';
    if (c == 0xC4 || c == 0xCD) return '-';
    if (c >= 0xB0 && c <= 0xDF) return c == 0xDB ? '#' : '+';
    return '?';
}

// Once closed, it ignores everything. While suspended, it paints nothing. After resume it holds
// the copied page until the program changes it.
class TerminalDisplay : public backend::Display {
  public:
    TerminalDisplay(bool truecolor, bool utf8, int cols, int rows)
        : painter_(Painter::Options{truecolor, utf8, cols, rows}) {}
    ~TerminalDisplay() override { close(); }

    void paint(std::span<const u8, video::kScreenBytes> page,
               const backend::VideoState& st) override {
        if (closed_ || suspended_) return;
        if (holding_) {
            // After a child, its output stays readable until the page changes.
            if (std::memcmp(page.data(), held_.data(), held_.size()) == 0) return;
            holding_ = false;
            painter_.invalidate();
        }
        // The flag is consumed here. Painter::resize invalidates the painter, so a window change
        // or a continue after a stop repaints in full.
        if (g_resized) {
            g_resized = 0;
            int cols = 80, rows = 25;
            window_size(cols, rows);
            painter_.resize(cols, rows);
        }
        write_all(painter_.frame(page, st));
    }
    void suspend() override {
        if (closed_ || suspended_) return;
        suspended_ = true;
        // TCSADRAIN lets the leave sequences reach the terminal before cooked mode returns for the
        // child.
        write_all(std::string(kLeaveModes) + "\x1b[0m");
        ::tcsetattr(0, TCSADRAIN, &g_saved);
        g_raw = 0;
    }
    void resume() override {
        if (closed_ || !suspended_) return;
        suspended_ = false;
        enter_raw();
        write_all(kEnterKeys, sizeof kEnterKeys - 1);
        if (g_mouse) write_all(kMouseOn, sizeof kMouseOn - 1);
        // Keep the child's output on screen until the program changes the page.
        std::memcpy(held_.data(),
                    detail::memory() + (detail::memory()[0x449] == 7 ? 0xB0000 : 0xB8000),
                    held_.size());
        holding_ = true;
    }
    // The destructor also calls this; the closed_ flag makes a second call do nothing.
    void close() override {
        if (closed_) return;
        closed_ = true;
        write_all(std::string(kLeaveModes) + kLeaveScreen);
        g_alt = 0;
        // The raw flag may already be off after suspend or emergency_restore, in which case the
        // settings are not written again.
        if (g_raw) ::tcsetattr(0, TCSADRAIN, &g_saved);
        g_raw = 0;
    }
    void bell() override { write_all("\a", 1); }
    bool is_terminal() const override { return true; }

  private:
    Painter painter_;
    bool closed_ = false;
    bool suspended_ = false;
    bool holding_ = false;
    std::array<u8, video::kScreenBytes> held_{};
};

// Each sequence starts with a reset, so it never depends on what was sent before. For example,
// colour attr 0x1E without truecolor gives fg 14, which becomes 90+kAnsiOfPc[6]=93, and bg 1,
// which becomes 40+4=44; the result is ESC[0;93;44m.
void append_sgr(std::string& out, u8 attr, u8 mode, bool blink, bool truecolor) {
    out += "\x1b[0";
    auto colour = [&](int pc, bool bg) {
        if (truecolor) {
            u32 rgb = kVga[pc];
            char buf[32];
            std::snprintf(buf, sizeof buf, ";%d;2;%u;%u;%u", bg ? 48 : 38, (rgb >> 16) & 0xFF,
                          (rgb >> 8) & 0xFF, rgb & 0xFF);
            out += buf;
            return;
        }
        int ansi = kAnsiOfPc[pc & 7];
        int base = bg ? (pc >= 8 ? 100 : 40) : (pc >= 8 ? 90 : 30);
        out += ';';
        out += std::to_string(base + ansi);
    };
    // Mode 7 maps the attribute onto a few looks. For example, 0x70 gives fg 0 on bg 7, 0x00 gives
    // black on black, a low nibble of 1 adds underline, and bit 3 brightens 0 to 8 or 7 to 15.
    if (mode == 7) {
        // Monochrome: the MDA's few looks.
        int fg = 7, bg = 0;
        if ((attr & 0x77) == 0x00) {
            fg = 0;
        } else if ((attr & 0x77) == 0x70) {
            fg = 0;
            bg = 7;
        } else if ((attr & 0x07) == 0x01) {
            out += ";4";
        }
        if (attr & 0x08) fg = fg == 0 ? 8 : 15;
        if ((attr & 0x80) && blink) out += ";5";
        colour(fg, false);
        colour(bg, true);
    } else {
        int fg = attr & 0x0F;
        int bg = (attr >> 4) & 0x07;
        // Without blinking, bit 7 instead selects one of the eight bright backgrounds.
        if (attr & 0x80) {
            if (blink) {
                out += ";5";
            } else {
                bg += 8;
            }
        }
        colour(fg, false);
        colour(bg, true);
    }
    out += 'm';
}

}  // namespace

// A full repaint happens when the painter is invalid or the mode or blink setting changed. On a
// 70x20 terminal, 70 columns and 19 rows are drawn, and row 20 holds the reverse-video notice.
std::string Painter::frame(std::span<const u8, video::kScreenBytes> page,
                           const backend::VideoState& st) {
    std::string out;
    const bool full = !valid_ || st.mode != last_state_.mode || st.blink != last_state_.blink;
    const int vis_cols = opt_.cols < 80 ? opt_.cols : 80;
    const bool small = opt_.cols < 80 || opt_.rows < 25;
    const int vis_rows = small ? (opt_.rows > 1 ? opt_.rows - 1 : 0) : 25;
    if (full) out += "\x1b[0m\x1b[2J";
    int cur_x = -1, cur_y = -1;  // where the terminal's cursor is, when known
    // The attribute starts unknown on each frame, so the first changed cell always sends a full
    // colour sequence.
    int cur_attr = -1;
    for (int y = 0; y < vis_rows && y < 25; ++y) {
        for (int x = 0; x < vis_cols; ++x) {
            size_t i = static_cast<size_t>((y * 80 + x) * 2);
            u8 c = page[i], a = page[i + 1];
            if (!full && c == last_[i] && a == last_[i + 1]) continue;
            // Adjacent changed cells follow one another without a new cursor move, because each
            // glyph advances the terminal's cursor.
            if (cur_x != x || cur_y != y) {
                out += "\x1b[" + std::to_string(y + 1) + ";" + std::to_string(x + 1) + "H";
            }
            if (a != cur_attr) {
                append_sgr(out, a, st.mode, st.blink, opt_.truecolor);
                cur_attr = a;
            }
            if (opt_.utf8) {
                cp437::append_glyph(out, c);
            } else {
                out += ascii_fallback(c);
            }
            cur_x = x + 1;
            cur_y = y;
            // At the last terminal column the cursor does not advance, so its position counts as
            // unknown.
            if (cur_x >= opt_.cols) cur_x = -1;  // autowrap is off: the cursor stays put
        }
    }
    // The notice row lies outside vis_rows, so no partial frame overwrites it and it is drawn only
    // on full frames.
    if (small && full && opt_.rows >= 1) {
        out += "\x1b[" + std::to_string(opt_.rows) + ";1H\x1b[0;7m";
        out += std::string("need 80x25").substr(0, static_cast<size_t>(opt_.cols));
        out += "\x1b[0m";
        cur_attr = -1;
        cur_x = -1;
    }
    // The cursor: hidden when bit 5 of the start line is set; a block for tall shapes.
    const u8 start = static_cast<u8>(st.shape >> 8), end = static_cast<u8>(st.shape & 0x1F);
    const bool hidden = (start & 0x20) != 0 || st.col >= vis_cols || st.row >= vis_rows;
    // Kind 1 is a blinking block and 3 a blinking underline. For example, start 6 and end 7 differ
    // by 1, which gives the underline; start 0 and end 7 give the block.
    const int kind = hidden ? 0 : ((end - (start & 0x1F) >= 3) ? 1 : 3);
    const bool moved = st.col != last_state_.col || st.row != last_state_.row;
    if (full || kind != last_shape_kind_) {
        if (hidden) {
            out += "\x1b[?25l";
        } else {
            out += "\x1b[" + std::to_string(kind) + " q\x1b[?25h";
        }
        last_shape_kind_ = kind;
    }
    // Any output drawn this frame has moved the terminal's cursor, so the cursor is put back even
    // when the emulated cursor did not move.
    if (!hidden && (!out.empty() || moved || full)) {
        if (cur_x != st.col || cur_y != st.row)
            out += "\x1b[" + std::to_string(st.row + 1) + ";" + std::to_string(st.col + 1) + "H";
    }
    std::copy(page.begin(), page.end(), last_.begin());
    last_state_ = st;
    valid_ = true;
    if (out.empty()) return out;
    // The frame is wrapped in synchronized-update mode 2026 so the terminal shows it at once. A
    // frame with no changes sends nothing.
    return "\x1b[?2026h" + out + "\x1b[?2026l";
}

// All checks run before any state changes, so a refusal leaves the terminal exactly as it was.
std::unique_ptr<backend::Display> open_display(bool truecolor, bool mouse, std::string& why) {
    if (!::isatty(0) || !::isatty(1)) {
        why =
            "the terminal display needs a terminal on standard input and output "
            "(ZANT_DISPLAY=headless runs without one)";
        return nullptr;
    }
    const char* t = ::getenv("TERM");
    std::string term = t != nullptr ? t : "";
    if (term.empty() || term == "dumb") {
        why = "TERM is " + std::string(term.empty() ? "not set" : "dumb") +
              "; Zant needs an xterm-compatible terminal (ZANT_DISPLAY=headless runs without one)";
        return nullptr;
    }
    if (!xterm_compatible(term)) {
        why = "the terminal type \"" + term +
              "\" is not xterm-compatible; Zant needs xterm, VTE, "
              "Konsole, kitty, foot, WezTerm, tmux or screen";
        return nullptr;
    }
    int cols = 80, rows = 25;
    window_size(cols, rows);
    if (cols < 80 || rows < 25) {
        why = "the terminal is " + std::to_string(cols) + "x" + std::to_string(rows) +
              "; Zant needs at least 80x25";
        return nullptr;
    }
    if (::tcgetattr(0, &g_saved) != 0) {
        why = std::string("cannot read the terminal settings: ") + std::strerror(errno);
        return nullptr;
    }
    g_decoder = kbd::DecoderState{};
    // The terminal's erase character tells the decoder whether byte 0x08 means Backspace.
    g_decoder.erase_is_ctrl_h = g_saved.c_cc[VERASE] == 0x08;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch;
    sigaction(SIGWINCH, &sa, nullptr);
    install_stop_handler();
    enter_raw();
    g_alt = 1;
    write_all(kEnter, sizeof kEnter - 1);
    g_mouse = mouse;
    if (g_mouse) write_all(kMouseOn, sizeof kMouseOn - 1);
    return std::make_unique<TerminalDisplay>(truecolor, utf8_locale(), cols, rows);
}

// Returns true only when new events were appended. A timeout, a read error or bytes that complete
// no key all give false.
bool read_keys(int timeout_ms, std::vector<kbd::KeyEvent>& out) {
    struct pollfd pfd {
        0, POLLIN, 0
    };
    int rc = ::poll(&pfd, 1, timeout_ms);
    if (rc <= 0) return false;
    char buf[4096];
    ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) {
        // The terminal went away: behave as on a hang-up.
        emergency_restore();
        // End of input on the terminal exits with the shell-style status for SIGHUP, 128 plus the
        // signal number.
        _exit(128 + SIGHUP);
    }
    size_t before = out.size();
    kbd::decode(g_decoder, std::string_view(buf, static_cast<size_t>(n)), false, out);
    // An ESC alone is the Esc key unless the rest of a sequence follows at once.
    while (!g_decoder.pending.empty()) {
        // The decoder is asked to flush (the last argument true) after 25 ms without more bytes,
        // or on end of input or a read error.
        if (::poll(&pfd, 1, 25) <= 0) {
            kbd::decode(g_decoder, "", true, out);
            break;
        }
        n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            kbd::decode(g_decoder, "", true, out);
            break;
        }
        kbd::decode(g_decoder, std::string_view(buf, static_cast<size_t>(n)), false, out);
    }
    return out.size() > before;
}

// Only polls that come back empty count towards the 200 ms limit. The reply's 1-based column and
// row become 0-based, clamped to 79 and 24.
bool query_cursor(int& col, int& row) {
    if (!g_raw) return false;
    write_all("\x1b[6n");
    std::vector<kbd::KeyEvent> events;
    int waited = 0;
    while (waited < 200) {
        struct pollfd pfd {
            0, POLLIN, 0
        };
        if (::poll(&pfd, 1, 50) <= 0) {
            waited += 50;
            continue;
        }
        char buf[256];
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) break;
        kbd::decode(g_decoder, std::string_view(buf, static_cast<size_t>(n)), false, events);
        for (const auto& e : events) {
            if (e.kind != kbd::KeyEvent::Kind::CursorReport) continue;
            col = std::min(79, e.col - 1);
            row = std::min(24, e.row - 1);
            return true;
        }
    }
    return false;
}

// Each step is guarded by its own flag and clears it, so a later call from close or on_stop does
// nothing more.
void emergency_restore() {
    if (g_alt) {
        write_all(kLeaveModes, sizeof kLeaveModes - 1);
        write_all(kLeaveScreen, sizeof kLeaveScreen - 1);
        g_alt = 0;
    }
    if (g_raw) {
        ::tcsetattr(0, TCSADRAIN, &g_saved);
        g_raw = 0;
    }
}

}  // namespace zant::plat::terminal
