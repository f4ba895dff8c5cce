/*
 * Exercises the DOS layer through its public calls: name resolution, handle and find calls, locks,
 * text and binary streams, devices, crash-safe saving and fixed system facts. Each test builds a
 * Harness whose dir() holds the files that DOS names resolve to. Fixtures are written there with
 * raw Linux calls (put_file, linux_names) and checked through the layer (slurp, find_all), or the
 * reverse. The save tests fork a child that installs a save-step hook and is killed with SIGKILL
 * at a chosen step. The parent then checks what the next save leaves in the directory.
 */
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "platform/dos_internal.h"
#include "platform/internal.h"
#include "platform/testing.h"

namespace zant::plat::dos {
namespace {

using testing::Harness;

// Writes a file straight through Linux, as another program would.
void put_file(const Harness& h, const std::string& rel, const std::string& bytes) {
    // The path bypasses the layer, so the spelling and case on disk are exactly as given. An
    // ASSERT here only returns from this helper, not from the test.
    std::string p = h.dir() + "/" + rel;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << p;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string slurp(std::string_view name) {
    // The name goes through the layer. A full path such as h.dir() + "/Work/kb.znt" starts with
    // "/" and is therefore taken as a Linux path.
    auto r = read_file(name);
    EXPECT_TRUE(r.ok()) << name;
    return std::string(r.value.begin(), r.value.end());
}

std::vector<std::string> find_all(std::string_view pattern, u8 attr) {
    std::vector<std::string> names;
    FindState st;
    FindData fd;
    // Collects names until find_next returns anything other than kOk. If find_first itself fails,
    // the list is empty.
    for (Err e = find_first(pattern, attr, st, fd); e == kOk; e = find_next(st, fd))
        names.push_back(fd.name);
    return names;
}

TEST(DosNames, WildcardsMatchPartByPart) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "KB.ZNT", true},
        {"*.*", "README", true},
        {"*.ZNT", "kb.znt", true},
        {"*.ZNT", "KB.ZNTX", false},
        {"*", "README", true},
        {"*", "KB.ZNT", false},
        {"KB?.ZNT", "KB1.ZNT", true},
        {"KB?.ZNT", "KB.ZNT", true},
        {"KB?.ZNT", "KB12.ZNT", false},
        {"?B.*", "KB.X", true},
        {"?B.*", "B.X", false},
        {"K*.DBF", "KUNDEN.DBF", true},
        {"K*X.DBF", "KUNDEN.DBF", true},  // "*" ends the part; DOS ignores what follows it
        {"*.D?F", "A.DBF", true},
        {"*.D?F", "A.DF", false},
        {"*.D?F", "A.DBFF", false},
        {"A.", "A", true},
        {"a.b.c", "A.B.C", true},
        {"*.c", "a.b.c", true},
        {"LONGNAME*.TXT", "longname_of_file.txt", true},
    };
    for (auto c : cases) {
        EXPECT_EQ(internal::wild_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    }
}

TEST(DosNames, ResolvesCaseInsensitivelyAndReusesExistingNames) {
    Harness h;
    ASSERT_EQ(::mkdir((h.dir() + "/Work").c_str(), 0755), 0);
    put_file(h, "Work/kb.znt", "abc");
    EXPECT_EQ(slurp("C:\\WORK\\KB.ZNT"), "abc");
    EXPECT_EQ(slurp("work/Kb.Znt"), "abc");
    EXPECT_EQ(slurp("\\work\\kb.znt."), "abc");  // a trailing dot is dropped
    // Components are resolved in order, not simplified first, so the missing X fails even though
    // ".." would cancel it.
    EXPECT_EQ(open("c:/WORK/./X/../KB.ZNT", Access::Read).err, kPathNotFound);  // X does not exist
    // Creating an existing name in another case writes the existing file.
    auto hnd = create("WORK\\KB.ZNT");
    ASSERT_TRUE(hnd.ok());
    ASSERT_TRUE(write(hnd.value, std::span<const u8>(reinterpret_cast<const u8*>("new"), 3)).ok());
    ASSERT_EQ(close(hnd.value), kOk);
    EXPECT_EQ(slurp(h.dir() + "/Work/kb.znt"), "new");
    struct stat st {};
    EXPECT_NE(::stat((h.dir() + "/Work/KB.ZNT").c_str(), &st), 0);
    // New names keep the program's spelling.
    auto n = create("WORK\\NEW.DBF");
    ASSERT_TRUE(n.ok());
    ASSERT_EQ(close(n.value), kOk);
    EXPECT_EQ(::stat((h.dir() + "/Work/NEW.DBF").c_str(), &st), 0);
}

TEST(DosNames, ErrorsAsDosReportsThem) {
    Harness h;
    struct Case {
        const char* name;
        Err err;
    };
    const Case cases[] = {
        {"MISSING.TXT", kFileNotFound},
        {"NODIR\\X.TXT", kPathNotFound},
        {"D:\\X.TXT", kInvalidDrive},
        {"*.TXT", kFileNotFound},
        {"", kFileNotFound},
    };
    // A wildcard in a name that is opened, not searched, reports kFileNotFound, and so does an
    // empty name.
    for (auto c : cases) EXPECT_EQ(open(c.name, Access::Read).err, c.err) << c.name;
    // set_drive, current_drive and drive_valid give C the number 2, while disk_free accepts 0 and
    // rejects 1.
    EXPECT_EQ(set_drive(0), kInvalidDrive);
    EXPECT_EQ(current_drive(), 2);
    EXPECT_TRUE(drive_valid(2));
    EXPECT_FALSE(drive_valid(0));
    EXPECT_EQ(drive_removable(1).err, kInvalidDrive);
    auto f = disk_free(0);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.value.bytes_per_sector, 512);
    EXPECT_EQ(f.value.sectors_per_cluster, 64);
    EXPECT_LE(f.value.free_clusters, f.value.total_clusters);
    EXPECT_EQ(disk_free(1).err, kInvalidDrive);
}

