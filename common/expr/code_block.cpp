// The token property table and the bounded token reader.
#include "common/expr/code_block.h"

#include <cstring>

#include "common/bytes.h"

namespace zant::expr {
namespace {

struct Row {
    uint8_t code;
    Operand operand;
    TokenClass cls;
    uint8_t priority;
    std::string_view text;
};

// clang-format off
constexpr Row kRows[] = {
    // code          operand            class         prio text
    {TK_END,         Operand::None,     CL_END,       9,   ""},
    {TK_LT,          Operand::None,     CL_COMPARE,   5,   "<"},
    {TK_LE,          Operand::None,     CL_COMPARE,   5,   "<="},
    {TK_GT,          Operand::None,     CL_COMPARE,   5,   ">"},
    {TK_GE,          Operand::None,     CL_COMPARE,   5,   ">="},
    {TK_EQ,          Operand::None,     CL_COMPARE,   5,   "="},
    {TK_NE,          Operand::None,     CL_COMPARE,   5,   "<>"},
    {TK_AND,         Operand::None,     CL_LOGIC,     4,   "&"},
    {TK_OR,          Operand::None,     CL_LOGIC,     3,   "|"},
    {TK_NOT,         Operand::None,     CL_LOGIC,     9,   "!"},
    {TK_LPAREN,      Operand::None,     CL_LPAREN,    1,   "("},
    {TK_RPAREN,      Operand::None,     CL_RPAREN,    2,   ")"},
    {TK_MUL,         Operand::None,     CL_ARITH,     7,   "*"},
    {TK_DIV,         Operand::None,     CL_ARITH,     7,   "/"},
    {TK_ADD,         Operand::None,     CL_ARITH,     6,   "+"},
    {TK_SUB,         Operand::None,     CL_ARITH,     6,   "-"},
    {TK_COMMA,       Operand::None,     CL_COMMA,     8,   ","},
    {TK_POW,         Operand::None,     CL_ARITH,     9,   "^"},
    {TK_NUMELEM,     Operand::None,     CL_NONE,      9,   "#"},
    {TK_STRELEM,     Operand::None,     CL_NONE,      9,   "#$"},
    {TK_ASSIGN,      Operand::None,     CL_ASSIGN,    2,   ":="},
    {TK_LBRACKET,    Operand::None,     CL_LBRACKET,  1,   "["},
    {TK_RBRACKET,    Operand::None,     CL_RBRACKET,  2,   "]"},
    {TK_NEG,         Operand::None,     CL_ARITH,     9,   "-"},
    {TK_SPACE,       Operand::None,     CL_NONE,      9,   " "},
    {TK_FUNC,        Operand::Index,    CL_NONE,      9,   ""},
    {TK_STRING,      Operand::Text,     CL_STRING,    9,   ""},
    {TK_NUMVAR,      Operand::Variable, CL_NUMVAR,    9,   ""},
    {TK_STRVAR,      Operand::Variable, CL_STRVAR,    9,   ""},
    {TK_HASH,        Operand::None,     CL_HASH,      9,   "#"},
    {TK_INT8,        Operand::Int8,     CL_NUMBER,    9,   ""},
    {TK_INT16,       Operand::Int16,    CL_NUMBER,    9,   ""},
    {TK_INT32,       Operand::Int32,    CL_NUMBER,    9,   ""},
    {TK_REAL,        Operand::Real,     CL_NUMBER,    9,   ""},
    {TK_NUMFIELD,    Operand::Field,    CL_NUMFIELD,  9,   ""},
    {TK_STRFIELD,    Operand::Field,    CL_STRFIELD,  9,   ""},
    {TK_NUMARRAY,    Operand::Variable, CL_NUMVAR,    9,   ""},
    {TK_STRARRAY,    Operand::Variable, CL_STRVAR,    9,   ""},
};
// clang-format on

constexpr std::array<TokenInfo, 256> make_table() {
    std::array<TokenInfo, 256> table{};
    for (const Row& r : kRows) table[r.code] = TokenInfo{true, r.operand, r.cls, r.priority, r.text};
    return table;
}

constexpr std::array<TokenInfo, 256> kTokenTable = make_table();
static_assert(kTokenTable[TK_NUMARRAY].known && !kTokenTable[25].known && !kTokenTable[34].known);
static_assert((TK_NUMVAR | kArrayBit) == TK_NUMARRAY && (TK_STRVAR | kArrayBit) == TK_STRARRAY);

}  // namespace

const TokenInfo& token_info(uint8_t code) { return kTokenTable[code]; }

bool read_token(std::span<const uint8_t> stream, size_t offset, Token& out) {
    if (offset >= stream.size()) return false;
    out = Token{};
    out.code = stream[offset];
    out.offset = offset;
    const TokenInfo& info = kTokenTable[out.code];
    size_t pos = offset + 1;
    size_t value_bytes = operand_value_bytes(info.operand);
    if (value_bytes > stream.size() - pos) return false;
    if (value_bytes == 2) out.operand = get_u16le(stream.data() + pos);
    pos += value_bytes;
    if (operand_has_text(info.operand)) {
        const void* nul = std::memchr(stream.data() + pos, 0, stream.size() - pos);
        if (nul == nullptr) return false;
        size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - stream.data());
        out.text = std::string_view(reinterpret_cast<const char*>(stream.data() + pos), end - pos);
        pos = end + 1;
    }
    out.next = pos;
    return true;
}

}  // namespace zant::expr
