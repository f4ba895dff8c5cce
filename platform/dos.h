// DOS file, directory, drive and system services over Linux, with DOS names (one drive C: rooted
// at ZANT_DRIVE_C, "\" or "/" separators, case-insensitive look-up), DOS error numbers, deny-none
// sharing and byte-region locks that keep other processes out. Names are code page 437.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace zant::plat::dos {

enum Err : u16 {
    kOk = 0,
    kInvalidFunction = 1,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidHandle = 6,
    kNotEnoughMemory = 8,
    kBadEnvironment = 10,  // also: command tail too long
    kBadFormat = 11,
    kInvalidDrive = 15,
    kNotSameDevice = 17,
    kNoMoreFiles = 18,
    kWriteProtect = 19,
    kNotReady = 21,
    kWriteFault = 29,  // also: a checked write came up short (full disk)
    kReadFault = 30,
    kLockViolation = 33,
    kFileExists = 80,
};

template <class T>
struct [[nodiscard]] Res {
    T value{};
    Err err = kOk;
    bool ok() const { return err == kOk; }
};

using Handle = int;
constexpr Handle kNoHandle = -1;

enum class Access : u8 { Read = 0, Write = 1, ReadWrite = 2 };
enum class Whence : u8 { Set = 0, Cur = 1, End = 2 };

// File attributes.
constexpr u8 kAttrReadOnly = 0x01;
constexpr u8 kAttrHidden = 0x02;
constexpr u8 kAttrSystem = 0x04;
constexpr u8 kAttrVolume = 0x08;
constexpr u8 kAttrDirectory = 0x10;
constexpr u8 kAttrArchive = 0x20;

// Handles. Every open is deny-none. create truncates an existing file; create_new fails with
// kFileExists when the name exists.
Res<Handle> open(std::string_view name, Access access);
Res<Handle> create(std::string_view name, u8 attr = 0);
Res<Handle> create_new(std::string_view name, u8 attr = 0);
// Creates `name`, or truncates it in place so that processes that have it open see the new
// contents. Refuses (kAccessDenied, nothing written) a name that is a symbolic link, a file with
// other hard links, or anything but a regular file: a name planted in a shared directory must not
// redirect the write onto another file.
Res<Handle> create_own(std::string_view name);
Res<size_t> read(Handle h, std::span<u8> buf);
// A full disk gives a short count, not an error (as DOS does).
Res<size_t> write(Handle h, std::span<const u8> buf);
Res<u32> seek(Handle h, int64_t offset, Whence whence);
// Reads or writes at an offset without moving the file position (one system call where a seek
// and a read would take two); files only, not devices. Short counts as for read and write.
Res<size_t> read_at(Handle h, u64 offset, std::span<u8> buf);
Res<size_t> write_at(Handle h, u64 offset, std::span<const u8> buf);
[[nodiscard]] Err truncate(Handle h);  // cuts the file at the current position
[[nodiscard]] Err close(Handle h);
Res<u32> length(Handle h);

// Names.
[[nodiscard]] Err remove(std::string_view name);
[[nodiscard]] Err rename(std::string_view from, std::string_view to);  // refuses an existing target
Res<u8> get_attr(std::string_view name);
[[nodiscard]] Err set_attr(std::string_view name, u8 attr);
bool exists(std::string_view name);  // a file or directory
[[nodiscard]] Err mkdir(std::string_view name);
[[nodiscard]] Err rmdir(std::string_view name);
[[nodiscard]] Err chdir(std::string_view name);
Res<std::string> getcwd();  // "C:\" + path with "\"
// The Linux path a DOS name resolves to (for the few callers that must hand a path to a child).
Res<std::string> host_path(std::string_view name);

// True when both names exist and are one file (the same device and inode, so also through links
// or another spelling), or name the same device.
bool same_file(std::string_view a, std::string_view b);

