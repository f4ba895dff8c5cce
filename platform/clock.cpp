// The layer clock (local time plus a process-wide offset, real or virtual) and the speaker model.
// The system clock is never set: set_date/set_time only move the offset.
#include "platform/clock.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/sound.h"

namespace zant::plat {
namespace {

// Shared state of the layer clock, replaced as a whole by reset_clock. In a virtual run
// virtual_local_ms is the clock itself and moves only through reads, sleeps and advance_virtual;
// in a real run now() reads the system clock instead. offset_ms applies in both modes.
struct ClockState {
    bool is_virtual = true;
    int64_t virtual_local_ms = 0;  // headless: local wall time in ms since 1970 (as if UTC)
    // The virtual_local_ms value at the start of the run; layer_ms measures from it, so elapsed
    // time starts at 0 and offset_ms never moves it.
    int64_t virtual_start = 0;
    int64_t offset_ms = 0;  // set date/time
    std::vector<u32> sleeps;
};
ClockState g_clock;

struct SoundState {
    bool bell = false;
    std::string log_path;
    std::vector<sound::ToneEvent> events;
    u64 last_bell_ms = 0;
    // Set by the first ring, so a first bell at layer time 0 to 249 is not held back by the 250 ms
    // check against a last_bell_ms of 0.
    bool any_bell = false;
    unsigned current_hz = 0;
};
SoundState g_sound;

// Seconds since the epoch plus the zone's tm_gmtoff, so local time is counted as if it were UTC;
// in a zone at UTC+2, 00:00 UTC reads as 02:00.
int64_t real_local_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &tm);
    return (static_cast<int64_t>(ts.tv_sec) + tm.tm_gmtoff) * 1000 + ts.tv_nsec / 1000000;
}

int64_t real_monotonic_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Local wall time of the layer clock, in ms since 1970-01-01 00:00 local.
int64_t local_now_ms() {
    int64_t base = g_clock.is_virtual ? g_clock.virtual_local_ms : real_local_ms();
    return base + g_clock.offset_ms;
}

// Every clock read in a headless run moves time on by 1 ms, so busy loops on the time end.
void tick_read() {
    if (g_clock.is_virtual) g_clock.virtual_local_ms += 1;
}

// Gregorian check of month and day only, with no year range: 2000-02-29 passes (divisible by 400),
// 2100-02-29 fails (divisible by 100 only).
bool valid_date(int y, int mo, int d) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int dim = kDays[mo - 1] + (mo == 2 && leap ? 1 : 0);
    return d <= dim;
}

}  // namespace

namespace detail {

// Days since 1970-01-01, negative before it. Months are shifted so the year starts in March and a
// leap day falls at its end; years split into 400-year eras of 146097 days. Trace for 1970-01-01:
// y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097+135080-719468 is 0.
int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool parse_clock(const std::string& t, int64_t& local_ms) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // The trailing %c makes sscanf return 7 when anything follows the seconds, so only
    // "YYYY-MM-DDThh:mm:ss" with nothing after it passes; a trailing "Z" is rejected.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6)
        return false;
    if (!valid_date(y, mo, d) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    local_ms = ((days_from_civil(y, mo, d) * 24 + h) * 60 + mi) * 60000 + s * 1000;
    return true;
}

// The offset and the sleep log are cleared too. A missing or unparsable start falls back to the
// real local time in both modes.
void reset_clock(bool virtual_clock, const std::string& start) {
    g_clock = ClockState{};
    g_clock.is_virtual = virtual_clock;
    int64_t ms = 0;
    if (!start.empty() && parse_clock(start, ms)) {
        g_clock.virtual_local_ms = ms;
    } else {
        g_clock.virtual_local_ms = real_local_ms();
    }
    g_clock.virtual_start = g_clock.virtual_local_ms;
}

u64 layer_ms() {
    if (g_clock.is_virtual)
        return static_cast<u64>(g_clock.virtual_local_ms - g_clock.virtual_start);
    // Taken on the first real-mode call and kept for the process, so reset_clock does not restart
    // it; the monotonic source keeps wall-clock changes from moving it back.
    static const int64_t start = real_monotonic_ms();
    return static_cast<u64>(real_monotonic_ms() - start);
}

void advance_virtual(u64 ms) {
    if (g_clock.is_virtual) g_clock.virtual_local_ms += static_cast<int64_t>(ms);
}

bool clock_is_virtual() { return g_clock.is_virtual; }
int64_t clock_offset_ms() { return g_clock.offset_ms; }
void set_clock_offset_ms(int64_t ms) { g_clock.offset_ms = ms; }
u64 virtual_now_ms() { return static_cast<u64>(g_clock.virtual_local_ms); }
void set_virtual_now_ms(u64 ms, u64 elapsed) {
    g_clock.virtual_local_ms = static_cast<int64_t>(ms);
    g_clock.virtual_start = static_cast<int64_t>(ms - elapsed);
}
std::vector<u32>& sleep_log() { return g_clock.sleeps; }

void reset_sound(bool bell, const std::string& log_path) {
    g_sound = SoundState{};
    g_sound.bell = bell;
    g_sound.log_path = log_path;
}

}  // namespace detail

