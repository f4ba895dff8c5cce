// Start and end of the layer: configuration from the environment, the display in use, signal
// handling, and the command-line arguments in code page 437.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/terminal.h"

namespace zant::plat {
namespace {

// Live configuration; reset copies the Config in and shutdown reads dump_exit from it.
detail::Config g_config;
// Starts headless, so display() has an object even before init.
std::unique_ptr<backend::Display> g_display = std::make_unique<backend::HeadlessDisplay>();
std::vector<std::string> g_args;
// Set by reset when a terminal is wanted; ensure_terminal clears it before opening, so the open is
// tried only once.
bool g_terminal_wanted = false;
bool g_shut_down = false;
// Time of the last terminal paint, for the 16 ms throttle in flush_display.
u64 g_last_paint_ms = 0;
// False until the first paint after a display change, so that paint is never throttled.
bool g_painted_once = false;

// An empty variable counts as unset and gives the fallback.
std::string env_or(const char* name, const char* fallback) {
    const char* v = ::getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : std::string(fallback);
}

// Writes straight to fd 2 and leaves with _exit, so no atexit handler runs, shutdown included.
[[noreturn]] void config_error(const std::string& msg) {
    std::string s = msg + "\n";
    ssize_t n = ::write(2, s.data(), s.size());
    (void)n;
    _exit(1);
}

// Only sets the flag; with this handler installed, SIGINT no longer ends the process.
void on_break_signal(int) { detail::g_break_pending = 1; }

void on_fatal_signal(int sig) {
    // Put the terminal back as well as a signal handler can, then die of the same signal.
    terminal::emergency_restore();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_exit_signal(int sig) {
    terminal::emergency_restore();
    // Exit status is 128 plus the signal number, as a shell reports a death by signal.
    _exit(128 + sig);
}

void on_watchdog(int) {
    // Backstop for a program that stops calling the layer: the regular check dumps the screen.
    static const char kMsg[] = "zant: watchdog timeout\n";
    terminal::emergency_restore();
    ssize_t n = ::write(2, kMsg, sizeof kMsg - 1);
    (void)n;
    _exit(91);
}

// SIGINT only sets the break flag, and SIGPIPE is ignored, so a write to a closed pipe fails with
// an error. SA_RESETHAND lets a second fault in the fatal handler take the default action. The
// alarm fires five seconds after the configured timeout; timeout_s of 0, the terminal case, sets
// none.
void install_signals(int timeout_s) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_break_signal;
    sigaction(SIGINT, &sa, nullptr);
    sa.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &sa, nullptr);
    sa.sa_handler = on_exit_signal;
    for (int s : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &sa, nullptr);
    sa.sa_handler = on_fatal_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &sa, nullptr);
    if (timeout_s > 0) {
        sa.sa_flags = 0;
        sa.sa_handler = on_watchdog;
        sigaction(SIGALRM, &sa, nullptr);
        alarm(static_cast<unsigned>(timeout_s + 5));
    }
}

// Any open failure ends the run through config_error.
std::string read_key_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) config_error("ZANT_KEYFILE: cannot read " + path + ": " + std::strerror(errno));
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

}  // namespace

