// NDX indexes: header and node checks, a per-index block cache, the path from the root to the
// current leaf entry, search, skip, insert with splits, delete, the mark of a change and the
// write-through of its blocks, and the check walk. The rebuild from the table is ndx_rebuild.cpp.
#include "runtime/table/ndx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "common/bytes.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx_format.h"
#include "runtime/table/ndx_internal.h"

namespace zant::table {

namespace dos = plat::dos;
using namespace ndx_fmt;
using namespace ndx_internal;

std::vector<std::unique_ptr<Ndx>> ndx_internal::g_ndx;

bool ndx_internal::write_at(dos::Handle h, uint64_t offset, const uint8_t* p, size_t n) {
    auto r = dos::write_at(h, offset, std::span<const uint8_t>(p, n));
    return r.ok() && r.value == n;
}

namespace {

// Blocks kept per index before the cache is written back and emptied.
constexpr size_t kCacheLimit = 16384;

bool read_at(dos::Handle h, uint64_t offset, uint8_t* p, size_t n) {
    auto r = dos::read_at(h, offset, std::span<uint8_t>(p, n));
    return r.ok() && r.value == n;
}

// ---- header ----------------------------------------------------------------------------------

// Checks the header bytes and takes its fields. False when the file is not an index.
bool parse_header(Ndx& x, const uint8_t* h) {
    int key_length = get_u16le(h + kKeyLength);
    int max_keys = get_u16le(h + kMaxKeys);
    int entry = get_u16le(h + kEntrySize);
    if (key_length < 1 || key_length > kMaxKeyLength) return false;
    if (entry != entry_size(key_length) || max_keys != static_cast<int>(kNodeRoom) / entry)
        return false;
    if (max_keys < kMinKeysPerBlock || max_keys > kMaxKeysPerBlock) return false;
    if (std::memchr(h + kExpression, 0, kExpressionBytes) == nullptr) return false;
    uint32_t root = get_u32le(h + kRoot), next_free = get_u32le(h + kNextFree);
    if (root < 1 || root >= next_free || next_free > 0x7FFFFFu) return false;
    bool numeric = get_u16le(h + kKeyType) != 0;
    if (numeric && key_length != 8) return false;
    x.key_length = key_length;
    x.max_keys = max_keys;
    x.entry_size = entry;
    x.root = root;
    x.next_free = next_free;
    x.numeric = numeric;
    x.unique = get_u16le(h + kUnique) != 0;
    x.update = get_u16le(h + kUpdate);
    return true;
}

}  // namespace

void ndx_internal::store_header(int16_t s) {
    Ndx& x = X(s);
    uint8_t* h = S(s).header.data();
    put_u32le(h + kRoot, x.root);
    put_u32le(h + kNextFree, x.next_free);
    put_u16le(h + kKeyLength, static_cast<uint16_t>(x.key_length));
    put_u16le(h + kMaxKeys, static_cast<uint16_t>(x.max_keys));
    put_u16le(h + kKeyType, x.numeric ? 1 : 0);
    put_u16le(h + kEntrySize, static_cast<uint16_t>(x.entry_size));
    put_u16le(h + kUpdate, x.update);
    put_u16le(h + kUnique, x.unique ? 256 : 0);
    h[kUpdating] = x.marked ? 1 : 0;
}

namespace {

int not_index(int16_t s) {
    db_error(kErrNotIndex, {S(s).name});
    return -1;
}

}  // namespace

// ---- blocks ----------------------------------------------------------------------------------

int ndx_internal::write_block(int16_t s, Block& b) {
    if (!b.changed) return 0;
    if (!write_at(S(s).handle, uint64_t{b.number} * kBlock, b.image, kBlock)) {
        db_error(kErrWriting, {S(s).name});
        return -1;
    }
    b.changed = false;
    return 0;
}

int ndx_internal::write_back(int16_t s) {
    BlockCache& cache = X(s).cache;
    int status = 0;
    for (uint32_t n : cache.dirty) {
        if (Block* b = cache.find(n); b && write_block(s, *b) != 0) status = -1;
    }
    if (status == 0) {
        cache.dirty.clear();
    } else {
        std::erase_if(cache.dirty, [&](uint32_t n) {
            Block* b = cache.find(n);
            return b == nullptr || !b->changed;
        });
    }
    return status;
}

namespace {

// Writes the header as it is in memory. False after reporting 703.
bool write_header(int16_t s) {
    store_header(s);
    if (!write_at(S(s).handle, 0, S(s).header.data(), kHeader)) {
        db_error(kErrWriting, {S(s).name});
        return false;
    }
    return true;
}

// True while the owner table holds its file lock: nobody else may change the table or its indexes.
bool owner_holds_file(int16_t s) {
    int16_t t = S(s).owner;
    return dbf_is_open(t) && E().tables[t].lock_state == LockState::File;
}

// Checks a node just read: its count and, in a branch, every child pointer.
bool node_sound(Ndx& x, Block& b) {
    uint32_t k = count_of(b);
    if (k > static_cast<uint32_t>(x.max_keys)) return false;
    if (is_leaf(x, b)) return true;
    for (uint32_t i = 0; i <= k; ++i) {
        uint32_t c = child_of(x, b, static_cast<int>(i));
        if (c < 1 || c >= x.next_free) return false;
    }
    return true;
}

// The block from the cache or the file; nullptr after reporting an error.
Block* get(int16_t s, uint32_t number) {
    Ndx& x = X(s);
    if (Block* cached = x.cache.find(number)) return cached;
    if (number < 1 || number >= x.next_free) {
        not_index(s);
        return nullptr;
    }
    auto b = std::make_unique<Block>();
    std::memset(b->image, 0, kImageBytes);
    b->number = number;
    if (!read_at(S(s).handle, uint64_t{number} * kBlock, b->image, kBlock)) {
        db_error(kErrReading, {S(s).name});
        return nullptr;
    }
    if (!node_sound(x, *b)) {
        not_index(s);
        return nullptr;
    }
    Block* p = b.get();
    x.cache.put(std::move(b));
    return p;
}

Block* new_block(int16_t s) {
    Ndx& x = X(s);
    auto b = std::make_unique<Block>();
    std::memset(b->image, 0, kImageBytes);
    b->number = x.next_free++;
    Block* p = b.get();
    x.cache.put(std::move(b));
    x.cache.changed(*p);
    return p;
}

// Keeps the cache within its limit between operations.
int trim_cache(int16_t s) {
    Ndx& x = X(s);
    if (x.cache.size() < kCacheLimit) return 0;
    int r = write_back(s);
    x.cache.clear();
    return r;
}

// ---- keys ------------------------------------------------------------------------------------

// The stored key against the given one: <0, 0, >0.
int compare_key(Ndx& x, const uint8_t* stored, const NdxKey& key) {
    if (x.numeric) {
        double v;
        std::memcpy(&v, stored, 8);
        return v < key.number ? -1 : (v > key.number ? 1 : 0);
    }
    size_t n = std::min<size_t>(key.length, static_cast<size_t>(x.key_length));
    return E().compare.block(stored, key.text, n);
}

// First entry whose key is not less (or, with `after`, greater) than the key.
int bound(Ndx& x, Block& b, const NdxKey& key, bool after) {
    int lo = 0, hi = static_cast<int>(count_of(b));
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int c = compare_key(x, key_of(x, b, mid), key);
        if (c < 0 || (after && c == 0)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// ---- the path --------------------------------------------------------------------------------

// Descends from `level` (already on the path) to a leaf, taking the first or last pointers.
bool descend_edge(int16_t s, bool last) {
    Ndx& x = X(s);
    for (;;) {
        Level& l = x.path.back();
        Block* b = get(s, l.block);
        if (!b) return false;
        int k = static_cast<int>(count_of(*b));
        if (is_leaf(x, *b)) {
            l.position = last ? std::max(k - 1, 0) : 0;
            return true;
        }
        if (x.path.size() >= kMaxDepth) return not_index(s), false;
        uint32_t c = child_of(x, *b, l.position);
        x.path.push_back({c, 0});
        Block* cb = get(s, c);
        if (!cb) return false;
        if (last) x.path.back().position = static_cast<int>(count_of(*cb));
    }
}

bool descend_key(int16_t s, const NdxKey& key, bool after) {
    Ndx& x = X(s);
    x.path.clear();
    uint32_t number = x.root;
    for (;;) {
        if (x.path.size() >= kMaxDepth) return not_index(s), false;
        Block* b = get(s, number);
        if (!b) return false;
        int pos = bound(x, *b, key, after);
        x.path.push_back({number, pos});
        if (is_leaf(x, *b)) return true;
        number = child_of(x, *b, pos);
    }
}

// One entry forwards or backwards from the current leaf entry. False at either end (the path
// then stays where it was) or after an error (`error` set).
bool step(int16_t s, int dir, bool& error) {
    Ndx& x = X(s);
    error = false;
    for (int guard = 0; guard < 1 << 20; ++guard) {
        Block* leaf = get(s, x.path.back().block);
        if (!leaf) return error = true, false;
        int k = static_cast<int>(count_of(*leaf));
        int& pos = x.path.back().position;
        if (dir > 0 && pos + 1 < k) return ++pos, true;
        if (dir < 0 && pos > 0 && pos - 1 < k) return --pos, true;
        // Up to the first level that allows a step in that direction.
        size_t level = x.path.size() - 1;
        bool found = false;
        while (level > 0) {
            --level;
            Block* b = get(s, x.path[level].block);
            if (!b) return error = true, false;
            int bk = static_cast<int>(count_of(*b));
            int p = x.path[level].position;
            if (dir > 0 ? p < bk : p > 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            if (dir > 0) pos = k;
            return false;
        }
        x.path.resize(level + 1);
        x.path[level].position += dir;
        Block* b = get(s, x.path[level].block);
        if (!b) return error = true, false;
        if (x.path.size() >= kMaxDepth) return not_index(s), error = true, false;
        uint32_t c = child_of(x, *b, x.path[level].position);
        x.path.push_back({c, 0});
        Block* cb = get(s, c);
        if (!cb) return error = true, false;
        if (dir < 0 && !is_leaf(x, *cb)) x.path.back().position = static_cast<int>(count_of(*cb));
        if (!descend_edge(s, dir < 0)) return error = true, false;
        Block* nl = get(s, x.path.back().block);
        if (!nl) return error = true, false;
        if (count_of(*nl) > 0) return true;
        // An empty leaf on the way: keep stepping.
        x.path.back().position = dir > 0 ? -1 : 0;
    }
    not_index(s);
    error = true;
    return false;
}

// The current leaf entry, or nullptr when past the end or not positioned.
const uint8_t* current_entry(int16_t s) {
    Ndx& x = X(s);
    if (x.path.empty()) return nullptr;
    Block* b = x.cache.find(x.path.back().block);
    if (b == nullptr) b = get(s, x.path.back().block);
    if (!b) return nullptr;
    int pos = x.path.back().position;
    if (pos < 0 || pos >= static_cast<int>(count_of(*b)) || !is_leaf(x, *b)) return nullptr;
    return entry(x, *b, pos);
}

int begin_op(int16_t s) {
    if (!valid(s)) return -1;
    if (ndx_lock_header(s) != 0) return -1;
    return trim_cache(s);
}

// ---- insert and delete -----------------------------------------------------------------------

struct Entry {
    uint32_t child = 0;
    uint32_t record = 0;
    uint8_t key[kMaxKeyLength + 8] = {};
};

void put_entry(Ndx& x, uint8_t* p, const Entry& e) {
    std::memset(p, 0, static_cast<size_t>(x.entry_size));
    put_u32le(p + kEntryChild, e.child);
    put_u32le(p + kEntryRecord, e.record);
    std::memcpy(p + kEntryKey, e.key, static_cast<size_t>(x.key_length));
}
Entry get_entry(Ndx& x, const uint8_t* p) {
    Entry e;
    e.child = get_u32le(p + kEntryChild);
    e.record = get_u32le(p + kEntryRecord);
    std::memcpy(e.key, p + kEntryKey, static_cast<size_t>(x.key_length));
    return e;
}

// Puts an entry at `pos` of a block with room for it, moving the entries from there (in a
// branch also its rightmost pointer) up by one.
void put_in(Ndx& x, Block& b, bool leaf, int pos, const Entry& e) {
    int k = static_cast<int>(count_of(b));
    int used = leaf ? k : k + 1;
    size_t es = static_cast<size_t>(x.entry_size);
    std::memmove(entry(x, b, pos + 1), entry(x, b, pos), es * static_cast<size_t>(used - pos));
    put_entry(x, entry(x, b, pos), e);
    set_count(b, static_cast<uint32_t>(k + 1));
    // Bytes past the last pointer are not significant; keep the block image clean.
    std::memset(b.image + kBlock, 0, kImageBytes - kBlock);
    x.cache.changed(b);
}

int insert_at(int16_t s, size_t level, int pos, const Entry& e) {
    Ndx& x = X(s);
    Block* b = get(s, x.path[level].block);
    if (!b) return -1;
    int k = static_cast<int>(count_of(*b));
    bool leaf = is_leaf(x, *b) && e.child == 0;
    int used = leaf ? k : k + 1;  // a branch also holds its rightmost pointer
    if (pos < 0 || pos > used) return not_index(s);
    if (k < x.max_keys) {
        put_in(x, *b, leaf, pos, e);
        return 0;
    }
    // Split before inserting: the lower u = k / 2 entries go to a new block, the others stay,
    // moved down; the separator is the new block's last key (in a branch that entry becomes the
    // new block's rightmost pointer). The entry then goes into the half its position falls in.
    std::vector<Entry> all;
    all.reserve(static_cast<size_t>(used));
    for (int i = 0; i < used; ++i) all.push_back(get_entry(x, entry(x, *b, i)));
    uint32_t old_number = b->number;
    Block* nb = new_block(s);
    b = get(s, old_number);
    const int u = k / 2;
    for (int i = 0; i < u; ++i) put_entry(x, entry(x, *nb, i), all[static_cast<size_t>(i)]);
    set_count(*nb, static_cast<uint32_t>(leaf ? u : u - 1));
    std::memset(b->image, 0, kImageBytes);
    for (int i = u; i < used; ++i) put_entry(x, entry(x, *b, i - u), all[static_cast<size_t>(i)]);
    set_count(*b, static_cast<uint32_t>(k - u));
    Entry separator = all[static_cast<size_t>(u - 1)];
    if (pos < u) {
        put_in(x, *nb, leaf, pos, e);
    } else {
        put_in(x, *b, leaf, pos - u, e);
    }
    separator.child = nb->number;
    separator.record = 0;
    x.cache.changed(*nb);
    x.cache.changed(*b);
    if (level == 0) {
        Block* root = new_block(s);
        put_entry(x, entry(x, *root, 0), separator);
        Entry right;
        right.child = old_number;
        put_entry(x, entry(x, *root, 1), right);
        set_count(*root, 1);
        x.root = root->number;
        return 0;
    }
    return insert_at(s, level - 1, x.path[level - 1].position, separator);
}

int remove_at(int16_t s, size_t level, int pos) {
    Ndx& x = X(s);
    Block* b = get(s, x.path[level].block);
    if (!b) return -1;
    int k = static_cast<int>(count_of(*b));
    bool leaf = is_leaf(x, *b);
    int used = leaf ? k : k + 1;
    size_t es = static_cast<size_t>(x.entry_size);
    if (pos < 0 || pos >= used) return not_index(s);
    x.cache.changed(*b);
    if (!leaf && pos == k) {
        // The rightmost pointer goes; the last keyed entry's pointer takes its place.
        if (k > 0) {
            set_count(*b, static_cast<uint32_t>(k - 1));
            std::memset(entry(x, *b, k), 0, es);
            return 0;
        }
    } else {
        std::memmove(entry(x, *b, pos), entry(x, *b, pos + 1),
                     es * static_cast<size_t>(used - pos - 1));
        std::memset(entry(x, *b, used - 1), 0, es);
        if (k > 0) {
            set_count(*b, static_cast<uint32_t>(k - 1));
            if (k - 1 > 0 || !leaf) return 0;  // a branch still holds a pointer
        }
    }
    // The block is empty.
    if (level == 0) {
        std::memset(b->image, 0, kImageBytes);
        return 0;
    }
    return remove_at(s, level - 1, x.path[level - 1].position);
}

}  // namespace

// ---- public operations -----------------------------------------------------------------------

bool ndx_is_open(int16_t s) { return valid(s); }

char ndx_key_type(int16_t s) { return valid(s) ? S(s).key_type : 'C'; }

int16_t ndx_find(std::string_view name) {
    EngineState& e = E();
    if (!e.started) return -1;
    std::string wanted = db_file_name(name, ".NDX");
    for (int16_t i = 0; i < e.indexes.capacity(); ++i) {
        if (valid(i) && S(i).name == wanted) return i;
    }
    return -1;
}

int ndx_lock_header(int16_t s) {
    if (!valid(s)) return -1;
    IndexSlot& slot = S(s);
    if (slot.header_locked) return 0;
    if (db_lock(slot.handle, kLockBase, 1, true) != 0) return -1;
    slot.header_locked = true;
    uint8_t h[kHeader];
    if (!read_at(slot.handle, 0, h, kHeader)) {
        db_error(kErrReading, {slot.name});
        return -1;
    }
    Ndx& x = X(s);
    if (get_u16le(h + kUpdate) != slot.last_update || h[kUpdating] != 0) {
        // Another process changed the index: what this one cached is stale. Changed blocks can
        // only be left after a failed write, which was reported then.
        x.cache.clear();
        x.path.clear();
        Ndx fresh;
        if (!parse_header(fresh, h)) return not_index(s);
        x.root = fresh.root;
        x.next_free = fresh.next_free;
        x.update = fresh.update;
        slot.last_update = fresh.update;
        std::memcpy(slot.header.data(), h, kHeader);
    } else {
        // The root and the next free block are taken from the file at every lock all the same:
        // the header read on opening, without the lock, may have been one a writer had marked,
        // with the counter of its change but the tree from before it.
        uint32_t root = get_u32le(h + kRoot), next_free = get_u32le(h + kNextFree);
        if (root < 1 || root >= next_free || next_free > 0x7FFFFFu) return not_index(s);
        if (root != x.root || next_free != x.next_free) {
            x.path.clear();
            x.root = root;
            x.next_free = next_free;
        }
    }
    if (h[kUpdating] != 0) {
        // A writer was killed between marking the index and settling it: the table may hold a
        // record the index lacks, or the index half a split. Its writers are kept out by this
        // lock, so the index is rebuilt from the table as it stands, without record locks (a
        // writer waiting for this lock may hold one).
        return repair(s);
    }
    return 0;
}

int ndx_mark(int16_t s) {
    if (!valid(s) || ndx_lock_header(s) != 0) return -1;
    Ndx& x = X(s);
    x.change_start = x.next_free;
    if (x.marked) return 0;
    x.marked = true;
    touch(s);
    if (!write_header(s)) {
        x.marked = false;
        x.update = S(s).last_update;
        return -1;
    }
    return 0;
}

int ndx_write_added(int16_t s) {
    if (!valid(s) || !X(s).marked || owner_holds_file(s)) return 0;
    Ndx& x = X(s);
    for (uint32_t n = x.change_start; n < x.next_free; ++n) {
        if (Block* b = x.cache.find(n); b && write_block(s, *b) != 0) return -1;
    }
    return 0;
}

int ndx_settle(int16_t s) {
    if (!valid(s) || !S(s).header_locked || owner_holds_file(s)) return 0;
    return ndx_flush(s);
}

int ndx_abandon(int16_t s) {
    if (!valid(s)) return -1;
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    x.cache.clear();
    x.path.clear();
    x.marked = false;
    x.update = slot.last_update;
    if (!slot.header_locked) return 0;
    slot.header_locked = false;
    return db_unlock(slot.handle, kLockBase, 1);
}

int ndx_discard(int16_t s) {
    if (!valid(s)) return -1;
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    x.cache.clear();
    x.path.clear();
    int status = 0;
    uint8_t h[kHeader];
    Ndx was;
    if (!read_at(slot.handle, 0, h, kHeader) || !parse_header(was, h)) {
        db_error(kErrReading, {slot.name});
        status = -1;
    } else {
        x.root = was.root;
        x.next_free = was.next_free;
        x.marked = false;
        // Blocks the change began to add are cut off again.
        if (dos::seek(slot.handle, int64_t{was.next_free} * kBlock, dos::Whence::Set).err !=
                dos::kOk ||
            dos::truncate(slot.handle) != dos::kOk || !write_header(s)) {
            // The mark may still be in the file: the next lock then rebuilds the index.
            x.update = slot.last_update;
            status = -1;
        } else {
            slot.last_update = x.update;
        }
    }
    if (slot.header_locked) {
        if (db_unlock(slot.handle, kLockBase, 1) != 0) status = -1;
        slot.header_locked = false;
    }
    return status;
}

int ndx_flush(int16_t s) {
    if (s == -1) {
        int16_t t = dbf_current_slot();
        if (!dbf_is_open(t)) return 0;
        int status = 0;
        for (int16_t i = E().tables[t].first_index; i >= 0; i = E().indexes.next(i)) {
            if (ndx_flush(i) != 0) status = -1;
        }
        return status;
    }
    if (!valid(s)) return -1;
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    // The table first: an index without its mark may point at nothing but records in the file.
    int status = dbf_flush_pending(slot.owner);
    if (write_back(s) != 0) status = -1;
    if (slot.header_locked) {
        // The mark goes only with the last of the change's blocks written: a failure leaves it
        // for the next user of the index, who rebuilds it.
        if (status == 0 && (x.update != slot.last_update || x.marked)) {
            bool marked = x.marked;
            x.marked = false;
            if (!write_header(s)) {
                x.marked = marked;
                status = -1;
            } else {
                slot.last_update = x.update;
            }
        }
        if (status != 0) {
            // What is cached may be ahead of the file; the next lock reads it again.
            x.cache.clear();
            x.path.clear();
            x.marked = false;
        }
        if (db_unlock(slot.handle, kLockBase, 1) != 0) status = -1;
        slot.header_locked = false;
    }
    return status;
}

bool ndx_internal::probe_key(int16_t s, char& type, size_t& length) {
    Ndx& x = X(s);
    TableSlot& t = E().tables[S(s).owner];
    std::vector<uint8_t> keep(t.record(), t.record() + t.record_length);
    std::memset(t.record(), ' ', t.record_length);
    KeyValue v;
    bool ok = expr_eval(x.key, v);
    std::memcpy(t.record(), keep.data(), keep.size());
    if (!ok) return false;
    type = v.type;
    length = v.length;
    return true;
}

namespace {

void release_slot(int16_t s) {
    EngineState& e = E();
    IndexSlot& slot = S(s);
    if (slot.handle != dos::kNoHandle) (void)dos::close(slot.handle);
    if (dbf_is_open(slot.owner)) {
        TableSlot& t = e.tables[slot.owner];
        if (t.first_index == s) t.first_index = e.indexes.next(s);
        if (t.selected_index == s) t.selected_index = -1;
    }
    g_ndx[s].reset();
    (void)pool_free(e.indexes, s);
}

// A slot linked at the head of the current table's index chain.
int16_t new_slot(const std::string& file) {
    EngineState& e = E();
    TableSlot& t = e.tables[e.current];
    int16_t head = t.first_index;
    int16_t s = pool_alloc(e.indexes, head);
    if (s < 0) return -1;
    if (head >= 0) e.indexes.linkblk(head, s, true);
    t.first_index = s;
    if (g_ndx.size() < static_cast<size_t>(e.indexes.capacity()))
        g_ndx.resize(static_cast<size_t>(e.indexes.capacity()));
    g_ndx[s] = std::make_unique<Ndx>();
    IndexSlot& slot = S(s);
    slot.name = file;
    slot.owner = e.current;
    slot.handle = dos::kNoHandle;
    return s;
}

}  // namespace

int16_t ndx_open(std::string_view name) {
    EngineState& e = E();
    std::string file = db_file_name(name, ".NDX");
    if (!dbf_is_open(e.current)) {
        db_error(kErrNoDatabase);
        return -1;
    }
    int16_t found = ndx_find(file);
    if (found >= 0) return found;
    int16_t s = new_slot(file);
    if (s < 0) return -1;
    IndexSlot& slot = S(s);
    slot.handle = db_open_file(file, OpenMode::Existing);
    if (slot.handle == dos::kNoHandle) {
        release_slot(s);
        return -1;
    }
    uint8_t h[kHeader];
    bool read = false;
    for (int attempt = 0; attempt < 3 && !read; ++attempt)
        read = read_at(slot.handle, 0, h, kHeader);
    if (!read) {
        db_error(kErrReading, {file});
        release_slot(s);
        return -1;
    }
    Ndx& x = X(s);
    if (!parse_header(x, h)) {
        db_error(kErrNotIndex, {file});
        release_slot(s);
        return -1;
    }
    std::memcpy(slot.header.data(), h, kHeader);
    slot.last_update = x.update;
    const char* text = reinterpret_cast<const char*>(h + kExpression);
    if (!expr_compile(text, x.key)) {
        release_slot(s);
        return -1;
    }
    char type = 'C';
    size_t length = 0;
    if (!probe_key(s, type, length)) {
        release_slot(s);
        return -1;
    }
    if (type == 'L') {
        db_error(kErrLogicalKey, {file});
        release_slot(s);
        return -1;
    }
    if ((type == 'C') != !x.numeric ||
        (type == 'C' && length != static_cast<size_t>(x.key_length))) {
        db_error(kErrKeyChanged, {file});
        release_slot(s);
        return -1;
    }
    slot.key_type = type == 'F' ? 'N' : type;
    if (ndx_select(s) != 0) return s;
    return s;
}

int16_t ndx_create(std::string_view name, std::string_view expression, bool unique,
                   bool keep_existing) {
    EngineState& e = E();
    std::string file = db_file_name(name, ".NDX");
    if (!dbf_is_open(e.current)) {
        db_error(kErrCreating, {file});
        return -1;
    }
    int16_t open = ndx_find(file);
    if (open >= 0) {
        if (keep_existing) {
            db_error(kErrCreating, {file});
            return -1;
        }
        if (ndx_close(open) != 0) return -1;
    }
    if (expression.size() >= kExpressionBytes) {
        db_error(kErrKeyTooLong, {file});
        return -1;
    }
    int16_t s = new_slot(file);
    if (s < 0) return -1;
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    if (!expr_compile(expression, x.key)) {
        release_slot(s);
        return -1;
    }
    slot.handle = db_open_file(file, keep_existing ? OpenMode::CreateNew : OpenMode::Replace);
    if (slot.handle == dos::kNoHandle) {
        release_slot(s);
        return -1;
    }
    slot.header.fill(0);
    std::memcpy(slot.header.data() + kExpression, expression.data(), expression.size());
    x.unique = unique;
    x.root = 1;
    x.next_free = 2;
    x.key_length = 1;
    x.entry_size = entry_size(1);
    x.max_keys = static_cast<int>(kNodeRoom) / x.entry_size;
    store_header(s);
    if (!write_at(slot.handle, 0, slot.header.data(), kHeader)) {
        db_error(kErrWriting, {file});
        release_slot(s);
        return -1;
    }
    if (ndx_rebuild(s) != 0) {
        // A failed build leaves nothing usable: the index is closed, not left half-built.
        if (valid(s)) {
            (void)dos::close(slot.handle);
            slot.handle = dos::kNoHandle;
            slot.header_locked = false;
            release_slot(s);
        }
        return -1;
    }
    (void)ndx_select(s);
    return s;
}

int ndx_close(int16_t s) {
    EngineState& e = E();
    if (!valid(s)) return -1;
    IndexSlot& slot = S(s);
    bool in_chain = false;
    if (dbf_is_open(slot.owner)) {
        for (int16_t i = e.tables[slot.owner].first_index; i >= 0; i = e.indexes.next(i)) {
            if (i == s) in_chain = true;
        }
    }
    if (!in_chain) {
        db_error(kErrClosingIndex, {slot.name});
        return -1;
    }
    int status = ndx_flush(s);
    if (dos::close(slot.handle) != dos::kOk) {
        db_error(kErrClosingIndex, {slot.name});
        status = -1;
    }
    slot.handle = dos::kNoHandle;
    release_slot(s);
    return status;
}

int ndx_select(int16_t s) {
    EngineState& e = E();
    if (!dbf_is_open(e.current)) return 1;
    TableSlot& t = e.tables[e.current];
    int status = 0;
    if (t.selected_index >= 0 && valid(t.selected_index)) {
        if (ndx_flush(t.selected_index) != 0) status = -1;
    }
    t.selected_index = -1;
    if (s < 0) return status;
    if (!valid(s) || S(s).owner != e.current) return 1;
    t.selected_index = s;
    X(s).path.clear();
    return status;
}

int ndx_search(int16_t s, const NdxKey& key) {
    if (begin_op(s) != 0) return -1;
    Ndx& x = X(s);
    if (!descend_key(s, key, false)) return -1;
    const uint8_t* e = current_entry(s);
    if (e == nullptr) {
        // Past the end of this leaf: the next greater key may begin the next one.
        Block* leaf = get(s, x.path.back().block);
        if (!leaf) return -1;
        if (count_of(*leaf) == 0) return 3;
        x.path.back().position = static_cast<int>(count_of(*leaf)) - 1;
        bool error = false;
        if (!step(s, 1, error)) return error ? -1 : 3;
        e = current_entry(s);
        if (e == nullptr) return 3;
    }
    if (compare_key(x, e + kEntryKey, key) != 0) return 2;
    if (x.numeric || key.length >= static_cast<size_t>(x.key_length)) return 0;
    // A shorter text: equal only when the stored key is the text followed by blanks.
    size_t n = static_cast<size_t>(x.key_length);
    while (n > 0 && e[kEntryKey + n - 1] == ' ') --n;
    if (n != key.length) return 1;
    return 0;
}

int ndx_find_entry(int16_t s, const NdxKey& key, int32_t rec_no) {
    int r = ndx_search(s, key);
    if (r < 0 || r >= 2) return r;
    Ndx& x = X(s);
    for (;;) {
        const uint8_t* e = current_entry(s);
        if (e == nullptr) return 4;
        if (compare_key(x, e + kEntryKey, key) != 0) return 1;
        if (static_cast<int32_t>(get_u32le(e + kEntryRecord)) == rec_no) return 0;
        bool error = false;
        if (!step(s, 1, error)) return error ? -1 : 4;
    }
}

namespace {
int go_edge(int16_t s, bool last) {
    if (begin_op(s) != 0) return -1;
    Ndx& x = X(s);
    x.path.clear();
    x.path.push_back({x.root, 0});
    Block* b = get(s, x.root);
    if (!b) return -1;
    if (last && !is_leaf(x, *b)) x.path.back().position = static_cast<int>(count_of(*b));
    if (!descend_edge(s, last)) return -1;
    Block* leaf = get(s, x.path.back().block);
    if (!leaf) return -1;
    if (count_of(*leaf) == 0) {
        // Empty leaves inside a tree are skipped; an empty root leaf is an empty index.
        if (x.path.size() == 1) return 3;
        x.path.back().position = last ? 0 : -1;
        bool error = false;
        if (last) {
            if (!step(s, -1, error)) return error ? -1 : 3;
        } else {
            x.path.back().position = 0;
            x.path.back().position = -1;
            if (!step(s, 1, error)) return error ? -1 : 3;
        }
    }
    return 0;
}
}  // namespace

int ndx_top(int16_t s) { return go_edge(s, false); }

int ndx_bottom(int16_t s) { return go_edge(s, true); }

int32_t ndx_skip(int16_t s, int32_t n) {
    if (begin_op(s) != 0) return -n;
    Ndx& x = X(s);
    if (x.path.empty()) {
        int r = ndx_top(s);
        if (r < 0) return -n;
        if (r == 3) return 0;
    } else if (current_entry(s) == nullptr) {
        int r = ndx_bottom(s);
        if (r < 0) return -n;
        if (r == 3) return 0;
    }
    int dir = n < 0 ? -1 : 1;
    int64_t want = n < 0 ? -int64_t{n} : n;
    int64_t moved = 0;
    while (moved < want) {
        bool error = false;
        if (!step(s, dir, error)) {
            if (error) return -n;
            break;
        }
        ++moved;
    }
    return static_cast<int32_t>(moved * dir);
}

int32_t ndx_recno(int16_t s) {
    if (!valid(s)) return 0;
    const uint8_t* e = current_entry(s);
    return e ? static_cast<int32_t>(get_u32le(e + kEntryRecord)) : 0;
}

int ndx_insert(int16_t s, const NdxKey& key, int32_t rec_no, bool new_record) {
    if (!valid(s)) return -1;
    Ndx& x = X(s);
    // A record just appended cannot have an entry yet; only a unique index must look.
    if (!new_record || x.unique) {
        int r = ndx_find_entry(s, key, rec_no);
        if (r < 0) return -1;
        if (r == 0) return 2;
        if (x.unique && (r == 1 || r == 4)) return 1;
    } else if (begin_op(s) != 0) {
        return -1;
    }
    touch(s);
    // After every equal key: the leaf the key belongs to, after its equal keys.
    if (!descend_key(s, key, true)) return -1;
    Entry e;
    e.record = static_cast<uint32_t>(rec_no);
    if (x.numeric) {
        std::memcpy(e.key, &key.number, 8);
    } else {
        size_t n = std::min<size_t>(key.length, static_cast<size_t>(x.key_length));
        std::memset(e.key, ' ', static_cast<size_t>(x.key_length));
        std::memcpy(e.key, key.text, n);
    }
    size_t leaf = x.path.size() - 1;
    int status = insert_at(s, leaf, x.path[leaf].position, e);
    x.path.clear();
    return status;
}

int ndx_delete(int16_t s, const NdxKey& key, int32_t rec_no) {
    int r = ndx_find_entry(s, key, rec_no);
    if (r < 0) return -1;
    if (r != 0) return 1;
    touch(s);
    Ndx& x = X(s);
    size_t leaf = x.path.size() - 1;
    int status = remove_at(s, leaf, x.path[leaf].position);
    x.path.clear();
    return status;
}

bool ndx_record_key(int16_t s, std::vector<uint8_t>& key) {
    if (!valid(s)) return false;
    Ndx& x = X(s);
    KeyValue v;
    if (!expr_eval(x.key, v)) return false;
    if (x.numeric) {
        double d = 0;
        if (v.type == 'D') {
            char text[8];
            std::memset(text, ' ', 8);
            std::memcpy(text, v.data, std::min<size_t>(v.length, 8));
            int r = dat2dbl(text, d);
            if (r == -1) {
                db_error(kErrIllegalDate, {std::string_view(text, 8)});
                return false;
            }
        } else if (v.type == 'N' || v.type == 'F') {
            d = v.number();
        } else {
            db_error(kErrKeyChanged, {S(s).name});
            return false;
        }
        key.resize(8);
        std::memcpy(key.data(), &d, 8);
        return true;
    }
    if (v.type != 'C') {
        db_error(kErrKeyChanged, {S(s).name});
        return false;
    }
    // Shorter results are padded with blanks, longer ones cut, so that keys never take stale
    // bytes of the work area.
    key.assign(static_cast<size_t>(x.key_length), ' ');
    std::memcpy(key.data(), v.data, std::min(v.length, key.size()));
    return true;
}

// ---- check -----------------------------------------------------------------------------------

std::string ndx_check(std::string_view file_name, std::vector<NdxEntry>* entries) {
    auto data = dos::read_file(file_name);
    if (!data.ok()) return "cannot read";
    const std::vector<uint8_t>& f = data.value;
    if (f.size() < kBlock || f.size() % kBlock != 0) return "size not a multiple of 512";
    Ndx x;
    if (!parse_header(x, f.data())) return "bad header";
    if (x.next_free * kBlock != f.size()) return "next free block does not match the size";
    std::vector<bool> seen(x.next_free, false);
    std::vector<uint8_t> last;
    bool have_last = false;
    std::string problem;
    size_t kl = static_cast<size_t>(x.key_length);
    auto less = [&](const uint8_t* a, const uint8_t* b) {
        if (x.numeric) {
            double da, db;
            std::memcpy(&da, a, 8);
            std::memcpy(&db, b, 8);
            return da < db;
        }
        return std::memcmp(a, b, kl) < 0;
    };
    std::function<void(uint32_t, size_t, const uint8_t*)> walk = [&](uint32_t n, size_t depth,
                                                                     const uint8_t* upper) {
        if (!problem.empty()) return;
        if (n < 1 || n >= x.next_free) {
            problem = "child out of range";
            return;
        }
        if (seen[n]) {
            problem = "block reached twice";
            return;
        }
        if (depth > kMaxDepth) {
            problem = "too deep";
            return;
        }
        seen[n] = true;
        const uint8_t* b = f.data() + n * kBlock;
        uint32_t k = get_u16le(b);
        if (k > static_cast<uint32_t>(x.max_keys)) {
            problem = "too many keys";
            return;
        }
        const uint8_t* e0 = b + kEntries;
        bool leaf = get_u32le(e0) == 0;
        auto at = [&](uint32_t i) { return e0 + i * static_cast<size_t>(x.entry_size); };
        if (leaf) {
            for (uint32_t i = 0; i < k; ++i) {
                const uint8_t* key = at(i) + kEntryKey;
                if (get_u32le(at(i)) != 0) {
                    problem = "child in a leaf";
                    return;
                }
                if (have_last && less(key, last.data())) {
                    problem = "keys out of order";
                    return;
                }
                if (upper && less(upper, key)) {
                    problem = "key above its separator";
                    return;
                }
                last.assign(key, key + kl);
                have_last = true;
                if (entries) entries->push_back({last, get_u32le(at(i) + kEntryRecord)});
            }
            return;
        }
        for (uint32_t i = 0; i <= k; ++i) {
            walk(get_u32le(at(i)), depth + 1, i < k ? at(i) + kEntryKey : upper);
            if (!problem.empty()) return;
            if (i < k && have_last && less(at(i) + kEntryKey, last.data())) {
                problem = "separator below its subtree";
                return;
            }
        }
    };
    walk(x.root, 0, nullptr);
    return problem;
}

}  // namespace zant::table
