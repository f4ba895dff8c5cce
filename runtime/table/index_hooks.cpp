// Where tables hand over to their open indexes: closing, keeping keys up to date on every write,
// the unique check, and positioning through the selected index.
#include "runtime/table/index_hooks.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/table/calendar.h"
#include "runtime/table/codepage.h"
#include "runtime/table/engine.h"
#include "runtime/table/ndx.h"

namespace zant::table {

namespace {

NdxKey key_of(int16_t index, const std::vector<uint8_t>& bytes) {
    NdxKey k;
    k.numeric = ndx_key_type(index) != 'C';
    if (k.numeric) {
        std::memcpy(&k.number, bytes.data(), 8);
    } else {
        k.text = bytes.data();
        k.length = bytes.size();
    }
    return k;
}

// The key of the current record buffer of the index's table.
bool record_key(int16_t index, std::vector<uint8_t>& bytes) { return ndx_record_key(index, bytes); }

// The table's indexes in the order their header locks are taken.
std::vector<int16_t> indexes_by_name(int16_t table) {
    EngineState& e = engine();
    std::vector<int16_t> list;
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) list.push_back(i);
    std::sort(list.begin(), list.end(),
              [&](int16_t a, int16_t b) { return e.indexes[a].name < e.indexes[b].name; });
    return list;
}

// Ends a call that positioned through index i: its header lock is not kept while the table then
// waits for a record lock, which a writer waiting for the header lock may hold.
struct ReleaseAfter {
    int16_t index;
    ~ReleaseAfter() { (void)ndx_settle(index); }
};

}  // namespace

int ndx_begin_write(int16_t table) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    const int16_t first = e.tables[table].first_index;
    if (first < 0) return 0;
    // No header lock is kept for a write that does not happen.
    if (e.indexes.next(first) < 0) {
        if (ndx_mark(first) == 0) return 0;
        (void)ndx_settle(first);
        return -1;
    }
    std::vector<int16_t> list = indexes_by_name(table);
    for (size_t n = 0; n < list.size(); ++n) {
        if (ndx_mark(list[n]) != 0) {
            for (size_t m = 0; m <= n; ++m) (void)ndx_settle(list[m]);
            return -1;
        }
    }
    return 0;
}

int ndx_end_write(int16_t table) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    // Blocks added at the end of an index file are the writes a full disk refuses. They go first,
    // for every index, so that a refusal comes before any block is changed in place.
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) {
        if (ndx_write_added(i) != 0) return -2;
    }
    int status = 0;
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) {
        if (ndx_settle(i) != 0) status = -1;
    }
    return status;
}

int ndx_discard_write(int16_t table, bool table_restored) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    int status = 0;
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) {
        if ((table_restored ? ndx_discard(i) : ndx_abandon(i)) != 0) status = -1;
    }
    return status;
}

int ndx_close_table(int16_t table) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    int status = 0;
    while (e.tables[table].first_index >= 0) {
        int16_t i = e.tables[table].first_index;
        if (ndx_close(i) != 0) status = -1;
        if (e.tables[table].first_index == i) break;  // could not be closed
    }
    return status;
}

int ndx_check_unique(int16_t table, int32_t rec_no) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) {
        // Only a unique index refuses a key that another record already holds.
        const IndexSlot& slot = e.indexes[i];
        if (slot.header[23] == 0 && slot.header[22] == 0) continue;
        std::vector<uint8_t> bytes;
        if (!record_key(i, bytes)) return -1;
        NdxKey k = key_of(i, bytes);
        int r = ndx_find_entry(i, k, rec_no);
        if (r < 0) return -1;
        if (r == 1 || r == 4) {
            if (!k.numeric) codepage_to_437(e.tables[table].codepage, bytes.data(), bytes.size());
            db_error(
                kErrNotUnique,
                {slot.name, key2text(k.numeric ? static_cast<const void*>(&k.number) : bytes.data(),
                                     ndx_key_type(i), bytes.size())});
            return -2;
        }
    }
    return 0;
}

