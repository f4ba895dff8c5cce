// The pool that listing objects come from: zero-filled memory handed out by bumping a pointer in
// large blocks, released all together. Nothing is freed one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zant::listing {

class NodePool {
  public:
    NodePool() = default;
    ~NodePool();
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // Zero-filled memory aligned for any listing object (8 bytes). Null for a request of 0 bytes (a
    // caller's error) and when memory ran out; the latter also sets out_of_memory().
    void* allocate(size_t bytes);

    // A value-initialised T in pool memory. T must not need destruction.
    template <class T>
    T* make() {
        static_assert(std::is_trivially_destructible_v<T>);
        static_assert(alignof(T) <= kAlign);
        void* p = allocate(sizeof(T));
        return p ? new (p) T() : nullptr;
    }
    // A NUL-terminated copy of the text.
    char* copy_string(std::string_view text);

    // Releases every block, including the large requests served apart.
    void clear();

    bool out_of_memory() const { return out_of_memory_; }
    void clear_out_of_memory() { out_of_memory_ = false; }
    size_t bytes_in_use() const { return in_use_; }
    // For tests: refuse requests once `bytes` are in use (0 = no limit).
    void set_limit(size_t bytes) { limit_ = bytes; }

  private:
    // Listing objects hold pointers, 16-bit fields and doubles at most.
    static constexpr size_t kAlign = 8;
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kLargeRequest = kBlockBytes / 4;

    std::vector<void*> blocks_;  // every block and large request, freed at clear()
    uint8_t* next_ = nullptr;    // free space of the current block
    size_t free_ = 0;
    size_t in_use_ = 0;
    size_t limit_ = 0;
    bool out_of_memory_ = false;
};

}  // namespace zant::listing
