// The expression compiler's own messages, by number.
#pragma once

#include <string_view>

namespace zant::expr {

// clang-format off
inline constexpr int kErrOneDimArrayExpected    = 204;
// The numbers run without gaps from 204 to 234, in the same order as the texts in messages.cpp,
// which finds a text by subtracting 204. Any new or moved number must keep the constants and the
// table in step.
inline constexpr int kErrTwoDimArrayExpected    = 205;
inline constexpr int kErrThreeDimArrayExpected  = 206;
inline constexpr int kErrLBracketExpected       = 207;
inline constexpr int kErrRParenExpected         = 208;
inline constexpr int kErrRParenNotExpected      = 209;
inline constexpr int kErrCommaExpected          = 210;
inline constexpr int kErrRBracketExpected       = 211;
inline constexpr int kErrEndExpected            = 212;
inline constexpr int kErrAssignExpected         = 213;
inline constexpr int kErrAssignNotExpected      = 214;
inline constexpr int kErrUnknownFunction        = 215;
inline constexpr int kErrHashExpected           = 216;
inline constexpr int kErrIllegalLValue          = 217;
inline constexpr int kErrIllegalUseOfFunction   = 218;
inline constexpr int kErrNumericArrayExpected   = 219;
inline constexpr int kErrNumericExprExpected    = 220;
inline constexpr int kErrNoClosingQuote         = 221;
inline constexpr int kErrLParenExpected         = 222;
inline constexpr int kErrOperatorExpected       = 223;
inline constexpr int kErrTestOperatorExpected   = 224;
inline constexpr int kErrTextArrayExpected      = 225;
inline constexpr int kErrStringExprExpected     = 226;
inline constexpr int kErrStringOperatorExpected = 227;
inline constexpr int kErrTokenStackOverflow     = 228;
inline constexpr int kErrUnknownCharacter       = 229;
inline constexpr int kErrVariableExpected       = 230;
// The listing-scope test gets this when one name is used both as a plain variable and with an
// index, as in "P + Q > Q[1]".
inline constexpr int kErrIllegalDimensions      = 231;
inline constexpr int kErrInvalidDatabaseField   = 232;
inline constexpr int kErrNumericVariableRequired = 233;
// The last number with a text; compiler_message returns an empty view for anything above it.
inline constexpr int kErrIllegalVariableName    = 234;
// clang-format on

// The unnumbered "Unknown symbol : %s" of the runtime's compiler carries this number.
inline constexpr int kErrUnknownSymbol = 0;

// The %s takes the symbol's name, giving e.g. "Unknown symbol : MISSING".
inline constexpr std::string_view kUnknownSymbolFormat = "Unknown symbol : %s";

// The text of compiler message `number` (204-234), or an empty view for any other number.
std::string_view compiler_message(int number);

}  // namespace zant::expr
