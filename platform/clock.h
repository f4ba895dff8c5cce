// The layer clock: local time plus a process-wide offset (set date/time never touch the system
// clock); virtual in headless runs, where sleeps advance it instantly.
#pragma once

#include "platform/types.h"

namespace zant::plat::clock {

struct DateTime {
    int y = 1980, mo = 1, d = 1;
    int h = 0, mi = 0, s = 0, hs = 0;  // hs: hundredths of a second
    int weekday = 0;                   // 0 Sunday
};

DateTime now();
// Year 1980-2099; keeps the time of day. Returns false for an invalid date.
[[nodiscard]] bool set_date(int y, int mo, int d);
// Keeps the date. Returns false for an invalid time.
[[nodiscard]] bool set_time(int h, int mi, int s, int hs);
// BIOS ticks since local midnight (18.2 per second).
u32 ticks();
void sleep_ms(u32 ms);
// Milliseconds of layer time since an arbitrary start; never goes back.
u64 monotonic_ms();

}  // namespace zant::plat::clock
