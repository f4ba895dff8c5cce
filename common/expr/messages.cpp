// Texts of the compiler's messages 204-234.
#include "common/expr/messages.h"

#include <array>

namespace zant::expr {
namespace {

// kMessages[0] is message 204, so a message number minus this constant is its index. The
// static_assert below pins the table's last entry to kErrIllegalVariableName, so adding a message
// also means moving that check to the new last constant.
constexpr int kFirstMessage = kErrOneDimArrayExpected;

// clang-format off
constexpr std::array<std::string_view, 31> kMessages = {
    "One dimensional array expected",    // 204
    "Two dimensional array expected",    // 205
    "Three dimensional array expected",  // 206
    "'[' expected",                      // 207
    "')' expected",                      // 208
    "')' not expected",                  // 209
    "',' expected",                      // 210
    "']' expected",                      // 211
    "End of expression expected",        // 212
    "':=' expected",                     // 213
    "':=' not expected",                 // 214
    "Unknown function",                  // 215
    "'#' expected",                      // 216
    "Illegal LValue",                    // 217
    "Illegal use of function",           // 218
    "Numeric array expected",            // 219
    "Numeric expression expected",       // 220
    "No closing quote",                  // 221
    "'(' expected",                      // 222
    "Operator expected",                 // 223
    "Test operator expected",            // 224
    "Text array expected",               // 225
    "String expression expected",        // 226
    "String operator expected",          // 227
    "Token stack overflow",              // 228
    "Unknown character",                 // 229
    "Variable expected",                 // 230
    "Illegal number of dimensions",      // 231
    "Invalid database field",            // 232
    "Numeric variable required",         // 233
    "Illegal variable name",             // 234
};
// clang-format on
static_assert(kFirstMessage + kMessages.size() - 1 == kErrIllegalVariableName);

}  // namespace

// Worked example: 231 gives index 27, "Illegal number of dimensions".
std::string_view compiler_message(int number) {
    // Numbers outside 204-234, kErrUnknownSymbol among them, give an empty view instead of
    // indexing past the table.
    if (number < kFirstMessage || number > kErrIllegalVariableName) return {};
    return kMessages[static_cast<size_t>(number - kFirstMessage)];
}

}  // namespace zant::expr
