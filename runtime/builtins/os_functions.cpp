// The operating-system built-ins over the platform's DOS layer.
#include "runtime/builtins/os_functions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "common/listing/listing.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/sysinfo.h"
#include "platform/video.h"
#include "runtime/builtins/screen_functions.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"
#include "runtime/table/calendar.h"

namespace zant::builtins {

namespace dos = plat::dos;
using listing::Variable;
using runtime::pop_array;
using runtime::pop_string;
using runtime::pop_uint16;
using runtime::push_number;

namespace {

// OSdir's attribute argument that takes every entry the search returns.
constexpr uint16_t kEveryEntry = 64;

void push_result(bool ok) { push_number(ok ? 1.0 : 0.0); }

// The argument as an owned text: the popped pointer lives only until the next string push.
std::string pop_text() { return std::string(pop_string()); }

// DOS upper case: only a-z change, bytes of other letters stay as they are.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

std::string cut(std::string text) {
    if (text.size() > runtime::kMaxStringLength) text.resize(runtime::kMaxStringLength);
    return text;
}

// ---------------------------------------------------------------- OScopy

// The copy buffer, halved from 64000 bytes down to 1000 while the program's free memory (the
// figure the platform reports) or the heap cannot give it.
std::unique_ptr<uint8_t[]> claim_copy_buffer(uint32_t& size) {
    for (size = kCopyBufferSize; size >= kSmallestCopyBuffer; size /= 2) {
        if (size > dos::free_memory()) continue;
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
        if (buffer) return buffer;
    }
    size = 0;
    return nullptr;
}

// Copies until a read gives nothing, so a short read (a pipe, a device, a file that grows) does
// not end the copy early; every write must take all its bytes, since a full disk only shows as a
// short count.
bool copy_contents(dos::Handle from, dos::Handle to, std::span<uint8_t> buffer) {
    for (;;) {
        dos::Res<size_t> got = dos::read(from, buffer);
        if (!got.ok()) return false;
        if (got.value == 0) return true;
        dos::Res<size_t> put = dos::write(to, buffer.first(got.value));
        if (!put.ok() || put.value != got.value) return false;
    }
}

bool copy_file(const std::string& source, const std::string& dest) {
    if (!dos::get_attr(source).ok()) return false;
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> buffer = claim_copy_buffer(size);
    if (!buffer) {
        runtime::show_out_of_memory();
        return false;
    }
    // Creating the destination truncates it: onto its own source that would lose the data.
    if (dos::same_file(source, dest)) return false;
    dos::Res<dos::Handle> in = dos::open(source, dos::Access::Read);
    if (!in.ok()) return false;
    // Only a destination this copy creates is removed after a failure: an existing name may be a
    // device or another program's file, which is not ours to delete.
    const bool existed = dos::exists(dest);
    dos::Res<dos::Handle> out = dos::create(dest);
    if (!out.ok()) {
        (void)dos::close(in.value);
        return false;
    }
    bool ok = copy_contents(in.value, out.value, std::span<uint8_t>(buffer.get(), size));
    if (dos::close(out.value) != dos::kOk) ok = false;
    (void)dos::close(in.value);
    if (!ok && !existed) (void)dos::remove(dest);
    return ok;
}

// ---------------------------------------------------------------- OSdir

// An array argument that can take element i: the right kind, storage, and i below the first
// dimension (element i of a one-dimensional array; the row i of the first column otherwise).
bool holds(const Variable* a, bool text, uint32_t i) {
    return a != nullptr && a->value != nullptr && a->is_array() && a->is_string() == text &&
           i < a->dim1;
}

// The packed DOS date and time of a directory entry as a date number with its time of day.
double moment(uint16_t date, uint16_t time) {
    int day = date & 0x1F;
    int month = (date >> 5) & 0x0F;
    long year = 1980 + (date >> 9);
    int hours = time >> 11;
    int minutes = (time >> 5) & 0x3F;
    int seconds = 2 * (time & 0x1F);
    return static_cast<double>(table::dmy2jul(day, month, year)) +
           table::hms2frac(hours, minutes, seconds);
}

enum class Store { Done, NoElement, NoMemory };

Store store_number(Variable* a, uint32_t i, double value) {
    if (!holds(a, false, i)) return Store::NoElement;
    *runtime::numeric_element(*a, i) = value;
    return Store::Done;
}

// NoMemory when the element's buffer cannot be had (error 188 has then been shown).
Store store_text(Variable* a, uint32_t i, std::string_view text) {
    if (!holds(a, true, i)) return Store::NoElement;
    char* element = runtime::string_element(*a, i);
    if (element == nullptr) return Store::NoMemory;
    size_t n = std::min(text.size(), runtime::kMaxStringLength);
    std::copy_n(text.data(), n, element);
    element[n] = '\0';
    return Store::Done;
}

// Stores one entry element by element in this order, so an interrupted entry keeps what was
// stored before the element that failed.
Store store_entry(Variable* const arrays[4], uint32_t i, const dos::FindData& entry,
                  std::string_view name) {
    Store s = store_number(arrays[3], i, entry.attr);
    if (s == Store::Done) s = store_number(arrays[1], i, entry.size);
    if (s == Store::Done) s = store_text(arrays[0], i, name);
    if (s == Store::Done) s = store_number(arrays[2], i, moment(entry.date, entry.time));
    return s;
}

// The drive and directory part of a search pattern, as it is written ("" for a bare name).
std::string_view directory_part(std::string_view pattern) {
    size_t cut = pattern.find_last_of("\\/:");
    return cut == std::string_view::npos ? std::string_view{} : pattern.substr(0, cut + 1);
}

// ---------------------------------------------------------------- OSdriveok

constexpr uint8_t kDiskReset = 0;
constexpr uint8_t kDiskRead = 2;
constexpr uint8_t kDiskWrite = 3;
constexpr uint8_t kStatusTimeout = 0x80;
constexpr uint8_t kStatusNoAddressMark = 0x02;
constexpr uint8_t kStatusWriteProtected = 0x03;

// A disk request tried up to three times, with a reset of the disk system after each failure.
uint8_t disk_request(uint8_t fn, uint8_t drive) {
    uint8_t status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = plat::sys::disk_service(fn, drive);
        if (status == 0) break;
        (void)plat::sys::disk_service(kDiskReset, drive);
    }
    return status;
}

int diskette_test(char letter) {
    int drive = upper(letter) - 'A';
    int last_drive = (plat::sys::equipment() >> 6) & 3;
    if (drive < 0 || drive > last_drive) return -1;
    const auto d = static_cast<uint8_t>(drive);
    (void)disk_request(kDiskReset, d);
    uint8_t status = disk_request(kDiskRead, d);
    if (status != 0) {
        if (status == kStatusTimeout) return 1;
        if (status == kStatusNoAddressMark) return 2;
        return 4;
    }
    return disk_request(kDiskWrite, d) == kStatusWriteProtected ? 3 : 0;
}

// ---------------------------------------------------------------- OSstat

constexpr uint32_t kStatSlots = 8;

int count_drives() {
    uint8_t remembered = dos::current_drive();
    int count = 0;
    for (uint8_t d = 0; d < 25; ++d) {  // A to Y
        (void)dos::set_drive(d);
        if (dos::current_drive() == d) ++count;
    }
    (void)dos::set_drive(remembered);
    return count;
}

}  // namespace

