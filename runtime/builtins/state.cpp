// The library's run state and its start values.
#include "platform/dos.h"
#include "runtime/builtins/library.h"
#include "runtime/builtins/library_internal.h"

namespace zant::builtins {

namespace internal {

LibraryState& state() {
    static LibraryState s;
    return s;
}

}  // namespace internal

void reset_library_state() {
    internal::LibraryState& s = internal::state();
    s = internal::LibraryState{};
    plat::dos::Country country = plat::dos::country();
    s.dates.format = country.date_format <= 2 ? country.date_format + 1 : 1;
    s.dates.date_separator = country.date_sep;
    s.dates.time_separator = country.time_sep;
}

}  // namespace zant::builtins