TEST(DosNames, WorkingDirectoryStaysOnDriveC) {
    Harness h;
    ASSERT_EQ(mkdir("SUB"), kOk);
    // The names differ only in case, so the second mkdir collides with "SUB".
    EXPECT_EQ(mkdir("sub"), kAccessDenied);
    ASSERT_EQ(chdir("sub"), kOk);
    EXPECT_EQ(getcwd().value, "C:\\SUB");
    EXPECT_EQ(chdir(".."), kOk);
    EXPECT_EQ(getcwd().value, "C:\\");
    EXPECT_EQ(chdir(".."), kPathNotFound);  // the root has no parent, as on DOS
    EXPECT_EQ(chdir("\\SUB\\..\\.."), kPathNotFound);
    EXPECT_EQ(getcwd().value, "C:\\");
    // "/tmp" is a Linux path outside the drive root, so the working directory cannot move there.
    EXPECT_EQ(chdir("/tmp"), kPathNotFound);  // a Linux path outside the drive
    EXPECT_EQ(chdir("NOPE"), kPathNotFound);
    EXPECT_EQ(rmdir("SUB"), kOk);
    EXPECT_EQ(rmdir("SUB"), kPathNotFound);
}

TEST(DosFiles, RenameRemoveAndAttributes) {
    Harness h;
    put_file(h, "a.txt", "1");
    put_file(h, "b.txt", "2");
    // Renaming onto an existing name is refused rather than replacing the target.
    EXPECT_EQ(rename("A.TXT", "B.TXT"), kAccessDenied);  // never replaces
    EXPECT_EQ(rename("A.TXT", "C.TXT"), kOk);
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(rename("MISSING", "D.TXT"), kFileNotFound);
    EXPECT_EQ(rename("c.txt", "SUB\\C.TXT"), kPathNotFound);
    // A rename that changes only the case succeeds, and find then reports the new spelling.
    EXPECT_EQ(rename("c.txt", "C.Txt"), kOk);  // a change of case only
    EXPECT_EQ(find_all("C.*", 0), (std::vector<std::string>{"C.Txt"}));
    EXPECT_EQ(get_attr("C.TXT").value, kAttrArchive);
    ASSERT_EQ(set_attr("C.TXT", kAttrReadOnly), kOk);
    EXPECT_EQ(get_attr("c.txt").value, kAttrArchive | kAttrReadOnly);
    // Read-only blocks opening for writing, creating over the file and removing it, until set_attr
    // clears the attribute.
    EXPECT_EQ(open("C.TXT", Access::ReadWrite).err, kAccessDenied);
    EXPECT_EQ(create("C.TXT").err, kAccessDenied);
    EXPECT_EQ(remove("C.TXT"), kAccessDenied);
    ASSERT_EQ(set_attr("C.TXT", 0), kOk);
    EXPECT_EQ(remove("C.TXT"), kOk);
    EXPECT_EQ(create_new("B.TXT").err, kFileExists);
    put_file(h, ".hidden", "");
    // A Linux dot-file is reported with the hidden attribute.
    EXPECT_EQ(get_attr(".HIDDEN").value, kAttrArchive | kAttrHidden);
    ASSERT_EQ(mkdir("DIR"), kOk);
    EXPECT_EQ(get_attr("DIR").value, kAttrDirectory);
    EXPECT_EQ(remove("DIR"), kAccessDenied);
}

