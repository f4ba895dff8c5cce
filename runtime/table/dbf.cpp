// DBF tables: the file format of dbf_format.h, records read and written in place under the
// engine's region locks, and the record count taken from the file size on every use so that
// several processes can share one table.
#include "runtime/table/dbf.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "platform/clock.h"
#include "runtime/table/calendar.h"
#include "runtime/table/codepage.h"
#include "runtime/table/dbf_format.h"
#include "runtime/table/index_hooks.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;
namespace fmt = dbf_format;

EngineState& E() { return engine(); }

TableSlot* current_table() {
    EngineState& e = E();
    if (!e.started || !e.tables.in_use(e.current)) {
        db_error(kErrNoDatabase);
        return nullptr;
    }
    return &e.tables[e.current];
}

bool write_at(dos::Handle h, uint64_t offset, const uint8_t* buf, size_t n) {
    auto r = dos::write_at(h, offset, std::span<const uint8_t>(buf, n));
    return r.ok() && r.value == n;
}

bool read_at(dos::Handle h, uint64_t offset, uint8_t* buf, size_t n) {
    auto r = dos::read_at(h, offset, std::span<uint8_t>(buf, n));
    return r.ok() && r.value == n;
}

bool read_at(TableSlot& t, uint64_t offset, uint8_t* buf, size_t n) {
    return read_at(t.handle, offset, buf, n);
}

bool write_at(TableSlot& t, uint64_t offset, const uint8_t* buf, size_t n) {
    return write_at(t.handle, offset, buf, n);
}

bool set_length(TableSlot& t, uint64_t length) {
    return dos::seek(t.handle, static_cast<int64_t>(length), dos::Whence::Set).ok() &&
           dos::truncate(t.handle) == dos::kOk;
}

uint64_t record_offset(const TableSlot& t, int64_t rec_no) {
    return t.header.header_length + static_cast<uint64_t>(rec_no - 1) * t.record_length;
}

// Records in a file of `length` bytes: whole records after the header, never below 0.
int64_t records_in(const TableSlot& t, uint64_t length) {
    if (length < t.header.header_length) return 0;
    return static_cast<int64_t>((length - t.header.header_length) / t.record_length);
}

int32_t clamp_count(int64_t n) { return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n); }

// What the file lock let this process keep: the count and the read-ahead window.
void forget_held(TableSlot& t) {
    t.held_count = -1;
    t.ahead_records = 0;
}

// The record count from the file size (kept while the file lock is held); -1 after reporting 702.
int32_t count_of(TableSlot& t) {
    const bool held = t.lock_state == LockState::File;
    if (held && t.held_count >= 0) return t.held_count;
    auto len = dos::length(t.handle);
    if (!len.ok()) {
        db_error(kErrReading, {t.name});
        return -1;
    }
    int32_t count = clamp_count(records_in(t, len.value));
    if (held) t.held_count = count;
    return count;
}

uint8_t* in_window(TableSlot& t, int32_t n) {
    if (t.ahead_records == 0 || n < t.ahead_first || n - t.ahead_first >= t.ahead_records) {
        return nullptr;
    }
    return t.ahead.data() + static_cast<size_t>(n - t.ahead_first) * t.record_length;
}

// Keeps the window true to a record just written.
void patch_window(TableSlot& t, int32_t n, const uint8_t* from) {
    if (uint8_t* at = in_window(t, n)) std::memcpy(at, from, t.record_length);
}

// Writes the record kept back (with the end byte after an appended one) and, with `count`, the
// header's count. False when a write failed (not reported).
bool write_kept_back(TableSlot& t, bool count = true) {
    if (t.pending_record != 0) {
        size_t n = t.record_length + (t.pending_appended ? 1u : 0u);
        if (!write_at(t.handle, record_offset(t, t.pending_record), t.pending.data(), n)) {
            return false;
        }
        t.pending_record = 0;
        t.pending_appended = false;
    }
    if (count && t.count_unwritten) {
        uint8_t bytes[4];
        put_u32le(bytes, t.header.count);
        if (!write_at(t.handle, fmt::kOffCount, bytes, 4)) return false;
        t.count_unwritten = false;
    }
    return true;
}

// About 64 KiB of records per read-ahead.
int32_t window_records(const TableSlot& t) { return std::max<int32_t>(1, 65536 / t.record_length); }

// Fills the window with records around n, going the way a scan moves (forwards when n follows
// the record read last, backwards when it precedes it). False when n is not part of a scan or
// the read fell short; the caller then reads the one record.
bool fill_ahead(TableSlot& t, int32_t n) {
    const bool forwards = n == t.ahead_last + 1, backwards = n == t.ahead_last - 1;
    if (!forwards && !backwards) return false;
    int32_t count = count_of(t);
    if (count < n) return false;
    int32_t want = window_records(t);
    int32_t first = forwards ? n : std::max<int32_t>(1, n - want + 1);
    int32_t records = forwards ? std::min<int32_t>(want, count - n + 1) : n - first + 1;
    if (records < 2) return false;
    t.ahead.resize(static_cast<size_t>(records) * t.record_length);
    t.ahead_records = 0;
    if (!read_at(t, record_offset(t, first), t.ahead.data(), t.ahead.size())) return false;
    t.ahead_first = first;
    t.ahead_records = records;
    // The file is behind on the record kept back (a window reaching an appended one falls short).
    if (t.pending_record != 0) patch_window(t, t.pending_record, t.pending.data());
    return true;
}

