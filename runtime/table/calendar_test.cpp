/*
 * Checks the calendar conversions against known day numbers and walks four centuries of days
 * through text and back. It also covers refused dates, the blank date, out-of-range values and
 * times of day.
 */
#include "runtime/table/calendar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace zant::table {
namespace {

// The check inside flags any nonzero return and still yields the eight characters, which carry no
// NUL.
std::string to_text(double day) {
    char out[8];
    EXPECT_EQ(dbl2dat(day, out), 0);
    return std::string(out, 8);
}

TEST(Calendar, DatesConvertToDayNumbersAndBack) {
    struct Case {
        const char* text;
        double day;
    };
    const Case cases[] = {
        {"00010101", 1721426}, {"20000229", 2451604}, {"19991231", 2451544},
        {"19700101", 2440588}, {"99991231", 5373484}, {"16000301", 2305508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double day = 0;
        ASSERT_EQ(dat2dbl(c.text, day), 0);
        EXPECT_EQ(day, c.day);
        EXPECT_EQ(to_text(day), c.text);
        Dmy dmy = dbl2dmy(static_cast<long>(c.day));
        EXPECT_EQ(dmy2jul(dmy.day, dmy.month, dmy.year), static_cast<long>(c.day));
    }
}

TEST(Calendar, EveryDayOfFourCenturiesRoundTrips) {
    double day = 0;
    ASSERT_EQ(dat2dbl("18000101", day), 0);
    char previous[9] = "17991231";
    // 146097 days make 400 Gregorian years, so the loop runs from 1 January 1800 through 1 January
    // 2200 inclusive.
    for (long d = static_cast<long>(day); d < static_cast<long>(day) + 146097 * 1 + 1; ++d) {
        char text[9] = {};
        ASSERT_EQ(dbl2dat(static_cast<double>(d), text), 0);
        // YYYYMMDD text sorts in date order, so each day must compare above the one before it.
        ASSERT_GT(std::string(text), std::string(previous)) << d;
        double back = 0;
        ASSERT_EQ(dat2dbl(text, back), 0) << text;
        ASSERT_EQ(back, static_cast<double>(d)) << text;
        std::copy(text, text + 9, previous);
    }
}

TEST(Calendar, IllegalDatesAreRefused) {
    for (const char* text : {"19000229", "19991232", "19991301", "19990000", "abcdefgh"}) {
        SCOPED_TRACE(text);
        // 42 is a marker that a refused text must leave untouched.
        double day = 42;
        EXPECT_EQ(dat2dbl(text, day), -1);
        EXPECT_EQ(day, 42);
    }
    // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 does.
    EXPECT_EQ(day_of_year(1900, 2, 29), -1);
    EXPECT_FALSE(valid_dmy(29, 2, 1900));
    EXPECT_TRUE(valid_dmy(29, 2, 2000));
    EXPECT_FALSE(valid_dmy(1, 1, 0));
}

TEST(Calendar, BlankAndOutOfRangeDays) {
    double day = 0;
    EXPECT_EQ(dat2dbl("        ", day), -2);
    EXPECT_EQ(day, kBlankDate);
    EXPECT_EQ(to_text(kBlankDate), "        ");
    // 1721425 is kJulianEpoch itself, so it and -5 give eight zeros with status 0.
    EXPECT_EQ(to_text(1721425), "00000000");
    EXPECT_EQ(to_text(-5), "00000000");

    // Beyond year 9999 or not a number at all: no date, and nothing past the eight characters.
    for (double bad :
         {5373485.0, 1e9, 1e300, std::nan(""), std::numeric_limits<double>::infinity()}) {
        char out[9];
        out[8] = '#';
        EXPECT_EQ(dbl2dat(bad, out), -1);
        EXPECT_EQ(std::string(out, 9), "00000000#");
    }
    Dmy none = dbl2dmy(1721425);
    EXPECT_EQ(none.day + none.month + none.year, 0);
}

TEST(Calendar, TimesOfDay) {
    EXPECT_EQ(hms2frac(12, 0, 0), 0.5);
    // The integer part is ignored: 0.75 of 86400 s is 64800 s, or 18:00:00.
    Hms t = frac2hms(2.75);
    EXPECT_EQ(t.hours, 18);
    EXPECT_EQ(t.minutes, 0);
    EXPECT_EQ(t.seconds, 0);
    t = frac2hms(hms2frac(23, 59, 59));
    EXPECT_EQ(t.hours * 3600 + t.minutes * 60 + t.seconds, 86399);
    // 23:59:59.7 rounds to 24:00:00, which is no time of day.
    t = frac2hms(0.99999700);
    EXPECT_EQ(t.hours + t.minutes + t.seconds, 0);
    t = frac2hms(std::nan(""));
    EXPECT_EQ(t.hours + t.minutes + t.seconds, 0);
    EXPECT_FALSE(valid_hms(24, 0, 0));
    EXPECT_FALSE(valid_hms(0, 60, 0));
    EXPECT_TRUE(valid_hms(23, 59, 59));
}

}  // namespace
}  // namespace zant::table