namespace clock {

DateTime now() {
    detail::layer_call();
    tick_read();
    int64_t ms = local_now_ms();
    // Floor division keeps the time of day in 0..86399999 before 1970: ms = -1 gives days -1 and
    // rest 86399999, 23:59:59.99 on 1969-12-31.
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    int64_t rest = ms - days * 86400000;
    DateTime t;
    detail::civil_from_days(days, t.y, t.mo, t.d);
    t.h = static_cast<int>(rest / 3600000);
    t.mi = static_cast<int>(rest / 60000 % 60);
    t.s = static_cast<int>(rest / 1000 % 60);
    t.hs = static_cast<int>(rest / 10 % 100);
    // days%7 can be negative in C++; adding 11 keeps the sum positive and maps day 0 to 4
    // (Thursday, with 0 as Sunday); day -1 gives 3.
    t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    return t;
}

bool set_date(int y, int mo, int d) {
    // The jump to the target date at the same time of day goes into the offset, so later reads run
    // on from there.
    if (y < 1980 || y > 2099 || !valid_date(y, mo, d)) return false;
    int64_t ms = local_now_ms();
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    int64_t time_of_day = ms - days * 86400000;
    int64_t target = detail::days_from_civil(y, mo, d) * 86400000 + time_of_day;
    g_clock.offset_ms += target - ms;
    return true;
}

bool set_time(int h, int mi, int s, int hs) {
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59 || hs < 0 || hs > 99) return false;
    int64_t ms = local_now_ms();
    int64_t days = ms >= 0 ? ms / 86400000 : (ms - 86399999) / 86400000;
    // Keeps the day and replaces the time of day; 23:59:58.00 is 86398000 ms into it. No tick_read
    // here, so the time set is exact.
    int64_t target = days * 86400000 + ((h * 60 + mi) * 60 + s) * 1000 + hs * 10;
    g_clock.offset_ms += target - ms;
    return true;
}

u32 ticks() {
    tick_read();
    int64_t ms = local_now_ms();
    // Wrapped into one day even for negative times. Multiplying before dividing keeps precision:
    // 3600000 ms (one hour) gives 65543 ticks.
    int64_t day_ms = ms % 86400000;
    if (day_ms < 0) day_ms += 86400000;
    // 1193180 / 65536 ticks per second
    return static_cast<u32>(day_ms * 1193180 / 65536 / 1000);
}

void sleep_ms(u32 ms) {
    detail::layer_call();
    g_clock.sleeps.push_back(ms);
    if (g_clock.is_virtual) {
        g_clock.virtual_local_ms += ms;
        detail::layer_call();
        return;
    }
    detail::flush_display(true);
    struct timespec ts {
        static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L
    };
    // nanosleep writes the time still left back into ts, so an interrupted sleep resumes for the
    // rest unless a break is pending.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        if (detail::g_break_pending) break;
    }
    detail::layer_call();
}

u64 monotonic_ms() {
    tick_read();
    return detail::layer_ms();
}

}  // namespace clock

namespace sound {
namespace {
// Stamped with layer_ms, not the wall clock. With a log path the file is opened, appended with "ms
// hz" and closed for every event; a failed open or write loses only that line.
void record(unsigned hz) {
    u64 t = detail::layer_ms();
    g_sound.events.push_back(ToneEvent{t, hz});
    if (!g_sound.log_path.empty()) {
        int fd = ::open(g_sound.log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            std::string line = std::to_string(t) + " " + std::to_string(hz) + "\n";
            ssize_t n = ::write(fd, line.data(), line.size());
            (void)n;
            ::close(fd);
        }
    }
}
}  // namespace

void tone_on(unsigned hz) {
    record(hz);
    g_sound.current_hz = hz;
    if (!g_sound.bell || hz == 0) return;
    // A terminal has one sound; ring it at most every 250 ms so a melody is not a buzz.
    u64 t = detail::layer_ms();
    if (g_sound.any_bell && t - g_sound.last_bell_ms < 250) return;
    g_sound.any_bell = true;
    g_sound.last_bell_ms = t;
    detail::display().bell();
}

void tone_off() {
    // When nothing plays and the last event is already 0, nothing is recorded, so repeated
    // tone_off calls leave a single 0 event.
    if (g_sound.current_hz == 0 && !g_sound.events.empty() && g_sound.events.back().hz == 0) return;
    g_sound.current_hz = 0;
    record(0);
}

void beep(unsigned hz, u32 ms) {
    tone_on(hz);
    clock::sleep_ms(ms);
    tone_off();
}

const std::vector<ToneEvent>& events() { return g_sound.events; }

}  // namespace sound

}  // namespace zant::plat
