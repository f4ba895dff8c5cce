// Stand-in for the token set until the expression library is in the tree.
#pragma once

#include <cstdint>

namespace zant::expr {
enum TokenCode : uint8_t {
    TK_END = 0, TK_LT = 1, TK_LE = 2, TK_GT = 3, TK_GE = 4, TK_EQ = 5, TK_NE = 6, TK_AND = 7,
    TK_OR = 8, TK_NOT = 9, TK_LPAREN = 10, TK_RPAREN = 11, TK_MUL = 12, TK_DIV = 13, TK_ADD = 14,
    TK_SUB = 15, TK_COMMA = 16, TK_POW = 17, TK_ASSIGN = 20, TK_LBRACKET = 21, TK_RBRACKET = 22,
    TK_NEG = 23, TK_SPACE = 24, TK_FUNC = 26, TK_STRING = 27, TK_NUMVAR = 28, TK_STRVAR = 29,
    TK_HASH = 30, TK_INT8 = 31, TK_INT16 = 32, TK_INT32 = 33, TK_REAL = 35, TK_NUMFIELD = 36,
    TK_STRFIELD = 37, TK_NUMARRAY = 156, TK_STRARRAY = 157,
};
constexpr int kFunctionCount = 184;
// Operand bytes after the code, and whether a NUL-terminated text follows them.
inline int token_operand_bytes(uint8_t code) {
    switch (code) {
        case TK_FUNC: case TK_NUMVAR: case TK_STRVAR: case TK_NUMARRAY: case TK_STRARRAY:
        case TK_NUMFIELD: case TK_STRFIELD: case TK_INT16: return 2;
        case TK_INT8: return 1;
        case TK_INT32: return 4;
        case TK_REAL: return 8;
        default: return 0;
    }
}
inline bool token_has_text(uint8_t code) {
    return code == TK_STRING || code == TK_INT8 || code == TK_INT16 || code == TK_INT32 ||
           code == TK_REAL || code == TK_NUMFIELD || code == TK_STRFIELD;
}
}  // namespace zant::expr
