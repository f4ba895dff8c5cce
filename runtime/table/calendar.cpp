// Julian-day calendar: proleptic Gregorian, day 1,721,426 = 1 January of year 1.
#include "runtime/table/calendar.h"

#include <cmath>

namespace zant::table {
namespace {

// Entry m-1 is the last day of the year in month m of a common year, so entry m-2 is the count of
// days that come before month m.
constexpr int kCumulativeDays[12] = {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int month_length(int month, long year) {
    return kMonthDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
}

// A run of characters read the way the C library's atoi would (leading blanks, a sign, digits).
long read_int(const char* p, int n) {
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
    long v = 0;
    while (i < n && p[i] >= '0' && p[i] <= '9') v = v * 10 + (p[i++] - '0');
    return negative ? -v : v;
}

void put_digits(char* out, long value, int width) {
    // Fills the width from the right with the low digits of value, so 7 in width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

bool is_leap_year(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

long days_before_year(long year) {
    // Without this, p would be -1 and the result -365.
    if (year == 0) return 0;
    long p = year - 1;
    // The leap days before the year are p/4 less the centuries plus the four-century years. For
    // 2000, p = 1999 gives 729635 + 499 - 19 + 4 = 730119.
    return 365 * p + p / 4 + p / 400 - p / 100;
}

int day_of_year(long year, int month, int day) {
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > month_length(month, year)) {
        return -1;
    }
    int before = month == 1 ? 0 : kCumulativeDays[month - 2];
    return before + day + (month > 2 && is_leap_year(year) ? 1 : 0);
}

int dat2dbl(const char* text8, double& out) {
    long year = read_int(text8, 4);
    long month = read_int(text8 + 4, 2);
    long day = read_int(text8 + 6, 2);
    // Blanks read as 0, so only a zero year can be eight blanks. Any other text with a zero year
    // goes on to day_of_year.
    if (year == 0) {
        bool blank = true;
        for (int i = 0; i < 8; ++i) blank = blank && text8[i] == ' ';
        if (blank) {
            out = kBlankDate;
            return -2;
        }
    }
    int yday = day_of_year(year, static_cast<int>(month), static_cast<int>(day));
    if (yday < 0) return -1;
    // For 29 February 2000 this is 730119 + 60 + 1721425 = 2451604.
    out = static_cast<double>(days_before_year(year) + yday + kJulianEpoch);
    return 0;
}

Dmy dbl2dmy(long day_number) {
    Dmy r;
    if (day_number <= kJulianEpoch || day_number > kLastDay) return r;
    long d = day_number - kJulianEpoch;
    // The mean Gregorian year length gives an estimate, which is then corrected by one year either
    // way. For d = 730179 the estimate is 2000 and rest is 60.
    long y = static_cast<long>(static_cast<double>(d) / 365.2425) + 1;
    long rest = d - days_before_year(y);
    if (rest <= 0) {
        --y;
        rest = d - days_before_year(y);
    }
    long year_length = is_leap_year(y) ? 366 : 365;
    if (rest > year_length) {
        ++y;
        rest -= year_length;
    }
    bool leap = is_leap_year(y);
    for (int m = 1; m <= 12; ++m) {
        // With rest 60 in 2000, m = 2 gives end 59 + 1 = 60, so the day is 60 - 31 = 29.
        long end = kCumulativeDays[m - 1] + (leap && m >= 2 ? 1 : 0);
        if (end >= rest) {
            long before = m == 1 ? 0 : kCumulativeDays[m - 2] + (leap && m > 2 ? 1 : 0);
            r.day = static_cast<int>(rest - before);
            r.month = m;
            r.year = y;
            return r;
        }
    }
    return r;  // not reached for days inside the range checked above
}

int dbl2dat(double value, char* out8) {
    // This test must come before the range check, because the blank date's value would otherwise
    // be refused as beyond year 9999.
    if (value == kBlankDate) {
        for (int i = 0; i < 8; ++i) out8[i] = ' ';
        return 0;
    }
    for (int i = 0; i < 8; ++i) out8[i] = '0';
    if (!std::isfinite(value) || value >= static_cast<double>(kLastDay + 1)) return -1;
    if (value < static_cast<double>(kJulianEpoch)) return 0;
    // The cast drops any time-of-day fraction. A value within the epoch's own day gets month 0
    // back, which leaves the zeros in place.
    Dmy dmy = dbl2dmy(static_cast<long>(value));
    if (dmy.month == 0) return 0;
    put_digits(out8, dmy.year, 4);
    put_digits(out8 + 4, dmy.month, 2);
    put_digits(out8 + 6, dmy.day, 2);
    return 0;
}

long dmy2jul(int day, int month, long year) {
    return days_before_year(year) + day_of_year(year, month, day) + kJulianEpoch;
}

bool valid_dmy(int day, int month, long year) {
    if (year == 0 || month <= 0 || month > 12) return false;
    return day >= 1 && day <= month_length(month, year);
}

bool valid_hms(int hours, int minutes, int seconds) {
    return hours >= 0 && hours <= 23 && minutes >= 0 && minutes <= 59 && seconds >= 0 &&
           seconds <= 59;
}

double hms2frac(int hours, int minutes, int seconds) {
    return (3600.0 * hours + 60.0 * minutes + seconds) / 86400.0;
}

Hms frac2hms(double value) {
    Hms r;
    if (!std::isfinite(value)) return r;
    // Negative values give a negative fraction and fail valid_hms. 23:59:59.7 rounds to 86400 s,
    // which is hour 24, and comes back as zeros.
    double seconds = std::round((value - std::trunc(value)) * 86400.0);
    long s = static_cast<long>(seconds);
    Hms t{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
    return valid_hms(t.hours, t.minutes, t.seconds) ? t : r;
}

}  // namespace zant::table
