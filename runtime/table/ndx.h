// NDX indexes: B-trees of 512-byte blocks ordering one table's records by a key expression.
// Operations take an index slot and return 0 on success, small positive values for search and
// positioning outcomes, and -1 after reporting an error (see engine.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/key_expr.h"

namespace zant::table {

// A key as the index compares it: text (at most the key length is compared) or a double.
struct NdxKey {
    bool numeric = false;
    double number = 0.0;
    const uint8_t* text = nullptr;
    size_t length = 0;
};

// Opens the index for the current table and selects it; an index of that name already open
// gives its slot. -1 after an error.
[[nodiscard]] int16_t ndx_open(std::string_view name);
// Creates and builds the index for the current table and selects it.
[[nodiscard]] int16_t ndx_create(std::string_view name, std::string_view expression, bool unique,
                                 bool keep_existing);
[[nodiscard]] int ndx_close(int16_t s);
// Deselects the current table's index, then selects `s` when it belongs to the current table
// (-1 selects none). 0, or 1 when `s` is not an index of the current table.
[[nodiscard]] int ndx_select(int16_t s);
int16_t ndx_find(std::string_view name);
bool ndx_is_open(int16_t s);
char ndx_key_type(int16_t s);
[[nodiscard]] int ndx_lock_header(int16_t s);
// Writes back the changed blocks and the header and releases the header lock; -1 does it for
// every index of the current table.
[[nodiscard]] int ndx_flush(int16_t s);

// A change to a table and its indexes. Before the table is written each index is marked as
// being changed (its header lock taken, held for the change); afterwards the blocks the change
// added at the end of the file are written, then the blocks changed in place and the header
// without the mark, and the header lock is released. A process that takes the header lock and
// finds the mark rebuilds the index from the table, since the writer was killed in between.
// While the owner table holds its file lock no other process may change the table, so the mark
// and the changed blocks stay until the locks are released (ndx_flush).
[[nodiscard]] int ndx_mark(int16_t s);
// 0, or -1 after reporting 703: then nothing of the change has reached the file in place.
[[nodiscard]] int ndx_write_added(int16_t s);
[[nodiscard]] int ndx_settle(int16_t s);
// Forgets a change whose added blocks could not be written, once the table is back as it was:
// the index is read again from its file, which the change never reached, and the mark cleared.
[[nodiscard]] int ndx_discard(int16_t s);
// Forgets a change that left the index's file behind the table: the mark stays in the file, so
// the next user of the index rebuilds it.
[[nodiscard]] int ndx_abandon(int16_t s);

// 0 equal; 1 a longer key begins with the text; 2 positioned on the next greater key; 3 past the
// last key.
[[nodiscard]] int ndx_search(int16_t s, const NdxKey& key);
// 0 the entry is present (positioned on it); 1 the key is present for other records only
// (positioned after them); 4 the equal keys run to the end; 2 and 3 as ndx_search.
[[nodiscard]] int ndx_find_entry(int16_t s, const NdxKey& key, int32_t rec_no);
// 0, or 3 for an empty index.
[[nodiscard]] int ndx_top(int16_t s);
[[nodiscard]] int ndx_bottom(int16_t s);
// The entries moved, with the sign of n; -n after an error.
[[nodiscard]] int32_t ndx_skip(int16_t s, int32_t n);
// 0 inserted, 2 the entry was there already, 1 unique index and key present, -1 error.
// `new_record`: the record was just appended, so it has no entry yet.
[[nodiscard]] int ndx_insert(int16_t s, const NdxKey& key, int32_t rec_no, bool new_record = false);
// 0 deleted, 1 not found, -1 error.
[[nodiscard]] int ndx_delete(int16_t s, const NdxKey& key, int32_t rec_no);
// Rebuilds the index from its table, or every index of the current table for -1.
[[nodiscard]] int ndx_rebuild(int16_t s);
// The record number of the current entry, 0 when not positioned on one.
int32_t ndx_recno(int16_t s);
// The key of the current record buffer of the index's table, as stored (key-length bytes for
// character keys, a double otherwise). False after an error.
[[nodiscard]] bool ndx_record_key(int16_t s, std::vector<uint8_t>& key);

// A walk of a whole index file for tests and diagnostics: every block's count, children and key
// order. Empty when the file is sound, else what was found wrong.
struct NdxEntry {
    std::vector<uint8_t> key;
    uint32_t record = 0;
};
std::string ndx_check(std::string_view file_name, std::vector<NdxEntry>* entries = nullptr);

}  // namespace zant::table