double disk_bytes(uint16_t clusters, uint16_t bytes_per_sector, uint16_t sectors_per_cluster) {
    uint64_t bytes = uint64_t{clusters} * bytes_per_sector * sectors_per_cluster;
    return static_cast<double>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

void fn_oscd() { push_result(dos::chdir(pop_text()) == dos::kOk); }

void fn_osmd() { push_result(dos::mkdir(pop_text()) == dos::kOk); }

void fn_osrd() { push_result(dos::rmdir(pop_text()) == dos::kOk); }

void fn_osdel() { push_result(dos::remove(pop_text()) == dos::kOk); }

void fn_osren() {
    std::string to = pop_text();
    std::string from = pop_text();
    push_result(dos::rename(from, to) == dos::kOk);
}

void fn_osexists() { push_result(dos::get_attr(pop_text()).ok()); }

void fn_oscopy() {
    std::string dest = pop_text();
    std::string source = pop_text();
    push_result(copy_file(source, dest));
}

void fn_oswd_str() {
    dos::Res<std::string> cwd = dos::getcwd();
    runtime::push_string(cwd.ok() ? cut(cwd.value) : std::string());
}

void fn_osdrive() {
    std::string d = pop_text();
    if (!d.empty()) {
        int drive = upper(d[0]) - 'A';
        // A letter that names no drive leaves the current one; so does anything that is no letter.
        if (drive >= 0 && drive < 26) (void)dos::set_drive(static_cast<uint8_t>(drive));
    }
    push_number('A' + dos::current_drive());
}

void fn_osdriveok() {
    std::string d = pop_text();
    push_number(d.empty() ? 0 : diskette_test(d[0]));
}

void fn_osnumber() { push_number(1.0); }

void fn_osstat() {
    Variable* a = pop_array();
    if (a == nullptr) {  // no argument: the stack has reported it
        push_number(0.0);
        return;
    }
    if (!holds(a, false, kStatSlots - 1)) {
        runtime::raise_runtime_error(runtime::kErrArrayBounds);
        push_number(0.0);
        return;
    }
    double slot[kStatSlots] = {};
    if (dos::Res<dos::DiskFree> f = dos::disk_free(0); f.ok()) {
        const dos::DiskFree& d = f.value;
        slot[0] = disk_bytes(d.free_clusters, d.bytes_per_sector, d.sectors_per_cluster);
        slot[1] = disk_bytes(d.total_clusters, d.bytes_per_sector, d.sectors_per_cluster);
    }
    slot[2] = count_drives();
    slot[3] = dos::free_memory();
    dos::Version v = dos::version();
    slot[4] = v.major + v.minor / 100.0;
    slot[5] = plat::sys::cpu_code();
    slot[6] = plat::sys::fpu_code();
    slot[7] = plat::video::adapter_code();
    for (uint32_t i = 0; i < kStatSlots; ++i) *runtime::numeric_element(*a, i) = slot[i];
    push_number(1.0);
}

void fn_osdir() {
    Variable* attributes = pop_array();
    Variable* moments = pop_array();
    Variable* sizes = pop_array();
    Variable* names = pop_array();
    uint16_t attr = pop_uint16();
    std::string pattern = pop_text();

    std::string prefix(directory_part(pattern));
    Variable* const arrays[4] = {names, sizes, moments, attributes};
    uint32_t stored = 0;
    dos::FindState state;
    dos::FindData entry;
    for (dos::Err e = dos::find_first(pattern, static_cast<uint8_t>(attr), state, entry);
         e == dos::kOk; e = dos::find_next(state, entry)) {
        if (attr != kEveryEntry && entry.attr != attr) continue;
        std::string name = prefix + entry.name;
        std::transform(name.begin(), name.end(), name.begin(), upper);
        Store s = store_entry(arrays, stored, entry, name);
        if (s == Store::NoElement) runtime::raise_runtime_error(runtime::kErrArrayBounds);
        if (s != Store::Done) break;
        ++stored;
    }
    push_number(stored);
}

void fn_oscmd() {
    std::string command = pop_text();
    std::string interpreter = plat::proc::comspec();
    if (interpreter.empty()) {
        push_number(0.0);
        return;
    }
    // The interpreter gets "-c" and the text as one argument; the text is a command line of the
    // interpreter, with nothing added and nothing quoted. Only whether it started is reported.
    std::string tail = std::string(1, plat::dos::switch_char()) + "c " + command;
    dos::Res<int> run = plat::proc::spawn_wait(interpreter, tail, plat::env::block());
    // Later output goes on where the command's own output left the cursor.
    const plat::video::CursorPos at = plat::video::cursor_pos();
    set_output_position(at.col, at.row);
    push_result(run.ok());
}

runtime::HandlerTable os_handlers() {
    // clang-format off
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"OScd", fn_oscd}, {"OScmd", fn_oscmd}, {"OScopy", fn_oscopy}, {"OSdel", fn_osdel},
        {"OSdir", fn_osdir}, {"OSdrive", fn_osdrive}, {"OSdriveok", fn_osdriveok},
        {"OSexists", fn_osexists}, {"OSmd", fn_osmd}, {"OSnumber", fn_osnumber}, {"OSrd", fn_osrd},
        {"OSren", fn_osren}, {"OSstat", fn_osstat}, {"OSwd$", fn_oswd_str},
    };
    // clang-format on
    return kHandlers;
}

}  // namespace zant::builtins
