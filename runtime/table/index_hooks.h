// The points where the tables hand over to their open indexes. Until a table has indexes
// (first_index == -1) each is a no-op that reports success.
#pragma once

#include <cstdint>

#include "runtime/table/dbf.h"

namespace zant::table {

// Closes every index of the table; 0 or -1.
int ndx_close_table(int16_t table);
// Unique check before record n is written from the current buffer: 0, -2 after reporting 714,
// -1 on failure.
int ndx_check_unique(int16_t table, int32_t rec_no);
// A write of the table: ndx_begin_write marks every index before the table is written (taking
// their header locks in order of name, so that two writers never wait for each other);
// ndx_end_write writes the indexes back and releases them: 0, -1 after an error, or -2 when the
// blocks the change added could not be written (reported): the index files are then as before
// the change, and once the table is put back, ndx_discard_write forgets the change and clears the
// marks. Without the table back, the marks stay for the next user, who rebuilds the indexes.
int ndx_begin_write(int16_t table);
int ndx_end_write(int16_t table);
int ndx_discard_write(int16_t table, bool table_restored);
// After record n was written (the saved copy holds the old record for an update): 0 or -1.
int ndx_update_keys(int16_t table, int32_t rec_no, bool appended);
// Rebuilds every index of the table after its records moved; 0 or -1.
int ndx_rebuild_table(int16_t table);
// Writes back and releases the header locks of the table's indexes; 0 or -1.
int ndx_release_table(int16_t table);
// Positioning through the selected index: the record of the first or last entry (0), 3 for an
// empty index, -1 on failure.
int ndx_position_end(int16_t table, bool bottom, int32_t& rec_no);
// Moves n entries from the current record (first finding the current record's entry when the
// index stands elsewhere; 712 when it is missing); `moved` receives the entries actually moved
// and rec_no the record reached. 0 or -1.
int ndx_skip_from(int16_t table, int32_t n, int32_t& moved, int32_t& rec_no);
// Searches the selected (else first) index; rec_no receives the record found.
SeekResult ndx_seek(int16_t table, const SeekKey& key, int32_t& rec_no);

}  // namespace zant::table
