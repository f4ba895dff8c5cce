// Building an NDX index from its table: every record's key through the external sort, then the
// tree written bottom-up in block order; also the repair of an index a killed writer left marked.
#include <algorithm>
#include <cstring>
#include <memory>

#include "common/bytes.h"
#include "runtime/table/dbf.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx.h"
#include "runtime/table/ndx_format.h"
#include "runtime/table/ndx_internal.h"
#include "runtime/table/sorter.h"

namespace zant::table {

namespace dos = plat::dos;
using namespace ndx_fmt;
using namespace ndx_internal;

namespace {

// Writes a tree bottom-up from leaf entries in key order: each level fills one block at a time,
// written out in sequence from block 1 when full, its last key going up a level as a separator.
class TreeWriter {
  public:
    explicit TreeWriter(int16_t s) : s_(s), x_(X(s)), kl_(static_cast<size_t>(x_.key_length)) {}

    // -1 after an error.
    int add(uint32_t record, const uint8_t* key) {
        Pending& leaf = level(0);
        if (leaf.keys == x_.max_keys) {
            uint8_t last[kMaxKeyLength];
            std::memcpy(last, key_of(x_, leaf.block, leaf.keys - 1), kl_);
            uint32_t number = x_.next_free;
            if (write_out(leaf) != 0) return -1;
            if (add_branch(1, number, last) != 0) return -1;
        }
        uint8_t* e = entry(x_, leaf.block, leaf.keys++);
        put_u32le(e + kEntryRecord, record);
        std::memcpy(e + kEntryKey, key, kl_);
        return 0;
    }

    // Writes the partly filled blocks, from the leaves up, and sets the root; a block that would
    // hold a lone pointer is not written, its pointer going further up. -1 after an error.
    int finish() {
        level(0);
        uint32_t carry_child = x_.next_free;
        if (write_out(*levels_[0]) != 0) return -1;
        for (size_t i = 1; i < levels_.size(); ++i) {
            Pending& p = *levels_[i];
            if (p.keys == 0) continue;  // the carried pointer passes through
            put_u32le(entry(x_, p.block, p.keys) + kEntryChild, carry_child);
            carry_child = x_.next_free;
            if (write_out(p) != 0) return -1;
        }
        x_.root = carry_child;
        return 0;
    }

  private:
    struct Pending {
        Block block;
        int keys = 0;
    };

    Pending& level(size_t i) {
        while (levels_.size() <= i) {
            auto p = std::make_unique<Pending>();
            std::memset(p->block.image, 0, kImageBytes);
            levels_.push_back(std::move(p));
        }
        return *levels_[i];
    }

    int write_out(Pending& p) {
        p.block.number = x_.next_free++;
        set_count(p.block, static_cast<uint32_t>(p.keys));
        p.block.changed = true;
        int r = write_block(s_, p.block);
        std::memset(p.block.image, 0, kImageBytes);
        p.keys = 0;
        return r;
    }

    // Adds an entry pointing at `child` to branch level i; a full block gets it as its rightmost
    // pointer instead and goes out, the pointer to it going up.
    int add_branch(size_t i, uint32_t child, const uint8_t* key) {
        Pending& p = level(i);
        if (p.keys == x_.max_keys) {
            put_u32le(entry(x_, p.block, p.keys) + kEntryChild, child);
            uint32_t number = x_.next_free;
            if (write_out(p) != 0) return -1;
            return add_branch(i + 1, number, key);
        }
        uint8_t* e = entry(x_, p.block, p.keys++);
        put_u32le(e + kEntryChild, child);
        std::memcpy(e + kEntryKey, key, kl_);
        return 0;
    }

