// The built-in function library: the handlers of the numeric, logical, financial, string, array,
// bit, date and time functions, and the installer that puts them into the handler table.
// Every handler follows the contract of runtime/builtin_handlers.h.
#pragma once

#include <cstdint>

#include "runtime/core/builtin_handlers.h"

namespace zant::builtins {

// Installs every module's handlers of this library (these four, the operating-system and the
// screen, keyboard and system functions). Start-up calls it once, after the platform layer is up
// (the date settings come from its country information).
void install_library_handlers();

// The registration tables of the modules declared here, one per source file.
runtime::HandlerTable numeric_handlers();
runtime::HandlerTable string_handlers();
runtime::HandlerTable array_bit_handlers();
runtime::HandlerTable date_time_handlers();

// The library's run state to its start values: the random generator's state 1, and the date
// format and separators from the country information. install_library_handlers does it too.
void reset_library_state();

// Numeric, logical and financial functions.
void fn_abs();
void fn_acos();
void fn_asin();
void fn_atan();
void fn_cos();
void fn_sin();
void fn_tan();
void fn_ceil();
void fn_floor();
void fn_deg();
void fn_rad();
void fn_exp();
void fn_log();
void fn_log10();
void fn_sqrt();
void fn_pow();
void fn_pi();
void fn_max();
void fn_min();
void fn_div();
void fn_mod();
void fn_round();
void fn_rand();
void fn_seed();
void fn_true();
void fn_false();
void fn_not();
void fn_and();
void fn_or();
void fn_xor();
void fn_eqv();
void fn_imp();
void fn_iif();
void fn_iif_str();
void fn_fv();
void fn_pv();
void fn_pmt();
void fn_rate();
void fn_term();
void fn_cterm();
void fn_sln();
void fn_syd();

// String functions.
void fn_length();
void fn_code();
void fn_char_str();
void fn_left_str();
void fn_right_str();
void fn_mid_str();
void fn_replace_str();
void fn_repeat_str();
void fn_trim_str();
void fn_upper_str();
void fn_lower_str();
void fn_find();
void fn_soundex_str();
void fn_value();
void fn_string_str();
void fn_suffix_str();
void fn_exact();
void fn_version();

// Array and bit functions.
void fn_arsum();
void fn_aravg();
void fn_arvar();
void fn_arstd();
void fn_armax();
void fn_armin();
void fn_arcount();
void fn_arinit();
void fn_arsize();
void fn_btand();
void fn_btor();
void fn_btxor();
void fn_btnot();
void fn_btshl();
void fn_btshr();

// Date and time functions.
void fn_dtdate();
void fn_dtdatevalue();
void fn_dtdate_str();
void fn_dtyearno();
void fn_dtmonthno();
void fn_dtdayno();
void fn_dtdayofyear();
void fn_dtday_str();
void fn_dtmonth_str();
void fn_dttime();
void fn_dttimevalue();
void fn_dttime_str();
void fn_dthourno();
void fn_dtminuteno();
void fn_dtsecondno();
void fn_dtnow();
void fn_dtsetdate();
void fn_dtsettime();
void fn_dtformat();

// The random generator's state (the debugger shows nothing of it; tests read it).
uint32_t random_state();

// Date settings: format 1 month-day-year, 2 day-month-year, 3 year-month-day.
struct DateSettings {
    int format = 1;
    char date_separator = '/';
    char time_separator = ':';
};
const DateSettings& date_settings();

}  // namespace zant::builtins
