// Calendar arithmetic on Julian day numbers held in doubles, shared by the table engine and the
// date and time built-ins. A date is the day number (1 January of year 1 is day 1,721,426); a time
// of day is a fraction of a day added to it. No state, no error reporting: callers decide.
#pragma once

namespace zant::table {

// The day before 1 January of year 1.
constexpr long kJulianEpoch = 1721425;
// Stands for an empty date (eight blanks in a date field); sorts after every real date.
constexpr double kBlankDate = 1.0e100;
// 31 December 9999: the last day whose year fits the four digits of a date field.
constexpr long kLastDay = 5373484;

bool is_leap_year(long year);
// Days in the years before `year` (0 for year 0).
long days_before_year(long year);
// 1-based day within the year, or -1 when the date is not a real one.
int day_of_year(long year, int month, int day);

// Eight characters YYYYMMDD into a day number. Returns 0, -2 for eight blanks (stores the blank
// date), -1 for a text that is not a real date (nothing stored).
[[nodiscard]] int dat2dbl(const char* text8, double& out);
// A day number into eight characters (no NUL): blanks for the blank date, eight zeros below the
// epoch. Returns 0, or -1 for a value that is no date at all (not finite, or beyond year 9999);
// then eight zeros are written.
[[nodiscard]] int dbl2dat(double value, char* out8);

struct Dmy {
    int day = 0;
    int month = 0;
    long year = 0;
};
// Day, month and year of a day number; 0, 0, 0 up to the epoch and beyond year 9999.
Dmy dbl2dmy(long day_number);
// Day number without validation.
long dmy2jul(int day, int month, long year);
bool valid_dmy(int day, int month, long year);

bool valid_hms(int hours, int minutes, int seconds);
double hms2frac(int hours, int minutes, int seconds);
struct Hms {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
// The time of day in the fractional part of `value`, to the nearest second; 0, 0, 0 when the
// value is not finite or rounds to 24:00:00.
Hms frac2hms(double value);

}  // namespace zant::table