// Record n into `to`; under the file lock from the record kept back or the read-ahead window.
// False: not read in full.
bool read_record(TableSlot& t, int32_t n, uint8_t* to) {
    if (t.lock_state != LockState::File) {
        return read_at(t, record_offset(t, n), to, t.record_length);
    }
    if (n == t.pending_record) {
        std::memcpy(to, t.pending.data(), t.record_length);
        t.ahead_last = n;
        return true;
    }
    const uint8_t* from = in_window(t, n);
    if (!from && fill_ahead(t, n)) from = in_window(t, n);
    t.ahead_last = n;
    if (from) {
        std::memcpy(to, from, t.record_length);
        return true;
    }
    return read_at(t, record_offset(t, n), to, t.record_length);
}

void blank_record(TableSlot& t) {
    t.unread_record = 0;
    std::memset(t.record(), ' ', t.record_length);
}

void today(uint8_t& year, uint8_t& month, uint8_t& day) {
    plat::clock::DateTime now = plat::clock::now();
    int y = now.y - 1900;
    year = static_cast<uint8_t>(std::clamp(y, 0, 255));
    month = static_cast<uint8_t>(now.mo);
    day = static_cast<uint8_t>(now.d);
}

std::string number_text(int64_t n) { return std::to_string(n); }

int lock_region(TableSlot& t, uint32_t offset, uint32_t length, bool wait) {
    return db_lock(t.handle, offset, length, wait);
}

// Releases every lock the table holds, its indexes' header locks included. 0 or -1.
int unlock_all(int16_t slot) {
    TableSlot& t = E().tables[slot];
    // The record positioned on is read while nobody else may have changed it.
    if (t.unread_record != 0) (void)t.record();
    // What the file lock kept back goes to the file before anyone else may read it, and before
    // the indexes' marks are cleared.
    int status = dbf_flush_pending(slot);
    if (t.lock_state == LockState::File) {
        if (db_unlock(t.handle, kLockBase, kFileLockLength) != 0) status = -1;
    } else if (t.lock_state == LockState::Append) {
        if (db_unlock(t.handle, kLockBase, 1) != 0) status = -1;
    }
    if (t.locked_record != 0 && t.lock_state != LockState::File) {
        if (db_unlock(t.handle, kLockBase + static_cast<uint32_t>(t.locked_record), 1) != 0) {
            status = -1;
        }
    }
    t.lock_state = LockState::None;
    t.locked_record = t.verified_record = 0;
    forget_held(t);
    if (ndx_release_table(slot) != 0) status = -1;
    t.lost_write = false;
    return status;
}

void release_append(TableSlot& t) {
    if (t.lock_state == LockState::Append) {
        (void)db_unlock(t.handle, kLockBase, 1);
        t.lock_state = LockState::None;
    }
}

// Frees a table slot taken by dbf_open, keeping the chain head right.
void free_table_slot(int16_t slot) {
    EngineState& e = E();
    int16_t before = e.tables.previous(slot);
    if (e.newest == slot) e.newest = before;
    (void)pool_free(e.tables, slot);
}

// Undoes a failed open: the append lock, the file and the slot.
void abandon_open(int16_t slot) {
    TableSlot& t = E().tables[slot];
    (void)dos::unlock(t.handle, kLockBase, 1);
    (void)dos::close(t.handle);
    free_table_slot(slot);
}

// The table's field descriptors from its header bytes. 0; -1 after reporting 707; 1 when the
// header disagrees with its descriptors (no terminator inside the header length, a field of
// length 0, or a record length other than 1 plus the field lengths). Such a file is damaged:
// guessing records from it would read, and repairs would cut, the wrong bytes.
int read_fields(TableSlot& t, const std::vector<uint8_t>& header) {
    uint32_t offset = 1;
    t.fields.clear();
    size_t at = fmt::kHeaderBytes;
    for (; at + fmt::kDescriptorBytes <= header.size() && header[at] != fmt::kHeaderEnd;
         at += fmt::kDescriptorBytes) {
        const uint8_t* d = header.data() + at;
        FieldDesc f;
        std::memcpy(f.name.data(), d + fmt::kDescName, 10);
        f.name[10] = '\0';
        f.type = static_cast<char>(d[fmt::kDescType]);
        if (f.type == 'C') {
            f.length = get_u16le(d + fmt::kDescLength);
        } else {
            f.length = d[fmt::kDescLength];
            f.decimals = d[fmt::kDescDecimals];
        }
        if (f.length == 0) return 1;
        f.offset = static_cast<uint16_t>(offset);
        offset += f.length;
        if (offset > fmt::kMaxRecordLength) {
            db_error(kErrRecordTooLarge, {t.name});
            return -1;
        }
        t.fields.push_back(f);
    }
    if (at >= header.size() || header[at] != fmt::kHeaderEnd) return 1;
    if (get_u16le(&header[fmt::kOffRecordLength]) != offset) return 1;
    t.record_length = static_cast<uint16_t>(offset);
    return 0;
}

// Brings a header count that disagrees with the file size in line, under the append lock. 0 in
// line (or nothing to do); 1 the file cannot be this table (fewer records than its count says:
// cut short or damaged), left as it is; -1 a write failed.
// An append of this engine writes the record and its end byte, then the count; interrupted, it
// leaves a partial record after the counted ones, cut back here, or a whole record, which is
// kept (the knowledge base was told it was appended) and counted, as are whole records that
// other programs appended without counting them.
int repair_count(TableSlot& t, uint64_t length) {
    const uint64_t hl = t.header.header_length;
    const uint64_t rl = t.record_length;
    const uint64_t counted = hl + uint64_t{t.header.count} * rl;
    uint8_t end = fmt::kFileEnd;
    if (length < counted) return 1;
    if (length <= counted + 1) return 0;
    const uint64_t whole = (length - counted) / rl, rest = (length - counted) % rl;
    if (whole > 0) {
        uint64_t count = std::min<uint64_t>(t.header.count + whole, INT32_MAX);
        uint8_t bytes[4];
        put_u32le(bytes, static_cast<uint32_t>(count));
        if (!write_at(t, fmt::kOffCount, bytes, 4)) return -1;
        t.header.count = static_cast<uint32_t>(count);
    }
    if (rest <= 1) return 0;
    uint64_t cut = hl + uint64_t{t.header.count} * rl;
    return set_length(t, cut) && write_at(t, cut, &end, 1) ? 0 : -1;
}

