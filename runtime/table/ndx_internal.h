// What the B-tree (ndx.cpp) and the rebuild (ndx_rebuild.cpp) of an NDX index share: the state an
// open index keeps beside its pool slot, its cached block images and the node accessors.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "runtime/table/engine.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ndx_format.h"

namespace zant::table::ndx_internal {

// Block images have room for one entry more than a block holds, so that an entry can be shifted
// in before a split; only the first 512 bytes are ever read or written.
constexpr size_t kImageBytes = ndx_fmt::kBlock + 2 * (ndx_fmt::kMaxKeyLength + 8);

struct Block {
    uint32_t number = 0;
    bool changed = false;
    uint8_t image[kImageBytes];
};

// Cached blocks by block number: block numbers are dense (1 to next free - 1).
struct BlockCache {
    std::vector<std::unique_ptr<Block>> slots;
    size_t count = 0;
    // The changed blocks, so that writing them back costs what changed, not what is cached.
    std::vector<uint32_t> dirty;
    Block* find(uint32_t n) const { return n < slots.size() ? slots[n].get() : nullptr; }
    void put(std::unique_ptr<Block> b) {
        uint32_t n = b->number;
        if (n >= slots.size()) slots.resize(std::max<size_t>(n + 1, slots.size() * 2));
        if (!slots[n]) ++count;
        slots[n] = std::move(b);
    }
    size_t size() const { return count; }
    void clear() {
        slots.clear();
        dirty.clear();
        count = 0;
    }
    void changed(Block& b) {
        if (b.changed) return;
        b.changed = true;
        dirty.push_back(b.number);
    }
};

struct Level {
    uint32_t block = 0;
    int position = 0;
};

// What an open index keeps beside its pool slot.
struct Ndx {
    CompiledKey key;
    BlockCache cache;
    std::vector<Level> path;
    uint32_t root = 0;
    uint32_t next_free = 0;
    int key_length = 0;
    int max_keys = 0;
    int entry_size = 0;
    bool numeric = false;
    bool unique = false;
    uint16_t update = 0;
    // The header in the file carries the mark of a change under way.
    bool marked = false;
    // The next free block when the current change began: blocks from here on were added by it.
    uint32_t change_start = 0;
};

// By index slot; set while the slot is in use.
extern std::vector<std::unique_ptr<Ndx>> g_ndx;

inline EngineState& E() { return engine(); }
inline bool valid(int16_t s) {
    return E().started && E().indexes.in_use(s) && static_cast<size_t>(s) < g_ndx.size() &&
           g_ndx[s];
}
inline Ndx& X(int16_t s) { return *g_ndx[s]; }
inline IndexSlot& S(int16_t s) { return E().indexes[s]; }

// ---- nodes: a key count, then entries of child block, record number and key ------------------

inline uint32_t count_of(const Block& b) { return get_u16le(b.image); }
inline void set_count(Block& b, uint32_t k) { put_u32le(b.image, k & 0xFFFF); }
inline uint8_t* entry(Ndx& x, Block& b, int i) {
    return b.image + ndx_fmt::kEntries + static_cast<size_t>(i) * static_cast<size_t>(x.entry_size);
}
inline uint32_t child_of(Ndx& x, Block& b, int i) {
    return get_u32le(entry(x, b, i) + ndx_fmt::kEntryChild);
}
inline bool is_leaf(Ndx& x, Block& b) { return child_of(x, b, 0) == 0; }
inline const uint8_t* key_of(Ndx& x, Block& b, int i) {
    return entry(x, b, i) + ndx_fmt::kEntryKey;
}

// The change counter moves on once per change, from what the file had when the lock was taken.
inline void touch(int16_t s) { X(s).update = static_cast<uint16_t>(S(s).last_update + 1); }

// ---- in ndx.cpp --------------------------------------------------------------------------------

bool write_at(plat::dos::Handle h, uint64_t offset, const uint8_t* p, size_t n);
// Writes a changed block in place. -1 after reporting 703.
int write_block(int16_t s, Block& b);
// Writes every changed block of the cache. -1 after reporting 703.
int write_back(int16_t s);
// Takes the fields of the index into its header image.
void store_header(int16_t s);
// Learns the key's type and length from a blank record of the owner table.
bool probe_key(int16_t s, char& type, size_t& length);

// ---- in ndx_rebuild.cpp ------------------------------------------------------------------------

// Rebuilds an index found marked, in the middle of whatever the owner table's current call was
// doing: its record buffers, position and the current table are kept.
int repair(int16_t s);

}  // namespace zant::table::ndx_internal