namespace detail {

Config& config() { return g_config; }

// Retries on EINTR and continues after partial writes; any other error or a zero-length write
// stops quietly.
void write_fd(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

backend::Display& display() { return *g_display; }

// The old display is closed before it is dropped, and the throttle is reset so the new display is
// painted at once.
void install_display(std::unique_ptr<backend::Display> d) {
    if (g_display) g_display->close();
    g_display = std::move(d);
    g_painted_once = false;
}

void ensure_terminal() {
    // Does nothing for headless runs, once a terminal is up, or after shutdown.
    if (!g_terminal_wanted || g_display->is_terminal() || g_shut_down) return;
    g_terminal_wanted = false;
    std::string why;
    auto term = terminal::open_display(g_config.truecolor, g_config.mouse, why);
    if (!term) {
        // Never garbage on a terminal that cannot show the screen: say why and stop.
        std::string msg = "zant: " + why + "\n";
        ssize_t n = ::write(2, msg.data(), msg.size());
        (void)n;
        std::exit(1);
    }
    install_display(std::move(term));
}

bool terminal_active() { return g_display->is_terminal(); }

// Paints only on a terminal; unforced calls within 16 ms of the last paint are skipped. Fields are
// read from the BDA by raw offset: 49 mode, 50/51 page-0 cursor column and row, 60/61 cursor
// shape, 65 mode control for blink.
void flush_display(bool force) {
    ensure_terminal();
    if (!g_display->is_terminal()) return;
    u64 now = layer_ms();
    if (!force && g_painted_once && now - g_last_paint_ms < 16) return;
    g_last_paint_ms = now;
    g_painted_once = true;
    backend::VideoState vs;
    const u8* m = memory() + 0x400;
    vs.mode = m[0x49];
    vs.col = m[0x50];
    vs.row = m[0x51];
    vs.shape = static_cast<u16>(m[0x61] << 8 | m[0x60]);
    vs.blink = (m[0x65] & 0x20) != 0;
    // Mode 7 paints the B000 segment and every other mode B800, matching video::segment().
    u32 base = vs.mode == 7 ? 0xB0000 : 0xB8000;
    g_display->paint(std::span<const u8, video::kScreenBytes>(memory() + base, video::kScreenBytes),
                     vs);
}

// With no terminal it waits out the timeout and reports no input, so polling loops do not spin.
bool terminal_input(int timeout_ms, std::vector<kbd::KeyEvent>& out) {
    ensure_terminal();
    if (!g_display->is_terminal()) {
        if (timeout_ms > 0) {
            struct timespec ts {
                timeout_ms / 1000, (timeout_ms % 1000) * 1000000L
            };
            nanosleep(&ts, nullptr);
        }
        return false;
    }
    return terminal::read_keys(timeout_ms, out);
}

// init calls load_handoff after this, so hand-off state overwrites the fresh memory, clock,
// keyboard and dump values built here.
void reset(const Config& cfg, const std::vector<kbd::ScriptItem>& script,
           const std::string& clock_start) {
    g_config = cfg;
    install_display(std::make_unique<backend::HeadlessDisplay>());
    g_terminal_wanted = !cfg.headless;
    g_shut_down = false;
    reset_memory(cfg.mono);
    reset_clock(cfg.virtual_clock, clock_start);
    reset_sound(cfg.sound_bell, cfg.soundlog);
    reset_keyboard(script);
    reset_dumps(0);
    reset_handles();
    reset_files(cfg.drive_c);
    reset_env();
}

}  // namespace detail

void init(int argc, char** argv) {
    detail::Config cfg;
    // Keys from ZANT_KEYS come first, with the contents of ZANT_KEYFILE appended.
    std::string keys = env_or("ZANT_KEYS", "");
    std::string keyfile = env_or("ZANT_KEYFILE", "");
    if (!keyfile.empty()) keys += read_key_file(keyfile);
    auto parsed = kbd::parse_script(keys);
    if (!parsed.ok()) config_error("zant: " + parsed.error);
    bool scripted = !keys.empty();

    std::string display = env_or("ZANT_DISPLAY", "");
    if (display == "terminal") {
        cfg.headless = false;
    } else if (display == "headless") {
        cfg.headless = true;
    } else if (!display.empty()) {
        config_error("zant: ZANT_DISPLAY must be terminal or headless, not \"" + display + "\"");
    } else {
        // With no ZANT_DISPLAY, a key script, or a stdin or stdout that is not a tty, means
        // headless.
        cfg.headless = scripted || !::isatty(0) || !::isatty(1);
    }
    // Headless runs use the virtual clock and are the only ones with a timeout: 30 seconds unless
    // ZANT_TIMEOUT says otherwise.
    cfg.virtual_clock = cfg.headless;
    cfg.dump_path = env_or("ZANT_DUMP", "");
    cfg.dump_attrs = env_or("ZANT_DUMP_ATTRS", "0") == "1";
    cfg.dump_exit = env_or("ZANT_DUMP_EXIT", "0") == "1";
    cfg.timeout_s = cfg.headless ? std::atoi(env_or("ZANT_TIMEOUT", "30").c_str()) : 0;
    cfg.drive_c = env_or("ZANT_DRIVE_C", "/");
    cfg.prn = env_or("ZANT_PRN", "");
    std::string country = env_or("ZANT_COUNTRY", "0/:");
    // Exactly three characters, the first a digit 0 to 2; the default 0/: becomes Country{0, '/',
    // ':'}.
    if (country.size() != 3 || country[0] < '0' || country[0] > '2')
        config_error("zant: ZANT_COUNTRY must be three characters like 0/: (got \"" + country +
                     "\")");
    cfg.country = dos::Country{static_cast<u8>(country[0] - '0'), country[1], country[2]};
    cfg.free_memory =
        static_cast<u32>(std::strtoul(env_or("ZANT_FREEMEM", "327680").c_str(), nullptr, 10));
    std::string video = env_or("ZANT_VIDEO", "colour");
    cfg.mono = video == "mono";
    std::string colorterm = env_or("COLORTERM", "");
    std::string color = env_or(
        "ZANT_COLOR", (colorterm == "truecolor" || colorterm == "24bit") ? "truecolor" : "16");
    cfg.truecolor = color == "truecolor";
    // The bell is never on in headless mode, whatever ZANT_SOUND says.
    cfg.sound_bell = env_or("ZANT_SOUND", cfg.headless ? "off" : "bell") == "bell" && !cfg.headless;
    cfg.soundlog = env_or("ZANT_SOUNDLOG", "");
    cfg.mouse = env_or("ZANT_MOUSE", "on") != "off";

    std::string clock_start = env_or("ZANT_CLOCK", "");
    int64_t ignored = 0;
    // Parsed here only to reject a bad value early; reset_clock receives the string itself.
    if (!clock_start.empty() && !detail::parse_clock(clock_start, ignored))
        config_error("zant: ZANT_CLOCK must look like 1990-12-25T10:00:00 (got \"" + clock_start +
                     "\")");

    detail::reset(cfg, parsed.items, clock_start);
    (void)detail::load_handoff();
    // Signals are installed only after the hand-off is loaded. The timeout comes from this run's
    // configuration.
    install_signals(cfg.timeout_s);
    // atexit(shutdown) is registered last in init.
    std::atexit(shutdown);

    g_args.clear();
    // Arguments arrive as UTF-8 and are stored in code page 437.
    for (int i = 1; i < argc; ++i) g_args.push_back(cp437::from_utf8(argv[i]));
}

const std::vector<std::string>& args() { return g_args; }

void shutdown() {
    // Later calls return at once, so both atexit and an explicit call can run it.
    if (g_shut_down) return;
    g_shut_down = true;
    // Cleared so the final flush cannot open a terminal at this point.
    g_terminal_wanted = false;
    if (g_config.dump_exit) detail::dump("", "exit");
    // A last forced paint shows the final screen before the terminal is closed; the headless
    // display put in afterwards keeps display() usable.
    if (g_display->is_terminal()) detail::flush_display(true);
    g_display->close();
    g_display = std::make_unique<backend::HeadlessDisplay>();
    detail::flush_pending_console();
}

}  // namespace zant::plat
