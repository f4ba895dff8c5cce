// The token property table and the bounded token reader.
#include "common/expr/code_block.h"

#include <cstring>

#include "common/bytes.h"
#include "common/expr/operators.h"

namespace zant::expr {
namespace {

// One row per known code; a code absent from kRows keeps the table's default entry.
struct Row {
    uint8_t code;
    Operand operand;
    TokenClass cls;
    std::string_view text;
};

// clang-format off
constexpr Row kRows[] = {
    // code          operand            class         text
    {TK_END,         Operand::None,     CL_END,       ""},
    {TK_LT,          Operand::None,     CL_COMPARE,   "<"},
    {TK_LE,          Operand::None,     CL_COMPARE,   "<="},
    {TK_GT,          Operand::None,     CL_COMPARE,   ">"},
    {TK_GE,          Operand::None,     CL_COMPARE,   ">="},
    {TK_EQ,          Operand::None,     CL_COMPARE,   "="},
    {TK_NE,          Operand::None,     CL_COMPARE,   "<>"},
    {TK_AND,         Operand::None,     CL_LOGIC,     "&"},
    {TK_OR,          Operand::None,     CL_LOGIC,     "|"},
    {TK_NOT,         Operand::None,     CL_LOGIC,     "!"},
    {TK_LPAREN,      Operand::None,     CL_LPAREN,    "("},
    {TK_RPAREN,      Operand::None,     CL_RPAREN,    ")"},
    {TK_MUL,         Operand::None,     CL_ARITH,     "*"},
    {TK_DIV,         Operand::None,     CL_ARITH,     "/"},
    {TK_ADD,         Operand::None,     CL_ARITH,     "+"},
    {TK_SUB,         Operand::None,     CL_ARITH,     "-"},
    {TK_COMMA,       Operand::None,     CL_COMMA,     ","},
    {TK_POW,         Operand::None,     CL_ARITH,     "^"},
    {TK_NUMELEM,     Operand::None,     CL_NONE,      "#"},
    {TK_STRELEM,     Operand::None,     CL_NONE,      "#$"},
    {TK_ASSIGN,      Operand::None,     CL_ASSIGN,    ":="},
    {TK_LBRACKET,    Operand::None,     CL_LBRACKET,  "["},
    {TK_RBRACKET,    Operand::None,     CL_RBRACKET,  "]"},
    {TK_NEG,         Operand::None,     CL_ARITH,     "-"},
    {TK_SPACE,       Operand::None,     CL_NONE,      " "},
    {TK_FUNC,        Operand::Index,    CL_NONE,      ""},
    {TK_STRING,      Operand::Text,     CL_STRING,    ""},
    {TK_NUMVAR,      Operand::Variable, CL_NUMVAR,    ""},
    {TK_STRVAR,      Operand::Variable, CL_STRVAR,    ""},
    {TK_HASH,        Operand::None,     CL_HASH,      "#"},
    {TK_INT8,        Operand::Int8,     CL_NUMBER,    ""},
    {TK_INT16,       Operand::Int16,    CL_NUMBER,    ""},
    {TK_INT32,       Operand::Int32,    CL_NUMBER,    ""},
    {TK_REAL,        Operand::Real,     CL_NUMBER,    ""},
    {TK_NUMFIELD,    Operand::Field,    CL_NUMFIELD,  ""},
    {TK_STRFIELD,    Operand::Field,    CL_STRFIELD,  ""},
    {TK_NUMARRAY,    Operand::Variable, CL_NUMVAR,    ""},
    {TK_STRARRAY,    Operand::Variable, CL_STRVAR,    ""},
};
// clang-format on

constexpr std::array<TokenInfo, 256> make_table() {
    // Value-initialised entries have known false and Operand::None, so an unlisted code such as
    // 25, 34 or 158 reads as a one-byte token.
    std::array<TokenInfo, 256> table{};
    // The priority 9 written here is replaced in the loop below.
    for (const Row& r : kRows) table[r.code] = TokenInfo{true, r.operand, r.cls, 9, r.text};
    // Priorities are set for all 256 codes, listed or not, from operator_priority.
    for (size_t c = 0; c < table.size(); ++c) {
        table[c].priority = static_cast<uint8_t>(operator_priority(static_cast<uint16_t>(c)));
    }
    return table;
}

// Built at compile time, so token_info never runs make_table.
constexpr std::array<TokenInfo, 256> kTokenTable = make_table();
static_assert(kTokenTable[TK_NUMARRAY].known && !kTokenTable[25].known && !kTokenTable[34].known);
// The array codes are the scalar codes with the top bit set: 28 | 0x80 = 156 and 29 | 0x80 = 157.
static_assert((TK_NUMVAR | kArrayBit) == TK_NUMARRAY && (TK_STRVAR | kArrayBit) == TK_STRARRAY);

}  // namespace

// Any byte is a valid index, since the table has 256 entries.
const TokenInfo& token_info(uint8_t code) { return kTokenTable[code]; }

bool read_token(std::span<const uint8_t> stream, size_t offset, Token& out) {
    // Covers an empty stream as well.
    if (offset >= stream.size()) return false;
    // Resets operand and text, so a token without them carries no value from an earlier read.
    out = Token{};
    out.code = stream[offset];
    out.offset = offset;
    const TokenInfo& info = kTokenTable[out.code];
    size_t pos = offset + 1;
    size_t value_bytes = operand_value_bytes(info.operand);
    // pos is at most the stream size here because offset is below it, so the subtraction cannot
    // wrap.
    if (value_bytes > stream.size() - pos) return false;
    // Only two-byte values land in out.operand. One-, four- and eight-byte values are stepped over
    // and must be read from the stream right after the code byte.
    if (value_bytes == 2) out.operand = get_u16le(stream.data() + pos);
    pos += value_bytes;
    if (operand_has_text(info.operand)) {
        // The search for the NUL is bounded by the stream's end.
        const void* nul = std::memchr(stream.data() + pos, 0, stream.size() - pos);
        if (nul == nullptr) return false;
        size_t end = static_cast<size_t>(static_cast<const uint8_t*>(nul) - stream.data());
        // The text views the stream's own bytes, so it is valid only as long as the stream is.
        out.text = std::string_view(reinterpret_cast<const char*>(stream.data() + pos), end - pos);
        pos = end + 1;
    }
    // For a field stored as FF FF 'A' 'G' 'E' 0 at offset 0, next is 7: one code byte, two value
    // bytes, three characters and the NUL.
    out.next = pos;
    return true;
}

}  // namespace zant::expr
