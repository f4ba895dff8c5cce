// The table engine's shared core.
#include "runtime/table/engine.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "runtime/table/calendar.h"
#include "runtime/table/dbf.h"

namespace zant::table {
namespace {

namespace dos = plat::dos;

// clang-format off
constexpr const char* kErrorTexts[] = {
    "creating file",                                       // 700
    "opening file",                                        // 701
    "reading from file",                                   // 702
    "writing to file",                                     // 703
    "closing file",                                        // 704
    "File is not a database:",                             // 705
    "No open database",                                    // 706
    "Record length is too large",                          // 707
    "changing database size",                              // 708
    "building index file",                                 // 709
    "closing index file",                                  // 710
    "File is not an index file",                           // 711
    "index file is missing a key",                         // 712
    "index file record does not exist",                    // 713
    "Key is not unique",                                   // 714
    "Key evaluates to logical result",                     // 715
    "Key length or type has changed",                      // 716
    "Key length over 100 characters",                      // 717
    "Seek on database with no index file",                 // 718
    "locking a file",                                      // 719
    "unlocking a file",                                    // 720
    "Database not located while evaluating expression",    // 721
    "executing null expression",                           // 722
    "Illegal date",                                        // 723
    "Expecting \",\" or \")\" while evaluating expression",  // 724
    "Expression is not complete",                          // 725
    "Overflow while evaluating expression",                // 726
    "Parameter or operator has the wrong type",            // 727
    ": '(' missing in expression",                         // 728
    "Unrecognized function in expression",                 // 729
    "Unrecognized operator in expression",                 // 730
    "Unrecognized value in expression",                    // 731
    "Unterminated string in expression",                   // 732
    "Out of memory",                                       // 733
    "Memory allocation error",                             // 734
    "Internal error",                                      // 735
    "Unknown field name :",                                // 736
};
// clang-format on
static_assert(std::size(kErrorTexts) == kErrUnknownField - kErrCreating + 1);

// db_error_line stops adding extras once the line would pass this many characters.
constexpr size_t kMaxLineChars = 79;

// A null reporter means errors are only counted by their return value and never shown.
ErrorReporter g_reporter = nullptr;
// Called only for the out-of-memory, allocation and internal errors, after the reporter.
FatalHandler g_fatal = nullptr;
// db_lock calls this with true before its first wait and with false about once a second after
// that; a false return makes the lock attempt fail.
LockWaitHook g_lock_wait = nullptr;
// The one engine state that engine() hands out and engine_reset replaces.
EngineState g_engine;

// ASCII-only upper-casing: bytes outside 'a' to 'z', including those above 127, come back
// unchanged.
unsigned char fold(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

int block_exact(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n); }
int whole_exact(const char* a, const char* b) { return std::strcmp(a, b); }
int prefix_exact(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n); }
// Stops at the first difference or at the end of a; if b ends first its terminator gives a nonzero
// difference, so a shorter string sorts first.
int whole_nocase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int d = fold(static_cast<unsigned char>(*a)) - fold(static_cast<unsigned char>(*b));
        if (d != 0 || *a == '\0') return d;
    }
}
// Compares at most n characters but stops early at a's terminator, so a shorter equal prefix still
// counts as a match only when both end together.
int prefix_nocase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        int d = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}

// The exact set uses the C library comparisons; the nocase set folds ASCII letters and is chosen
// by db_set_exact or engine_init.
constexpr CompareSet kExactSet{block_exact, whole_exact, prefix_exact};
constexpr CompareSet kNocaseSet{block_compare_nocase, whole_nocase, prefix_nocase};

// Quicksort with the median of first, middle and last moved to the front as pivot. Recursing
// into the smaller part and looping on the larger keeps the depth at log2(count).
struct Sorter {
    // Start of the array being sorted; elements are size bytes each and are moved with memcpy.
    uint8_t* base;
    size_t size;
    SortCompare compare;
    // Holds one element during exchange, so it must be size bytes long.
    std::vector<uint8_t> scratch;

    uint8_t* at(size_t i) const { return base + i * size; }
    bool greater(size_t a, size_t b) const { return compare(at(a), at(b)) > 0; }
    bool less(size_t a, size_t b) const { return compare(at(a), at(b)) < 0; }
    void exchange(size_t a, size_t b) {
        if (a == b) return;
        std::memcpy(scratch.data(), at(a), size);
        std::memcpy(at(a), at(b), size);
        std::memcpy(at(b), scratch.data(), size);
    }