// Stores a field definition into a descriptor and returns its length in the record.
int put_descriptor(uint8_t* d, const FieldDef& def) {
    size_t n = 0;
    for (; n < 10 && n < def.name.size(); ++n) {
        char c = def.name[n];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
        d[fmt::kDescName + n] = static_cast<uint8_t>(c);
    }
    char type = def.type;
    if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
    if (type != 'D' && type != 'L' && type != 'N' && type != 'M' && type != 'F') type = 'C';
    d[fmt::kDescType] = static_cast<uint8_t>(type);
    int length = def.length <= 0 ? 1 : def.length;
    int decimals = def.decimals < 0 ? 0 : def.decimals;
    // Dates, logicals and memos carry no decimals; other dBASE readers refuse a table that has.
    switch (type) {
        case 'L': length = 1, decimals = 0; break;
        case 'D': length = 8, decimals = 0; break;
        case 'M': length = 10, decimals = 0; break;
        case 'N':
        case 'F':
            if (length >= 20) length = 19;
            decimals = length <= 2 ? 0 : std::min(decimals, length - 2);
            break;
        default: length = std::min(length, 0xFFFF); break;
    }
    if (type == 'C') {
        put_u16le(d + fmt::kDescLength, static_cast<uint16_t>(length));
    } else {
        d[fmt::kDescLength] = static_cast<uint8_t>(length);
        d[fmt::kDescDecimals] = static_cast<uint8_t>(decimals);
    }
    return length;
}

bool same_name(const std::string& stored, std::string_view wanted) {
    return stored.size() == wanted.size() &&
           E().compare.block(stored.data(), wanted.data(), wanted.size()) == 0;
}

// The file name as look-ups compare it: with its extension, cut at the first blank.
std::string lookup_name(std::string_view name) {
    std::string full = db_file_name(name, ".DBF");
    size_t blank = full.find(' ');
    if (blank != std::string::npos) full.resize(blank);
    return full;
}

const FieldDesc* field_of(FieldRef f, TableSlot** table = nullptr) {
    if (f < 0) return nullptr;
    auto slot = static_cast<int16_t>(f >> 16);
    size_t index = static_cast<size_t>(f & 0xFFFF);
    EngineState& e = E();
    if (!e.started || !e.tables.in_use(slot)) return nullptr;
    TableSlot& t = e.tables[slot];
    if (index >= t.fields.size()) return nullptr;
    if (table) *table = &t;
    return &t.fields[index];
}

// Cuts the table to k records: end byte, header count, file length, indexes rebuilt, and every
// lock released. 0 or -1.
int shorten(int16_t slot, int32_t k) {
    TableSlot& t = E().tables[slot];
    forget_held(t);
    uint64_t end_at = record_offset(t, k + 1);
    uint8_t end = fmt::kFileEnd;
    uint8_t bytes[4];
    put_u32le(bytes, static_cast<uint32_t>(k));
    int status = 0;
    if (!write_at(t, end_at, &end, 1) || !write_at(t, fmt::kOffCount, bytes, 4) ||
        !set_length(t, end_at + 1)) {
        db_error(kErrWriting, {t.name});
        status = -1;
    } else {
        t.header.count = static_cast<uint32_t>(k);
        if (ndx_rebuild_table(slot) != 0) status = -1;
    }
    t.current_record = 0;
    if (unlock_all(slot) != 0) status = -1;
    return status;
}

// Takes back appended record n, the last one, while the append lock is still held: the end byte
// and the count as they were before it. False when a write failed.
bool undo_append(TableSlot& t, int32_t rec_no) {
    forget_held(t);
    uint64_t at = record_offset(t, rec_no);
    uint8_t end = fmt::kFileEnd;
    uint8_t bytes[4];
    put_u32le(bytes, static_cast<uint32_t>(rec_no - 1));
    if (!set_length(t, at) || !write_at(t, at, &end, 1) || !write_at(t, fmt::kOffCount, bytes, 4)) {
        return false;
    }
    t.header.count = static_cast<uint32_t>(rec_no - 1);
    t.current_record = 0;
    return true;
}

}  // namespace

int dbf_create(std::string_view name, const FieldDef* fields, int count, bool keep_existing) {
    if (engine_start() != 0) return -1;
    if (count < 0) count = 0;
    if (32L * count + 34 > static_cast<long>(fmt::kMaxHeaderLength)) {
        db_error(kErrCreating, {"Too Many Fields", name});
        return -1;
    }
    std::string file = db_file_name(name, ".DBF");
    int16_t open_slot = dbf_find(file);
    if (open_slot >= 0) {
        if (keep_existing) {
            db_error(kErrCreating, {file});
            return -1;
        }
        int16_t previous = dbf_select(open_slot);
        if (dbf_close() != 0) return -1;
        if (previous != open_slot) (void)dbf_select(previous);
    }

    const size_t header_length = 32 * static_cast<size_t>(count) + 33;
    std::vector<uint8_t> image(header_length + 1, 0);
    bool memo = false;
    long record_length = 1;
    for (int i = 0; i < count; ++i) {
        uint8_t* d = image.data() + fmt::kHeaderBytes + fmt::kDescriptorBytes * i;
        record_length += put_descriptor(d, fields[i]);
        memo = memo || d[fmt::kDescType] == 'M';
    }
    if (record_length > static_cast<long>(fmt::kMaxRecordLength)) {
        db_error(kErrRecordTooLarge, {file});
        return -1;
    }
    image[fmt::kOffVersion] = memo ? fmt::kVersionMemo : fmt::kVersion;
    image[fmt::kOffCodePage] = fmt::kMarkCp437;
    today(image[1], image[2], image[3]);
    put_u16le(&image[fmt::kOffHeaderLength], static_cast<uint16_t>(header_length));
    put_u16le(&image[fmt::kOffRecordLength], static_cast<uint16_t>(record_length));
    image[header_length - 1] = fmt::kHeaderEnd;
    image[header_length] = fmt::kFileEnd;

    dos::Handle h = db_open_file(file, keep_existing ? OpenMode::CreateNew : OpenMode::Replace);
    if (h == dos::kNoHandle) return -1;
    int status = 0;
    if (!write_at(h, 0, image.data(), image.size())) {
        db_error(kErrWriting, {file});
        status = -1;
    }
    if (dos::close(h) != dos::kOk && status == 0) {
        db_error(kErrClosing, {file});
        status = -1;
    }
    return status;
}

