// DOS handle, name, directory, drive, find and lock services over POSIX descriptors, with DOS
// error numbers and the critical-error handler for hardware-class failures.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_internal.h"
#include "platform/internal.h"

// The environment handed unchanged to the printer command that open_printer starts.
extern char** environ;

namespace zant::plat {
namespace {

using dos::Err;
using dos::internal::Device;

// What an open handle stands for; Device::None is a plain file or directory descriptor.
struct HandleInfo {
    Device device = Device::None;
};
// Every handle the layer opened, keyed by its POSIX descriptor, which is also the DOS handle
// number. Handle calls look here first, so a descriptor opened elsewhere gets kInvalidHandle.
std::map<int, HandleInfo> g_handles;
dos::CriticalHandler g_critical = nullptr;
// The printer command's process while its pipe is open, -1 otherwise; close_printer waits for it.
pid_t g_printer_pid = -1;

// EIO, EROFS and missing devices or media are hardware-class failures: the critical handler hears
// of them before the DOS error (read fault, write protect, not ready) is returned. Every other
// errno goes through errno_to_dos.
Err fail_errno(int e, bool disk = true) {
    switch (e) {
        case EIO:
            detail::critical(disk ? 11 : 10, disk ? 30 : 29, 11, disk ? 2 : 4);
            return dos::kReadFault;
        case EROFS: detail::critical(0, 19, 11, 2); return dos::kWriteProtect;
        case ENXIO:
        case ENODEV:
#ifdef ENOMEDIUM
        case ENOMEDIUM:
#endif
            detail::critical(2, 21, 5, 2);
            return dos::kNotReady;
        default: return detail::errno_to_dos(e);
    }
}

// On the printer every failure, a broken pipe from an exited command included, is a write fault.
// Elsewhere EIO is a write fault and the rest go through fail_errno, so ENOSPC becomes kWriteFault
// and EROFS kWriteProtect.
Err write_failed(int e, Device dev) {
    if (dev == Device::Printer) {
        // Broken pipe or any error on the printer: a printer write fault.
        detail::critical(10, 29, 5, 4);
        return dos::kWriteFault;
    }
    if (e == EIO) {
        detail::critical(10, 29, 11, 2);
        return dos::kWriteFault;
    }
    return fail_errno(e);
}

HandleInfo* info(dos::Handle h) {
    auto it = g_handles.find(h);
    return it == g_handles.end() ? nullptr : &it->second;
}

// Only the owner's write bit stands for the DOS read-only attribute; group and other bits are
// ignored.
bool read_only(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A negative fd is reported from errno, so this must be called directly on the result of the open.
dos::Res<dos::Handle> adopt(int fd, Device dev) {
    if (fd < 0) return {dos::kNoHandle, fail_errno(errno)};
    g_handles[fd] = HandleInfo{dev};
    return {fd, dos::kOk};
}

// Every device but the printer is /dev/null underneath; read and write give CON its own behaviour.
dos::Res<dos::Handle> open_device(Device dev) {
    if (dev == Device::Printer) {
        int fd = dos::internal::open_printer();
        if (fd < 0) return {dos::kNoHandle, write_failed(errno, dev)};
        return adopt(fd, dev);
    }
    return adopt(::open("/dev/null", O_RDWR | O_CLOEXEC), dev);
}

// Packs the local modification time: date (year-1980)<<9 | month<<5 | day, time hour<<11 |
// minute<<5 | second/2. Years outside the 7-bit field clamp to 1980-01-01 00:00:00 or 2107-12-31
// 23:59:58. Example: 1990-12-25 packs as 10<<9 | 12<<5 | 25 = 5529.
void pack_time(time_t t, u16& date, u16& time_word) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int y = tm.tm_year + 1900;
    if (y < 1980) {
        date = (0 << 9) | (1 << 5) | 1;
        time_word = 0;
        return;
    }
    if (y > 2107) {
        date = static_cast<u16>((127 << 9) | (12 << 5) | 31);
        time_word = static_cast<u16>((23 << 11) | (59 << 5) | 29);
        return;
    }
    date = static_cast<u16>(((y - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time_word = static_cast<u16>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Directories get the directory bit, all else archive. A leading dot marks a name hidden, except
// "." and "..".
u8 attr_of(const std::string& name, const struct stat& st) {
    u8 a = S_ISDIR(st.st_mode) ? dos::kAttrDirectory : dos::kAttrArchive;
    if (read_only(st)) a |= dos::kAttrReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= dos::kAttrHidden;
    return a;
}

std::string leaf(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// "a/b" gives "a", "/b" gives "/", a name without a slash gives ".".
std::string parent(const std::string& path) {
    size_t p = path.rfind('/');
    if (p == std::string::npos) return ".";
    if (p == 0) return "/";
    return path.substr(0, p);
}

// Case-insensitive order of find results, as DOS listings of a FAT directory look sorted.
bool find_less(const dos::FindData& a, const dos::FindData& b) {
    // Compares folded bytes; on a common prefix the shorter name comes first, and names equal
    // after folding fall back to raw byte order, so "AB" precedes "ab" and the order is total.
    size_t n = std::min(a.name.size(), b.name.size());
    for (size_t i = 0; i < n; ++i) {
        u8 x = dos::internal::fold(static_cast<u8>(a.name[i]));
        u8 y = dos::internal::fold(static_cast<u8>(b.name[i]));
        if (x != y) return x < y;
    }
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}

}  // namespace

namespace detail {

// Closes every handle still held; printer handles go through close_printer so a printer command is
// waited for. The critical handler is cleared too.
void reset_handles() {
    for (auto& [fd, hi] : g_handles) {
        if (hi.device == Device::Printer) {
            dos::internal::close_printer(fd);
        } else {
            ::close(fd);
        }
    }
    g_handles.clear();
    g_critical = nullptr;
}

// Without a handler a critical error is silent; only the returned DOS error reports it.
void critical(u8 code, u16 extended, u8 error_class, u8 locus) {
    if (g_critical != nullptr) g_critical(dos::CriticalError{code, extended, error_class, locus});
}

dos::Err errno_to_dos(int e) {
    switch (e) {
        case ENOENT: return dos::kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP: return dos::kPathNotFound;
        case EMFILE:
        case ENFILE: return dos::kTooManyOpenFiles;
        case EBADF: return dos::kInvalidHandle;
        case ENOMEM: return dos::kNotEnoughMemory;
        case E2BIG: return dos::kBadEnvironment;
        case ENOEXEC: return dos::kBadFormat;
        case EXDEV: return dos::kNotSameDevice;
        case EEXIST: return dos::kFileExists;
        case ENOSPC: return dos::kWriteFault;
        case EINVAL: return dos::kInvalidFunction;
        default: return dos::kAccessDenied;  // EACCES, EPERM, ENOTEMPTY, EISDIR, EBUSY ...
    }
}

namespace {
// Called after the temporary's data is written and again once it has a name, just before any
// backup and the rename.
SaveStepHook g_save_hook = nullptr;
// On by default, so write_file_safely tries an O_TMPFILE temporary first; off, every save uses a
// named one.
bool g_unnamed_temporaries = true;
}  // namespace
void set_save_step_hook(SaveStepHook hook) { g_save_hook = hook; }
void set_unnamed_temporaries(bool on) { g_unnamed_temporaries = on; }

}  // namespace detail

namespace dos {

// ---------------------------------------------------------------- handles
Res<Handle> open(std::string_view name, Access access) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return {kNoHandle, r.err};
    if (r.device != Device::None) return open_device(r.device);
    struct stat st {};
    // stat follows links, so a link opens as its target; a dangling link reports kFileNotFound.
    if (!r.exists || ::stat(r.path.c_str(), &st) != 0) return {kNoHandle, kFileNotFound};
    if (S_ISDIR(st.st_mode)) return {kNoHandle, kAccessDenied};
    // A read-only file refuses writers, even when the process could override the mode bits.
    if (access != Access::Read && read_only(st)) return {kNoHandle, kAccessDenied};
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    return adopt(::open(r.path.c_str(), flags | O_CLOEXEC), Device::None);
}

namespace {
Res<Handle> create_impl(std::string_view name, u8 attr, bool must_be_new) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return {kNoHandle, r.err};
    if (r.device != Device::None) return open_device(r.device);
    struct stat st {};
    // An existing name fails create_new; for create a directory or read-only file is refused.
    // O_EXCL still fails create_new if the name appears after this check.
    if (r.exists && ::stat(r.path.c_str(), &st) == 0) {
        if (must_be_new) return {kNoHandle, kFileExists};
        if (S_ISDIR(st.st_mode) || read_only(st)) return {kNoHandle, kAccessDenied};
    }
    int flags = O_RDWR | O_CREAT | O_CLOEXEC | (must_be_new ? O_EXCL : O_TRUNC);
    auto res = adopt(::open(r.path.c_str(), flags, 0666), Device::None);
    // The read-only bit is applied after the open, so the new handle can still write while later
    // writers are refused.
    if (res.ok() && (attr & kAttrReadOnly)) {
        struct stat now {};
        if (::fstat(res.value, &now) == 0) (void)::fchmod(res.value, now.st_mode & ~0222u);
    }
    return res;
}
}  // namespace

Res<Handle> create(std::string_view name, u8 attr) { return create_impl(name, attr, false); }

Res<Handle> create_own(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return {kNoHandle, r.err};
    if (r.device != Device::None) return {kNoHandle, kAccessDenied};
    // No O_TRUNC: what the name is gets checked on the open descriptor before anything is cut.
    int fd = ::open(r.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // O_NOFOLLOW turns a symbolic link into ELOOP, reported as kAccessDenied rather than a path
    // error.
    if (fd < 0) return {kNoHandle, errno == ELOOP ? kAccessDenied : fail_errno(errno)};
    struct stat st {};
    // Checked on the open descriptor, so renaming things under the name after the open cannot
    // change what is checked. O_NONBLOCK let a FIFO open without waiting; it fails here as not a
    // regular file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || read_only(st)) {
        ::close(fd);
        return {kNoHandle, kAccessDenied};
    }
    // F_SETFL 0 clears O_NONBLOCK again, so later writes block normally.
    if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        int e = errno;
        ::close(fd);
        return {kNoHandle, fail_errno(e)};
    }
    return adopt(fd, Device::None);
}
Res<Handle> create_new(std::string_view name, u8 attr) { return create_impl(name, attr, true); }

namespace {

// Moves `size` bytes as the system allows, one `call(done)` for what is left after `done` bytes,
// again after a signal. A full disk gives DOS's short count on a file; other failures keep the
// count moved so far with their error.
template <class Call>
Res<size_t> move_bytes(size_t size, bool writing, Device device, Call call) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = call(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!writing) return {done, fail_errno(errno)};
            // Example: 1000 bytes to a file where the first write takes 600 and the second fails
            // with ENOSPC return 600 with kOk; on a device the same error is a write fault.
            if (errno == ENOSPC && device == Device::None) break;
            return {done, write_failed(errno, device)};
        }
        // A zero count ends the loop: end of file on reading, a write that took nothing on
        // writing.
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return {done, kOk};
}

}  // namespace

Res<size_t> read(Handle h, std::span<u8> buf) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return {0, kInvalidHandle};
    // CON and the printer read as end of file at once; NUL and the other devices read /dev/null
    // and also give 0.
    if (hi->device == Device::Con || hi->device == Device::Printer) return {0, kOk};
    return move_bytes(buf.size(), false, hi->device,
                      [&](size_t done) { return ::read(h, buf.data() + done, buf.size() - done); });
}

Res<size_t> write(Handle h, std::span<const u8> buf) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return {0, kInvalidHandle};
    // CON output goes to the video page through the BIOS teletype, not to stdout.
    if (hi->device == Device::Con) {
        con::tty(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
        return {buf.size(), kOk};
    }
    return move_bytes(buf.size(), true, hi->device, [&](size_t done) {
        return ::write(h, buf.data() + done, buf.size() - done);
    });
}

Res<size_t> read_at(Handle h, u64 offset, std::span<u8> buf) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return {0, kInvalidHandle};
    // Devices have no positions. Each retry passes offset+done, so it continues where the last
    // call stopped.
    if (hi->device != Device::None) return {0, kInvalidFunction};
    return move_bytes(buf.size(), false, hi->device, [&](size_t done) {
        return ::pread(h, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    });
}

Res<size_t> write_at(Handle h, u64 offset, std::span<const u8> buf) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return {0, kInvalidHandle};
    if (hi->device != Device::None) return {0, kInvalidFunction};
    return move_bytes(buf.size(), true, hi->device, [&](size_t done) {
        return ::pwrite(h, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
    });
}

Res<u32> seek(Handle h, int64_t offset, Whence whence) {
    detail::layer_call();
    if (info(h) == nullptr) return {0, kInvalidHandle};
    int w = whence == Whence::Set ? SEEK_SET : whence == Whence::Cur ? SEEK_CUR : SEEK_END;
    off_t pos = ::lseek(h, static_cast<off_t>(offset), w);
    if (pos < 0) return {0, detail::errno_to_dos(errno)};
    // A DOS position is 32 bits; past 4 GiB the value returned stays at FFFFFFFFh though the file
    // position is exact. Errors use errno_to_dos, so seeking before the start gives
    // kInvalidFunction with no critical error.
    return {static_cast<u32>(std::min<off_t>(pos, 0xFFFFFFFF)), kOk};
}

Err truncate(Handle h) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return kInvalidHandle;
    // Device handles have nothing to cut and succeed.
    if (hi->device != Device::None) return kOk;
    off_t pos = ::lseek(h, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(h, pos) != 0) return fail_errno(errno);
    return kOk;
}

