// Date and time built-ins on the shared calendar. The clock they read and set is the platform
// layer's: setting the date or time moves only this process's view of it.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/library_internal.h"
#include "runtime/core/value_stack.h"
#include "runtime/table/calendar.h"

namespace zant::builtins {

using runtime::pop_number;
using runtime::pop_string;
using runtime::pop_uint16;
using runtime::pop_uint32;
using runtime::push_number;
using runtime::push_string;
using runtime::push_uint16;

namespace {

// This table is indexed by (day number + 1) % 7. Day 0 gives index 1, Monday, and day 2448251
// gives 2448252 % 7 = 2, Tuesday.
constexpr const char* kDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
// Entry 0 is empty for month 0, which split_date gives when there is no date.
constexpr const char* kMonthNames[13] = {"",        "January",  "February", "March",  "April",
                                         "May",     "June",     "July",     "August", "September",
                                         "October", "November", "December"};
// The earliest year the clock can be set to.
constexpr long kFirstClockYear = 1980;

// Up to three numbers of a date or time text, read the way the date and time fields read them:
// a number that cannot be read is 65535 and ends the text; one after the end is 0.
struct TextNumbers {
    // Numbers after the end of the text keep these zeros.
    uint16_t n[3] = {0, 0, 0};
};

// Blanks, including tab through carriage return, are skipped before each number, and the digits
// build up modulo 65536: "65548" reads as 12. A field that does not start with a digit gives 65535
// and stops reading, so in "12//25/1990" the second number is 65535 and the third stays 0.
TextNumbers read_text_numbers(std::string_view text) {
    TextNumbers out;
    size_t i = 0;
    bool ended = false;
    auto read_one = [&]() -> uint16_t {
        while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
            ended = true;
            return 0xFFFF;
        }
        uint16_t v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = static_cast<uint16_t>(v * 10 + (text[i++] - '0'));
        }
        return v;
    };
    out.n[0] = read_one();
    for (int k = 1; k < 3; ++k) {
        // Reading stops early when a field could not be read or the text has run out; "12/25"
        // leaves the year at 0.
        if (ended || i >= text.size()) break;
        // Exactly one character is consumed as the separator, so a doubled separator makes the
        // next field unreadable.
        ++i;  // the separator, whatever it is
        out.n[k] = read_one();
    }
    return out;
}

// Any number past kLastDay is treated as 0, so a day past the last the calendar knows splits the
// same way as no date does.
table::Dmy split_date(uint32_t n) {
    if (n > static_cast<uint32_t>(table::kLastDay)) n = 0;
    return table::dbl2dmy(static_cast<long>(n));
}

}  // namespace

const DateSettings& date_settings() { return internal::state().dates; }

// Arguments are popped in reverse order, day first, because the last argument is on top of the
// stack. An invalid date gives 0, not an error.
void fn_dtdate() {
    uint16_t d = pop_uint16();
    uint16_t m = pop_uint16();
    uint16_t y = pop_uint16();
    push_number(table::valid_dmy(d, m, y) ? static_cast<double>(table::dmy2jul(d, m, y)) : 0.0);
}

// Format 2 reads day-month-year, format 3 year-month-day, and any other format month-day-year. The
// year is taken as written, so "90" is year 90.
void fn_dtdatevalue() {
    TextNumbers t = read_text_numbers(pop_string());
    int d = 0, m = 0, y = 0;
    switch (internal::state().dates.format) {
        case 2: d = t.n[0], m = t.n[1], y = t.n[2]; break;
        case 3: y = t.n[0], m = t.n[1], d = t.n[2]; break;
        default: m = t.n[0], d = t.n[1], y = t.n[2]; break;
    }
    push_number(table::valid_dmy(d, m, y) ? static_cast<double>(table::dmy2jul(d, m, y)) : 0.0);
}

void fn_dtdate_str() {
    table::Dmy dmy = split_date(pop_uint32());
    const DateSettings& s = internal::state().dates;
    char text[32];
    int year = static_cast<int>(dmy.year);
    // Format 3 puts the four-digit year first; the other formats end with it. Day 2448251 gives
    // "12/25/1990" in format 1, and no date gives "00/00/0000".
    if (s.format == 3) {
        std::snprintf(text, sizeof text, "%04d%c%02d%c%02d", year, s.date_separator, dmy.month,
                      s.date_separator, dmy.day);
    } else {
        int first = s.format == 2 ? dmy.day : dmy.month;
        int second = s.format == 2 ? dmy.month : dmy.day;
        std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", first, s.date_separator, second,
                      s.date_separator, year);
    }
    push_string(text);
}

void fn_dtyearno() { push_number(static_cast<double>(split_date(pop_uint32()).year)); }
void fn_dtmonthno() { push_number(split_date(pop_uint32()).month); }
void fn_dtdayno() { push_number(split_date(pop_uint32()).day); }