TEST(DosFiles, HandleReadWriteSeekTruncate) {
    Harness h;
    auto f = create("DATA.BIN");
    ASSERT_TRUE(f.ok());
    const u8 bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(write(f.value, bytes).value, 6u);
    // Truncation cuts at the current position, so the 6-byte file keeps 2 bytes.
    EXPECT_EQ(seek(f.value, 2, Whence::Set).value, 2u);
    EXPECT_EQ(truncate(f.value), kOk);
    EXPECT_EQ(length(f.value).value, 2u);
    EXPECT_EQ(seek(f.value, 0, Whence::Set).value, 0u);
    u8 buf[8] = {};
    EXPECT_EQ(read(f.value, buf).value, 2u);
    EXPECT_EQ(buf[1], 2);
    EXPECT_EQ(close(f.value), kOk);
    // A closed handle is rejected for a second close and for reads.
    EXPECT_EQ(close(f.value), kInvalidHandle);
    EXPECT_EQ(read(f.value, buf).err, kInvalidHandle);
}

TEST(DosFiles, FindListsSortedWithDosAttributeRules) {
    Harness h;
    put_file(h, "b.dbf", "12345");
    put_file(h, "A.DBF", "");
    put_file(h, "c.ndx", "");
    put_file(h, ".secret.dbf", "");
    ASSERT_EQ(mkdir("SUB.DBF"), kOk);
    // Dot-files and directories are left out unless their attribute is requested, and names come
    // back in their on-disk spelling.
    EXPECT_EQ(find_all("*.DBF", 0), (std::vector<std::string>{"A.DBF", "b.dbf"}));
    EXPECT_EQ(find_all("*.DBF", kAttrDirectory),
              (std::vector<std::string>{"A.DBF", "b.dbf", "SUB.DBF"}));
    EXPECT_EQ(find_all("*.dbf", kAttrHidden),
              (std::vector<std::string>{".secret.dbf", "A.DBF", "b.dbf"}));
    ASSERT_EQ(chdir("SUB.DBF"), kOk);
    put_file(h, "SUB.DBF/x.txt", "");
    // Inside a subdirectory, "." and ".." are listed when directories are requested.
    EXPECT_EQ(find_all("*.*", kAttrDirectory), (std::vector<std::string>{".", "..", "x.txt"}));
    EXPECT_EQ(find_all("..\\b.*", 0), (std::vector<std::string>{"b.dbf"}));
    FindState st;
    FindData fd;
    EXPECT_EQ(find_first("C:\\B.DBF", 0, st, fd), kOk);
    // The size is that of the 5-byte fixture, and a plain file carries only the archive attribute.
    EXPECT_EQ(fd.size, 5u);
    EXPECT_EQ(fd.attr, kAttrArchive);
    EXPECT_GE(fd.date >> 9, 0);
    EXPECT_EQ(find_first("*.XYZ", 0, st, fd), kNoMoreFiles);
    // A missing directory in a search pattern gives kPathNotFound, while a pattern with no matches
    // gives kNoMoreFiles.
    EXPECT_EQ(find_first("NODIR\\*.*", 0, st, fd), kPathNotFound);
}

TEST(DosFiles, FindSkipsNamesWithoutCp437Form) {
    Harness h;
    put_file(h, "\xe2\x82\xac.txt", "");  // the euro sign
    put_file(h, "\xc3\xa9t\xc3\xa9.txt", "");
    // The name with é comes back in its CP437 form. The euro-sign name has no CP437 form and is
    // left out of the listing.
    EXPECT_EQ(find_all("*.TXT", 0), (std::vector<std::string>{"\x82t\x82.txt"}));
}