    // The median-of-three step leaves at(mid) <= pivot <= at(last). For three elements, moving the
    // pivot to mid then sorts them outright.
    void sort(size_t lo, size_t n) {
        while (n >= 2) {
            if (n == 2) {
                if (greater(lo, lo + 1)) exchange(lo, lo + 1);
                return;
            }
            size_t first = lo, mid = lo + n / 2, last = lo + n - 1;
            if (greater(mid, last)) exchange(mid, last);
            if (greater(mid, first)) {
                exchange(mid, first);
            } else if (greater(first, last)) {
                exchange(first, last);
            }
            if (n == 3) {
                exchange(first, mid);
                return;
            }
            // i scans up past elements below the pivot and j scans down past the rest. When they
            // meet, lo+1..i-1 are below the pivot.
            size_t i = lo + 1, j = last;
            for (;;) {
                while (i < j && less(i, first)) ++i;
                while (j > i && !less(j, first)) --j;
                if (i >= j) break;
                exchange(i, j);
            }
            // Moves the pivot into i only when at(i) is smaller, so both parts stay non-empty (i
            // lies in lo+1..last) and n shrinks on each pass.
            if (less(i, first)) exchange(i, first);
            size_t left = i - lo, right = n - left;
            if (left < right) {
                sort(lo, left);
                lo = i;
                n = right;
            } else {
                sort(i, right);
                n = left;
            }
        }
    }
};

}  // namespace

// Maps an error number to its text by offset from kErrCreating. Numbers outside the table give
// null, so db_error_line then prints just "Error" and the extras.
const char* db_error_text(int number) {
    if (number < kErrCreating || number > kErrUnknownField) return nullptr;
    return kErrorTexts[number - kErrCreating];
}

// Texts starting in lower case read as a verb phrase ("Error opening file"); others get a colon
// ("Error: No open database"). Each extra is added after a space. The first extra that would pass
// 79 characters stops all later ones, even shorter ones.
std::string db_error_line(int number, std::initializer_list<std::string_view> extras) {
    std::string line = "Error";
    if (const char* text = db_error_text(number)) {
        if (!(text[0] >= 'a' && text[0] <= 'z')) line += ':';
        line += ' ';
        line += text;
    }
    for (std::string_view extra : extras) {
        if (line.size() + 1 + extra.size() > kMaxLineChars) break;
        line += ' ';
        line += extra;
    }
    return line;
}

// Each setter replaces the previous hook; passing nullptr turns it off.
void set_error_reporter(ErrorReporter reporter) { g_reporter = reporter; }
void set_fatal_handler(FatalHandler handler) { g_fatal = handler; }
void set_lock_wait_hook(LockWaitHook hook) { g_lock_wait = hook; }

// Reports first, then calls the fatal handler for the three memory and internal errors. If that
// handler returns, the function still returns 1 so callers can pass its result straight back.
int db_error(int number, std::initializer_list<std::string_view> extras) {
    if (g_reporter) g_reporter(number, db_error_line(number, extras));
    if ((number == kErrOutOfMemory || number == kErrAllocation || number == kErrInternal) &&
        g_fatal) {
        g_fatal(number);
    }
    return 1;
}

// Unlike prefix_nocase, this compares all n bytes and does not stop at a '\0'.
int block_compare_nocase(const void* a, const void* b, size_t n) {
    auto* x = static_cast<const unsigned char*>(a);
    auto* y = static_cast<const unsigned char*>(b);
    for (size_t i = 0; i < n; ++i) {
        int d = fold(x[i]) - fold(y[i]);
        if (d != 0) return d;
    }
    return 0;
}

EngineState& engine() { return g_engine; }

// Returns -1 if the engine is already started or a pool cannot be created. The work area is
// zero-filled, and current and newest are set to -1 to mean no table. The comparison set follows
// any db_set_exact call made earlier.
int engine_init(int tables, int indexes, int blocks, size_t work_area) {
    EngineState& e = g_engine;
    if (e.started) return -1;
    if (e.tables.createblk(tables, kTableSlotBytes, kPoolGrowth) != PoolStatus::Ok ||
        e.indexes.createblk(indexes, kIndexSlotBytes, kPoolGrowth) != PoolStatus::Ok ||
        e.blocks.createblk(blocks, kBlockSlotBytes, kPoolGrowth) != PoolStatus::Ok) {
        db_error(kErrAllocation, {"!createblk"});
        return -1;
    }
    e.work_area.assign(work_area, 0);
    e.current = e.newest = -1;
    e.compare = e.exact ? kExactSet : kNocaseSet;
    e.started = true;
    return 0;
}

