// Test helper: records every message the runtime shows, and resets the runtime state per test.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"

namespace zant::runtime::testing {

struct ShownMessage {
    std::string text;
    uint8_t attr;
};

inline std::vector<ShownMessage>& shown_messages() {
    static std::vector<ShownMessage> shown;
    return shown;
}

inline void record_message(std::string_view text, uint8_t attr) {
    shown_messages().push_back({std::string(text), attr});
}

// Fresh value stack and error state, messages recorded instead of shown.
inline void reset_runtime_for_test() {
    reset_values();
    reset_runtime_errors();
    shown_messages().clear();
    set_message_line_hook(record_message);
}

}  // namespace zant::runtime::testing
