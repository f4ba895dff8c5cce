// Turns a token stream back into the text the author typed, with function names in the current
// display case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "common/expr/code_block.h"
#include "common/expr/variables.h"

namespace zant::expr {

// On-screen expression lines stop before a token once the text holds more than this many
// characters (the outliner's line width).
inline constexpr size_t kRenderDisplayLimit = 67;

// The whole text of `stream`, up to its first TK_END or its end, whichever comes first. Every read
// stays inside the stream; a token cut short by the end of the stream ends the text. Variable
// names come from `variables` ("_" when no variable has the number, or when `variables` is null);
// a function index outside the table shows as "?". Editing, printing and export use this form:
// it recompiles to the same stream.
std::string render_code(std::span<const uint8_t> stream, const VariableScope* variables);
inline std::string render_code(const CodeBlock& block, const VariableScope* variables) {
    return render_code(block.stream(), variables);
}

// The form shown in a line of the outliner or the debugger: rendering stops before a token when
// the text already holds more than kRenderDisplayLimit characters.
std::string render_code_for_display(std::span<const uint8_t> stream,
                                    const VariableScope* variables);

}  // namespace zant::expr
