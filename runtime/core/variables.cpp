// Variable storage: one block, each variable's part aligned to 8 bytes so doubles and element
// pointers are accessed directly.
#include "runtime/core/variables.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/runtime_errors.h"

namespace zant::runtime {

namespace detail {
std::span<listing::Variable> g_variable_table;
// Starts at 1 and next_generation skips 0, so 0 never matches a live generation.
uint32_t g_storage_generation = 1;
}  // namespace detail

namespace {

void next_generation() {
    // After 0xFFFFFFFF the increment wraps to 0, which is replaced by 1.
    if (++detail::g_storage_generation == 0) detail::g_storage_generation = 1;
}

using listing::kStringBytes;
using listing::kVarNumber;
using listing::kVarString;

// block holds every variable's value; element_buffers own the string-array element buffers whose
// pointers sit in block. Assigning a fresh Storage frees both.
struct Storage {
    std::unique_ptr<uint8_t[]> block;
    std::vector<std::unique_ptr<char[]>> element_buffers;
};
Storage g_storage;

// Types other than string and number get 0 bytes and so no storage. A numeric array of 10 elements
// takes 80 bytes, a string array of 10 takes 10 pointers.
uint64_t storage_bytes(const listing::Variable& v) {
    uint8_t base = v.type & ~listing::kVarArrayBit;
    if (base != kVarString && base != kVarNumber) return 0;
    if (!v.is_array()) return base == kVarString ? kStringBytes : sizeof(double);
    // String elements hold a pointer to their buffer, taken on first use.
    uint64_t each = base == kVarString ? sizeof(char*) : sizeof(double);
    return v.element_count() * each;
}

// Rounds up to a multiple of 8: 81 gives 88, 8 stays 8, 0 stays 0.
uint64_t aligned(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

}  // namespace

// The first pass sums the aligned sizes and checks the limit after each variable, so the sum stops
// before it can grow without bound. The second pass hands out offsets in the same order. The zero
// fill makes numbers 0, strings empty and element pointers null.
bool allocate_variable_storage(std::span<listing::Variable> table) {
    release_variable_storage();
    uint64_t total = 0;
    for (const listing::Variable& v : table) {
        total += aligned(storage_bytes(v));
        if (total > listing::kMaxStorageBytes) return false;
    }
    // An empty table still gets an 8-byte block; the trailing () zero-fills it.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total == 0 ? 8 : total]());
    if (!block) return false;
    uint64_t offset = 0;
    for (listing::Variable& v : table) {
        uint64_t bytes = storage_bytes(v);
        v.value = bytes == 0 ? nullptr : block.get() + offset;
        offset += aligned(bytes);
    }
    g_storage.block = std::move(block);
    detail::g_variable_table = table;
    next_generation();
    return true;
}

void release_variable_storage() {
    // Value pointers are cleared before the block is freed, so no variable is left pointing into
    // freed memory.
    for (listing::Variable& v : detail::g_variable_table) v.value = nullptr;
    detail::g_variable_table = {};
    g_storage = Storage{};
    next_generation();
}

int dimension_count(const listing::Variable& v) {
    return (v.dim1 != 0) + (v.dim2 != 0) + (v.dim3 != 0);
}

int64_t element_index(const listing::Variable& v, std::span<const uint16_t> subscripts) {
    // Missing dimensions count as 1. With dims 3 by 4, subscripts (2,1) give 2 + 1*3 = 5.
    // Subscripts beyond those given count as 0.
    const uint16_t dims[3] = {v.dim1, v.dim2 ? v.dim2 : uint16_t{1}, v.dim3 ? v.dim3 : uint16_t{1}};
    int n = dimension_count(v);
    int64_t index = 0;
    int64_t stride = 1;
    for (int i = 0; i < n && i < static_cast<int>(subscripts.size()); ++i) {
        if (subscripts[i] >= dims[i]) return -1;
        index += subscripts[i] * stride;
        stride *= dims[i];
    }
    return index;
}

double* numeric_element(listing::Variable& v, uint64_t index) {
    return reinterpret_cast<double*>(v.value) + index;
}

char* string_element(listing::Variable& v, uint64_t index) {
    // The buffer is owned by element_buffers while the slot holds its raw pointer, so the buffer
    // lives until storage is released.
    char** slot = reinterpret_cast<char**>(v.value) + index;
    if (*slot == nullptr) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStringBytes]());
        if (!buffer) {
            show_out_of_memory();
            return nullptr;
        }
        *slot = buffer.get();
        g_storage.element_buffers.push_back(std::move(buffer));
    }
    return *slot;
}

const char* peek_string_element(const listing::Variable& v, uint64_t index) {
    // Never allocates, so reading an unwritten element leaves its slot null.
    const char* const* slot = reinterpret_cast<const char* const*>(v.value) + index;
    return *slot != nullptr ? *slot : "";
}

}  // namespace zant::runtime
