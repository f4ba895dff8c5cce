// Shows the expression compiler's errors on the message line, pointing at the character they
// concern in the input field.
#pragma once

#include "common/expr/compiler.h"

namespace zant::ui {

// When the compiler's last failure is to be shown (error_shown()), marks the cell of the error
// column in the field set by set_error_field with attribute 4Eh and shows the message. Returns
// whether anything was shown.
bool show_compile_error(const expr::Compiler& compiler);

}  // namespace zant::ui
