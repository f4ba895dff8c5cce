/*
 * Runs each test under a Harness whose virtual clock reads 1990-12-25 10:00 at first, as the
 * expectations show. It checks that sleeps are instant and logged, that set_date and set_time move
 * only the layer clock, that reads advance time, and that tones carry layer time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "platform/sound.h"
#include "platform/testing.h"

namespace zant::plat {
namespace {

using testing::Harness;

TEST(Clock, VirtualClockStartsWhereToldAndSleepsInstantly) {
    Harness h;
    auto t = clock::now();
    EXPECT_EQ(t.y, 1990);
    EXPECT_EQ(t.mo, 12);
    EXPECT_EQ(t.d, 25);
    EXPECT_EQ(t.h, 10);
    EXPECT_EQ(t.mi, 0);
    EXPECT_EQ(t.weekday, 2);  // a Tuesday
    clock::sleep_ms(2);
    clock::sleep_ms(3);
    clock::sleep_ms(60000);
    EXPECT_EQ(h.sleeps(), (std::vector<u32>{2, 3, 60000}));
    // The sleeps add 60005 ms, moving the minute from 0 to 1.
    EXPECT_EQ(clock::now().mi, 1);
}

TEST(Clock, SetDateAndTimeMoveOnlyTheLayerClock) {
    Harness h;
    ASSERT_TRUE(clock::set_date(2001, 1, 1));
    auto t = clock::now();
    EXPECT_EQ(t.y, 2001);
    EXPECT_EQ(t.mo, 1);
    EXPECT_EQ(t.d, 1);
    EXPECT_EQ(t.h, 10);  // time of day kept
    ASSERT_TRUE(clock::set_time(23, 59, 58, 0));
    t = clock::now();
    EXPECT_EQ(t.d, 1);
    EXPECT_EQ(t.h, 23);
    EXPECT_EQ(t.s, 58);
    clock::sleep_ms(3000);
    t = clock::now();
    // From 23:59:58.00, 3000 ms of sleep crosses midnight into the next day.
    EXPECT_EQ(t.d, 2);  // past midnight
    struct Bad {
        int y, m, d;
    };
    // Year before 1980, February 29 in a non-leap year, month 13, April 31.
    for (Bad b : {Bad{1979, 12, 31}, Bad{2001, 2, 29}, Bad{2000, 13, 1}, Bad{2000, 4, 31}})
        EXPECT_FALSE(clock::set_date(b.y, b.m, b.d)) << b.y << "-" << b.m << "-" << b.d;
    EXPECT_TRUE(clock::set_date(2000, 2, 29));
    EXPECT_FALSE(clock::set_time(24, 0, 0, 0));
}

TEST(Clock, ReadsMoveVirtualTimeSoBusyLoopsEnd) {
    Harness h;
    // Each ticks() call adds 1 ms and a tick lasts about 55 ms, so the loop ends well before 100
    // reads.
    u32 start = clock::ticks();
    int reads = 0;
    while (clock::ticks() == start) ++reads;
    EXPECT_LT(reads, 100);
}

TEST(Sound, BeepsAreRecordedWithLayerTime) {
    Harness h;
    sound::beep(1000, 100);
    sound::beep(3000, 100);
    auto tones = h.tones();
    ASSERT_EQ(tones.size(), 4u);
    EXPECT_EQ(tones[0].hz, 1000u);
    EXPECT_EQ(tones[1].hz, 0u);
    EXPECT_EQ(tones[1].ms - tones[0].ms, 100u);
    EXPECT_EQ(tones[2].hz, 3000u);
}

}  // namespace
}  // namespace zant::plat