    int16_t s_;
    Ndx& x_;
    size_t kl_;
    std::vector<std::unique_ptr<Pending>> levels_;
};

// Cuts the file back to its header block. -1 after reporting 708.
int cut_to_header(IndexSlot& slot) {
    if (dos::seek(slot.handle, kBlock, dos::Whence::Set).err != dos::kOk ||
        dos::truncate(slot.handle) != dos::kOk) {
        db_error(kErrResizing, {slot.name});
        return -1;
    }
    return 0;
}

// Writes the header block whole, the bytes after the header zero. -1 after reporting 703.
int write_header_block(int16_t s) {
    IndexSlot& slot = S(s);
    store_header(s);
    uint8_t block0[kBlock] = {};
    std::memcpy(block0, slot.header.data(), kHeader);
    if (!write_at(slot.handle, 0, block0, kBlock)) {
        db_error(kErrWriting, {slot.name});
        return -1;
    }
    return 0;
}

// Writes the tree from the sorted keys, blocks in sequence from block 1, then the header.
int build_tree(int16_t s, KeySorter& sorted) {
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    size_t kl = static_cast<size_t>(x.key_length);
    const CompareSet& cs = E().compare;
    if (cut_to_header(slot) != 0) return -1;
    x.next_free = 1;
    TreeWriter tree(s);
    uint8_t previous[kMaxKeyLength];
    bool have_previous = false;
    while (const SortedKey* next = sorted.next()) {
        if (x.unique && have_previous &&
            (x.numeric ? std::memcmp(previous, next->key, 8) == 0
                       : cs.block(previous, next->key, kl) == 0)) {
            db_error(kErrNotUnique, {slot.name});
            return -1;
        }
        std::memcpy(previous, next->key, kl);
        have_previous = true;
        if (tree.add(next->record, next->key) != 0) return -1;
    }
    if (tree.finish() != 0) return -1;
    x.cache.clear();
    x.path.clear();
    // The index now agrees with the whole table, whatever change was under way before.
    x.marked = false;
    if (write_header_block(s) != 0) return -1;
    slot.last_update = x.update;
    return 0;
}

// Compiles the key expression from the header and learns the key's type and length from the
// table, which fix the entry size and the keys per block. -1 after reporting an error.
int take_key_shape(int16_t s) {
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    std::string text(reinterpret_cast<const char*>(slot.header.data() + kExpression));
    CompiledKey key;
    if (!expr_compile(text, key)) return -1;
    x.key = std::move(key);
    char type = 'C';
    size_t length = 0;
    if (!probe_key(s, type, length)) return -1;
    if (type == 'L') {
        db_error(kErrLogicalKey, {slot.name});
        return -1;
    }
    bool numeric = type != 'C';
    if (numeric) length = 8;
    if (length < 1 || length > static_cast<size_t>(kMaxKeyLength)) {
        db_error(kErrKeyTooLong, {slot.name});
        return -1;
    }
    x.numeric = numeric;
    x.key_length = static_cast<int>(length);
    x.entry_size = entry_size(x.key_length);
    x.max_keys = static_cast<int>(kNodeRoom) / x.entry_size;
    slot.key_type = type == 'F' ? 'N' : type;
    return 0;
}

// The key of every record, in record order, into the sort. `locked_reads`: each record is read
// under its lock. -1 after reporting an error.
int sort_keys(int16_t s, int32_t count, bool locked_reads, KeySorter& sorter) {
    TableSlot& t = E().tables[S(s).owner];
    std::vector<uint8_t> k;
    for (int32_t r = 1; r <= count; ++r) {
        if ((locked_reads ? dbf_go(r) : dbf_peek(r)) != 0) {
            db_error(kErrReading, {t.name, "Record: ", std::to_string(r)});
            return -1;
        }
        if (!ndx_record_key(s, k)) return -1;
        if (!sorter.add(k.data(), static_cast<uint32_t>(r))) return -1;
    }
    return 0;
}

int rebuild_one(int16_t s, bool locked_reads) {
    Ndx& x = X(s);
    if (take_key_shape(s) != 0) return -1;
    touch(s);
    x.cache.clear();
    x.path.clear();
    int32_t count = std::max(dbf_reccount(), 0);
    KeySorter sorter(static_cast<size_t>(x.key_length), {x.numeric, E().compare.block},
                     static_cast<size_t>(count));
    if (sort_keys(s, count, locked_reads, sorter) != 0 || !sorter.finish()) return -1;
    int status = build_tree(s, sorter);
    if (sorter.failed()) status = -1;
    if (!sorter.close()) status = -1;
    return status;
}

}  // namespace

int ndx_internal::repair(int16_t s) {
    EngineState& e = E();
    IndexSlot& slot = S(s);
    Ndx& x = X(s);
    TableSlot& t = e.tables[slot.owner];
    std::vector<uint8_t> buffers = t.buffers;
    int32_t current = t.current_record, unread = t.unread_record;
    int16_t previous = dbf_select(slot.owner);
    int status = rebuild_one(s, false);
    e.current = previous;
    t.buffers = std::move(buffers);
    t.current_record = current;
    t.unread_record = unread;
    if (status != 0) {
        // The mark stays in the file for the next attempt.
        x.cache.clear();
        x.path.clear();
        x.marked = false;
        x.update = slot.last_update;
    }
    return status;
}

int ndx_rebuild(int16_t s) {
    EngineState& e = E();
    int16_t table = s >= 0 ? (valid(s) ? S(s).owner : -1) : e.current;
    if (!dbf_is_open(table)) {
        db_error(kErrNoDatabase);
        return -1;
    }
    for (int16_t i = 0; i < e.indexes.capacity(); ++i) {
        if (valid(i)) {
            (void)write_back(i);
            X(i).cache.clear();
            X(i).path.clear();
        }
    }
    int16_t previous = dbf_select(table);
    if (dbf_lock(-1, true) != 0) {
        e.current = previous;
        return -1;
    }
    int status = 0;
    TableSlot& t = e.tables[table];
    for (int16_t i = t.first_index; i >= 0; i = e.indexes.next(i)) {
        if (s >= 0 && i != s) continue;
        if (ndx_lock_header(i) != 0 || rebuild_one(i, true) != 0) status = -1;
        if (ndx_flush(i) != 0) status = -1;
    }
    // The table is left unpositioned on a blank record.
    std::memset(t.record(), ' ', t.record_length);
    t.current_record = 0;
    e.current = previous;
    return status;
}

}  // namespace zant::table