int16_t dbf_open(std::string_view name) {
    if (engine_start() != 0) return -1;
    std::string file = db_file_name(name, ".DBF");
    int16_t found = dbf_find(file);
    if (found >= 0) {
        E().current = found;
        return found;
    }
    EngineState& e = E();
    int16_t slot = pool_alloc(e.tables, e.newest);
    if (slot < 0) return -1;
    e.newest = slot;
    {
        TableSlot& t = e.tables[slot];
        t.name = file;
        t.handle = db_open_file(file, OpenMode::Existing);
        if (t.handle == dos::kNoHandle) {
            free_table_slot(slot);
            return -1;
        }
        if (db_lock(t.handle, kLockBase, 1, true) != 0) {
            (void)dos::close(t.handle);
            free_table_slot(slot);
            return -1;
        }
    }
    TableSlot& t = e.tables[slot];
    std::vector<uint8_t> header(fmt::kHeaderBytes);
    bool readable = read_at(t, 0, header.data(), header.size());
    uint16_t header_length = readable ? get_u16le(&header[fmt::kOffHeaderLength]) : 0;
    if (readable) {
        readable = header_length >= fmt::kHeaderBytes && header_length <= fmt::kMaxHeaderLength;
    }
    if (readable) {
        header.resize(header_length);
        readable = read_at(t, 0, header.data(), header.size());
    }
    if (!readable) {
        abandon_open(slot);
        db_error(kErrNotDatabase, {file});
        return -1;
    }
    t.header.version = header[fmt::kOffVersion];
    t.header.year = header[1];
    t.header.month = header[2];
    t.header.day = header[3];
    t.header.count = get_u32le(&header[fmt::kOffCount]);
    t.header.header_length = header_length;
    t.codepage = codepage_of_mark(header[fmt::kOffCodePage]);
    t.unmapped_chars = 0;
    // A damaged table is refused before anything is written to it.
    int fields = read_fields(t, header);
    if (fields != 0) {
        abandon_open(slot);
        if (fields > 0) db_error(kErrNotDatabase, {file});
        return -1;
    }
    auto length = dos::length(t.handle);
    int in_line = length.ok() ? repair_count(t, length.value) : -1;
    if (in_line != 0) {
        abandon_open(slot);
        db_error(in_line > 0 ? kErrNotDatabase : kErrResizing, {file});
        return -1;
    }
    t.first_index = t.selected_index = -1;
    t.buffers.assign(2 * static_cast<size_t>(t.record_length) + 1, ' ');
    t.buffers.back() = '\0';
    t.current_record = 0;
    e.current = slot;
    (void)db_unlock(t.handle, kLockBase, 1);
    return slot;
}

int16_t dbf_find(std::string_view name) {
    EngineState& e = E();
    if (!e.started) return -1;
    std::string wanted = lookup_name(name);
    for (int16_t s = e.newest; s >= 0; s = e.tables.previous(s)) {
        if (same_name(e.tables[s].name, wanted)) return s;
    }
    return -1;
}

int dbf_close() {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    EngineState& e = E();
    int16_t slot = e.current;
    int status = dbf_flush_pending(slot);
    tp->unread_record = 0;
    tp->buffers.clear();
    tp->buffers.shrink_to_fit();
    tp->fields.clear();
    if (ndx_close_table(slot) != 0) status = -1;

    TableSlot& t = e.tables[slot];
    if (dbf_lock(0, true) == 0) {
        uint8_t stored[3];
        if (!read_at(t, fmt::kOffDate, stored, 3)) {
            db_error(kErrReading, {t.name});
            status = -1;
        } else {
            uint8_t mine[3] = {t.header.year, t.header.month, t.header.day};
            auto as_number = [](const uint8_t* d) { return (d[0] << 16) | (d[1] << 8) | d[2]; };
            if (as_number(mine) > as_number(stored) && !write_at(t, fmt::kOffDate, mine, 3)) {
                db_error(kErrWriting, {t.name});
                status = -1;
            }
        }
    } else {
        status = -1;
    }
    if (unlock_all(slot) != 0) status = -1;
    dos::Handle h = e.tables[slot].handle;
    std::string name = e.tables[slot].name;
    free_table_slot(slot);
    e.current = e.newest;
    if (dos::close(h) != dos::kOk) {
        db_error(kErrClosing, {name});
        status = -1;
    }
    return status;
}

int dbf_close_all() {
    EngineState& e = E();
    while (e.started && e.newest >= 0) {
        e.current = e.newest;
        if (dbf_close() != 0) return -1;
    }
    return 0;
}

