// The compiled form of every expression: the token set, its property table and the CodeBlock that
// holds one token stream. The compiler, render_code, validate_code_block and the evaluator all read
// token sizes and texts from the one table here.
//
// CodeBlock layout (all multi-byte values little-endian):
//   OFFSET  SIZE    MEANING
//   0       2       length: number of token bytes that follow
//   2       length  the token stream, ending with TK_END; bytes after the first TK_END mean nothing
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zant::expr {

// The compiler's working stream; the stored format never holds more from a compilation.
inline constexpr size_t kCodeBufferBytes = 138;
// Longest source text of one expression (the compiler's 80-byte source buffer less its NUL).
inline constexpr size_t kMaxSourceLength = 79;
// Operand of a field reference that means "the currently selected table".
inline constexpr uint16_t kCurrentWorkArea = 0xFFFF;
// Bit that turns TK_NUMVAR/TK_STRVAR into the array forms (a subscript list follows).
inline constexpr uint8_t kArrayBit = 0x80;

// clang-format off
enum TokenCode : uint8_t {
    TK_END       = 0,    // -                 end of text or ";"
    TK_LT        = 1,    // -                 "<"
    TK_LE        = 2,    // -                 "<="
    TK_GT        = 3,    // -                 ">"
    TK_GE        = 4,    // -                 ">="
    TK_EQ        = 5,    // -                 "="
    TK_NE        = 6,    // -                 "<>"
    TK_AND       = 7,    // -                 "&"
    TK_OR        = 8,    // -                 "|"
    TK_NOT       = 9,    // -                 "!"
    TK_LPAREN    = 10,   // -                 "("
    TK_RPAREN    = 11,   // -                 ")"
    TK_MUL       = 12,   // -                 "*"
    TK_DIV       = 13,   // -                 "/" (also typed as character 246)
    TK_ADD       = 14,   // -                 "+"
    TK_SUB       = 15,   // -                 binary "-"
    TK_COMMA     = 16,   // -                 ","
    TK_POW       = 17,   // -                 "^"
    TK_NUMELEM   = 18,   // -                 evaluator only: numeric subscript operator; shown "#"
    TK_STRELEM   = 19,   // -                 evaluator only: string subscript operator; shown "#$"
    TK_ASSIGN    = 20,   // -                 ":="
    TK_LBRACKET  = 21,   // -                 "["
    TK_RBRACKET  = 22,   // -                 "]"
    TK_NEG       = 23,   // -                 unary "-"
    TK_SPACE     = 24,   // -                 one space as typed
    TK_FUNC      = 26,   // u16 index         built-in function call (index 0-183)
    TK_STRING    = 27,   // text NUL          string constant without its quotes
    TK_NUMVAR    = 28,   // u16 var           numeric scalar variable
    TK_STRVAR    = 29,   // u16 var           string scalar variable
    TK_HASH      = 30,   // -                 "#" whole-array dimension mark
    TK_INT8      = 31,   // u8 text NUL       integer 0-127 and its source text
    TK_INT16     = 32,   // u16 text NUL      integer 128-65535 and its source text
    TK_INT32     = 33,   // u32 text NUL      integer 65536-4294967295 and its source text
    TK_REAL      = 35,   // f64 text NUL      any other number and its source text
    TK_NUMFIELD  = 36,   // u16 var text NUL  "@" numeric table field (var selects the table or 0xFFFF)
    TK_STRFIELD  = 37,   // u16 var text NUL  "@$" character table field
    TK_NUMARRAY  = 156,  // u16 var           numeric array variable; "[" follows
    TK_STRARRAY  = 157,  // u16 var           string array variable; "[" follows
};

// The class the compiler gives each scanned token; the checking rules walk these.
enum TokenClass : uint8_t {
    CL_NONE      = 0,
    CL_NUMBER    = 1,    // numeric constant
    CL_STRING    = 2,    // string constant
    CL_NUMFUNC   = 3,    // built-in function not ending in "$"
    CL_STRFUNC   = 4,    // built-in function ending in "$"
    CL_STRVAR    = 5,    // other name ending in "$"
    CL_NUMVAR    = 6,    // other name
    CL_STRFIELD  = 7,    // "@$" field reference
    CL_NUMFIELD  = 8,    // "@" field reference
    CL_COMPARE   = 9,    // < <= > >= = <>
    CL_ARITH     = 10,   // + - * / ^
    CL_LOGIC     = 11,   // & | !
    CL_ASSIGN    = 12,   // :=
    CL_LPAREN    = 13,
    CL_RPAREN    = 14,
    CL_LBRACKET  = 15,
    CL_RBRACKET  = 16,
    CL_COMMA     = 17,
    CL_HASH      = 18,
    CL_END       = 19,   // ";" or the end of the text
};
// clang-format on

// What follows a token's code byte.
enum class Operand : uint8_t {
    None,      // nothing
    Index,     // 16-bit function index
    Variable,  // 16-bit variable number
    Text,      // NUL-terminated text
    Int8,      // 1-byte value, then NUL-terminated source text
    Int16,     // 2-byte value, then text
    Int32,     // 4-byte value, then text
    Real,      // 8-byte double, then text
    Field,     // 16-bit variable number or 0xFFFF, then NUL-terminated field name
};

struct TokenInfo {
    bool known = false;  // a code the stream may hold; others are skipped as one byte
    Operand operand = Operand::None;
    TokenClass cls = CL_NONE;  // class of operator tokens; names and constants vary
    uint8_t priority = 9;      // operator_priority (operators.h) of the code
    std::string_view text;     // what render_code shows for a fixed-text token
};

// Properties of every code byte, indexed by the byte.
const TokenInfo& token_info(uint8_t code);

// Bytes of the fixed-size value that follows the code (before any text).
constexpr size_t operand_value_bytes(Operand op) {
    switch (op) {
        case Operand::Index:
        case Operand::Variable:
        case Operand::Int16:
        case Operand::Field: return 2;
        case Operand::Int8: return 1;
        case Operand::Int32: return 4;
        case Operand::Real: return 8;
        case Operand::None:
        case Operand::Text: return 0;
    }
    return 0;
}
constexpr bool operand_has_text(Operand op) {
    return op == Operand::Text || op == Operand::Int8 || op == Operand::Int16 ||
           op == Operand::Int32 || op == Operand::Real || op == Operand::Field;
}

// One token as found in a stream.
struct Token {
    uint8_t code = TK_END;
    size_t offset = 0;      // of the code byte
    size_t next = 0;        // offset just past the token (and its text's NUL)
    uint16_t operand = 0;   // 16-bit operand (function index, variable number), else 0
    std::string_view text;  // the token's text operand, without its NUL
};

// Reads the token at `offset` of `stream`. Every read is bounded by the stream: a value or text
// running past its end (a text without its NUL) is reported as false. Unknown codes are one byte.
[[nodiscard]] bool read_token(std::span<const uint8_t> stream, size_t offset, Token& out);

// The stored form of one compiled expression.
struct CodeBlock {
    std::vector<uint8_t> tokens;  // `length` bytes of token stream

    uint16_t length() const { return static_cast<uint16_t>(tokens.size()); }
    std::span<const uint8_t> stream() const { return tokens; }
    bool operator==(const CodeBlock&) const = default;
};

}  // namespace zant::expr
