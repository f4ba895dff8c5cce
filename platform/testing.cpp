// The test harness: a fresh layer per test, headless, with a virtual clock and C:\ in a private
// temporary directory that is also the working directory.
#include "platform/testing.h"

#include <ftw.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/mem.h"
#include "platform/process.h"

namespace zant::plat::testing {
namespace {

// nftw callback that removes each entry it is given and returns 0, so the walk goes on even when a
// removal fails.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

}  // namespace

// Parses the key script before anything else and aborts with its message if it is bad, so no
// temporary directory is left behind.
Harness::Harness(HarnessOptions options) {
    auto parsed = kbd::parse_script(options.keys);
    if (!parsed.ok()) {
        std::fprintf(stderr, "Harness: %s\n", parsed.error.c_str());
        std::abort();
    }
    char cwd[PATH_MAX];
    // If getcwd fails, old_cwd_ stays empty and the destructor skips changing back.
    if (::getcwd(cwd, sizeof cwd) != nullptr) old_cwd_ = cwd;
    // TMPDIR is used only when set and non-empty; otherwise /tmp.
    const char* tmp = ::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zant-test-XXXXXX";
    // mkdtemp needs a writable, NUL-terminated buffer and replaces the XXXXXX in place.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        std::perror("Harness: mkdtemp");
        std::abort();
    }
    char real[PATH_MAX];
    // realpath resolves symlinks in the temporary path, so dir_ names the same directory getcwd
    // will report; on failure the unresolved name is kept.
    dir_ = ::realpath(buf.data(), real) != nullptr ? real : buf.data();
    if (::chdir(dir_.c_str()) != 0) {
        std::perror("Harness: chdir");
        std::abort();
    }
    detail::Config cfg;
    cfg.headless = true;
    cfg.virtual_clock = true;
    cfg.drive_c = dir_;
    cfg.quiet_dumps = true;
    cfg.mono = options.video == Video::Mono;
    // Only a three-character country string is used: the first character as a digit, the other two
    // as they are, so the default "0/:" gives 0, '/', ':'.
    if (options.country.size() == 3) {
        cfg.country = dos::Country{static_cast<u8>(options.country[0] - '0'), options.country[1],
                                   options.country[2]};
    }
    cfg.prn = dir_ + "/PRINTER.OUT";
    // Resets the layer with this configuration before programs are switched to recording.
    detail::reset(cfg, parsed.items, options.clock);
    proc::set_fake(true);
}

Harness::~Harness() {
    // Leaves the directory before deleting it.
    if (!old_cwd_.empty() && ::chdir(old_cwd_.c_str()) != 0) {
        // The old directory went away; the next harness sets its own.
    }
    // FTW_DEPTH visits each directory after its contents, so directories are empty when removed;
    // FTW_PHYS keeps the walk off symlink targets.
    if (!dir_.empty()) ::nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    // A default configuration with no keys and an empty clock puts the layer back for code outside
    // a harness.
    detail::Config cfg;
    detail::reset(cfg, {}, "");
    proc::set_fake(false);
}

std::string Harness::screen_text() const { return dump_text(false); }

// Skips y newlines of the dump. A y outside 0 to 24, or running out of lines, gives an empty
// string; the last line runs to the end of the text.
std::string Harness::row(int y) const {
    std::string text = dump_text(false);
    size_t pos = 0;
    for (int i = 0; i < y && pos != std::string::npos; ++i) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos || y < 0 || y > 24) return {};
    return text.substr(pos, text.find('\n', pos) - pos);
}

// Reads the page directly: cell x,y is at byte (y * 80 + x) * 2 with its attribute next, so x 1, y
// 0 gives byte 3. x and y must lie within 80x25.
u8 Harness::attr(int x, int y) const {
    return mem::video_page()[static_cast<size_t>((y * 80 + x) * 2 + 1)];
}
u8 Harness::ch(int x, int y) const {
    return mem::video_page()[static_cast<size_t>((y * 80 + x) * 2)];
}
video::CursorPos Harness::cursor() const { return video::cursor_pos(); }
std::vector<u32> Harness::sleeps() const { return detail::sleep_log(); }
std::vector<sound::ToneEvent> Harness::tones() const { return sound::events(); }
const std::string& Harness::dir() const { return dir_; }
std::vector<std::string> Harness::dumps() const { return detail::dump_log(); }

}  // namespace zant::plat::testing