int16_t dbf_select(int16_t slot) {
    EngineState& e = E();
    int16_t previous = e.current;
    if (dbf_is_open(slot)) e.current = slot;
    return previous;
}

bool dbf_is_open(int16_t slot) {
    EngineState& e = E();
    return e.started && e.tables.in_use(slot);
}

int16_t dbf_current_slot() {
    EngineState& e = E();
    return e.started && e.tables.in_use(e.current) ? e.current : int16_t{-1};
}

int dbf_lock(int32_t rec_no, bool wait) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    TableSlot& t = *tp;
    if (t.lock_state == LockState::File) return 0;
    if (rec_no > 0) {
        if (t.locked_record == rec_no) return 0;
        if (t.locked_record != 0) {
            if (db_unlock(t.handle, kLockBase + static_cast<uint32_t>(t.locked_record), 1) != 0) {
                return -1;
            }
            t.locked_record = t.verified_record = 0;
        }
        int r = lock_region(t, kLockBase + static_cast<uint32_t>(rec_no), 1, wait);
        if (r == 0) t.locked_record = rec_no;
        return r;
    }
    if (rec_no == 0) {
        if (t.lock_state == LockState::Append) return 0;
        int r = lock_region(t, kLockBase, 1, wait);
        if (r == 0) t.lock_state = LockState::Append;
        return r;
    }
    if (unlock_all(E().current) != 0) return -1;
    int r = lock_region(t, kLockBase, kFileLockLength, wait);
    if (r == 0) t.lock_state = LockState::File;
    return r;
}

int dbf_unlock(int32_t which) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    TableSlot& t = *tp;
    if (which < 0) return unlock_all(E().current);
    if (which == 0) {
        if (t.lock_state != LockState::Append) return 0;
        t.lock_state = LockState::None;
        return db_unlock(t.handle, kLockBase, 1);
    }
    if (t.locked_record == 0 || t.lock_state == LockState::File) return 0;
    uint32_t at = kLockBase + static_cast<uint32_t>(t.locked_record);
    t.locked_record = t.verified_record = 0;
    return db_unlock(t.handle, at, 1);
}

namespace {

// Reads record n into the current buffer under its lock when the lock can be had at once:
// the old record's lock is kept until the new record proved to exist by reading in full, so a
// record that is not there leaves everything as it was. 0 read, 1 no such record, -1 the lock is
// busy (nothing changed), -2 after an error.
int go_fast(TableSlot& t, int32_t rec_no) {
    const uint32_t region = kLockBase + static_cast<uint32_t>(rec_no);
    const bool held = t.locked_record == rec_no;
    if (!held) {
        int r = db_lock(t.handle, region, 1, false);
        if (r == -2) return -1;
        if (r != 0) return -2;
    }
    if (!read_at(t, record_offset(t, rec_no), t.record(), t.record_length)) {
        // Past the end (or unreadable: the caller's careful path reports it).
        if (!held) (void)db_unlock(t.handle, region, 1);
        return -1;
    }
    if (!held) {
        if (t.locked_record != 0) {
            (void)db_unlock(t.handle, kLockBase + static_cast<uint32_t>(t.locked_record), 1);
        }
        t.locked_record = rec_no;
    }
    t.verified_record = rec_no;
    t.current_record = rec_no;
    return 0;
}

}  // namespace

int dbf_go(int32_t rec_no) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    TableSlot& t = *tp;
    if (rec_no >= 1 && t.lock_state != LockState::File) {
        int r = go_fast(t, rec_no);
        if (r == 0) return 0;
        if (r == -2) return -1;
    }
    int32_t count = count_of(t);
    if (count < 0) return -1;
    if (rec_no < 1 || rec_no > count) {
        blank_record(t);
        return 1;
    }
    if (dbf_lock(rec_no, true) != 0) return -1;
    t.unread_record = 0;
    if (t.lock_state == LockState::File && rec_no != t.pending_record) {
        // Nobody else may change the table until the lock goes: the record is read when used.
        t.unread_record = rec_no;
    } else if (!read_record(t, rec_no, t.record())) {
        db_error(kErrReading, {t.name});
        return -1;
    }
    t.current_record = rec_no;
    if (t.locked_record == rec_no) t.verified_record = rec_no;
    return 0;
}

namespace {

// Top or bottom through the selected index, or in record order.
int go_end(bool bottom) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    TableSlot& t = *tp;
    int32_t rec_no = 0;
    if (t.selected_index >= 0) {
        int r = ndx_position_end(E().current, bottom, rec_no);
        if (r < 0) return -1;
        if (r == 3) {
            blank_record(t);
            t.current_record = -1;
            return 3;
        }
        int g = dbf_go(rec_no);
        if (g == 1) {
            db_error(kErrNoIndexRecord, {E().indexes[t.selected_index].name});
            return -1;
        }
        return g;
    }
    int32_t count = count_of(t);
    if (count < 0) return -1;
    if (count == 0) {
        blank_record(t);
        t.current_record = -1;
        return 3;
    }
    return dbf_go(bottom ? count : 1);
}

}  // namespace

int dbf_top() { return go_end(false); }

int dbf_bottom() { return go_end(true); }

int dbf_skip(int32_t n) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    int64_t steps = n;
    if (tp->current_record == 0) {
        int r = dbf_top();
        if (r == 3 || r < 0) return r;
    } else if (tp->current_record == -1) {
        int r = dbf_bottom();
        if (r == 3 || r < 0) return r;
        ++steps;
    }
    if (steps == 0) return 0;
    TableSlot& t = *tp;
    if (t.selected_index < 0) {
        int64_t target = static_cast<int64_t>(t.current_record) + steps;
        if (target >= 1 && target <= INT32_MAX) {
            int r = dbf_go(static_cast<int32_t>(target));
            if (r != 1) return r;  // 1: beyond the last record
        }
    } else {
        int32_t want = static_cast<int32_t>(std::clamp<int64_t>(steps, -INT32_MAX, INT32_MAX));
        int32_t moved = 0, rec_no = 0;
        if (ndx_skip_from(E().current, want, moved, rec_no) != 0) return -1;
        if (moved == want) return dbf_go(rec_no);
    }
    if (steps < 0) {
        int r = dbf_top();
        return r == 0 ? 1 : r;
    }
    blank_record(t);
    t.current_record = -1;
    return 3;
}

