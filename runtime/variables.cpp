// Variable storage: one block, each variable's part aligned to 8 bytes so doubles and element
// pointers are accessed directly.
#include "runtime/variables.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/runtime_errors.h"

namespace zant::runtime {

namespace {

// The low seven bits of a variable's type hold one of these codes, and kArrayBit marks an array;
// any other code gets no storage at all.
constexpr uint8_t kTypeString = 1;
constexpr uint8_t kTypeNumber = 2;
constexpr uint8_t kArrayBit = 0x80;
constexpr size_t kStringBytes = 81;
constexpr uint16_t kErrOutOfMemory = 188;

// `block` owns every variable's fixed part, and `element_buffers` owns the string element buffers
// made on first use. `table` is the span whose `value` pointers point into `block`, kept so that
// release can clear them.
struct Storage {
    std::unique_ptr<uint8_t[]> block;
    std::vector<std::unique_ptr<char[]>> element_buffers;
    std::span<listing::Variable> table;
};
Storage g_storage;

// A scalar string takes kStringBytes and a scalar number one double. An array takes its element
// count times a pointer (strings) or a double (numbers); for example, a number array of 3 by 4
// takes 12 * 8 = 96 bytes.
uint64_t storage_bytes(const listing::Variable& v) {
    uint8_t base = v.type & 0x7F;
    if (base != kTypeString && base != kTypeNumber) return 0;
    if (!is_array(v)) return base == kTypeString ? kStringBytes : sizeof(double);
    uint64_t each = base == kTypeString ? sizeof(char*) : sizeof(double);
    return element_count(v) * each;
}

// Rounds up to a multiple of 8, so 81 becomes 88, and 0 stays 0.
uint64_t aligned(uint64_t n) { return (n + 7) & ~uint64_t{7}; }

}  // namespace

// The limit is checked after each variable is added, so the sum stops as soon as it passes
// kMaxVariableStorage. On either failure nothing is assigned into the new table.
bool allocate_variable_storage(std::span<listing::Variable> table) {
    release_variable_storage();
    uint64_t total = 0;
    for (const listing::Variable& v : table) {
        total += aligned(storage_bytes(v));
        if (total > kMaxVariableStorage) return false;
    }
    // The block is zero-filled, and it is at least 8 bytes even when nothing needs storage.
    // Zeroing leaves every string element pointer null, which string_element takes to mean "not
    // yet allocated".
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[total == 0 ? 8 : total]());
    if (!block) return false;
    uint64_t offset = 0;
    for (listing::Variable& v : table) {
        uint64_t bytes = storage_bytes(v);
        // Parts follow one another at aligned offsets: a string then a number gives offsets 0 and
        // 88.
        v.value = bytes == 0 ? nullptr : block.get() + offset;
        offset += aligned(bytes);
    }
    g_storage.block = std::move(block);
    g_storage.table = table;
    return true;
}

void release_variable_storage() {
    // The pointers are cleared before the block and element buffers are freed, so no variable is
    // left pointing into released memory.
    for (listing::Variable& v : g_storage.table) v.value = nullptr;
    g_storage = Storage{};
}

std::span<listing::Variable> variable_table() { return g_storage.table; }

// Both tests must pass: a zero first dimension means a scalar, even with the array bit set.
bool is_array(const listing::Variable& v) { return v.dim1 != 0 && (v.type & kArrayBit) != 0; }
bool is_string(const listing::Variable& v) { return (v.type & 0x7F) == kTypeString; }

int dimension_count(const listing::Variable& v) {
    return (v.dim1 != 0) + (v.dim2 != 0) + (v.dim3 != 0);
}

// Zero dimensions are skipped, so a scalar counts as 1 element.
uint64_t element_count(const listing::Variable& v) {
    uint64_t n = 1;
    for (uint16_t d : {v.dim1, v.dim2, v.dim3}) {
        if (d != 0) n *= d;
    }
    return n;
}

double* number_value(listing::Variable& v) { return static_cast<double*>(v.value); }
char* string_value(listing::Variable& v) { return static_cast<char*>(v.value); }

// Subscripts count from 0, and the first one varies fastest. With dimensions 3 and 4, subscripts
// (2, 1) give 2 + 1 * 3 = 5. An out-of-range subscript gives -1. Subscripts past the dimension
// count are ignored, and missing ones count as 0.
int64_t element_index(const listing::Variable& v, std::span<const uint16_t> subscripts) {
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
    return static_cast<double*>(v.value) + index;
}

// The 81-byte zeroed buffer is made on first use and owned by the storage until release. If that
// allocation fails, the out-of-memory message is shown and nullptr is returned.
char* string_element(listing::Variable& v, uint64_t index) {
    char** slot = static_cast<char**>(v.value) + index;
    if (*slot == nullptr) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[kStringBytes]());
        if (!buffer) {
            show_runtime_message("--- Out of memory ---", kErrOutOfMemory, kRuntimeErrorAttr);
            return nullptr;
        }
        *slot = buffer.get();
        g_storage.element_buffers.push_back(std::move(buffer));
    }
    return *slot;
}

// Never allocates: an element not yet written reads as the empty string.
const char* peek_string_element(const listing::Variable& v, uint64_t index) {
    const char* const* slot = static_cast<const char* const*>(v.value) + index;
    return *slot != nullptr ? *slot : "";
}

}  // namespace zant::runtime
