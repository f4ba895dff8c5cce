// Compiler errors on the message line.
#include "common/ui/compile_error.h"

#include "common/ui/messages.h"

namespace zant::ui {

bool show_compile_error(const expr::Compiler& compiler) {
    if (!compiler.has_error() || !compiler.error_shown()) return false;
    const expr::CompileError& e = compiler.error();
    show_error_at(e.number, static_cast<int>(e.column), e.text);
    return true;
}

}  // namespace zant::ui