SeekResult dbf_seek(const SeekKey& key) {
    TableSlot* tp = current_table();
    if (!tp) return kSeekError;
    TableSlot& t = *tp;
    if (t.first_index < 0) {
        db_error(kErrSeekNoIndex, {t.name});
        return kSeekError;
    }
    int32_t rec_no = 0;
    const SeekResult r = ndx_seek(E().current, key, rec_no);
    if (r == kSeekError) return kSeekError;
    if (r == kSeekNotFound) {
        blank_record(t);
        t.current_record = 0;
        return kSeekNotFound;
    }
    int g = dbf_go(rec_no);
    if (g == 1) {
        int16_t index = t.selected_index >= 0 ? t.selected_index : t.first_index;
        db_error(kErrNoIndexRecord, {E().indexes[index].name});
        return kSeekError;
    }
    if (g != 0) return g < 0 ? kSeekError : kSeekNotFound;
    return r;
}

int dbf_peek(int32_t rec_no) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    if (rec_no < 1) return 1;
    tp->unread_record = 0;  // the buffer is taken over
    if (rec_no == tp->pending_record) {
        std::memcpy(tp->record(), tp->pending.data(), tp->record_length);
        return 0;
    }
    return read_at(*tp, record_offset(*tp, rec_no), tp->record(), tp->record_length) ? 0 : -1;
}

int32_t dbf_reccount() {
    TableSlot* tp = current_table();
    return tp ? count_of(*tp) : -1;
}

int32_t dbf_recno() {
    EngineState& e = E();
    if (!e.started || !e.tables.in_use(e.current)) {
        db_error(kErrNoDatabase);
        return 0;
    }
    int32_t r = e.tables[e.current].current_record;
    return r > 0 ? r : 0;
}

bool dbf_deleted() {
    TableSlot* tp = current_table();
    return tp && tp->record()[0] == fmt::kDeleted;
}

namespace {

// Keeps the current record back as record n, the one the file is to have (see TableSlot).
void keep_record(TableSlot& t, int32_t rec_no, bool appended) {
    if (t.pending_record != rec_no) {
        t.pending.resize(static_cast<size_t>(t.record_length) + 1);
        t.pending.back() = fmt::kFileEnd;
        t.pending_record = rec_no;
        t.pending_appended = appended;
    }
    std::memcpy(t.pending.data(), t.record(), t.record_length);
    patch_window(t, rec_no, t.record());
    if (appended) {
        t.header.count = static_cast<uint32_t>(rec_no);
        t.held_count = rec_no;
        t.count_unwritten = true;
    }
}

// Writes what the file lock kept back, the count only with `count`. 0, or -1 after reporting 703.
int flush_kept_back(TableSlot& t, bool count) {
    if (t.pending_record == 0 && !(count && t.count_unwritten)) return t.lost_write ? -1 : 0;
    const int32_t rec_no = t.pending_record;
    if (write_kept_back(t, count)) return 0;
    db_error(kErrWriting, {t.name, "Record Number:", number_text(rec_no)});
    t.pending_record = 0;
    t.pending_appended = t.count_unwritten = false;
    t.lost_write = true;
    forget_held(t);
    return -1;
}

}  // namespace

void load_unread_record(TableSlot& t) {
    const int32_t rec_no = t.unread_record;
    t.unread_record = 0;
    uint8_t* to = t.buffers.data() + t.record_length;
    if (!read_record(t, rec_no, to)) {
        std::memset(to, ' ', t.record_length);
        db_error(kErrReading, {t.name, "Record Number:", number_text(rec_no)});
    }
}

int dbf_flush_pending(int16_t slot) {
    return dbf_is_open(slot) ? flush_kept_back(E().tables[slot], true) : 0;
}

bool dbf_flush_pending_quietly(int16_t slot) {
    return !dbf_is_open(slot) || write_kept_back(E().tables[slot]);
}