Err close(Handle h) {
    detail::layer_call();
    HandleInfo* hi = info(h);
    if (hi == nullptr) return kInvalidHandle;
    // Files keep the kernel's modification time even when the layer clock is virtual or moved
    // (DOS stamped the clock's time at close): a headless run races its clock ahead, and a
    // future time misleads every tool that compares file times. Formats that record a date of
    // their own (the table header's last update) take it from the layer clock.
    Device dev = hi->device;
    // The handle leaves the table before the descriptor closes, so it is invalid afterwards even
    // if close fails; EINTR counts as closed.
    g_handles.erase(h);
    if (dev == Device::Printer) {
        dos::internal::close_printer(h);
        return kOk;
    }
    if (::close(h) != 0 && errno != EINTR) return write_failed(errno, dev);
    return kOk;
}

Res<u32> length(Handle h) {
    detail::layer_call();
    if (info(h) == nullptr) return {0, kInvalidHandle};
    struct stat st {};
    if (::fstat(h, &st) != 0) return {0, fail_errno(errno)};
    return {static_cast<u32>(std::min<off_t>(st.st_size, 0xFFFFFFFF)), kOk};
}

// ---------------------------------------------------------------- names
Err remove(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return r.err;
    if (r.device != Device::None) return kAccessDenied;
    struct stat st {};
    // lstat, so a symbolic link is removed itself and its target's mode is not checked.
    if (!r.exists || ::lstat(r.path.c_str(), &st) != 0) return kFileNotFound;
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && read_only(st))) return kAccessDenied;
    if (::unlink(r.path.c_str()) != 0) return fail_errno(errno);
    return kOk;
}