// Initialises with engine_init's default sizes on first use; later calls do nothing and return 0.
int engine_start() { return g_engine.started ? 0 : engine_init(); }

// Writes back any held records and closes every open table and index handle. It then replaces the
// whole state, so started is false again and the next engine_start rebuilds the pools. Comparison
// goes back to exact.
void engine_reset() {
    EngineState& e = g_engine;
    for (int16_t s = 0; s < e.tables.capacity(); ++s) {
        if (e.tables.in_use(s) && e.tables[s].handle != dos::kNoHandle) {
            // The records a file lock kept back; the indexes keep their marks and are rebuilt.
            (void)dbf_flush_pending_quietly(s);
            (void)dos::close(e.tables[s].handle);
        }
    }
    for (int16_t s = 0; s < e.indexes.capacity(); ++s) {
        if (e.indexes.in_use(s) && e.indexes[s].handle != dos::kNoHandle) {
            (void)dos::close(e.indexes[s].handle);
        }
    }
    e = EngineState{};
    e.compare = kExactSet;
}

void db_set_exact(bool exact) {
    g_engine.exact = exact;
    g_engine.compare = exact ? kExactSet : kNocaseSet;
}

// Cuts the name to kMaxNameChars, drops trailing spaces and upper-cases it, then adds the
// extension only if the last path component has no dot. The extension keeps its own case, so
// "x.d/tab  " with "dbf" gives "X.D/TAB.dbf": the dot in the directory is ignored.
std::string db_file_name(std::string_view name, std::string_view extension) {
    std::string out(name.substr(0, kMaxNameChars));
    while (!out.empty() && out.back() == ' ') out.pop_back();
    for (char& c : out) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    size_t slash = out.find_last_of("\\/");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    if (out.find('.', base) == std::string::npos) {
        if (extension.empty() || extension[0] != '.') out += '.';
        out += extension;
    }
    return out;
}

// Every failure is reported with the path as the extra text and returns kNoHandle. Existing opens
// the file read-write, and CreateNew fails if it is already there.
dos::Handle db_open_file(std::string_view path, OpenMode mode) {
    switch (mode) {
        case OpenMode::Existing: {
            auto r = dos::open(path, dos::Access::ReadWrite);
            if (!r.ok()) {
                db_error(kErrOpening, {path});
                return dos::kNoHandle;
            }
            return r.value;
        }
        case OpenMode::CreateNew: {
            auto r = dos::create_new(path);
            if (!r.ok()) {
                db_error(kErrCreating, {path});
                return dos::kNoHandle;
            }
            return r.value;
        }
        case OpenMode::Replace: {
            // Truncating in place rather than deleting first: a peer that has the file open then
            // sees the new table instead of keeping a detached copy. A link planted under the name
            // is refused rather than followed onto the file it points at.
            auto r = dos::create_own(path);
            if (!r.ok()) {
                db_error(kErrCreating, {path});
                return dos::kNoHandle;
            }
            return r.value;
        }
    }
    return dos::kNoHandle;
}

// Accepts ASCII letters, digits, '.', '\\' and '_'; a forward slash is not a name character.
bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '\\' || c == '_';
}

// Returns 0 when the lock is held or locking is unsupported, -1 on a lock error or when the hook
// declines, and -2, with no report, when the range is busy and wait is false. Sleeps go 2, 4, 8
// ... 512 ms and then stay at 1000. After about 1022 ms of sleeping, the first once-a-second hook
// poll is due.
int db_lock(dos::Handle h, uint32_t offset, uint32_t length, bool wait) {
    // Attempts start a few milliseconds apart and back off to one a second, so a short append by
    // a peer costs little while a long hold is polled as gently as a one-second retry.
    uint32_t delay_ms = 2;
    bool starting = true;
    uint64_t last_poll = plat::clock::monotonic_ms();
    for (;;) {
        switch (dos::lock(h, offset, length)) {
            case dos::LockResult::Locked:
            case dos::LockResult::NotSupported: return 0;
            case dos::LockResult::Error: db_error(kErrLocking); return -1;
            case dos::LockResult::Busy: break;
        }
        if (!wait) return -2;
        if (starting && g_lock_wait && !g_lock_wait(true)) {
            db_error(kErrLocking);
            return -1;
        }
        starting = false;
        plat::clock::sleep_ms(delay_ms);
        delay_ms = delay_ms * 2 > 1000 ? 1000 : delay_ms * 2;
        uint64_t now = plat::clock::monotonic_ms();
        if (now - last_poll >= 1000) {
            last_poll = now;
            if (g_lock_wait && !g_lock_wait(false)) {
                db_error(kErrLocking);
                return -1;
            }
        }
    }
}