TEST(DosLocks, TwoHandlesConflictInOneProcess) {
    Harness h;
    put_file(h, "T.DBF", std::string(100, 'x'));
    auto a = open("T.DBF", Access::ReadWrite);
    auto b = open("T.DBF", Access::ReadWrite);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    // The offsets lie far past the 100-byte file; locks there are accepted.
    const u64 kBase = 1000000000;
    EXPECT_EQ(lock(a.value, kBase + 1, 1), LockResult::Locked);
    EXPECT_EQ(lock(b.value, kBase + 1, 1), LockResult::Busy);
    EXPECT_EQ(lock(b.value, kBase + 2, 1), LockResult::Locked);
    // A successful unlock also reports LockResult::Locked.
    EXPECT_EQ(unlock(a.value, kBase + 1, 1), LockResult::Locked);
    EXPECT_EQ(lock(b.value, kBase + 1, 1), LockResult::Locked);
    // Closing a third handle of the same file keeps the other handles' locks (unlike POSIX
    // process locks).
    auto c = open("T.DBF", Access::Read);
    ASSERT_TRUE(c.ok());
    ASSERT_EQ(close(c.value), kOk);
    // Handle a still sees b's lock at kBase + 2 as busy after c is closed.
    EXPECT_EQ(lock(a.value, kBase + 2, 1), LockResult::Busy);
    EXPECT_EQ(close(a.value), kOk);
    EXPECT_EQ(close(b.value), kOk);
}