Err rename(std::string_view from, std::string_view to) {
    detail::layer_call();
    auto a = dos::internal::resolve(from);
    if (a.err != kOk) return a.err;
    auto b = dos::internal::resolve(to);
    if (b.err != kOk) return b.err;
    if (a.device != Device::None || b.device != Device::None) return kAccessDenied;
    struct stat sa {
    }, sb{};
    if (!a.exists || ::lstat(a.path.c_str(), &sa) != 0) return kFileNotFound;
    // The target resolves to an existing entry; only the same inode, a change of case, may go
    // ahead. The new spelling as typed is placed in the directory where the entry was found.
    if (b.exists && ::lstat(b.path.c_str(), &sb) == 0) {
        // Only a change of case of the same entry may "replace" it.
        if (sa.st_ino != sb.st_ino || sa.st_dev != sb.st_dev) return kAccessDenied;
        // Everything after the last "\", "/" or ":"; with none, npos+1 is 0 and the whole name is
        // taken. Renaming a file found as "report.txt" to "Report.TXT" gives it that spelling in
        // place.
        std::string_view spelled = to.substr(to.find_last_of("\\/:") + 1);
        std::string target = parent(b.path) + "/" + cp437::to_utf8(spelled);
        if (::rename(a.path.c_str(), target.c_str()) != 0) return fail_errno(errno);
        return kOk;
    }
    // RENAME_NOREPLACE makes the check and the rename one step, so a target created meanwhile is
    // not overwritten.
    if (::renameat2(AT_FDCWD, a.path.c_str(), AT_FDCWD, b.path.c_str(), RENAME_NOREPLACE) == 0)
        return kOk;
    if (errno == EEXIST) return kAccessDenied;
    if (errno != EINVAL && errno != ENOSYS) return fail_errno(errno);
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (::lstat(b.path.c_str(), &sb) == 0) return kAccessDenied;
    if (::rename(a.path.c_str(), b.path.c_str()) != 0) return fail_errno(errno);
    return kOk;
}