// A Busy result on unlock is treated as a failure, the same as an error.
int db_unlock(dos::Handle h, uint32_t offset, uint32_t length) {
    switch (dos::unlock(h, offset, length)) {
        case dos::LockResult::Locked:
        case dos::LockResult::NotSupported: return 0;
        case dos::LockResult::Busy:
        case dos::LockResult::Error: break;
    }
    db_error(kErrUnlocking);
    return -1;
}

// Fewer than two elements or a zero element size leaves the array untouched. compare returns a
// value above zero when its first element should sort after the second.
void db_sort(void* base, size_t count, size_t size, SortCompare compare) {
    if (count < 2 || size == 0) return;
    Sorter s{static_cast<uint8_t*>(base), size, compare, std::vector<uint8_t>(size)};
    s.sort(0, count);
}

// Reads at most 127 characters and skips leading blanks and tabs. It takes one optional sign and
// stops at the first non-digit, so " -12ab" gives -12 and text with no digits gives 0. The check
// before each step keeps v*10+digit at or below LONG_MAX; past that the result saturates to
// LONG_MAX or LONG_MIN.
long fld2long(const char* text, size_t length) {
    size_t n = length < 127 ? length : 127;
    size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long v = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        if (v > (LONG_MAX - digit) / 10) return negative ? LONG_MIN : LONG_MAX;
        v = v * 10 + digit;
    }
    return negative ? -v : v;
}

// Copies only the recognised prefix into buf and hands it to strtod, so "  3.5E2x" gives 350. Text
// with no mantissa digits, such as "-" or ".", gives 0. An exponent with no digits is dropped, so
// "12e" gives 12. At most 49 characters are read, which fits in buf.
double fld2dbl(const char* text, size_t length) {
    // Only the plain decimal form a field can hold: no hexadecimal, infinities or NaN.
    size_t n = length < 49 ? length : 49;
    char buf[64];
    size_t i = 0, o = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) buf[o++] = text[i++];
    bool digits = false;
    while (i < n && text[i] >= '0' && text[i] <= '9') buf[o++] = text[i++], digits = true;
    if (i < n && text[i] == '.') {
        buf[o++] = text[i++];
        while (i < n && text[i] >= '0' && text[i] <= '9') buf[o++] = text[i++], digits = true;
    }
    if (!digits) return 0.0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1, mark = o;
        buf[o++] = 'e';
        if (j < n && (text[j] == '-' || text[j] == '+')) buf[o++] = text[j++];
        bool exp_digits = false;
        while (j < n && text[j] >= '0' && text[j] <= '9') buf[o++] = text[j++], exp_digits = true;
        if (!exp_digits) o = mark;
    }
    buf[o] = '\0';
    return std::strtod(buf, nullptr);
}

// Writes exactly |width| characters with no terminator. A positive width right-aligns with spaces
// and puts the sign just before the digits: -42 in width 5 gives "  -42". A negative width pads
// with zeros and puts the sign in the first column: "-0042". If the number does not fit, the field
// is filled with '*'. Negating through unsigned long handles LONG_MIN.
void long2fld(long value, char* out, int width) {
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (w == 0) return;
    bool negative = value < 0;
    unsigned long magnitude =
        negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    char digits[32];
    int nd = std::snprintf(digits, sizeof digits, "%lu", magnitude);
    size_t needed = static_cast<size_t>(nd) + (negative ? 1 : 0);
    if (needed > w) {
        std::memset(out, '*', w);
        return;
    }
    char pad = width > 0 ? ' ' : '0';
    std::memset(out, pad, w);
    std::memcpy(out + w - nd, digits, static_cast<size_t>(nd));
    if (negative) out[width > 0 ? w - nd - 1 : 0] = '-';
}

