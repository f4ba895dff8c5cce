// Index key expressions: a small dBASE-style language of field names, constants, operators and
// fourteen functions. A key is compiled once for the table current at that moment and evaluated
// for every record whose key is needed; both use only the engine's expression work area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zant::table {

// The compiled form: code 3 and the table slot as a double, code 2 with the source text (and its
// NUL), then the code in reverse postfix order (operator, right operand, left operand).
using CompiledKey = std::vector<uint8_t>;

// Token codes of the compiled form.
namespace key_code {
constexpr uint8_t kTrue = 0, kFalse = 1, kChar = 2, kNumber = 3, kAdd = 4, kSub = 5, kMul = 6,
                  kDiv = 7, kPow = 8, kAnd = 9, kOr = 10, kNot = 11, kGe = 12, kLe = 13, kGt = 14,
                  kLt = 15, kEq = 16, kNe = 17, kContains = 18, kDate = 19, kDtoc = 20, kCtod = 21,
                  kRecno = 22, kReccount = 23, kTime = 24, kStr = 25, kVal = 26, kSubstr = 27,
                  kIif = 28, kDeleted = 29, kUpper = 31, kDtos = 32, kSoundex = 33, kField = 81;
}  // namespace key_code

// Compiles `text` for the current table. False after reporting the error (715-732 range).
[[nodiscard]] bool expr_compile(std::string_view text, CompiledKey& out);

// The result of an evaluation: it lies at the start of the work area.
struct KeyValue {
    char type = 'C';  // 'C', 'N', 'D' or 'L'
    size_t length = 0;
    const uint8_t* data = nullptr;
    double number() const;
};
// Evaluates with the key's table made current for the time of the evaluation. False after
// reporting the error; an empty key reports 722.
[[nodiscard]] bool expr_eval(const CompiledKey& key, KeyValue& out);
// The source text kept in a compiled key.
std::string expr_source(const CompiledKey& key);
// The table slot a key was compiled for.
int16_t expr_table(const CompiledKey& key);

}  // namespace zant::table
