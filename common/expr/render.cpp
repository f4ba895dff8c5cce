// render_code: one bounded walk over the stream, texts taken from the token table.
#include "common/expr/render.h"

#include "common/expr/functions.h"

namespace zant::expr {
namespace {

// Writes the variable's name, or "_" when there is no scope or the scope gives an empty name for
// `number`.
void append_variable(std::string& out, uint16_t number, const VariableScope* variables) {
    std::string_view name = variables ? variables->variable_name(number) : std::string_view();
    if (name.empty())
        out += '_';
    else
        out += name;
}

std::string render(std::span<const uint8_t> stream, const VariableScope* variables, size_t limit) {
    std::string out;
    size_t offset = 0;
    Token t;
    // The size is checked before each token, so the token that carries the text past `limit` is
    // still written in full. With 67, a text of 67 characters takes one more token, and one of 68
    // takes none.
    while (out.size() <= limit && read_token(stream, offset, t)) {
        // Moving to t.next keeps each read inside the stream; a read that fails ends the text.
        offset = t.next;
        const TokenInfo& info = token_info(t.code);
        switch (t.code) {
            case TK_END: return out;
            case TK_FUNC: out += t.operand < kFunctionCount ? function_name(t.operand) : "?"; break;
            case TK_STRING:
                out += '"';
                out += t.text;
                out += '"';
                break;
            case TK_NUMVAR:
            case TK_STRVAR:
            case TK_NUMARRAY:
            case TK_STRARRAY: append_variable(out, t.operand, variables); break;
            case TK_NUMFIELD:
            case TK_STRFIELD:
                out += t.code == TK_STRFIELD ? "@$" : "@";
                // A field on another work area is written as that work area's variable name and a
                // dot before the field name.
                if (t.operand != kCurrentWorkArea) {
                    append_variable(out, t.operand, variables);
                    out += '.';
                }
                out += t.text;
                break;
            default:
                // Constants show their source text; operators their fixed text; unknown codes
                // nothing.
                out += operand_has_text(info.operand) ? t.text : info.text;
                break;
        }
    }
    return out;
}

}  // namespace

std::string render_code(std::span<const uint8_t> stream, const VariableScope* variables) {
    // SIZE_MAX: the size check never stops the walk.
    return render(stream, variables, SIZE_MAX);
}

std::string render_code_for_display(std::span<const uint8_t> stream,
                                    const VariableScope* variables) {
    return render(stream, variables, kRenderDisplayLimit);
}

}  // namespace zant::expr
