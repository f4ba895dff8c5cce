// Screen dumps for scripted runs (appended to ZANT_DUMP, numbered across exec) and the two exits a
// scripted run can take on its own: keys exhausted (90) and the real-time watchdog (91).
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/internal.h"
#include "platform/mem.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/video.h"

namespace zant::plat {
namespace {

int g_dump_counter = 0;
std::vector<std::string> g_dump_log;

// The watchdog's clock. It is read on every call into the layer (each file read or write among
// them), so it is the coarse clock: a memory read instead of a time-stamp read, and a tick of a
// few milliseconds is nothing against a timeout in seconds.
int64_t real_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
const int64_t g_start_ms = real_ms();

}  // namespace

namespace testing {

std::string dump_text(bool attrs) {
    auto page = mem::video_page();
    std::string out;
    for (int y = 0; y < video::kScreenRows; ++y) {
        std::string line;
        size_t keep = 0;
        for (int x = 0; x < video::kScreenCols; ++x) {
            cp437::append_glyph(line, page[static_cast<size_t>((y * video::kScreenCols + x) * 2)]);
            u8 c = page[static_cast<size_t>((y * video::kScreenCols + x) * 2)];
            if (c != ' ' && c != 0 && c != 0xFF) keep = line.size();
        }
        line.resize(keep);
        out += line;
        out += '\n';
    }
    if (attrs) {
        out += "--- attributes\n";
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (int y = 0; y < video::kScreenRows; ++y) {
            for (int x = 0; x < video::kScreenCols; ++x) {
                u8 a = page[static_cast<size_t>((y * video::kScreenCols + x) * 2 + 1)];
                out += kHex[a >> 4];
                out += kHex[a & 15];
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace testing

namespace detail {

void reset_dumps(int next_number) {
    g_dump_counter = next_number;
    g_dump_log.clear();
}

int dump_counter() { return g_dump_counter; }
std::vector<std::string>& dump_log() { return g_dump_log; }

namespace {
void emit_dump(const std::string& label, const char* reason, bool exiting) {
    ++g_dump_counter;
    auto pos = video::cursor_pos();
    u16 shape = video::cursor_shape();
    char head[160];
    std::snprintf(head, sizeof head,
                  "\" reason=%s cursor=%d,%d shape=%04X hidden=%d mode=%d blink=%d\n", reason,
                  pos.col, pos.row, shape, (shape & 0x2000) ? 1 : 0, video::mode(),
                  video::blink() ? 1 : 0);
    std::string text = "=== dump " + std::to_string(g_dump_counter) + " \"" +
                       cp437::to_utf8(label) + head + testing::dump_text(config().dump_attrs);
    g_dump_log.push_back(text);
    if (config().quiet_dumps && !exiting) return;
    if (config().dump_path.empty()) {
        detail::write_fd(2, text);
        return;
    }
    int fd = ::open(config().dump_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        detail::write_fd(2, text);
        return;
    }
    detail::write_fd(fd, text);
    ::close(fd);
}

}  // namespace

void dump(const std::string& label, const char* reason) { emit_dump(label, reason, false); }

void exit_with_dump(const char* reason, int code) {
    emit_dump("", reason, true);
    config().dump_exit = false;  // this dump is the exit dump
    // No atexit routines: a program whose script ran out must not hand back to the other program.
    shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void check_watchdog() {
    int limit = config().timeout_s;
    if (limit <= 0) return;
    if (real_ms() - g_start_ms >= static_cast<int64_t>(limit) * 1000) exit_with_dump("timeout", 91);
}

}  // namespace detail
}  // namespace zant::plat