int ndx_update_keys(int16_t table, int32_t rec_no, bool appended) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    TableSlot& t = e.tables[table];
    int status = 0;
    for (int16_t i = t.first_index; i >= 0; i = e.indexes.next(i)) {
        std::vector<uint8_t> now;
        if (!record_key(i, now)) {
            status = -1;
            continue;
        }
        if (!appended) {
            // The old key from the saved copy of the record, each key copied out of the work
            // area before the next evaluation.
            std::vector<uint8_t> current(t.record(), t.record() + t.record_length);
            std::memcpy(t.record(), t.saved(), t.record_length);
            std::vector<uint8_t> old;
            bool ok = record_key(i, old);
            std::memcpy(t.record(), current.data(), current.size());
            if (!ok) {
                status = -1;
                continue;
            }
            if (old == now) continue;
            if (ndx_delete(i, key_of(i, old), rec_no) < 0) status = -1;
        }
        if (ndx_insert(i, key_of(i, now), rec_no, appended) < 0) status = -1;
    }
    return status;
}

int ndx_rebuild_table(int16_t table) {
    EngineState& e = engine();
    if (!dbf_is_open(table) || e.tables[table].first_index < 0) return 0;
    int16_t previous = dbf_select(table);
    int r = ndx_rebuild(-1);
    e.current = previous;
    return r;
}

int ndx_release_table(int16_t table) {
    EngineState& e = engine();
    if (!dbf_is_open(table)) return 0;
    int status = 0;
    for (int16_t i = e.tables[table].first_index; i >= 0; i = e.indexes.next(i)) {
        if (ndx_flush(i) != 0) status = -1;
    }
    return status;
}

int ndx_position_end(int16_t table, bool bottom, int32_t& rec_no) {
    rec_no = 0;
    EngineState& e = engine();
    if (!dbf_is_open(table)) return -1;
    int16_t i = e.tables[table].selected_index;
    if (i < 0) return 3;
    ReleaseAfter release{i};
    int r = bottom ? ndx_bottom(i) : ndx_top(i);
    if (r != 0) return r;
    rec_no = ndx_recno(i);
    return 0;
}

int ndx_skip_from(int16_t table, int32_t n, int32_t& moved, int32_t& rec_no) {
    moved = 0;
    rec_no = 0;
    EngineState& e = engine();
    if (!dbf_is_open(table)) return -1;
    TableSlot& t = e.tables[table];
    int16_t i = t.selected_index;
    if (i < 0) return 0;
    ReleaseAfter release{i};
    if (ndx_lock_header(i) != 0) return -1;
    if (ndx_recno(i) != t.current_record || t.current_record <= 0) {
        std::vector<uint8_t> bytes;
        if (!record_key(i, bytes)) return -1;
        int r = ndx_find_entry(i, key_of(i, bytes), t.current_record);
        if (r < 0) return -1;
        if (r != 0) {
            db_error(kErrMissingKey, {e.indexes[i].name});
            return -1;
        }
    }
    int32_t m = ndx_skip(i, n);
    if ((n > 0 && m < 0) || (n < 0 && m > 0)) return -1;
    moved = m;
    rec_no = ndx_recno(i);
    return 0;
}

SeekResult ndx_seek(int16_t table, const SeekKey& key, int32_t& rec_no) {
    rec_no = 0;
    EngineState& e = engine();
    if (!dbf_is_open(table)) return kSeekError;
    TableSlot& t = e.tables[table];
    int16_t i = t.selected_index >= 0 ? t.selected_index : t.first_index;
    if (i < 0) return kSeekNotFound;
    ReleaseAfter release{i};
    char type = ndx_key_type(i);
    NdxKey k;
    std::vector<uint8_t> typed;
    if (type == 'C') {
        if (!key.is_text) {
            db_error(kErrWrongType, {"Expression:", e.indexes[i].name});
            return kSeekError;
        }
        // The keys are in the table's code page; a key with a character it lacks is in no record.
        typed.assign(key.text.begin(), key.text.end());
        if (codepage_from_437(t.codepage, typed.data(), typed.size()) != 0) return kSeekNotFound;
        k.text = typed.data();
        k.length = typed.size();
    } else {
        k.numeric = true;
        if (!key.is_text) {
            k.number = key.number;
        } else if (type == 'D') {
            char text[8];
            std::memset(text, ' ', 8);
            std::memcpy(text, key.text.data(), std::min<size_t>(8, key.text.size()));
            if (dat2dbl(text, k.number) == -1) {
                db_error(kErrIllegalDate, {key.text});
                return kSeekError;
            }
        } else {
            db_error(kErrWrongType, {"Expression:", e.indexes[i].name});
            return kSeekError;
        }
    }
    int r = ndx_search(i, k);
    if (r < 0) return kSeekError;
    if (r >= 2) return kSeekNotFound;
    rec_no = ndx_recno(i);
    return r == 0 ? kSeekExact : kSeekPartial;
}

}  // namespace zant::table
