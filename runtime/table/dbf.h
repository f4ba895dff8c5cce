// DBF tables: create, open, close and select tables; position, read and write records with
// their locks; delete, recall, pack and zap; field access by name and number. Operations act on
// the current table. Each reports its error once (see engine.h) and returns a status: 0 done,
// small positive values for positioning outcomes, -1 after an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/table/engine.h"

namespace zant::table {

struct FieldDef {
    std::string name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
};

// Tables.
// Writes a new table and closes it again. With keep_existing an existing file or an open table
// of that name is error 700; without it the open table is closed and the file replaced.
[[nodiscard]] int dbf_create(std::string_view name, const FieldDef* fields, int count,
                             bool keep_existing);
// The new (or already open) table's slot, which becomes current; -1 after an error.
[[nodiscard]] int16_t dbf_open(std::string_view name);
int16_t dbf_find(std::string_view name);
[[nodiscard]] int dbf_close();
[[nodiscard]] int dbf_close_all();
// Makes `slot` current when it is an open table; returns the previous current slot.
int16_t dbf_select(int16_t slot);
bool dbf_is_open(int16_t slot);
int16_t dbf_current_slot();

// Positioning and reading. 0 done; 1 no such record (dbf_go) or stopped at the first record
// (dbf_skip backwards); 3 past the last record or empty; -1 error.
[[nodiscard]] int dbf_go(int32_t rec_no);
[[nodiscard]] int dbf_top();
[[nodiscard]] int dbf_bottom();
[[nodiscard]] int dbf_skip(int32_t n);
// Key kinds a seek may carry: text for character and date indexes, a number for numeric ones.
struct SeekKey {
    bool is_text = true;
    std::string_view text;
    double number = 0.0;
};
// How a seek ended; the numbers are the engine's statuses (3 as for past the last record).
enum SeekResult : int {
    kSeekError = -1,    // reported
    kSeekExact = 0,     // positioned on the record
    kSeekPartial = 1,   // positioned on a record whose longer key begins with the value
    kSeekNotFound = 3,  // positioned past the end, record blanked
};
[[nodiscard]] SeekResult dbf_seek(const SeekKey& key);
// Reads record n into the current record buffer without its record lock and without moving the
// table: for rebuilding an index while the index's own lock keeps the table's writers out.
// 0, 1 no such record, -1 after a short read (not reported).
[[nodiscard]] int dbf_peek(int32_t rec_no);
int32_t dbf_reccount();
int32_t dbf_recno();
bool dbf_deleted();

// Writing. dbf_write: the current record buffer as record n (1..count), else appended. 0, -1
// error, -2 unique-key violation.
[[nodiscard]] int dbf_write(int32_t rec_no);
[[nodiscard]] int dbf_delete(int32_t rec_no);
[[nodiscard]] int dbf_recall(int32_t rec_no);
[[nodiscard]] int dbf_pack();
[[nodiscard]] int dbf_remove(int32_t first, int32_t last);
// n > 0 record lock, 0 append lock, -1 file lock. 0, -2 held elsewhere (no wait), -1 error.
[[nodiscard]] int dbf_lock(int32_t rec_no, bool wait);
// -1 every lock of the table, 0 the append lock, n > 0 the record lock.
[[nodiscard]] int dbf_unlock(int32_t which);

// Writes what the file lock let the table keep back (see TableSlot::pending): the record written
// last and the header's count. Runs before anything that reads the file behind the engine's back,
// hands a lock over or clears an index's mark. 0, or -1 after reporting 703 (the table's indexes
// then keep their marks).
[[nodiscard]] int dbf_flush_pending(int16_t slot);
// The same without messages, for closing down after a fatal error; false when a write failed.
bool dbf_flush_pending_quietly(int16_t slot);

// Fields. A field reference is (table slot << 16) | field index; -1 is none.
using FieldRef = int32_t;
constexpr FieldRef kNoField = -1;
FieldRef fld_by_name(std::string_view name);
FieldRef fld_by_number(int n);
int fld_count();
char fld_type(FieldRef f);
int fld_len(FieldRef f);
int fld_dec(FieldRef f);
const FieldDesc* fld_desc(FieldRef f);
uint8_t* fld_ptr(FieldRef f);  // the bytes as stored, in the table's code page
// At most 256 bytes; the text of a character field in code page 437 (see codepage.h).
std::string fld_str(FieldRef f);
// Text of code page 437 as the field's table keeps it, in place: 0, or how many characters the
// table's code page lacks (each now "?"). For comparing typed text with a field's bytes.
size_t fld_encode(FieldRef f, char* text, size_t n);
double fld_num(FieldRef f);
int fld_bool(FieldRef f);  // 1, 0, or -1 for a type without a truth value
// How storing into a field ended (the current record buffer only). Text goes into the table's
// code page, where a character it lacks becomes "?" and is counted in the table's unmapped_chars.
enum PutResult : int {
    kPutOk = 0,
    kPutNoField = -1,
    kPutBadDate = -2,
    kPutTooWide = -3,  // the number does not fit
    kPutNoValue = -4,
    kPutWrongType = -5,  // the field's type does not take this kind of value
};
[[nodiscard]] PutResult fld_put_text(FieldRef f, const char* text);  // C and D fields
[[nodiscard]] PutResult fld_put_number(FieldRef f, double value);    // N and F fields
[[nodiscard]] PutResult fld_put_logical(FieldRef f, int value);      // L fields
// A day number into a D field: kPutBadDate for a value that is no date.
[[nodiscard]] PutResult fld_put_date(FieldRef f, double day_number);
uint8_t* rec_buffer();
int rec_len();

}  // namespace zant::table
