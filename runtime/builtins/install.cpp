// Registration of the library's handlers by their names in the function table.
#include <optional>
#include <string_view>

#include "common/expr/functions.h"
#include "runtime/builtin_handlers.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/math_errors.h"
#include "runtime/builtins/os_functions.h"
#include "runtime/builtins/screen_functions.h"
#include "runtime/evaluator.h"

namespace zant::builtins {
namespace {

struct Registration {
    std::string_view name;
    runtime::BuiltinHandler handler;
};

// clang-format off
constexpr Registration kHandlers[] = {
    {"ABS", fn_abs}, {"ACOS", fn_acos}, {"ASIN", fn_asin}, {"ATAN", fn_atan}, {"COS", fn_cos},
    {"SIN", fn_sin}, {"TAN", fn_tan}, {"CEIL", fn_ceil}, {"FLOOR", fn_floor}, {"DEG", fn_deg},
    {"RAD", fn_rad}, {"EXP", fn_exp}, {"LOG", fn_log}, {"LOG10", fn_log10}, {"SQRT", fn_sqrt},
    {"POW", fn_pow}, {"PI", fn_pi}, {"MAX", fn_max}, {"MIN", fn_min}, {"DIV", fn_div},
    {"MOD", fn_mod}, {"ROUND", fn_round}, {"RAND", fn_rand}, {"SEED", fn_seed},
    {"TRUE", fn_true}, {"FALSE", fn_false}, {"NOT", fn_not}, {"AND", fn_and}, {"OR", fn_or},
    {"XOR", fn_xor}, {"EQV", fn_eqv}, {"IMP", fn_imp}, {"IIF", fn_iif}, {"IIF$", fn_iif_str},
    {"FV", fn_fv}, {"PV", fn_pv}, {"PMT", fn_pmt}, {"RATE", fn_rate}, {"TERM", fn_term},
    {"CTERM", fn_cterm}, {"SLN", fn_sln}, {"SYD", fn_syd},

    {"LENGTH", fn_length}, {"CODE", fn_code}, {"CHAR$", fn_char_str}, {"LEFT$", fn_left_str},
    {"RIGHT$", fn_right_str}, {"MID$", fn_mid_str}, {"REPLACE$", fn_replace_str},
    {"REPEAT$", fn_repeat_str}, {"TRIM$", fn_trim_str}, {"UPPER$", fn_upper_str},
    {"LOWER$", fn_lower_str}, {"FIND", fn_find}, {"SOUNDEX$", fn_soundex_str},
    {"VALUE", fn_value}, {"STRING$", fn_string_str}, {"SUFFIX$", fn_suffix_str},
    {"EXACT", fn_exact}, {"VERSION", fn_version},

    {"ARsum", fn_arsum}, {"ARavg", fn_aravg}, {"ARvar", fn_arvar}, {"ARstd", fn_arstd},
    {"ARmax", fn_armax}, {"ARmin", fn_armin}, {"ARcount", fn_arcount}, {"ARinit", fn_arinit},
    {"ARsize", fn_arsize}, {"BTand", fn_btand}, {"BTor", fn_btor}, {"BTxor", fn_btxor},
    {"BTnot", fn_btnot}, {"BTshl", fn_btshl}, {"BTshr", fn_btshr},

    {"DTdate", fn_dtdate}, {"DTdatevalue", fn_dtdatevalue}, {"DTdate$", fn_dtdate_str},
    {"DTyearno", fn_dtyearno}, {"DTmonthno", fn_dtmonthno}, {"DTdayno", fn_dtdayno},
    {"DTdayofyear", fn_dtdayofyear}, {"DTday$", fn_dtday_str}, {"DTmonth$", fn_dtmonth_str},
    {"DTtime", fn_dttime}, {"DTtimevalue", fn_dttimevalue}, {"DTtime$", fn_dttime_str},
    {"DThourno", fn_dthourno}, {"DTminuteno", fn_dtminuteno}, {"DTsecondno", fn_dtsecondno},
    {"DTnow", fn_dtnow}, {"DTsetdate", fn_dtsetdate}, {"DTsettime", fn_dtsettime},
    {"DTformat", fn_dtformat},

    {"OScd", fn_oscd}, {"OScmd", fn_oscmd}, {"OScopy", fn_oscopy}, {"OSdel", fn_osdel},
    {"OSdir", fn_osdir}, {"OSdrive", fn_osdrive}, {"OSdriveok", fn_osdriveok},
    {"OSexists", fn_osexists}, {"OSmd", fn_osmd}, {"OSnumber", fn_osnumber}, {"OSrd", fn_osrd},
    {"OSren", fn_osren}, {"OSstat", fn_osstat}, {"OSwd$", fn_oswd_str},
};
// clang-format on

}  // namespace

void install_library_handlers() {
    for (const Registration& r : kHandlers) {
        std::optional<uint16_t> index = expr::find_function(r.name);
        if (index) runtime::set_builtin_handler(*index, r.handler);
    }
    install_screen_functions();
    runtime::set_power_function(checked_pow);
    reset_library_state();
}

}  // namespace zant::builtins