// The day of the year is the day number minus that of 1 January, plus one: 2448258 is 1 January
// 1991 and gives 1.
void fn_dtdayofyear() {
    uint32_t n = pop_uint32();
    table::Dmy dmy = split_date(n);
    // Year 0 means there is no date, which gives 0 instead of a difference taken from a
    // meaningless 1 January.
    if (dmy.year == 0) {
        push_number(0.0);
        return;
    }
    push_number(static_cast<double>(static_cast<long>(n) - table::dmy2jul(1, 1, dmy.year) + 1));
}

// This does not go through split_date, so any 32-bit value names a weekday. -1, read as 32 bits,
// plus one wraps to 0, which is Sunday.
void fn_dtday_str() { push_string(kDayNames[(pop_uint32() + 1u) % 7u]); }

void fn_dtmonth_str() { push_string(kMonthNames[split_date(pop_uint32()).month]); }

// The arguments are popped in reverse order, as in fn_dttime. A time that is not valid, such as
// 24:00:00 or 60 seconds, gives 0.
void fn_dttime() {
    uint16_t s = pop_uint16();
    uint16_t m = pop_uint16();
    uint16_t h = pop_uint16();
    push_number(table::valid_hms(h, m, s) ? table::hms2frac(h, m, s) : 0.0);
}

void fn_dttimevalue() {
    TextNumbers t = read_text_numbers(pop_string());
    push_number(table::valid_hms(t.n[0], t.n[1], t.n[2]) ? table::hms2frac(t.n[0], t.n[1], t.n[2])
                                                         : 0.0);
}

void fn_dttime_str() {
    // Only the fraction of the day counts, so a full moment such as 2448251.75 gives 18:00:00.
    table::Hms t = table::frac2hms(pop_number());
    char sep = internal::state().dates.time_separator;
    char text[32];
    std::snprintf(text, sizeof text, "%02d%c%02d%c%02d", t.hours, sep, t.minutes, sep, t.seconds);
    push_string(text);
}

void fn_dthourno() { push_number(table::frac2hms(pop_number()).hours); }
void fn_dtminuteno() { push_number(table::frac2hms(pop_number()).minutes); }
void fn_dtsecondno() { push_number(table::frac2hms(pop_number()).seconds); }

// The result is the day number plus the fraction of the day that has passed.
void fn_dtnow() {
    plat::clock::DateTime now = plat::clock::now();
    push_number(static_cast<double>(table::dmy2jul(now.d, now.mo, now.y)) +
                table::hms2frac(now.h, now.mi, now.s));
}

void fn_dtsetdate() {
    table::Dmy dmy = split_date(pop_uint32());
    // Years before 1980 never reach the clock; this includes year 0, the result for no date.
    if (dmy.year < kFirstClockYear) {
        push_uint16(0);
        return;
    }
    // The clock refuses what it cannot hold (years after 2099); that is no success.
    bool set = plat::clock::set_date(static_cast<int>(dmy.year), dmy.month, dmy.day);
    push_uint16(set ? 1 : 0);
}

void fn_dtsettime() {
    table::Hms t = table::frac2hms(pop_number());
    // frac2hms only yields valid times, which the clock always takes.
    if (!plat::clock::set_time(t.hours, t.minutes, t.seconds, 0)) {
        push_uint16(0);
        return;
    }
    push_uint16(1);
}

void fn_dtformat() {
    // Only the first character of each text is used. An empty text gives '\0', which leaves that
    // separator unchanged. The time separator is the last argument, so it is popped first.
    char time_sep = pop_string()[0];
    char date_sep = pop_string()[0];
    uint16_t f = pop_uint16();
    DateSettings& s = internal::state().dates;
    // The separators are stored before the format is checked, so a rejected format still changes
    // them.
    if (time_sep != '\0') s.time_separator = time_sep;
    if (date_sep != '\0') s.date_separator = date_sep;
    if (f > 3) {
        push_uint16(0);
    } else if (f == 0) {
        push_uint16(static_cast<uint16_t>(s.format));
    } else {
        s.format = f;
        push_uint16(1);
    }
}

// Names ending in "$" are the handlers that return text; the table is static, so the returned view
// stays valid.
runtime::HandlerTable date_time_handlers() {
    // clang-format off
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"DTdate", fn_dtdate}, {"DTdatevalue", fn_dtdatevalue}, {"DTdate$", fn_dtdate_str},
        {"DTyearno", fn_dtyearno}, {"DTmonthno", fn_dtmonthno}, {"DTdayno", fn_dtdayno},
        {"DTdayofyear", fn_dtdayofyear}, {"DTday$", fn_dtday_str}, {"DTmonth$", fn_dtmonth_str},
        {"DTtime", fn_dttime}, {"DTtimevalue", fn_dttimevalue}, {"DTtime$", fn_dttime_str},
        {"DThourno", fn_dthourno}, {"DTminuteno", fn_dtminuteno}, {"DTsecondno", fn_dtsecondno},
        {"DTnow", fn_dtnow}, {"DTsetdate", fn_dtsetdate}, {"DTsettime", fn_dtsettime},
        {"DTformat", fn_dtformat},
    };
    // clang-format on
    return kHandlers;
}

}  // namespace zant::builtins
