// Slot pools: the table engine keeps open tables, open indexes and cached index blocks in pools of
// slots addressed by signed 16-bit indexes (-1 is none). A slot in use sits in a doubly linked
// chain through its `next` and `previous` links; free slots form a list through `next`. A pool
// grows by its growth step when full, but never past the byte budget a pool had on the original
// 16-bit machine (65,504 bytes with its 8-byte header), so the number of open tables stays what
// users know.
#pragma once

#include <cstdint>
#include <vector>

namespace zant::table {

// Largest pool, header included.
constexpr int kMaxPoolBytes = 0xFFE0;
constexpr int kPoolHeaderBytes = 8;

enum class PoolStatus { Ok, TooLarge };

template <class T>
class SlotPool {
  public:
    struct Slot {
        int16_t next = -1;
        int16_t previous = -1;
        bool in_use = false;
        T payload{};
    };

    // Values below 1 are taken as 1. Fails (TooLarge) when the pool would pass kMaxPoolBytes.
    [[nodiscard]] PoolStatus createblk(int capacity, int slot_bytes, int growth) {
        capacity = capacity < 1 ? 1 : capacity;
        slot_bytes_ = slot_bytes < 1 ? 1 : slot_bytes;
        growth_ = growth < 1 ? 1 : growth;
        slots_.clear();
        if (!fits(capacity)) return PoolStatus::TooLarge;
        slots_.resize(capacity);
        chain_free_from(0);
        first_free_ = 0;
        return PoolStatus::Ok;
    }

    // Takes the first free slot (growing first when none is free), resets its payload and links it
    // directly after `after` (-1: a chain of its own). Returns the slot or -1 when the pool cannot
    // grow (`status` says why).
    int16_t allocblk(int16_t after, PoolStatus& status) {
        status = PoolStatus::Ok;
        if (first_free_ >= capacity()) {
            int grown = capacity() + growth_;
            if (!fits(grown)) {
                status = PoolStatus::TooLarge;
                return -1;
            }
            int old = capacity();
            slots_.resize(grown);
            chain_free_from(old);
            first_free_ = static_cast<int16_t>(old);
        }
        int16_t s = first_free_;
        first_free_ = slots_[s].next;
        slots_[s] = Slot{};
        slots_[s].in_use = true;
        link_after(after, s);
        return s;
    }

    // Unlinks and frees the slot; returns its former predecessor, else its successor, else -1;
    // -2 for a slot that is not in use.
    int16_t free_blk(int16_t s) {
        if (!in_use(s)) return -2;
        int16_t r = unlinkblk(s);
        slots_[s] = Slot{};
        slots_[s].next = first_free_;
        first_free_ = s;
        return r;
    }

    // Unlinks without freeing; the slot's links become -1. Returns as free_blk.
    int16_t unlinkblk(int16_t s) {
        if (!in_use(s)) return -2;
        Slot& x = slots_[s];
        int16_t prev = x.previous, next = x.next;
        if (prev >= 0) slots_[prev].next = next;
        if (next >= 0) slots_[next].previous = prev;
        x.next = x.previous = -1;
        return prev >= 0 ? prev : next;
    }

    // Links `s` directly after `anchor` (alone when the anchor is -1). With `swap` and a valid
    // anchor the two exchange places. Nothing happens when anchor == s or s < 0.
    int16_t linkblk(int16_t anchor, int16_t s, bool swap) {
        if (s < 0 || anchor == s || !in_use(s)) return s;
        (void)unlinkblk(s);
        link_after(anchor, s);
        if (swap && anchor >= 0) {
            (void)unlinkblk(anchor);
            link_after(s, anchor);
        }
        return s;
    }

    bool in_use(int16_t s) const { return s >= 0 && s < capacity() && slots_[s].in_use; }
    T& operator[](int16_t s) { return slots_[s].payload; }
    const T& operator[](int16_t s) const { return slots_[s].payload; }
    int16_t next(int16_t s) const { return slots_[s].next; }
    int16_t previous(int16_t s) const { return slots_[s].previous; }
    int capacity() const { return static_cast<int>(slots_.size()); }
    int slot_bytes() const { return slot_bytes_; }

  private:
    bool fits(int slots) const {
        return slots <= INT16_MAX && slots * slot_bytes_ + kPoolHeaderBytes <= kMaxPoolBytes;
    }
    void chain_free_from(int from) {
        for (int i = from; i < capacity(); ++i) {
            slots_[i] = Slot{};
            slots_[i].next = static_cast<int16_t>(i + 1);
        }
    }
    void link_after(int16_t anchor, int16_t s) {
        Slot& x = slots_[s];
        if (anchor < 0 || !in_use(anchor)) {
            x.next = x.previous = -1;
            return;
        }
        x.previous = anchor;
        x.next = slots_[anchor].next;
        if (x.next >= 0) slots_[x.next].previous = s;
        slots_[anchor].next = s;
    }

    std::vector<Slot> slots_;
    int16_t first_free_ = 0;
    int slot_bytes_ = 1;
    int growth_ = 1;
};

}  // namespace zant::table
