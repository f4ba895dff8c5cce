// Feeds any argument values (raw doubles including NaN and infinities, texts of any bytes, arrays
// present or missing) to the handlers of the library: none may touch memory outside its buffers
// or leave anything but its one result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/listing/listing.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/os_functions.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"

namespace {

using namespace zant;

// The first input byte picks a handler by its index in this table, modulo the table's size, so
// adding, removing or reordering entries sends saved inputs to other handlers.
constexpr runtime::BuiltinHandler kHandlers[] = {
    builtins::fn_abs,
    builtins::fn_acos,
    builtins::fn_asin,
    builtins::fn_atan,
    builtins::fn_cos,
    builtins::fn_sin,
    builtins::fn_tan,
    builtins::fn_ceil,
    builtins::fn_floor,
    builtins::fn_deg,
    builtins::fn_rad,
    builtins::fn_exp,
    builtins::fn_log,
    builtins::fn_log10,
    builtins::fn_sqrt,
    builtins::fn_pow,
    builtins::fn_pi,
    builtins::fn_max,
    builtins::fn_min,
    builtins::fn_div,
    builtins::fn_mod,
    builtins::fn_round,
    builtins::fn_rand,
    builtins::fn_seed,
    builtins::fn_true,
    builtins::fn_false,
    builtins::fn_not,
    builtins::fn_and,
    builtins::fn_or,
    builtins::fn_xor,
    builtins::fn_eqv,
    builtins::fn_imp,
    builtins::fn_iif,
    builtins::fn_iif_str,
    builtins::fn_fv,
    builtins::fn_pv,
    builtins::fn_pmt,
    builtins::fn_rate,
    builtins::fn_term,
    builtins::fn_cterm,
    builtins::fn_sln,
    builtins::fn_syd,
    builtins::fn_length,
    builtins::fn_code,
    builtins::fn_char_str,
    builtins::fn_left_str,
    builtins::fn_right_str,
    builtins::fn_mid_str,
    builtins::fn_replace_str,
    builtins::fn_repeat_str,
    builtins::fn_trim_str,
    builtins::fn_upper_str,
    builtins::fn_lower_str,
    builtins::fn_find,
    builtins::fn_soundex_str,
    builtins::fn_value,
    builtins::fn_string_str,
    builtins::fn_suffix_str,
    builtins::fn_exact,
    builtins::fn_version,
    builtins::fn_arsum,
    builtins::fn_aravg,
    builtins::fn_arvar,
    builtins::fn_arstd,
    builtins::fn_armax,
    builtins::fn_armin,
    builtins::fn_arcount,
    builtins::fn_arinit,
    builtins::fn_arsize,
    builtins::fn_btand,
    builtins::fn_btor,
    builtins::fn_btxor,
    builtins::fn_btnot,
    builtins::fn_btshl,
    builtins::fn_btshr,
    builtins::fn_dtdate,
    builtins::fn_dtdatevalue,
    builtins::fn_dtdate_str,
    builtins::fn_dtyearno,
    builtins::fn_dtmonthno,
    builtins::fn_dtdayno,
    builtins::fn_dtdayofyear,
    builtins::fn_dtday_str,
    builtins::fn_dtmonth_str,
    builtins::fn_dttime,
    builtins::fn_dttimevalue,
    builtins::fn_dttime_str,
    builtins::fn_dthourno,
    builtins::fn_dtminuteno,
    builtins::fn_dtsecondno,
    builtins::fn_dtnow,
    builtins::fn_dtsetdate,
    builtins::fn_dtsettime,
    builtins::fn_dtformat,
    // The operating-system functions that only read: OSdir and OSstat write into the arrays.
    builtins::fn_osdir,
    builtins::fn_osstat,
    builtins::fn_osexists,
    builtins::fn_oswd_str,
    builtins::fn_osdrive,
    builtins::fn_osdriveok,
    builtins::fn_osnumber,
};
// This count is fixed at compile time and is the divisor of the handler choice, so the table must
// never be empty.
constexpr size_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

// A numeric [6], a string [5] and a numeric 3 x 2 x 2 array.
std::vector<listing::Variable>& arrays() {
    // The arrays are built once, on the first input, and live for the whole run, so whatever a
    // handler writes into them is still there for every later input.
    static std::vector<listing::Variable> vars = [] {
        std::vector<listing::Variable> v(3);
        v[0].type = listing::kVarNumber | listing::kVarArrayBit;
        v[0].dim1 = 6;
        v[1].type = listing::kVarString | listing::kVarArrayBit;
        v[1].dim1 = 5;
        v[2].type = listing::kVarNumber | listing::kVarArrayBit;
        v[2].dim1 = 3;
        v[2].dim2 = 2;
        v[2].dim3 = 2;
        // Each array gets its own number_word: 0, 2 and 4 for i = 0, 1 and 2.
        for (uint16_t i = 0; i < 3; ++i) v[i].number_word = static_cast<uint16_t>(i << 1);
        // Without storage the arrays cannot be pushed at all, so the run stops here rather than
        // feeding handlers arrays with no storage behind them.
        if (!runtime::allocate_variable_storage(v)) std::abort();
        // Element 2 of the string array holds a short non-empty text, so string handlers that read
        // elements meet at least one real value.
        std::strcpy(runtime::string_element(v[1], 2), "text");
        return v;
    }();
    return vars;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to choose a handler with, and reading data[0] would go out of
    // bounds.
    if (size == 0) return 0;
    std::vector<listing::Variable>& vars = arrays();
    // Every input starts from the same value stack, so leftovers of the previous handler cannot
    // count toward this one's result.
    runtime::reset_values();
    runtime::set_error_display(false);
    // For example, a first byte equal to kHandlerCount + 1 picks the second entry.
    runtime::BuiltinHandler handler = kHandlers[data[0] % kHandlerCount];
    size_t i = 1;
    // Arguments: a kind byte, then 8 bytes of a double, or a length byte and the text's bytes, or
    // an array number (3 and above: none pushed).
    while (i < size) {
        // The kind byte is taken modulo 3: 0 is a number, 1 is a text and 2 is an array.
        uint8_t kind = data[i++] % 3;
        if (kind == 0) {
            double x = 0.0;
            // A double cut short by the end of the input takes only the bytes that are left; the
            // rest of its representation stays zero. With 3 bytes left, only the first 3 bytes of
            // x are filled.
            size_t n = size - i < sizeof x ? size - i : sizeof x;
            std::memcpy(&x, data + i, n);
            i += n;
            runtime::push_number(x);
        } else if (kind == 1) {
            // A missing length byte gives an empty text, and a length past the end is clipped: a
            // length of 200 with 5 bytes left gives a 5-byte text.
            size_t n = i < size ? data[i++] : 0;
            if (n > size - i) n = size - i;
            // The text may hold any bytes, including NUL and bytes that are not valid characters.
            runtime::push_string(std::string_view(reinterpret_cast<const char*>(data + i), n));
            i += n;
        } else if (i < size) {
            // With the number taken modulo 4, one value in four pushes no array, so handlers also
            // meet missing array arguments.
            uint8_t which = data[i++] % 4;
            if (which < 3) runtime::push_array(&vars[which]);
        }
    }
    // The handler pops its own arguments; there may be fewer or more than it expects, and of the
    // wrong kinds.
    handler();
    // The handler must leave at least one value behind; aborting reports the input as a failure.
    if (runtime::value_stack().tag_count == 0) std::abort();
    return 0;
}
