// Bump allocation in 64 KiB blocks. Large requests get blocks of their own, which are remembered
// like the others so that clearing the pool after a run (or a chained load) gives everything back.
#include "common/listing/node_pool.h"

#include <cstdlib>
#include <cstring>

namespace zant::listing {

NodePool::~NodePool() { clear(); }

void* NodePool::allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    const size_t size = (bytes + kAlign - 1) & ~(kAlign - 1);
    if (size < bytes || (limit_ != 0 && in_use_ + size > limit_)) {
        out_of_memory_ = true;
        return nullptr;
    }
    if (size >= kLargeRequest) {
        void* p = std::calloc(1, size);
        if (p == nullptr) {
            out_of_memory_ = true;
            return nullptr;
        }
        blocks_.push_back(p);
        in_use_ += size;
        return p;
    }
    if (size > free_) {
        void* block = std::calloc(1, kBlockBytes);
        if (block == nullptr) {
            out_of_memory_ = true;
            return nullptr;
        }
        blocks_.push_back(block);
        next_ = static_cast<uint8_t*>(block);
        free_ = kBlockBytes;
    }
    void* p = next_;
    next_ += size;
    free_ -= size;
    in_use_ += size;
    return p;
}

char* NodePool::copy_string(std::string_view text) {
    auto* p = static_cast<char*>(allocate(text.size() + 1));
    if (p != nullptr && !text.empty()) std::memcpy(p, text.data(), text.size());
    return p;
}

void NodePool::clear() {
    for (void* b : blocks_) std::free(b);
    blocks_.clear();
    next_ = nullptr;
    free_ = 0;
    in_use_ = 0;
    out_of_memory_ = false;
}

}  // namespace zant::listing