Res<u8> get_attr(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return {0, r.err};
    if (r.device != Device::None) return {0, kOk};
    struct stat st {};
    if (!r.exists || ::stat(r.path.c_str(), &st) != 0) return {0, kFileNotFound};
    // Hidden is judged from the name on disk as resolved, not the spelling given.
    return {attr_of(leaf(r.path), st), kOk};
}

Err set_attr(std::string_view name, u8 attr) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return r.err;
    struct stat st {};
    if (r.device != Device::None || !r.exists || ::stat(r.path.c_str(), &st) != 0)
        return kFileNotFound;
    if ((attr & (kAttrDirectory | kAttrVolume)) != 0) return kAccessDenied;
    mode_t m = st.st_mode & 07777;
    // Setting read-only clears every write bit; clearing it restores only the owner's: 0664
    // becomes 0444, then 0644. Hidden, system and archive bits are accepted but change nothing.
    m = (attr & kAttrReadOnly) ? (m & ~0222u) : (m | S_IWUSR);
    if (::chmod(r.path.c_str(), m) != 0) return fail_errno(errno);
    return kOk;
}

// Devices count as not existing here.
bool exists(std::string_view name) {
    auto r = dos::internal::resolve(name);
    if (r.err != kOk || r.device != Device::None) return false;
    struct stat st {};
    return r.exists && ::stat(r.path.c_str(), &st) == 0;
}

Err mkdir(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return r.err;
    // Any existing name, file or directory, is refused with kAccessDenied.
    if (r.exists || r.device != Device::None) return kAccessDenied;
    if (::mkdir(r.path.c_str(), 0777) != 0) return fail_errno(errno);
    return kOk;
}