int dbf_write(int32_t rec_no) {
    TableSlot* tp = current_table();
    if (!tp) return -1;
    EngineState& e = E();
    const int16_t slot = e.current;
    TableSlot& t = *tp;
    // A record read under a lock still held exists; anything else is checked against the size.
    bool update = rec_no >= 1 && rec_no == t.verified_record && rec_no == t.locked_record;
    int32_t count = 0;
    if (!update && rec_no >= 1) {
        count = count_of(t);
        if (count < 0) return -1;
        update = rec_no >= 1 && rec_no <= count;
    }
    if (update) {
        if (t.first_index >= 0) {
            // The old record is read under its lock, so that its old keys are the ones indexed.
            if (dbf_lock(rec_no, true) != 0) return -1;
            if (!read_record(t, rec_no, t.saved())) {
                db_error(kErrReading, {t.name});
                return -1;
            }
            if (e.compare.block(t.saved(), t.record(), t.record_length) == 0) return 0;
        }
    } else {
        if (dbf_lock(0, true) != 0) return -1;
        count = count_of(t);
        if (count < 0) {
            release_append(t);
            return -1;
        }
        rec_no = count + 1;
    }
    // The record's own lock before the indexes' header locks, the order every writer keeps.
    if (update && dbf_lock(rec_no, true) != 0) return -1;
    // Under the file lock nobody else reads the table through the engine until the lock goes, so
    // the record is kept back while it is the one being changed; another one goes out first.
    const bool keep_back = t.lock_state == LockState::File;
    if (keep_back && t.pending_record != rec_no && flush_kept_back(t, false) != 0) return -1;
    if (ndx_begin_write(slot) != 0) {
        release_append(t);
        return -1;
    }
    int u = ndx_check_unique(slot, rec_no);
    if (u != 0) {
        (void)ndx_end_write(slot);
        release_append(t);
        return u;
    }
    t.current_record = rec_no;
    if (keep_back) {
        keep_record(t, rec_no, !update);
        if (ndx_update_keys(slot, rec_no, !update) != 0) {
            (void)ndx_discard_write(slot, false);  // the marks stay
            return -1;
        }
        if (ndx_end_write(slot) != 0) return -1;
        today(t.header.year, t.header.month, t.header.day);
        return 0;
    }

    // An append writes its record and the end byte in one go.
    std::vector<uint8_t>& out = t.buffers;  // the NUL after the current record holds the 1Ah
    out.back() = fmt::kFileEnd;
    size_t n = t.record_length + (update ? 0 : 1);
    bool written = write_at(t, record_offset(t, rec_no), t.record(), n);
    out.back() = '\0';
    if (written) patch_window(t, rec_no, t.record());
    if (!written) {
        (void)ndx_end_write(slot);
        release_append(t);
        if (update) {
            db_error(kErrWriting, {t.name, "Record Number:", number_text(rec_no)});
        } else {
            db_error(kErrWriting, {t.name, "record no ", number_text(rec_no)});
        }
        return -1;
    }
    if (!update) {
        uint8_t bytes[4];
        put_u32le(bytes, static_cast<uint32_t>(rec_no));
        if (!write_at(t, fmt::kOffCount, bytes, 4)) {
            (void)ndx_end_write(slot);
            release_append(t);
            db_error(kErrWriting, {t.name, "count update"});
            return -1;
        }
        t.header.count = static_cast<uint32_t>(rec_no);
    }
    if (ndx_update_keys(slot, rec_no, !update) != 0) {
        // An index may lack the record: its mark stays, and its next user rebuilds it.
        (void)ndx_discard_write(slot, false);
        release_append(t);
        return -1;
    }
    int settled = ndx_end_write(slot);
    if (settled == -2) {
        // The indexes could not take the record (a full disk): the table is put back, so that
        // the record is in neither. The append lock is still held, so no record followed it.
        bool restored = update ? write_at(t, record_offset(t, rec_no), t.saved(), t.record_length)
                               : undo_append(t, rec_no);
        if (restored && update) patch_window(t, rec_no, t.saved());
        (void)ndx_discard_write(slot, restored);
        release_append(t);
        return -1;
    }
    release_append(t);
    if (settled != 0) return -1;
    today(t.header.year, t.header.month, t.header.day);
    return 0;
}

namespace {

int set_flag(int32_t rec_no, uint8_t flag) {
    int r = dbf_go(rec_no);
    if (r != 0) return r;
    TableSlot& t = E().tables[E().current];
    t.record()[0] = flag;
    return dbf_write(rec_no);
}

// Moves record `from` to position `to` through the current record buffer. False after an I/O
// failure (not yet reported).
bool move_record(TableSlot& t, int32_t from, int32_t to) {
    if (!read_record(t, from, t.record()) ||
        !write_at(t, record_offset(t, to), t.record(), t.record_length)) {
        return false;
    }
    patch_window(t, to, t.record());
    return true;
}

}  // namespace

int dbf_delete(int32_t rec_no) { return set_flag(rec_no, fmt::kDeleted); }

int dbf_recall(int32_t rec_no) { return set_flag(rec_no, fmt::kActive); }

namespace {

// Pack and remove work on the current table under its file lock: the slot and the record count,
// or false (nothing held) when the table, the lock or the count cannot be had.
bool take_for_rewrite(int16_t& slot, int32_t& count) {
    TableSlot* tp = current_table();
    if (!tp || dbf_lock(-1, true) != 0) return false;
    slot = E().current;
    count = dbf_flush_pending(slot) == 0 ? count_of(*tp) : -1;
    if (count >= 0) return true;
    (void)unlock_all(slot);
    return false;
}

}  // namespace

int dbf_pack() {
    int16_t slot = -1;
    int32_t count = 0;
    if (!take_for_rewrite(slot, count)) return -1;
    TableSlot& t = E().tables[slot];
    int32_t kept = 0;
    for (int32_t r = 1; r <= count; ++r) {
        if (!read_record(t, r, t.record())) {
            db_error(kErrReading, {t.name});
            (void)unlock_all(slot);
            return -1;
        }
        if (t.record()[0] != fmt::kActive) continue;
        if (r != kept + 1) {
            if (!write_at(t, record_offset(t, kept + 1), t.record(), t.record_length)) {
                db_error(kErrWriting, {t.name});
                (void)unlock_all(slot);
                return -1;
            }
            patch_window(t, kept + 1, t.record());
        }
        ++kept;
    }
    return shorten(slot, kept);
}

int dbf_remove(int32_t first, int32_t last) {
    int16_t slot = -1;
    int32_t count = 0;
    if (!take_for_rewrite(slot, count)) return -1;
    TableSlot& t = E().tables[slot];
    last = std::min(last, count);
    first = std::max(first, 1);
    if (first > last) return shorten(slot, count);
    for (int32_t r = last + 1; r <= count; ++r) {
        if (!move_record(t, r, first + (r - last - 1))) {
            db_error(kErrReading, {t.name});
            (void)unlock_all(slot);
            return -1;
        }
    }
    return shorten(slot, count - (last - first + 1));
}