// Whole-file helpers used by the file readers and writers.
Res<std::vector<u8>> read_file(std::string_view name);
// Writes to a temporary file in the same directory, checks every write, flush and close, and only
// then renames it over `name`; on failure `name` is untouched. The temporary has no name until
// just before the rename where the file system allows it, so a save killed half way leaves
// nothing; otherwise it is ".zant-save-XXXXXX", locked while the save runs, and each save removes
// such temporaries of its user that no save holds any more. When `backup` is not empty, an existing
// `name` becomes `backup` first (an older backup is deleted).
[[nodiscard]] Err write_file_safely(std::string_view name, std::span<const u8> data,
                                    std::string_view backup = {});

// Drives: 0 = A, 1 = B, 2 = C. Only C exists.
u8 current_drive();
[[nodiscard]] Err set_drive(u8 drive);
bool drive_valid(u8 drive);
Res<bool> drive_removable(u8 drive);
struct DiskFree {
    u16 sectors_per_cluster = 0;
    u16 free_clusters = 0;
    u16 bytes_per_sector = 0;
    u16 total_clusters = 0;
};
Res<DiskFree> disk_free(u8 drive);  // drive 0 = current, 1 = A, 3 = C as in DOS function 36h

// Find-first / find-next with DOS wildcards and search attributes; results sorted.
struct FindData {
    std::string name;
    u8 attr = 0;
    u32 size = 0;
    u16 date = 0;  // DOS packed date
    u16 time = 0;  // DOS packed time
};
struct FindState {
    std::vector<FindData> results;
    size_t next = 0;
};
[[nodiscard]] Err find_first(std::string_view pattern, u8 attr, FindState& state, FindData& out);
[[nodiscard]] Err find_next(FindState& state, FindData& out);

// Byte-region write locks; two handles conflict even inside one process. The caller retries.
enum class LockResult { Locked, Busy, NotSupported, Error };
LockResult lock(Handle h, u64 offset, u64 length);
LockResult unlock(Handle h, u64 offset, u64 length);

// Buffered streams as fopen modes ("rt", "wt", "at", "ab", "rb", "r+b", ...): text mode (the
// default) turns LF into CR LF on writing, CR LF into LF on reading and stops at Ctrl-Z; so text
// writers write "\n" only. Device names (PRN, LPT1-3, NUL, CON, AUX, COM1-4) are recognised in any
// directory and with any extension. A write error (also a full disk) makes write() and close()
// fail.
class Stream {
  public:
    struct Impl;
    Stream();
    ~Stream();
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;

    bool is_open() const;
    Err error() const;  // the first error met, or kOk
    // A line without its end; false at end of file or on error. Text streams end a line at CR LF,
    // LF, LF CR or a lone CR (files from other systems); binary streams only at LF.
    bool read_line(std::string& line);
    Res<size_t> read(std::span<u8> buf);
    bool write(std::string_view text);  // false once any write has failed
    bool device_ready() const;
    [[nodiscard]] Err close();

  private:
    friend Stream open_stream(std::string_view name, std::string_view mode);
    std::unique_ptr<Impl> impl_;
};
Stream open_stream(std::string_view name, std::string_view mode);

// System facts.
struct Country {
    u8 date_format = 0;  // 0 MDY, 1 DMY, 2 YMD
    char date_sep = '/';
    char time_sep = ':';
};
Country country();
struct Version {
    u8 major = 5;
    u8 minor = 0;
};
Version version();
u32 free_memory();
char switch_char();

// Critical errors (DOS int 24h): the handler is called before the failing call returns its error.
struct CriticalError {
    u8 code = 0;       // 0 write protect, 2 drive not ready, 10 write fault, 11 read fault, ...
    u16 extended = 0;  // extended error number
    u8 error_class = 0;
    u8 locus = 0;
};
using CriticalHandler = void (*)(const CriticalError&);
void set_critical_handler(CriticalHandler handler);

// The DOS Ctrl-Break handler, used when no keyboard-break hook is installed.
using BreakHandler = void (*)();
void set_break_handler(BreakHandler handler);

}  // namespace zant::plat::dos