Err rmdir(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return r.err;
    struct stat st {};
    if (!r.exists || ::stat(r.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    // Refuses to remove the directory the process is in, comparing real paths.
    char cwd[PATH_MAX];
    char real[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr && ::realpath(r.path.c_str(), real) != nullptr &&
        std::strcmp(cwd, real) == 0)
        return kAccessDenied;  // the current directory
    if (::rmdir(r.path.c_str()) != 0) return errno == ENOENT ? kPathNotFound : fail_errno(errno);
    return kOk;
}

Err chdir(std::string_view name) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    // A name resolve cannot find is reported as a missing path.
    if (r.err != kOk) return r.err == kFileNotFound ? kPathNotFound : r.err;
    // The root directory has no ".." entry: "CD .." there fails.
    if (r.above_root) return kPathNotFound;
    char real[PATH_MAX];
    struct stat st {};
    // realpath resolves every link and the result must still lie inside the drive root, so a link
    // leading out of C: cannot be entered; the process moves to the real path.
    if (!r.exists || ::stat(r.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::realpath(r.path.c_str(), real) == nullptr)
        return kPathNotFound;
    if (!dos::internal::inside_root(real)) return kPathNotFound;
    if (::chdir(real) != 0) return kPathNotFound;
    return kOk;
}

Res<std::string> getcwd() {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return {"C:\\", kPathNotFound};
    std::string p = cwd;
    const std::string& root = dos::internal::root();
    if (!dos::internal::inside_root(p)) return {"C:\\", kOk};
    // Strips the root and the slash after it: root "/srv/c" and cwd "/srv/c/data/x" give
    // "C:\data\x", and cwd equal to the root gives "C:\". Characters without a CP437 form are
    // dropped.
    std::string rel = root == "/" ? p.substr(1) : p.substr(std::min(p.size(), root.size() + 1));
    std::replace(rel.begin(), rel.end(), '/', '\\');
    return {"C:\\" + cp437::from_utf8(rel), kOk};
}

Res<std::string> host_path(std::string_view name) {
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return {{}, r.err};
    // NUL maps to /dev/null; other devices return whatever path resolve gave.
    if (r.device == Device::Null) return {"/dev/null", kOk};
    return {r.path, kOk};
}

bool same_file(std::string_view a, std::string_view b) {
    auto ra = dos::internal::resolve(a);
    auto rb = dos::internal::resolve(b);
    if (ra.err != kOk || rb.err != kOk) return false;
    // Two device names match when they are the same kind of device; a device never matches a file.
    if (ra.device != Device::None || rb.device != Device::None) return ra.device == rb.device;
    if (!ra.exists || !rb.exists) return false;
    struct stat sa {
    }, sb{};
    if (::stat(ra.path.c_str(), &sa) != 0 || ::stat(rb.path.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// ---------------------------------------------------------------- whole files
Res<std::vector<u8>> read_file(std::string_view name) {
    auto h = open(name, Access::Read);
    if (!h.ok()) return {{}, h.err};
    std::vector<u8> data;
    struct stat st {};
    if (::fstat(h.value, &st) == 0 && S_ISREG(st.st_mode)) {
        // A regular file over 1 GiB is refused up front; its size otherwise reserves the vector.
        if (st.st_size > (1LL << 30)) {
            (void)close(h.value);
            return {{}, kNotEnoughMemory};
        }
        data.reserve(static_cast<size_t>(st.st_size));
    }
    // Reads in 64 KiB pieces through dos::read, so a device handle reads as empty.
    u8 buf[65536];
    for (;;) {
        auto n = read(h.value, buf);
        if (!n.ok()) {
            (void)close(h.value);
            return {{}, n.err};
        }
        if (n.value == 0) break;
        data.insert(data.end(), buf, buf + n.value);
        // The running total is checked too, for files that grow during the read and for
        // non-regular files with no known size.
        if (data.size() > (1u << 30)) {
            (void)close(h.value);
            return {{}, kNotEnoughMemory};
        }
    }
    (void)close(h.value);
    return {std::move(data), kOk};
}

namespace {

// Temporaries of a safe save are named ".zant-save-" and six characters, in the target's
// directory (a rename does not cross file systems). A save holds an open-file-description write
// lock on its temporary from creation to the rename, so one that nobody holds was left by a save
// that was killed.
constexpr std::string_view kSavePrefix = ".zant-save-";
// Same length as the six X's of the mkostemp template, so both kinds of temporary match
// is_temporary_name.
constexpr size_t kSaveSuffix = 6;

// An open-file-description write lock on the whole file (l_len 0). It belongs to this descriptor,
// conflicts even within the process, and is released when the descriptor closes, process death
// included.
bool lock_temporary(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Six characters from 62 letters and digits, one per byte (byte % 62). Only when getrandom cannot
// give six bytes without blocking is a mix of pid, a call counter and monotonic nanoseconds used.
std::string random_suffix() {
    static constexpr char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    u8 bytes[kSaveSuffix] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Unlikely; a clash only costs another attempt.
        static u64 counter = 0;
        struct timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        const u64 mix =
            (static_cast<u64>(::getpid()) << 40) ^ (++counter << 24) ^ static_cast<u64>(ts.tv_nsec);
        for (size_t i = 0; i < kSaveSuffix; ++i) bytes[i] = static_cast<u8>(mix >> (i * 7));
    }
    std::string out;
    for (u8 b : bytes) out += kChars[b % (sizeof kChars - 1)];
    return out;
}

// Length is checked as well as the prefix, so a longer name that merely begins with the prefix is
// never swept.
bool is_temporary_name(std::string_view n) {
    return n.size() == kSavePrefix.size() + kSaveSuffix && n.starts_with(kSavePrefix);
}

// Removes the temporaries that killed saves of this user left in `dir`. Only regular files with
// a single link are looked at; one counts as stale when a read lock on it can be had (no live
// save holds it) and its name still names the file that was locked.
void sweep_stale_temporaries(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return;
    const int dfd = ::dirfd(d);
    while (const dirent* e = ::readdir(d)) {
        if (!is_temporary_name(e->d_name)) continue;
        struct stat named {};
        // The checks on the entry itself keep links, directories, hard-linked files and other
        // users' files out of the sweep.
        if (::fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(named.st_mode) || named.st_nlink != 1 || named.st_uid != ::geteuid()) continue;
        const int fd = ::openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        // The descriptor must be the inode that was checked, and the read lock is granted only
        // when no live save holds its write lock.
        if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
            struct stat again {};
            // Checked once more after the lock: if the name now belongs to another file, such as a
            // new save's temporary under the same name, it is left alone.
            if (::fstatat(dfd, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 &&
                again.st_dev == opened.st_dev && again.st_ino == opened.st_ino) {
                (void)::unlinkat(dfd, e->d_name, 0);
            }
        }
        ::close(fd);
    }
    ::closedir(d);
}

// An open, locked temporary in `dir` and its name in the directory ("" while it has none).
struct Temporary {
    // fd stays -1 when no temporary could be made.
    int fd = -1;
    std::string path;
};

// A file without a name (O_TMPFILE) where the file system has them: a save killed before the
// rename leaves nothing behind. Else a named one, locked before anything is written.
Temporary open_temporary(const std::string& dir, bool unnamed, int& err) {
    Temporary t;
    if (unnamed) {
        // O_TMPFILE creates a file with no name in `dir`; where the file system lacks it the open
        // fails and the named path below is taken.
        t.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (t.fd >= 0) {
            if (lock_temporary(t.fd)) return t;
            ::close(t.fd);
            t.fd = -1;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmpl = dir + "/" + std::string(kSavePrefix) + "XXXXXX";
        std::vector<char> path(tmpl.begin(), tmpl.end());
        path.push_back('\0');
        // mkostemp fills in the X's and creates the file exclusively; its errno goes back for the
        // caller to map.
        int fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            err = errno;
            return t;
        }
        // A sweep that ran between the creation and the lock may have taken the name away.
        struct stat opened {
        }, named{};
        // The lock comes first; then the name must still point at the locked inode, otherwise a
        // sweep removed it between creation and lock and a new name is tried.
        if (lock_temporary(fd) && ::fstat(fd, &opened) == 0 && ::stat(path.data(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            t.fd = fd;
            t.path = path.data();
            return t;
        }
        ::close(fd);
    }
    // After 100 lost attempts the failure is reported as EEXIST.
    err = EEXIST;
    return t;
}

// Gives the unnamed temporary a name in `dir`, just before it is renamed over the target.
bool name_temporary(Temporary& t, const std::string& dir) {
    // Links the unnamed file into `dir`, through its /proc entry or else with AT_EMPTY_PATH on the
    // descriptor. Each attempt uses a fresh random name; only EEXIST leads to another.
    const std::string proc = "/proc/self/fd/" + std::to_string(t.fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string path = dir + "/" + std::string(kSavePrefix) + random_suffix();
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(t.fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
            t.path = std::move(path);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

Err write_file_safely(std::string_view name, std::span<const u8> data, std::string_view backup) {
    detail::layer_call();
    auto r = dos::internal::resolve(name);
    if (r.err != kOk) return r.err;
    if (r.device != Device::None) return kAccessDenied;
    struct stat old {};
    // had_old decides both the new file's mode and whether a backup is made.
    bool had_old = r.exists && ::stat(r.path.c_str(), &old) == 0;
    if (had_old && (S_ISDIR(old.st_mode) || read_only(old))) return kAccessDenied;
    const std::string dir = parent(r.path);
    // Runs before this save's temporary exists, so it cannot remove it.
    sweep_stale_temporaries(dir);
    // An existing file's permission bits carry over; a new file gets 0666 less the umask, which
    // can only be read by setting it, so it is set to 0 and restored at once.
    mode_t mode = had_old ? (old.st_mode & 07777) : static_cast<mode_t>(0666 & ~[] {
        mode_t u = ::umask(0);
        ::umask(u);
        return u;
    }());
    // The data is in memory, so a temporary that cannot be named is written again as a named one.
    for (bool unnamed : {detail::g_unnamed_temporaries, false}) {
        int open_err = 0;
        Temporary t = open_temporary(dir, unnamed, open_err);
        if (t.fd < 0) return fail_errno(open_err);
        auto discard = [&](Err e) {
            ::close(t.fd);
            if (!t.path.empty()) ::unlink(t.path.c_str());
            return e;
        };
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::write(t.fd, data.data() + done, data.size() - done);
            if (n < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as a write fault. discard closes the temporary and unlinks
            // it when it has a name, so `name` stays untouched.
            if (n <= 0) return discard(n < 0 ? write_failed(errno, Device::None) : kWriteFault);
            done += static_cast<size_t>(n);
        }
        // Mode and data are settled before the temporary gets a name, so the file that appears
        // under `name` is complete.
        if (::fchmod(t.fd, mode) != 0 || ::fsync(t.fd) != 0)
            return discard(write_failed(errno, Device::None));
        if (detail::g_save_hook != nullptr) detail::g_save_hook(detail::SaveStep::Written);
        // An unnamed temporary that cannot be named disappears on close; the loop then writes the
        // data again into a named one.
        if (t.path.empty() && !name_temporary(t, dir)) {
            ::close(t.fd);
            continue;
        }
        if (detail::g_save_hook != nullptr) detail::g_save_hook(detail::SaveStep::Named);
        // Only when the target existed; an older backup is unlinked first. Where no hard link can
        // be made the target is moved to the backup instead, leaving `name` missing until the
        // rename below.
        if (had_old && !backup.empty()) {
            auto b = dos::internal::resolve(backup);
            if (b.err != kOk || b.device != Device::None)
                return discard(b.err != kOk ? b.err : kAccessDenied);
            if (b.exists) ::unlink(b.path.c_str());
            // A hard link keeps the old file under its own name until the new one replaces it.
            if (::link(r.path.c_str(), b.path.c_str()) != 0 &&
                ::rename(r.path.c_str(), b.path.c_str()) != 0) {
                return discard(fail_errno(errno));
            }
        }
        // rename replaces the target in one step, so readers see either the old file or the new
        // one.
        if (::rename(t.path.c_str(), r.path.c_str()) != 0) return discard(fail_errno(errno));
        // Closing releases the lock only now, when the temporary's name is gone.
        if (::close(t.fd) != 0) return write_failed(errno, Device::None);
        return kOk;
    }
    return kWriteFault;
}

// ---------------------------------------------------------------- drives
u8 current_drive() { return 2; }
// Drives count from A as 0, so C is 2; disk_free numbers from 1, with 0 for the current drive.
Err set_drive(u8 drive) { return drive == 2 ? kOk : kInvalidDrive; }
bool drive_valid(u8 drive) { return drive == 2; }
Res<bool> drive_removable(u8 drive) {
    if (drive != 2) return {false, kInvalidDrive};
    return {false, kOk};
}

// Reported as a FAT16 drive of 64 sectors of 512 bytes (32 KiB clusters): 1 GiB free gives 32768
// clusters, 10 GiB would be 327680 and is capped at 65535.
Res<DiskFree> disk_free(u8 drive) {
    if (drive != 0 && drive != 3) return {{}, kInvalidDrive};
    struct statvfs vs {};
    if (::statvfs(dos::internal::root().c_str(), &vs) != 0) return {{}, fail_errno(errno)};
    // As a FAT16 drive of 32 KiB clusters reports it: at most 65,535 clusters.
    auto clusters = [](unsigned long long bytes) {
        return static_cast<u16>(std::min<unsigned long long>(bytes / 32768, 65535));
    };
    // f_frsize is the unit of the block counts; a file system that leaves it 0 falls back to
    // f_bsize.
    unsigned long long unit = vs.f_frsize ? vs.f_frsize : vs.f_bsize;
    DiskFree f;
    f.sectors_per_cluster = 64;
    f.bytes_per_sector = 512;
    f.free_clusters = clusters(static_cast<unsigned long long>(vs.f_bavail) * unit);
    f.total_clusters = clusters(static_cast<unsigned long long>(vs.f_blocks) * unit);
    return {f, kOk};
}

// ---------------------------------------------------------------- find
Err find_first(std::string_view pattern, u8 attr, FindState& state, FindData& out) {
    detail::layer_call();
    state = FindState{};
    std::string_view pat = pattern;
    // Splits at the last "\" or "/", or else after a leading "C:". "C:\*.*" gives "C:\" and "*.*";
    // "C:*.TXT" gives "C:" and "*.TXT", the directory becoming "C:." below.
    size_t cut = pat.find_last_of("\\/");
    std::string_view dir_part, name_part = pat;
    if (cut != std::string_view::npos) {
        dir_part = pat.substr(0, cut + 1);
        name_part = pat.substr(cut + 1);
    } else if (pat.size() >= 2 && pat[1] == ':') {
        dir_part = pat.substr(0, 2);
        name_part = pat.substr(2);
    }
    // A pattern ending in a separator names no files.
    if (name_part.empty()) return kNoMoreFiles;
    std::string dir_name = dir_part.empty() ? "." : std::string(dir_part);
    if (dir_name.size() == 2 && dir_name[1] == ':') dir_name += ".";
    auto r = dos::internal::resolve(dir_name);
    if (r.err != kOk) return r.err == kFileNotFound ? kPathNotFound : r.err;
    struct stat dst {};
    if (!r.exists || ::stat(r.path.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
        return kPathNotFound;
    DIR* d = ::opendir(r.path.c_str());
    if (d == nullptr) return kPathNotFound;
    std::string dir_path = r.path;
    bool at_root = false;
    {
        char real[PATH_MAX];
        // The root is compared as a real path; at the root "." and ".." are never listed.
        at_root = ::realpath(dir_path.c_str(), real) != nullptr &&
                  std::string(real) == dos::internal::root();
    }
    std::vector<FindData> dots;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // "." and ".." appear only when directories are asked for and the name part matches them.
        if (n == "." || n == "..") {
            if (at_root || !(attr & kAttrDirectory) || !dos::internal::wild_match(name_part, n))
                continue;
        }
        std::string cp;
        // Names that cannot be spelled in CP437 are skipped.
        if (!cp437::from_utf8_strict(n, cp)) continue;  // not nameable in CP437: invisible
        if (n != "." && n != ".." && !dos::internal::wild_match(name_part, cp)) continue;
        struct stat st {};
        // stat follows links, so a link is listed with its target's type and size; a dangling link
        // is skipped.
        if (::stat((dir_path + "/" + n).c_str(), &st) != 0) continue;
        u8 a = attr_of(n, st);
        // Normal files always match; hidden, system and directory entries only when asked for.
        if ((a & (kAttrHidden | kAttrSystem | kAttrDirectory)) & ~attr) continue;
        FindData f;
        f.name = cp;
        f.attr = a;
        f.size =
            S_ISDIR(st.st_mode) ? 0 : static_cast<u32>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
        pack_time(st.st_mtime, f.date, f.time);
        (n == "." || n == ".." ? dots : state.results).push_back(std::move(f));
    }
    ::closedir(d);
    std::sort(state.results.begin(), state.results.end(), find_less);
    // Sorting the dot entries by length puts "." before "..", and both go ahead of the sorted
    // names.
    std::sort(dots.begin(), dots.end(),
              [](auto& a, auto& b) { return a.name.size() < b.name.size(); });
    state.results.insert(state.results.begin(), dots.begin(), dots.end());
    // The first result comes through find_next, which gives kNoMoreFiles for an empty list.
    return find_next(state, out);
}

Err find_next(FindState& state, FindData& out) {
    if (state.next >= state.results.size()) return kNoMoreFiles;
    out = state.results[state.next++];
    return kOk;
}

// ---------------------------------------------------------------- locks
namespace {
LockResult lock_op(Handle h, u64 offset, u64 len, short type) {
    detail::layer_call();
    // A length of 0 would mean "to end of file" to fcntl, so it is refused.
    if (info(h) == nullptr || len == 0) return LockResult::Error;
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(len);
    // OFD locks require l_pid 0. They belong to the handle's open file description, so two handles
    // on one file conflict even in one process, and closing one drops only its own locks.
    fl.l_pid = 0;
    int rc = ::fcntl(h, F_OFD_SETLK, &fl);
    // A handle without write access is retried with a read lock.
    if (rc != 0 && errno == EBADF && type == F_WRLCK) {
        // A handle opened for reading cannot hold a write lock; a read lock still keeps writers
        // out.
        fl.l_type = F_RDLCK;
        rc = ::fcntl(h, F_OFD_SETLK, &fl);
    }
    if (rc == 0) return LockResult::Locked;
    switch (errno) {
        // A lock held elsewhere is Busy; the caller decides whether to retry.
        case EAGAIN:
        case EACCES: return LockResult::Busy;
        case EINVAL:
        case ENOLCK:
        case EOPNOTSUPP: return LockResult::NotSupported;
        default: return LockResult::Error;
    }
}
}  // namespace

LockResult lock(Handle h, u64 offset, u64 len) { return lock_op(h, offset, len, F_WRLCK); }
LockResult unlock(Handle h, u64 offset, u64 len) { return lock_op(h, offset, len, F_UNLCK); }

// ---------------------------------------------------------------- facts and handlers
Country country() { return plat::detail::config().country; }
Version version() { return Version{5, 0}; }
u32 free_memory() { return plat::detail::config().free_memory; }
char switch_char() { return '-'; }
void set_critical_handler(CriticalHandler handler) { g_critical = handler; }

}  // namespace dos

// ---------------------------------------------------------------- printer sink
namespace dos::internal {

int open_printer() {
    const std::string& prn = plat::detail::config().prn;
    if (!prn.empty() && prn[0] == '|') {
        // A printer command that goes away is a write fault, never a dead program.
        ::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The pipe's read end becomes the child's standard input; the copy made by dup2 has no
        // close-on-exec, the originals close at exec.
        posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
        const std::string cmd = prn.substr(1);
        const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};
        pid_t pid = -1;
        // Everything after "|" runs through /bin/sh -c with the process environment. The parent
        // then keeps only the write end, so the child sees end of input once that end is closed.
        int rc = posix_spawn(&pid, "/bin/sh", &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        ::close(fds[0]);
        if (rc != 0) {
            ::close(fds[1]);
            // posix_spawn returns its error instead of setting errno; it is copied to errno for
            // the caller.
            errno = rc;
            return -1;
        }
        g_printer_pid = pid;
        return fds[1];
    }
    // Without a command, printer output is appended to a file, PRINTER.OUT in the current
    // directory by default.
    std::string path = prn.empty() ? "PRINTER.OUT" : prn;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

// Closing the write end first lets a printer command see end of input; the call then blocks until
// the command exits. A file printer has no pid and is only closed.
void close_printer(int fd) {
    ::close(fd);
    if (g_printer_pid > 0) {
        int status = 0;
        while (::waitpid(g_printer_pid, &status, 0) < 0 && errno == EINTR) {
        }
        g_printer_pid = -1;
    }
}

}  // namespace dos::internal

}  // namespace zant::plat
