// Checks a compiled expression read from a file before anything evaluates or renders it.
#pragma once

#include <cstdint>
#include <span>

#include "common/expr/variables.h"

namespace zant::listing {
class Listing;
}

namespace zant::expr {

// True when `tokens` (the `length` bytes of one CodeBlock, without the length word) is a stream
// the evaluator can run safely against a variable table of the given shapes:
//   - every token, operand and NUL-terminated text lies inside the block, and a TK_END comes
//     before the block's end (bytes after the first TK_END are not looked at);
//   - function indexes are below 184;
//   - variable numbers are below variables.size() and name a variable of the token's kind
//     (numeric or string, scalar or array; a field reference's table selector is a numeric scalar);
//   - an array token is followed by "[" and its subscripts or "#" marks match its dimensions;
//     "#" marks appear only as a whole-array argument; brackets and parentheses pair up.
// The loader refuses a listing holding a block for which this is false (error 201).
[[nodiscard]] bool validate_code_block(std::span<const uint8_t> tokens,
                                       std::span<const VariableShape> variables);
// The same against the listing's variable table; this is the loader's listing::CodeValidator.
[[nodiscard]] bool validate_code_block(const listing::Listing& listing,
                                       std::span<const uint8_t> tokens);

}  // namespace zant::expr
