// Starting programs in place of this one or as children.
#include "platform/process.h"

#include "platform/env.h"
#include "platform/internal.h"

namespace zant::plat {
namespace detail {
bool load_handoff() { return false; }
}  // namespace detail

namespace proc {

dos::Err exec_replace(std::string_view, std::string_view) { return dos::kInvalidFunction; }

dos::Res<int> spawn_wait(std::string_view, std::string_view, const std::vector<std::string>&) {
    return {0, dos::kInvalidFunction};
}

std::string comspec() { return env::get("COMSPEC").value_or(""); }

}  // namespace proc
}  // namespace zant::plat
