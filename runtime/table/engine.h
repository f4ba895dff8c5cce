// The table engine's shared core: its state and lazy start, error numbers and the one way an
// error reaches the run, the comparison set switched by exact mode, file helpers, byte-region
// locks, the generic sort and the fixed-width text conversions of field contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "runtime/table/slot_pool.h"
#include "runtime/table/slots.h"

namespace zant::table {

// clang-format off
enum DbError : int {
    kErrCreating         = 700,
    kErrOpening          = 701,
    kErrReading          = 702,
    kErrWriting          = 703,
    kErrClosing          = 704,
    kErrNotDatabase      = 705,
    kErrNoDatabase       = 706,
    kErrRecordTooLarge   = 707,
    kErrResizing         = 708,
    kErrBuildingIndex    = 709,
    kErrClosingIndex     = 710,
    kErrNotIndex         = 711,
    kErrMissingKey       = 712,
    kErrNoIndexRecord    = 713,
    kErrNotUnique        = 714,
    kErrLogicalKey       = 715,
    kErrKeyChanged       = 716,
    kErrKeyTooLong       = 717,
    kErrSeekNoIndex      = 718,
    kErrLocking          = 719,
    kErrUnlocking        = 720,
    kErrNoTableInExpr    = 721,
    kErrNullExpr         = 722,
    kErrIllegalDate      = 723,
    kErrExpectingComma   = 724,
    kErrIncompleteExpr   = 725,
    kErrOverflow         = 726,
    kErrWrongType        = 727,
    kErrParenMissing     = 728,
    kErrUnknownFunction  = 729,
    kErrUnknownOperator  = 730,
    kErrUnknownValue     = 731,
    kErrUnterminated     = 732,
    kErrOutOfMemory      = 733,  // ends the program
    kErrAllocation       = 734,  // ends the program
    kErrInternal         = 735,  // ends the program
    kErrUnknownField     = 736,
    kErrCannotReplace    = 737,  // has no text of its own
};
// clang-format on

// The fixed text of an engine error, or nullptr for a number outside 700-736.
const char* db_error_text(int number);
// The message line of an error: "Error", ":" unless the text starts with a small letter, the
// text, then each extra string after a blank while the line stays within 79 characters.
std::string db_error_line(int number, std::initializer_list<std::string_view> extras);

// Where a reported error goes: the runtime installs the function that records it as the run's
// last error and shows it; until then errors are only returned as statuses.
using ErrorReporter = void (*)(int number, const std::string& line);
void set_error_reporter(ErrorReporter reporter);
// Called after reporting 733, 734 or 735; the runtime ends the program from it.
using FatalHandler = void (*)(int number);
void set_fatal_handler(FatalHandler handler);
// Reports an engine error once; returns 1.
int db_error(int number, std::initializer_list<std::string_view> extras = {});

// Called while a waiting lock finds its region held by another process: once with `starting` set
// when the wait begins, then about once a second. Returning false gives the wait up (the lock then
// fails with 719). The runtime polls the keyboard here for Esc and Ctrl-Break.
using LockWaitHook = bool (*)(bool starting);
void set_lock_wait_hook(LockWaitHook hook);

// Text comparisons of the whole engine; exact mode is case-sensitive, inexact mode folds a-z.
struct CompareSet {
    int (*block)(const void* a, const void* b, size_t n);
    int (*whole)(const char* a, const char* b);
    int (*prefix)(const char* a, const char* b, size_t n);
};
// Case-insensitive block compare (a-z folded), used for field names whatever the mode.
int block_compare_nocase(const void* a, const void* b, size_t n);

struct EngineState {
    SlotPool<TableSlot> tables;
    SlotPool<IndexSlot> indexes;
    SlotPool<BlockBuffer> blocks;
    int16_t current = -1;            // the selected table
    int16_t newest = -1;             // head of the chain of open tables (walked through `previous`)
    std::vector<uint8_t> work_area;  // the key expressions' only scratch space
    CompareSet compare{};
    bool exact = true;
    bool started = false;
};

constexpr int kDefaultTables = 10;
constexpr int kDefaultIndexes = 10;
constexpr int kDefaultBlocks = 12;
constexpr int kPoolGrowth = 5;
constexpr size_t kWorkAreaBytes = 1000;

EngineState& engine();
// Starts the engine with the given capacities. 0, or -1 when already started or out of memory.
[[nodiscard]] int engine_init(int tables = kDefaultTables, int indexes = kDefaultIndexes,
                              int blocks = kDefaultBlocks, size_t work_area = kWorkAreaBytes);
// Starts with the defaults unless started. 0 or -1.
[[nodiscard]] int engine_start();
// Closes every file the engine holds (no messages) and returns it to its unstarted state; for the
// end of a run in tests and at program exit after the tables were closed.
void engine_reset();
// Switches the comparison set: exact (case-sensitive) or not.
void db_set_exact(bool exact);

// Takes a slot from a pool, reporting 734 when the pool cannot grow; -1 then.
template <class T>
int16_t pool_alloc(SlotPool<T>& pool, int16_t after) {
    PoolStatus status;
    int16_t s = pool.allocblk(after, status);
    if (s < 0) {
        db_error(kErrAllocation, {"createblk"});
    }
    return s;
}
// Frees a slot, reporting 735 "free_blk" (and returning -2) for one not in use.
template <class T>
int16_t pool_free(SlotPool<T>& pool, int16_t s) {
    int16_t r = pool.free_blk(s);
    if (r == -2) db_error(kErrInternal, {"free_blk"});
    return r;
}

// Files.
// name + default extension (".DBF", ".NDX") unless the last path component has a dot; at most
// 64 characters of the name are kept, trailing blanks dropped, upper case.
std::string db_file_name(std::string_view name, std::string_view extension);
enum class OpenMode { Existing = 0, CreateNew = 1, Replace = 2 };
// A handle, or -1 after reporting 701 (Existing) or 700.
plat::dos::Handle db_open_file(std::string_view path, OpenMode mode);
bool is_name_char(char c);

// Byte-region locks. The engine's regions lie at and above 1,000,000,000, beyond any data.
constexpr uint32_t kLockBase = 1000000000;
constexpr uint32_t kFileLockLength = 1000000000;
// 0 locked (or locking not supported), -2 held elsewhere and no waiting, -1 after reporting 719.
[[nodiscard]] int db_lock(plat::dos::Handle h, uint32_t offset, uint32_t length, bool wait);
// 0, or -1 after reporting 720.
[[nodiscard]] int db_unlock(plat::dos::Handle h, uint32_t offset, uint32_t length);

// Quicksort in place (not stable); compare returns <0, 0, >0. Recursion depth stays logarithmic.
using SortCompare = int (*)(const void* a, const void* b);
void db_sort(void* base, size_t count, size_t size, SortCompare compare);

// Field text conversions; field text has no NUL of its own.
// The first min(length, 127) characters as a decimal integer (blanks skipped, saturating).
long fld2long(const char* text, size_t length);
// The first min(length, 49) characters as a decimal real.
double fld2dbl(const char* text, size_t length);
// |width| characters, right-justified; a positive width blanks leading zeros and puts "-" just
// before the first digit, a negative one keeps zeros. All "*" when it does not fit.
void long2fld(long value, char* out, int width);
// A double as a numeric field of `width` characters with `decimals` places (rounded half away
// from zero), blank-padded on the left; all "*" (and false) when it does not fit or is not
// finite.
bool format_numeric_field(double value, char* out, int width, int decimals);
// A key as text for a message: type 'C' the text (at most 64 characters), 'D' its date
// characters, 'N'/'F' the number with trailing zeros removed.
std::string key2text(const void* key, char type, size_t key_length);

}  // namespace zant::table
