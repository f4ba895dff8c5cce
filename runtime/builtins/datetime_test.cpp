/*
 * Checks the date and time built-ins by calling each handler with pushed arguments and reading
 * back the number or text it leaves. Each fixture test resets the library state under a harness
 * that fixes the clock and the country settings, so a format changed in one test cannot leak into
 * another. The calendar is checked against an era-based civil-date computation written out here,
 * which shares no code with the calendar it checks, over years 1 to 9999. The clock tests set the
 * date and the time and then read them back through fn_dtnow.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/testing.h"
#include "runtime/builtins/library.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace {

using testing::call;
using testing::N;
using testing::T;

// Days since 1970-01-01 of a proleptic Gregorian date, by the era method (independent of the
// calendar under test); the Julian day number is that plus 2440588.
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // January and February count as months of the previous year, so a leap day falls at the end of
    // that year: 2000-02-29 is computed with y = 1999.
    y -= m <= 2;
    // Years below zero are moved down before the division, so the era is a floor division.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day of the year is counted from 1 March. March gives (0 + 2) / 5 = 0, and January gives
    // (153 * 10 + 2) / 5 = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The constant moves the origin so that 1970-01-01 gives 0: y = 1969, era 4, yoe 369, doe
    // 135080, and 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}
int64_t julian(int64_t y, int64_t m, int64_t d) { return days_from_civil(y, m, d) + 2440588; }

// D passes an integer day number as a numeric argument.
testing::Arg D(int64_t v) { return N(static_cast<double>(v)); }

class DateFunctions : public ::testing::Test {
  protected:
    void SetUp() override { reset_library_state(); }
    // The arguments go in order: format, date separator, time separator. The default empty time
    // separator leaves that separator as it is, and the result is discarded.
    void format(int f, const std::string& date_sep, const std::string& time_sep = "") {
        (void)call(fn_dtformat, {N(f), T(date_sep), T(time_sep)});
    }
    plat::testing::Harness harness_;  // clock 1990-12-25 10:00:00, country 0 "/" ":"
};

TEST_F(DateFunctions, StartSettingsComeFromTheCountry) {
    EXPECT_EQ(date_settings().format, 1);
    EXPECT_EQ(date_settings().date_separator, '/');
    EXPECT_EQ(date_settings().time_separator, ':');
}

// This test uses its own harness with a different country instead of the fixture, and resets the
// library state after creating it so the settings are read from that country.
TEST(DateSettingsFromCountry, DayMonthYearWithOtherSeparators) {
    plat::testing::HarnessOptions options;
    options.country = "1.-";
    plat::testing::Harness harness(options);
    reset_library_state();
    EXPECT_EQ(date_settings().format, 2);
    // In format 2 the day comes first and the country's separators are used; 0.75 of a day is
    // 18:00.
    EXPECT_EQ(call(fn_dtdate_str, {N(2448251)}).text, "25.12.1990");
    EXPECT_EQ(call(fn_dttime_str, {N(0.75)}).text, "18-00-00");
}

TEST_F(DateFunctions, DatesAndTheirParts) {
    // An invalid date gives 0 rather than raising an error. 1900 has no 29 February, and year 0 is
    // refused.
    testing::expect_number_cases({
        {"DTdate", fn_dtdate, {N(1990), N(12), N(25)}, 2448251.0},
        {"DTdate not a leap year", fn_dtdate, {N(1990), N(2), N(29)}, 0.0},
        {"DTdate leap year", fn_dtdate, {N(2000), N(2), N(29)}, 2451604.0},
        {"DTdate 1900 is no leap year", fn_dtdate, {N(1900), N(2), N(29)}, 0.0},
        {"DTdate first day", fn_dtdate, {N(1), N(1), N(1)}, 1721426.0},
        {"DTdate last day", fn_dtdate, {N(9999), N(12), N(31)}, 5373484.0},
        {"DTdate year 0", fn_dtdate, {N(0), N(1), N(1)}, 0.0},
        {"DTdate month 13", fn_dtdate, {N(1990), N(13), N(1)}, 0.0},
        {"DTdate day 0", fn_dtdate, {N(1990), N(1), N(0)}, 0.0},
        {"DTyearno", fn_dtyearno, {N(2448251)}, 1990.0},
        {"DTmonthno", fn_dtmonthno, {N(2448251)}, 12.0},
        {"DTdayno", fn_dtdayno, {N(2448251.9)}, 25.0},
        {"DTyearno of no date", fn_dtyearno, {N(100)}, 0.0},
        {"DTyearno past 9999", fn_dtyearno, {N(6000000)}, 0.0},
        {"DTdayofyear", fn_dtdayofyear, {N(2448251)}, 359.0},
        {"DTdayofyear 1 January", fn_dtdayofyear, {N(2448258)}, 1.0},
        {"DTdayofyear leap 31 December", fn_dtdayofyear, {N(2451910)}, 366.0},
        {"DTdayofyear of no date", fn_dtdayofyear, {N(0)}, 0.0},
    });
    testing::expect_text_cases({
        {"DTday$", fn_dtday_str, {N(2448251)}, "Tuesday"},
        {"DTday$ of 0", fn_dtday_str, {N(0)}, "Monday"},
        {"DTday$ of -1 wraps", fn_dtday_str, {N(-1)}, "Sunday"},
        {"DTmonth$", fn_dtmonth_str, {N(2448251)}, "December"},
        {"DTmonth$ of no date", fn_dtmonth_str, {N(0)}, ""},
        {"DTdate$", fn_dtdate_str, {N(2448251)}, "12/25/1990"},
        {"DTdate$ 0", fn_dtdate_str, {N(0)}, "00/00/0000"},
        {"DTdate$ past 9999", fn_dtdate_str, {N(6000000)}, "00/00/0000"},
        {"DTdate$ year 1", fn_dtdate_str, {N(1721426)}, "01/01/0001"},
    });
}

TEST_F(DateFunctions, DateTextFollowsTheFormat) {
    format(2, "/");
    EXPECT_EQ(call(fn_dtdate_str, {N(2448251)}).text, "25/12/1990");
    format(3, "-");
    EXPECT_EQ(call(fn_dtdate_str, {N(2448251)}).text, "1990-12-25");
    // No date in format 3 gives all zeros in the year-first layout.
    EXPECT_EQ(call(fn_dtdate_str, {N(0)}).text, "0000-00-00");
    format(1, "/");
    EXPECT_EQ(call(fn_dtdate_str, {N(2448251)}).text, "12/25/1990");
}

TEST_F(DateFunctions, ReadingDates) {
    testing::expect_number_cases({
        {"any separator", fn_dtdatevalue, {T("12-25-1990")}, 2448251.0},
        {"slashes", fn_dtdatevalue, {T("12/25/1990")}, 2448251.0},
        {"blanks before numbers", fn_dtdatevalue, {T(" 12/ 25/ 1990")}, 2448251.0},
        {"no year", fn_dtdatevalue, {T("12/25")}, 0.0},
        {"year as written",
         fn_dtdatevalue,
         {T("12/25/90")},
         static_cast<double>(julian(90, 12, 25))},
        {"not a date", fn_dtdatevalue, {T("02/30/1990")}, 0.0},
        {"no digits", fn_dtdatevalue, {T("Christmas")}, 0.0},
        {"two separators", fn_dtdatevalue, {T("12//25/1990")}, 0.0},
        {"digits wrap at 16 bits", fn_dtdatevalue, {T("65548/25/1990")}, 2448251.0},
    });
    // With format 2 the day is read first, and any single character, such as '.', works as the
    // separator.
    format(2, "/");
    EXPECT_EQ(call(fn_dtdatevalue, {T("25.12.1990")}).number, 2448251.0);
    format(3, "/");
    EXPECT_EQ(call(fn_dtdatevalue, {T("1990 12 25")}).number, 2448251.0);
}

TEST_F(DateFunctions, Times) {
    testing::expect_number_cases({
        {"DTtime", fn_dttime, {N(12), N(30), N(0)}, 0.5208333333333334, 0, 1e-16},
        {"DTtime 24 hours", fn_dttime, {N(24), N(0), N(0)}, 0.0},
        {"DTtime 60 seconds", fn_dttime, {N(1), N(0), N(60)}, 0.0},
        {"DTtime last second", fn_dttime, {N(23), N(59), N(59)}, 86399.0 / 86400.0},
        {"DTtimevalue", fn_dttimevalue, {T("8:15")}, (8 * 3600 + 15 * 60) / 86400.0},
        {"DTtimevalue seconds",
         fn_dttimevalue,
         {T("08.15.30")},
         (8 * 3600 + 15 * 60 + 30) / 86400.0},
        {"DTtimevalue hours only", fn_dttimevalue, {T("8")}, 8 * 3600 / 86400.0},
        {"DTtimevalue no digits", fn_dttimevalue, {T("noon")}, 0.0},
        {"DTtimevalue unreadable minutes", fn_dttimevalue, {T("8:xx")}, 0.0},
        {"DTtimevalue 25 hours", fn_dttimevalue, {T("25:00")}, 0.0},
        {"DThourno", fn_dthourno, {N(2448251.75)}, 18.0},
        {"DTminuteno", fn_dtminuteno, {N(0.5208333333333334)}, 30.0},
        {"DTsecondno", fn_dtsecondno, {N(59.0 / 86400.0)}, 59.0},
        {"DTsecondno rounds to the second", fn_dtsecondno, {N(58.6 / 86400.0)}, 59.0},
        {"DThourno of a value that rounds to midnight", fn_dthourno, {N(0.999999)}, 0.0},
        {"DThourno of infinity", fn_dthourno, {N(INFINITY)}, 0.0},
    });
    testing::expect_text_cases({
        {"DTtime$", fn_dttime_str, {N(0.75)}, "18:00:00"},
        {"DTtime$ of a moment", fn_dttime_str, {N(2448251.5208333333)}, "12:30:00"},
        {"DTtime$ 0", fn_dttime_str, {N(0)}, "00:00:00"},
    });
}

TEST_F(DateFunctions, Format) {
    // f = 0 asks; empty texts change nothing.
    EXPECT_EQ(call(fn_dtformat, {N(0), T(""), T("")}).number, 1.0);
    EXPECT_EQ(date_settings().date_separator, '/');
    EXPECT_EQ(date_settings().time_separator, ':');
    // A rejected format still takes the separators.
    EXPECT_EQ(call(fn_dtformat, {N(5), T("-"), T("")}).number, 0.0);
    EXPECT_EQ(date_settings().format, 1);
    EXPECT_EQ(date_settings().date_separator, '-');
    // Only the first character of ".x" is taken as the date separator.
    EXPECT_EQ(call(fn_dtformat, {N(2), T(".x"), T("h")}).number, 1.0);
    EXPECT_EQ(call(fn_dtformat, {N(0), T(""), T("")}).number, 2.0);
    EXPECT_EQ(call(fn_dttime_str, {N(0.5)}).text, "12h00h00");
    EXPECT_EQ(call(fn_dtdate_str, {N(2448251)}).text, "25.12.1990");
    // A format this large is not accepted and gives 0.
    EXPECT_EQ(call(fn_dtformat, {N(65536), T(""), T("")}).number, 0.0);
}

// The harness clock starts at 1990-12-25 10:00:00. The margin of 2 seconds allows for the clock
// running during the test.
TEST_F(DateFunctions, ClockReadAndSetInsideTheProcess) {
    double now = call(fn_dtnow, {}).number;
    EXPECT_EQ(std::floor(now), 2448251.0);
    EXPECT_NEAR(now - 2448251.0, 10.0 / 24.0, 2.0 / 86400.0);

    // Setting the date keeps the time of day, and setting the time keeps the date.
    EXPECT_EQ(call(fn_dtsetdate, {D(julian(2001, 1, 1))}).number, 1.0);
    now = call(fn_dtnow, {}).number;
    EXPECT_EQ(std::floor(now), static_cast<double>(julian(2001, 1, 1)));
    EXPECT_NEAR(now - std::floor(now), 10.0 / 24.0, 2.0 / 86400.0);

    EXPECT_EQ(call(fn_dtsettime, {N(0.75)}).number, 1.0);
    now = call(fn_dtnow, {}).number;
    EXPECT_EQ(std::floor(now), static_cast<double>(julian(2001, 1, 1)));
    EXPECT_NEAR(now - std::floor(now), 0.75, 2.0 / 86400.0);

    // Before 1980 nothing changes.
    EXPECT_EQ(call(fn_dtsetdate, {D(julian(1979, 12, 31))}).number, 0.0);
    EXPECT_EQ(call(fn_dtsetdate, {N(0)}).number, 0.0);
    // Past what the clock can hold: refused, and said so.
    EXPECT_EQ(call(fn_dtsetdate, {D(julian(2100, 1, 1))}).number, 0.0);
    EXPECT_EQ(std::floor(call(fn_dtnow, {}).number), static_cast<double>(julian(2001, 1, 1)));
}

// Every 61st day from 1 January of year 1 to the end of 9999, and the days around the turns of
// the centuries, against the independent computation above.
TEST_F(DateFunctions, CalendarAgreesWithAnIndependentComputation) {
    // For one civil date, the check asserts the day number, its year, month and day, its day of
    // the year and its weekday.
    auto check = [](int64_t y, int64_t m, int64_t d) {
        int64_t jd = julian(y, m, d);
        SCOPED_TRACE(::testing::Message() << y << "-" << m << "-" << d << " = " << jd);
        ASSERT_EQ(call(fn_dtdate, {D(y), D(m), D(d)}).number, static_cast<double>(jd));
        ASSERT_EQ(call(fn_dtyearno, {D(jd)}).number, static_cast<double>(y));
        ASSERT_EQ(call(fn_dtmonthno, {D(jd)}).number, static_cast<double>(m));
        ASSERT_EQ(call(fn_dtdayno, {D(jd)}).number, static_cast<double>(d));
        ASSERT_EQ(call(fn_dtdayofyear, {D(jd)}).number,
                  static_cast<double>(jd - julian(y, 1, 1) + 1));
        static const char* const kDays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                                            "Monday",   "Tuesday", "Wednesday"};
        // Day 0 of this count, 1970-01-01, is a Thursday. Adding 7 before the second modulo keeps
        // negative remainders, from years before 1970, in the range 0 to 6.
        int64_t since_1970 = days_from_civil(y, m, d);
        ASSERT_EQ(call(fn_dtday_str, {D(jd)}).text, kDays[((since_1970 % 7) + 7) % 7]);
    };
    // A step of 61 days moves the weekday by 5 each time, so over the range it reaches every
    // weekday and every month.
    for (int64_t jd = julian(1, 1, 1); jd <= julian(9999, 12, 31); jd += 61) {
        // Back to a civil date through the era method.
        int64_t z = jd - 2440588 + 719468;
        int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        int64_t doe = z - era * 146097;
        // This strips the extra leap days of the era before dividing by 365, so the last day of a
        // leap year still belongs to that year.
        int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        int64_t mp = (5 * doy + 2) / 153;
        int64_t d = doy - (153 * mp + 2) / 5 + 1;
        int64_t m = mp < 10 ? mp + 3 : mp - 9;
        // Months 1 and 2 belong to the next civil year, which undoes the shift made in
        // days_from_civil.
        int64_t y = yoe + era * 400 + (m <= 2);
        check(y, m, d);
    }
    // These are edge years: the first years, century years that are and are not leap years, 1582,
    // and the last years the calendar covers.
    for (int64_t y : {1, 4, 99, 100, 400, 1582, 1600, 1700, 1900, 2000, 2100, 9996, 9999}) {
        check(y, 1, 1);
        check(y, 2, 28);
        // Only years that are leap years by the Gregorian rule are checked on 29 February.
        if (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) check(y, 2, 29);
        check(y, 3, 1);
        check(y, 12, 31);
    }
}

}  // namespace
}  // namespace zant::builtins
