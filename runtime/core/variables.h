// Variable storage during a run: one zero-filled block holding every variable's value, and the
// access to scalar values and array elements that the evaluator and the built-ins share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/listing/listing.h"

namespace zant::runtime {

// Gives every variable of the table its storage (strings 81 bytes, numbers 8, numeric array
// elements 8, string array elements one buffer pointer each), zero-filled. False when the total
// exceeds listing::kMaxStorageBytes or memory is short; then no variable has storage.
[[nodiscard]] bool allocate_variable_storage(std::span<listing::Variable> table);
// Releases the storage and every string element buffer; the table is forgotten.
void release_variable_storage();

namespace detail {
extern std::span<listing::Variable> g_variable_table;
extern uint32_t g_storage_generation;
}  // namespace detail
// The table of the running listing (empty when no run has storage).
inline std::span<listing::Variable> variable_table() { return detail::g_variable_table; }
// Changes whenever storage is given or released, never to 0: what was learnt about the table and
// its storage (where a variable's value lies) holds while the generation stays the same.
inline uint32_t storage_generation() { return detail::g_storage_generation; }

// Count of non-zero dimensions (0 for a scalar).
int dimension_count(const listing::Variable& v);

// Scalar storage. Require storage and the right kind.
inline double* number_value(listing::Variable& v) { return reinterpret_cast<double*>(v.value); }
inline char* string_value(listing::Variable& v) {  // 81 bytes
    return reinterpret_cast<char*>(v.value);
}

// Element index of subscripts (first varies fastest), or -1 when a subscript is not below its
// dimension. Only the array's own number of subscripts is read.
int64_t element_index(const listing::Variable& v, std::span<const uint16_t> subscripts);
double* numeric_element(listing::Variable& v, uint64_t index);
// The element's 81-byte buffer, created on first use; null when memory is short (error 188 has
// been reported).
char* string_element(listing::Variable& v, uint64_t index);
// The element's text without creating its buffer ("" for an element never written).
const char* peek_string_element(const listing::Variable& v, uint64_t index);

}  // namespace zant::runtime
