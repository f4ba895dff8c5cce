// The engine's records of open tables, open indexes and cached index blocks: the payloads of the
// engine's three slot pools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "runtime/table/codepage.h"

namespace zant::table {

// File names: 64 characters of path and name, plus a four-character extension.
constexpr size_t kMaxNameChars = 64;
constexpr size_t kMaxFileNameChars = kMaxNameChars + 4;

struct FieldDesc {
    std::array<char, 11> name{};  // NUL-terminated, upper case
    char type = 'C';
    uint16_t length = 0;
    uint16_t decimals = 0;
    uint16_t offset = 0;  // in the record; the first field is at 1, after the deletion flag
};

// The first ten bytes of a table file as read on open; the date is refreshed by every write.
struct HeaderCopy {
    uint8_t version = 0;
    uint8_t year = 0;  // since 1900
    uint8_t month = 0;
    uint8_t day = 0;
    uint32_t count = 0;
    uint16_t header_length = 0;
};

enum class LockState : uint8_t { None = 0, File = 1, Append = 2 };

struct TableSlot;
// Reads the record that positioning under the file lock left to be read when first used (dbf.cpp).
void load_unread_record(TableSlot& t);

struct TableSlot {
    std::string name;  // upper case, with extension
    plat::dos::Handle handle = plat::dos::kNoHandle;
    int32_t locked_record = 0;  // held by the record lock, 0 when none
    // The locked record when it was read under the lock: it exists until the lock is released,
    // since shortening the file needs the file lock.
    int32_t verified_record = 0;
    LockState lock_state = LockState::None;
    int32_t current_record = 0;  // 1..count, 0 not positioned, -1 past the end
    uint16_t record_length = 0;
    // Saved copy, current record, then a NUL: 2 * record_length + 1 bytes.
    std::vector<uint8_t> buffers;
    std::vector<FieldDesc> fields;
    int16_t first_index = -1;
    int16_t selected_index = -1;
    HeaderCopy header;
    // The code page of the table's text, from its header's mark; text of code page 437 stored
    // into a character field of another code page may meet a character that code page lacks,
    // stored as "?" and counted here while the table is open.
    CodePage codepage = CodePage::Cp437;
    uint32_t unmapped_chars = 0;
    // While this process holds the file lock nobody else may change the table, so its record
    // count and a window of records read ahead stay true until the lock goes: a sequential scan
    // then costs one read per window instead of one per record. Writes go through the window.
    int32_t held_count = -1;  // -1 unknown
    std::vector<uint8_t> ahead;
    int32_t ahead_first = 0;    // record number of the window's first record
    int32_t ahead_records = 0;  // 0 when there is no window
    int32_t ahead_last = 0;     // the record read last, to tell a scan from random reads
    // Under the file lock the record written last is kept back while it is the one being changed,
    // so that a run of field assignments, or an append and the assignments that fill it, reach
    // the file as one write: `pending` holds record `pending_record` as the file is to have it
    // (past the file's end when appended), and the header's count is written when the lock goes.
    int32_t pending_record = 0;  // 0 when nothing is kept back
    bool pending_appended = false;
    bool count_unwritten = false;
    // A record kept back could not be written: the indexes keep the mark of their change, so
    // that their next user rebuilds them from the table as it is, until every lock goes.
    bool lost_write = false;
    std::vector<uint8_t> pending;  // the record, then the end byte written after an appended one
    // Positioned on this record under the file lock without reading it yet: a seek that only
    // asks for the record number costs no read. Every use of the record buffer reads it first.
    int32_t unread_record = 0;

    uint8_t* saved() { return buffers.data(); }
    uint8_t* record() {
        if (unread_record != 0) load_unread_record(*this);
        return buffers.data() + record_length;
    }
};

constexpr size_t kIndexHeaderBytes = 280;
constexpr size_t kIndexBlockBytes = 512;

struct IndexSlot {
    std::string name;
    plat::dos::Handle handle = plat::dos::kNoHandle;
    bool header_locked = false;
    int16_t owner = -1;
    int16_t path_top = -1;
    int16_t cache_head = -1;
    int16_t cache_tail = -1;
    int cached = 0;
    int cache_limit = 20;
    char key_type = 'C';
    uint16_t last_update = 0;
    std::array<uint8_t, kIndexHeaderBytes> header{};
};

struct BlockBuffer {
    bool changed = false;
    uint32_t block = 0;
    int position = 0;
    std::array<uint8_t, kIndexBlockBytes> image{};
};

// Slot sizes as the pools' byte budget counts them (links included).
constexpr int kTableSlotBytes = 124;
constexpr int kIndexSlotBytes = 384;
constexpr int kBlockSlotBytes = 524;

}  // namespace zant::table