// Writes |width| characters padded with spaces. Decimals are clamped to 0..15 and to |width|-1,
// and point is where the '.' goes. A non-finite value or one that does not fit gives all '*' and
// false. For -3.456 in width 7 with 2 decimals: point=4, 345.6 rounds to 346, k=1, sign_pos=2,
// giving "  -3.46".
bool format_numeric_field(double value, char* out, int width, int decimals) {
    size_t w = static_cast<size_t>(width < 0 ? -width : width);
    if (w == 0) return true;
    if (!std::isfinite(value)) {
        std::memset(out, '*', w);
        return false;
    }
    int d = decimals;
    if (d < 1 || static_cast<int>(w) - 1 < 1) d = 0;
    if (d > 15) d = 15;
    if (d > static_cast<int>(w) - 1) d = static_cast<int>(w) - 1;
    size_t point = d >= 1 ? w - static_cast<size_t>(d) - 1 : w;
    bool negative = value < 0;
    double magnitude = std::fabs(value);

    // Digits of the magnitude rounded to d places, half away from zero, without the point.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Large enough for the fixed-point printing of any finite double (about 309 integer digits
    // plus 15 decimals).
    char digits[400];
    double scaled = magnitude * kPowers[d];
    int nd;
    if (scaled < 9007199254740992.0) {
        // Below 2^53 the rounded value is an exact integer: integer digits need no printf.
        auto r = std::to_chars(digits, digits + sizeof digits - 1,
                               static_cast<uint64_t>(std::round(scaled)));
        *r.ptr = '\0';
        nd = static_cast<int>(r.ptr - digits);
    } else {
        char tmp[400];
        std::snprintf(tmp, sizeof tmp, "%.*f", d, magnitude);
        nd = 0;
        for (const char* p = tmp; *p; ++p) {
            if (*p != '.') digits[nd++] = *p;
        }
        digits[nd] = '\0';
    }
    // Integer digits: what stands before the last d digits, without leading zeros.
    int int_digits = nd - d;
    int lead = 0;
    while (lead < int_digits && digits[lead] == '0') ++lead;
    // k counts significant integer digits. For 0.05 with 2 decimals the digits are just "5", so
    // int_digits is -1 and k is 0; a "0" is then placed before the point.
    size_t k = static_cast<size_t>(int_digits > lead ? int_digits - lead : 0);

    // The sign goes just left of the first integer digit, or left of the lone "0". When point is 1
    // it takes column 0 instead, so -0.05 in width 4 with 2 decimals gives "-.05".
    long sign_pos = k >= 1 ? static_cast<long>(point) - static_cast<long>(k) - 1
                           : (point == 1 ? 0 : static_cast<long>(point) - 2);
    if (k > point || (negative && sign_pos < 0)) {
        std::memset(out, '*', w);
        return false;
    }
    std::memset(out, ' ', w);
    if (k >= 1) {
        std::memcpy(out + point - k, digits + lead, k);
    } else if (point > 0) {
        out[point - 1] = '0';
    }
    if (negative) out[sign_pos] = '-';
    if (d >= 1) {
        out[point] = '.';
        // Fraction digits: the last d digits, left-padded with zeros when the number is short.
        for (int i = 0; i < d; ++i) {
            // src is negative when the rounded value has fewer than d digits; those places are
            // filled with '0'.
            int src = nd - d + i;
            out[point + 1 + static_cast<size_t>(i)] = src >= 0 ? digits[src] : '0';
        }
    }
    return true;
}

// Character keys give up to 64 bytes, ending at the first NUL. Other keys are read as a double
// copied from key, so they need no alignment, and key_length is ignored. Dates give the 8
// characters dbl2dat writes. Numbers are printed with 16 decimals, cut to 34 characters, stripped
// of trailing zeros and leading blanks, so 2.5 gives "2.5" and 3.0 gives "3.".
std::string key2text(const void* key, char type, size_t key_length) {
    if (type == 'C') {
        auto* p = static_cast<const char*>(key);
        size_t n = key_length < 64 ? key_length : 64;
        size_t len = 0;
        while (len < n && p[len] != '\0') ++len;
        return std::string(p, len);
    }
    double v;
    std::memcpy(&v, key, sizeof v);
    if (type == 'D') {
        char date[8];
        (void)dbl2dat(v, date);
        return std::string(date, 8);
    }
    char buf[400];
    std::snprintf(buf, sizeof buf, "%34.16f", v);
    std::string s(buf);
    if (s.size() > 34) s.resize(34);
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (s.size() > dot + 1 && s.back() == '0') s.pop_back();
    }
    size_t start = s.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : s.substr(start);
}

}  // namespace zant::table