TEST(DosLocks, LocksKeepAnotherProcessOut) {
    Harness h;
    put_file(h, "T.DBF", "x");
    auto a = open("T.DBF", Access::ReadWrite);
    ASSERT_TRUE(a.ok());
    // The child's busy probe at 2000000005 lies inside the 10-byte region starting at 2000000000,
    // while 2000000010 lies just past its end.
    ASSERT_EQ(lock(a.value, 2000000000, 10), LockResult::Locked);
    pid_t pid = ::fork();
    if (pid == 0) {
        auto b = open("T.DBF", Access::ReadWrite);
        if (!b.ok()) _exit(2);
        LockResult busy = lock(b.value, 2000000005, 1);
        LockResult free_region = lock(b.value, 2000000010, 1);
        // The child leaves with _exit so that no test framework teardown runs in it. Exit status 0
        // means both lock results were as expected.
        _exit(busy == LockResult::Busy && free_region == LockResult::Locked ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(close(a.value), kOk);
}

TEST(DosStreams, TextModeTranslatesLineEndsAndCtrlZ) {
    Harness h;
    {
        Stream s = open_stream("OUT.LST", "wt");
        ASSERT_TRUE(s.is_open());
        EXPECT_TRUE(s.write("one\ntwo\n"));
        EXPECT_EQ(s.close(), kOk);
    }
    // Each "\n" was written as "\r\n".
    EXPECT_EQ(slurp("OUT.LST"), "one\r\ntwo\r\n");
    // The fixture mixes CR LF, LF, LF CR and a lone CR, then a Ctrl-Z followed by bytes that must
    // never be read.
    put_file(h, "IN.LST",
             "a\r\nb\nc\n\rd\re\x1a"
             "after");
    Stream in = open_stream("IN.LST", "rt");
    std::string line;
    std::vector<std::string> lines;
    while (in.read_line(line)) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // "at" appends before a trailing Ctrl-Z, which goes away.
    put_file(h, "LOG.TXT", "x\r\n\x1a");
    {
        Stream s = open_stream("LOG.TXT", "at");
        EXPECT_TRUE(s.write("y\n"));
        EXPECT_EQ(s.close(), kOk);
    }
    // The trailing Ctrl-Z is removed before "y" is appended, and nothing follows the new line.
    EXPECT_EQ(slurp("LOG.TXT"), "x\r\ny\r\n");
    {
        Stream s = open_stream("RAW.BIN", "wb");
        EXPECT_TRUE(s.write(std::string("a\nb\x1a", 4)));
        EXPECT_EQ(s.close(), kOk);
    }
    // Binary mode keeps the LF and the Ctrl-Z byte exactly as written.
    EXPECT_EQ(slurp("RAW.BIN"), std::string("a\nb\x1a", 4));
    Stream missing = open_stream("NONE.TXT", "rt");
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.error(), kFileNotFound);
}

TEST(DosStreams, DeviceNamesAnywhere) {
    Harness h;
    ASSERT_EQ(mkdir("SUB"), kOk);
    {
        // nul.txt in a subdirectory is still the null device: the write succeeds and no file is
        // created.
        Stream s = open_stream("C:\\sub\\nul.txt", "wt");  // devices in any directory
        ASSERT_TRUE(s.is_open());
        EXPECT_TRUE(s.write("gone\n"));
        EXPECT_EQ(s.close(), kOk);
    }
    EXPECT_FALSE(exists("NUL.TXT"));
    for (const char* prn : {"PRN", "lpt1", "PRN.TXT"}) {
        Stream s = open_stream(prn, "at");
        ASSERT_TRUE(s.is_open()) << prn;
        EXPECT_TRUE(s.device_ready());
        EXPECT_TRUE(s.write("line\n"));
        EXPECT_EQ(s.close(), kOk);
    }
    // With the harness's printer setting, output from all three printer names lands in PRINTER.OUT
    // on drive C, each line ending in CR LF.
    EXPECT_EQ(slurp("PRINTER.OUT"), "line\r\nline\r\nline\r\n");
}

TEST(DosFiles, WriteFileSafelyKeepsABackupAndNeverHalfWrites) {
    Harness h;
    put_file(h, "kb.znt", "old");
    const std::string data = "new contents";
    ASSERT_EQ(
        write_file_safely(
            "KB.ZNT", std::span<const u8>(reinterpret_cast<const u8*>(data.data()), data.size()),
            "KB.BAK"),
        kOk);
    EXPECT_EQ(slurp("kb.znt"), "new contents");
    EXPECT_EQ(slurp("KB.BAK"), "old");
    // The listing includes hidden files, and only the file and its backup remain after the save.
    EXPECT_EQ(find_all("*.*", kAttrHidden), (std::vector<std::string>{"KB.BAK", "kb.znt"}));
    ASSERT_EQ(set_attr("KB.ZNT", kAttrReadOnly), kOk);
    // A read-only target refuses the save and keeps its contents.
    EXPECT_EQ(write_file_safely("KB.ZNT", {}, "KB.BAK"), kAccessDenied);
    EXPECT_EQ(slurp("kb.znt"), "new contents");
    EXPECT_EQ(write_file_safely("NODIR\\X", {}), kPathNotFound);
}

std::span<const u8> bytes_of(const std::string& s) {
    return std::span<const u8>(reinterpret_cast<const u8*>(s.data()), s.size());
}

// Every name in the directory, hidden ones too, sorted.
std::vector<std::string> linux_names(const Harness& h) {
    std::vector<std::string> names;
    DIR* d = ::opendir(h.dir().c_str());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

size_t temporaries(const Harness& h) {
    size_t n = 0;
    // Counts the entries whose names start with the save layer's temporary prefix ".zant-save-".
    for (const std::string& name : linux_names(h)) n += name.starts_with(".zant-save-") ? 1 : 0;
    return n;
}

detail::SaveStep g_kill_at = detail::SaveStep::Written;
void kill_at_step(detail::SaveStep step) {
    // g_kill_at is set only in the forked child, before the hook is installed, so the parent never
    // kills itself.
    if (step == g_kill_at) ::raise(SIGKILL);
}

// Saves KB.ZNT (with the backup KB.BAK) in a child process that is killed at `step`.
void save_killed_at(detail::SaveStep step, bool unnamed) {
    pid_t pid = ::fork();
    if (pid == 0) {
        detail::set_unnamed_temporaries(unnamed);
        g_kill_at = step;
        detail::set_save_step_hook(&kill_at_step);
        const std::string data(100000, 'n');
        (void)write_file_safely("KB.ZNT", bytes_of(data), "KB.BAK");
        // Exit status 3 would mean the save finished without reaching the step. The parent asserts
        // the child died of SIGKILL instead.
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(DosFiles, ASaveKilledHalfWayLeavesNothingTheNextSaveKeeps) {
    struct Case {
        const char* what;
        detail::SaveStep step;
        bool unnamed;
        // True where the step comes after the temporary got a name in the directory. Without
        // O_TMPFILE support, unnamed mode also leaves a named file.
        bool leaves_a_name;  // even where unnamed temporaries exist
    } cases[] = {
        {"unnamed temporary, data written", detail::SaveStep::Written, true, false},
        {"unnamed temporary, named just before the rename", detail::SaveStep::Named, true, true},
        {"named temporary, data written", detail::SaveStep::Written, false, true},
        {"named temporary, just before the rename", detail::SaveStep::Named, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        // This probe checks whether the harness directory's file system supports O_TMPFILE.
        const int probe = ::open(h.dir().c_str(), O_TMPFILE | O_RDWR, 0600);
        const bool file_system_has_unnamed = probe >= 0;
        if (probe >= 0) ::close(probe);
        put_file(h, "KB.ZNT", "old");
        save_killed_at(c.step, c.unnamed);
        EXPECT_EQ(slurp("KB.ZNT"), "old");
        // For example, the unnamed temporary killed at Written on a file system with O_TMPFILE
        // leaves no temporary. Each other case leaves exactly one.
        const bool left = c.leaves_a_name || !c.unnamed || !file_system_has_unnamed;
        EXPECT_EQ(temporaries(h), left ? 1u : 0u);
        // The next save in the directory takes away what the killed one left.
        ASSERT_EQ(write_file_safely("KB.ZNT", bytes_of("new"), "KB.BAK"), kOk);
        // The new save removed the stale temporary, so only the file and its backup remain.
        EXPECT_EQ(linux_names(h), (std::vector<std::string>{"KB.BAK", "KB.ZNT"}));
        EXPECT_EQ(slurp("KB.ZNT"), "new");
        EXPECT_EQ(slurp("KB.BAK"), "old");
    }
}

TEST(DosFiles, ASaveRemovesOnlyStaleTemporariesOfItsOwn) {
    Harness h;
    const std::string dir = h.dir() + "/";
    put_file(h, "VICTIM.TXT", "victim");
    put_file(h, ".zant-save-STALE1", "left by a killed save");
    put_file(h, ".zant-save-LONGER1", "not a name a save gives");
    put_file(h, ".zant-save-HARD01", "linked elsewhere too");
    ASSERT_EQ(::link((dir + ".zant-save-HARD01").c_str(), (dir + "HARD.TXT").c_str()), 0);
    ASSERT_EQ(::symlink((dir + "VICTIM.TXT").c_str(), (dir + ".zant-save-LINK01").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + ".zant-save-DIR001").c_str(), 0700), 0);
    // A save in progress elsewhere holds its temporary locked.
    const int live = ::open((dir + ".zant-save-LIVE01").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(live, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(live, F_OFD_SETLK, &fl), 0);

    // Of the temporaries, only STALE1 is removed. The seven-character LONGER1, the hard-linked
    // HARD01, the symlink LINK01 (VICTIM.TXT stays intact), the directory DIR001 and the locked
    // LIVE01 all stay.
    ASSERT_EQ(write_file_safely("KB.ZNT", bytes_of("kb")), kOk);
    EXPECT_EQ(linux_names(h),
              (std::vector<std::string>{".zant-save-DIR001", ".zant-save-HARD01",
                                        ".zant-save-LINK01", ".zant-save-LIVE01",
                                        ".zant-save-LONGER1", "HARD.TXT", "KB.ZNT", "VICTIM.TXT"}));
    EXPECT_EQ(slurp("VICTIM.TXT"), "victim");
    ::close(live);
    // Once the other save is gone, its temporary is stale too.
    ASSERT_EQ(write_file_safely("KB.ZNT", bytes_of("kb")), kOk);
    // With the lock released by close, LIVE01 is removed too, which leaves the four that are not
    // plain stale files.
    EXPECT_EQ(temporaries(h), 4u);
}

TEST(DosFiles, FilesKeepTheRealTimeWhateverTheLayerClockSays) {
    // A virtual clock that starts in 2099 and jumps an hour, then a date moved further still:
    // every way of writing a file leaves the time Linux gave it.
    testing::HarnessOptions o;
    o.clock = "2099-06-30T23:59:00";
    Harness h(o);
    const time_t before = ::time(nullptr);
    // Under the harness's virtual clock this advances the layer's time by an hour. The
    // modification times below are checked against real time.
    clock::sleep_ms(3600 * 1000);
    auto write_some = [](std::string_view name) {
        auto f = create(name);
        ASSERT_TRUE(f.ok()) << name;
        const u8 b[3] = {1, 2, 3};
        EXPECT_EQ(write(f.value, b).value, 3u);
        EXPECT_EQ(close(f.value), kOk);
    };
    write_some("HANDLE.DAT");
    {
        Stream s = open_stream("STREAM.TXT", "wt");
        ASSERT_TRUE(s.is_open());
        EXPECT_TRUE(s.write("text\n"));
        EXPECT_EQ(s.close(), kOk);
    }
    const u8 data[2] = {4, 5};
    ASSERT_EQ(write_file_safely("SAFE.DAT", data), kOk);
    ASSERT_TRUE(clock::set_date(2099, 12, 31));
    write_some("MOVED.DAT");
    const time_t after = ::time(nullptr);
    for (const char* name : {"HANDLE.DAT", "STREAM.TXT", "SAFE.DAT", "MOVED.DAT"}) {
        struct stat st {};
        ASSERT_EQ(::stat((h.dir() + "/" + name).c_str(), &st), 0) << name;
        // The one-second slack on each side covers the whole-second resolution of st_mtime and
        // time().
        EXPECT_GE(st.st_mtime, before - 1) << name;
        EXPECT_LE(st.st_mtime, after + 1) << name;
    }
}

TEST(DosFiles, FullDiskIsAShortWriteForHandlesAndAnErrorForCheckedWrites) {
    Harness h;
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(::symlink("/dev/full", (h.dir() + "/FULL.DAT").c_str()), 0);
    auto f = open("FULL.DAT", Access::Write);
    ASSERT_TRUE(f.ok());
    const u8 b[4] = {1, 2, 3, 4};
    // On a handle, a full disk shows as a short write with no error: zero bytes written and kOk.
    auto w = write(f.value, b);
    EXPECT_EQ(w.err, kOk);
    EXPECT_EQ(w.value, 0u);
    EXPECT_EQ(close(f.value), kOk);
    Stream s = open_stream("FULL.DAT", "wt");
    ASSERT_TRUE(s.is_open());
    (void)s.write("x\n");
    // The stream only writes at close, where the short write becomes kWriteFault.
    EXPECT_EQ(s.close(), kWriteFault);
}

std::vector<CriticalError> g_critical_errors;
void record_critical(const CriticalError& e) { g_critical_errors.push_back(e); }

TEST(DosDevices, BrokenPrinterPipeIsAPrinterWriteFault) {
    Harness h;
    // A leading "|" makes the printer a pipe to a shell command. This command closes its input, so
    // writes to the pipe fail.
    plat::detail::config().prn = "|exec 0<&-";  // a printer command that takes nothing
    g_critical_errors.clear();
    set_critical_handler(record_critical);
    Stream s = open_stream("PRN", "wb");
    ASSERT_TRUE(s.is_open());
    ::usleep(100000);
    (void)s.write(std::string(200000, 'x'));
    EXPECT_EQ(s.close(), kWriteFault);
    ASSERT_FALSE(g_critical_errors.empty());
    EXPECT_EQ(g_critical_errors[0].code, 10);
    EXPECT_EQ(g_critical_errors[0].extended, 29);
    EXPECT_EQ(g_critical_errors[0].locus, 4);
}

TEST(DosDevices, PrinterCommandReceivesOutput) {
    Harness h;
    // The command's redirect writes spool.txt in the drive directory. It is read back below as
    // SPOOL.TXT through the case-insensitive look-up.
    plat::detail::config().prn = "|cat > " + h.dir() + "/spool.txt";
    Stream s = open_stream("LPT1", "at");
    ASSERT_TRUE(s.is_open());
    EXPECT_TRUE(s.write("page\n"));
    EXPECT_EQ(s.close(), kOk);
    // The LF written in text mode reaches the command as CR LF.
    EXPECT_EQ(slurp("SPOOL.TXT"), "page\r\n");
}

TEST(DosFacts, FixedSystemFacts) {
    Harness h;
    EXPECT_EQ(version().major, 5);
    EXPECT_EQ(version().minor, 0);
    // The values the layer reports are fixed, not read from the host.
    EXPECT_EQ(free_memory(), 327680u);
    EXPECT_EQ(switch_char(), '-');
    EXPECT_EQ(country().date_format, 0);
    EXPECT_EQ(country().date_sep, '/');
    EXPECT_EQ(country().time_sep, ':');
}

}  // namespace
}  // namespace zant::plat::dos
