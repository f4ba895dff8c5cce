// The library's run state, shared by its source files.
#pragma once

#include <cstdint>

#include "runtime/builtins/library.h"

namespace zant::builtins::internal {

struct LibraryState {
    uint32_t random = 1;
    DateSettings dates;
};
LibraryState& state();

}  // namespace zant::builtins::internal