FieldRef fld_by_name(std::string_view name) {
    TableSlot* tp = current_table();
    if (!tp) return kNoField;
    char wanted[11] = {};
    size_t n = 0;
    for (; n < 10 && n < name.size() && name[n] != ' ' && name[n] != '\0'; ++n) {
        char c = name[n];
        wanted[n] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    for (size_t i = 0; i < tp->fields.size(); ++i) {
        const FieldDesc& f = tp->fields[i];
        if (block_compare_nocase(f.name.data(), wanted, n) == 0 && f.name[n] == '\0') {
            return (static_cast<FieldRef>(E().current) << 16) | static_cast<FieldRef>(i);
        }
    }
    return kNoField;
}

FieldRef fld_by_number(int n) {
    TableSlot* tp = current_table();
    if (!tp || n < 1 || static_cast<size_t>(n) > tp->fields.size()) return kNoField;
    return (static_cast<FieldRef>(E().current) << 16) | (n - 1);
}

int fld_count() {
    TableSlot* tp = current_table();
    return tp ? static_cast<int>(tp->fields.size()) : -1;
}

char fld_type(FieldRef f) {
    const FieldDesc* d = field_of(f);
    return d ? d->type : '\0';
}

int fld_len(FieldRef f) {
    const FieldDesc* d = field_of(f);
    return d ? d->length : -1;
}

int fld_dec(FieldRef f) {
    const FieldDesc* d = field_of(f);
    return d ? d->decimals : -1;
}

const FieldDesc* fld_desc(FieldRef f) { return field_of(f); }

uint8_t* fld_ptr(FieldRef f) {
    TableSlot* t = nullptr;
    const FieldDesc* d = field_of(f, &t);
    return d ? t->record() + d->offset : nullptr;
}

std::string fld_str(FieldRef f) {
    TableSlot* t = nullptr;
    const FieldDesc* d = field_of(f, &t);
    if (!d) return {};
    size_t n = std::min<size_t>(d->length, 256);
    std::string text(reinterpret_cast<const char*>(fld_ptr(f)), n);
    if (d->type == 'C') codepage_to_437(t->codepage, reinterpret_cast<uint8_t*>(text.data()), n);
    return text;
}

size_t fld_encode(FieldRef f, char* text, size_t n) {
    TableSlot* t = nullptr;
    if (!field_of(f, &t)) return 0;
    return codepage_from_437(t->codepage, reinterpret_cast<uint8_t*>(text), n);
}

double fld_num(FieldRef f) {
    const FieldDesc* d = field_of(f);
    if (!d) return 0.0;
    return fld2dbl(reinterpret_cast<const char*>(fld_ptr(f)), d->length);
}

int fld_bool(FieldRef f) {
    const FieldDesc* d = field_of(f);
    if (!d) return -1;
    switch (d->type) {
        case 'L': {
            if (d->length == 0) return 0;
            char c = static_cast<char>(*fld_ptr(f));
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || c == '1';
        }
        case 'C':
        case 'N':
        case 'F': return fld_num(f) != 0.0;
        default: return -1;
    }
}

PutResult fld_put_text(FieldRef f, const char* text) {
    TableSlot* t = nullptr;
    const FieldDesc* d = field_of(f, &t);
    if (!d) return kPutNoField;
    if (!text) return kPutNoValue;
    uint8_t* p = fld_ptr(f);
    if (d->type == 'C') {
        std::memset(p, ' ', d->length);
        size_t n = std::min<size_t>(std::strlen(text), d->length);
        std::memcpy(p, text, n);
        t->unmapped_chars += static_cast<uint32_t>(codepage_from_437(t->codepage, p, n));
        return kPutOk;
    }
    if (d->type != 'D') return kPutWrongType;
    std::memset(p, ' ', d->length);
    if (std::strlen(text) < 8) return kPutBadDate;
    double day = 0;
    if (dat2dbl(text, day) != 0) return kPutBadDate;
    char canonical[8];
    if (dbl2dat(day, canonical) != 0) return kPutBadDate;
    std::memcpy(p, canonical, std::min<size_t>(8, d->length));
    return kPutOk;
}

PutResult fld_put_date(FieldRef f, double day_number) {
    const FieldDesc* d = field_of(f);
    if (!d) return kPutNoField;
    if (d->type != 'D') return kPutWrongType;
    uint8_t* p = fld_ptr(f);
    std::memset(p, ' ', d->length);
    char text[8];
    if (dbl2dat(day_number, text) != 0 || day_number < static_cast<double>(kJulianEpoch + 1)) {
        return kPutBadDate;
    }
    std::memcpy(p, text, std::min<size_t>(8, d->length));
    return kPutOk;
}

PutResult fld_put_number(FieldRef f, double value) {
    const FieldDesc* d = field_of(f);
    if (!d) return kPutNoField;
    if (d->type != 'N' && d->type != 'F') return kPutWrongType;
    bool fits =
        format_numeric_field(value, reinterpret_cast<char*>(fld_ptr(f)), d->length, d->decimals);
    return fits ? kPutOk : kPutTooWide;
}

PutResult fld_put_logical(FieldRef f, int value) {
    const FieldDesc* d = field_of(f);
    if (!d) return kPutNoField;
    if (d->type != 'L') return kPutWrongType;
    if (d->length == 0) return kPutOk;
    bool yes = value == 1 || value == 'T' || value == 'Y' || value == 't' || value == 'y';
    *fld_ptr(f) = yes ? 'Y' : 'N';
    return kPutOk;
}

uint8_t* rec_buffer() {
    TableSlot* tp = current_table();
    return tp ? tp->record() : nullptr;
}

int rec_len() {
    TableSlot* tp = current_table();
    return tp ? tp->record_length : -1;
}

}  // namespace zant::table
