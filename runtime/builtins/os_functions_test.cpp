#include "runtime/builtins/os_functions.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/env.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/video.h"
#include "runtime/builtins/screen_functions.h"
#include "runtime/core/variables.h"
#include "runtime/table/calendar.h"
#include "tests/support/builtins_test_support.h"

namespace zant::builtins {
namespace {

namespace dos = plat::dos;
using listing::Variable;
using testing::A;
using testing::call;
using testing::N;
using testing::T;

std::vector<uint8_t> pattern_bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> data(n);
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return data;
}

void write_file(const std::string& name, const std::vector<uint8_t>& data) {
    dos::Res<dos::Handle> h = dos::create(name);
    ASSERT_TRUE(h.ok()) << name;
    dos::Res<size_t> n = dos::write(h.value, data);
    ASSERT_TRUE(n.ok()) << name;
    ASSERT_EQ(n.value, data.size()) << name;
    ASSERT_EQ(dos::close(h.value), dos::kOk);
}

std::vector<uint8_t> contents(const std::string& name) {
    dos::Res<std::vector<uint8_t>> r = dos::read_file(name);
    return r.ok() ? r.value : std::vector<uint8_t>{};
}

// A drive C: in a private directory holding RULES.ZNT (100 bytes), data.dbf (64000 bytes, the
// copy buffer's size exactly), Notes.txt (10 bytes) and WORK\a.lst (20 bytes), with the arrays a
// knowledge base would pass: four arrays of 10 for OSdir, four of 5, one of 6, and 8 and 7
// numbers for OSstat.
class OsFunctions : public ::testing::Test {
  protected:
    enum {
        kNames,
        kSizes,
        kMoments,
        kAttrs,
        kNames5,
        kSizes5,
        kMoments5,
        kAttrs5,
        kAttrs6,
        kStat8,
        kStat7,
        kCount
    };

    void SetUp() override {
        write_file("RULES.ZNT", pattern_bytes(100, 1));
        write_file("data.dbf", pattern_bytes(64000, 2));
        write_file("Notes.txt", pattern_bytes(10, 3));
        ASSERT_EQ(dos::mkdir("WORK"), dos::kOk);
        write_file("WORK\\a.lst", pattern_bytes(20, 4));

        auto array = [](uint8_t type, uint16_t d1) {
            Variable v;
            v.type = static_cast<uint8_t>(type | listing::kVarArrayBit);
            v.dim1 = d1;
            return v;
        };
        using listing::kVarNumber;
        using listing::kVarString;
        vars_ = {array(kVarString, 10), array(kVarNumber, 10), array(kVarNumber, 10),
                 array(kVarNumber, 10), array(kVarString, 5),  array(kVarNumber, 5),
                 array(kVarNumber, 5),  array(kVarNumber, 5),  array(kVarNumber, 6),
                 array(kVarNumber, 8),  array(kVarNumber, 7)};
        for (uint16_t i = 0; i < vars_.size(); ++i) {
            vars_[i].number_word = static_cast<uint16_t>(i << 1);
        }
        ASSERT_TRUE(runtime::allocate_variable_storage(vars_));
    }
    void TearDown() override { runtime::release_variable_storage(); }

    Variable* var(int i) { return &vars_[static_cast<size_t>(i)]; }
    double number(int array, uint64_t i) { return *runtime::numeric_element(*var(array), i); }
    std::string text(int array, uint64_t i) { return runtime::peek_string_element(*var(array), i); }

    // OSdir into the four arrays of 10.
    testing::Outcome dir(const std::string& pattern, double attr) {
        return call(fn_osdir, {T(pattern), N(attr), A(var(kNames)), A(var(kSizes)),
                               A(var(kMoments)), A(var(kAttrs))});
    }
    std::vector<std::string> listed(size_t count) {
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) names.push_back(text(kNames, i));
        return names;
    }

    plat::testing::Harness harness_;
    std::vector<Variable> vars_;
};

// One session over the directory: each step runs one function and states its result; the steps
// after it observe what it did, through the functions themselves.
TEST_F(OsFunctions, FilesAndDirectoriesThroughDosNames) {
    struct Step {
        const char* name;
        runtime::BuiltinHandler handler;
        std::vector<testing::Arg> args;
        double expected;
        const char* expected_text = nullptr;  // for OSwd$
    };
    const std::vector<Step> steps = {
        {"exists, any letter case", fn_osexists, {T("rules.znt")}, 1},
        {"exists, drive and backslashes", fn_osexists, {T("C:\\WORK\\A.LST")}, 1},
        {"exists, slashes", fn_osexists, {T("c:/work/a.lst")}, 1},
        {"a directory exists too", fn_osexists, {T("work")}, 1},
        {"no such file", fn_osexists, {T("MISSING.TXT")}, 0},
        {"no wildcard expansion", fn_osexists, {T("*.ZNT")}, 0},
        {"another drive", fn_osexists, {T("A:\\RULES.ZNT")}, 0},
        {"working directory at the root", fn_oswd_str, {}, 0, "C:\\"},

        {"make a directory", fn_osmd, {T("NEWDIR")}, 1},
        {"it exists", fn_osexists, {T("NewDir")}, 1},
        {"no second one in another case", fn_osmd, {T("newdir")}, 0},
        {"no directory inside a missing one", fn_osmd, {T("NONE\\SUB")}, 0},
        {"a name is only a name", fn_osmd, {T("$(echo>X);Y")}, 1},
        {"made as spelled", fn_osexists, {T("$(echo>X);Y")}, 1},
        {"nothing ran", fn_osexists, {T("X")}, 0},
        {"and it goes again", fn_osrd, {T("$(echo>X);Y")}, 1},

        {"copy into it", fn_oscopy, {T("DATA.DBF"), T("newdir\\COPY.DBF")}, 1},
        {"the copy is there", fn_osexists, {T("NEWDIR\\copy.dbf")}, 1},
        {"copy of no file", fn_oscopy, {T("NOTHERE"), T("X.DAT")}, 0},
        {"and nothing made", fn_osexists, {T("X.DAT")}, 0},
        {"copy into a missing directory", fn_oscopy, {T("RULES.ZNT"), T("NONE\\X")}, 0},
        {"copy onto itself", fn_oscopy, {T("DATA.DBF"), T("data.dbf")}, 0},
        {"onto itself by another path", fn_oscopy, {T("data.dbf"), T("WORK\\..\\DATA.DBF")}, 0},
        {"copy onto a directory", fn_oscopy, {T("RULES.ZNT"), T("WORK")}, 0},
        {"copy of a directory", fn_oscopy, {T("WORK"), T("W.CPY")}, 0},
        {"leaves no file", fn_osexists, {T("W.CPY")}, 0},
        {"copy over an existing file", fn_oscopy, {T("Notes.txt"), T("WORK\\A.LST")}, 1},

        {"rename moves to another directory",
         fn_osren,
         {T("NEWDIR\\COPY.DBF"), T("WORK\\MOVED.DBF")},
         1},
        {"gone from the old place", fn_osexists, {T("NEWDIR\\COPY.DBF")}, 0},
        {"found at the new one", fn_osexists, {T("work\\moved.dbf")}, 1},
        {"rename onto an existing name", fn_osren, {T("NOTES.TXT"), T("RULES.ZNT")}, 0},
        {"rename by wildcard", fn_osren, {T("*.TXT"), T("X.TXT")}, 0},
        {"rename of no file", fn_osren, {T("NOTHERE"), T("X.TXT")}, 0},
        {"delete by wildcard", fn_osdel, {T("*.*")}, 0},
        {"nothing deleted", fn_osexists, {T("RULES.ZNT")}, 1},
        {"delete a directory as a file", fn_osdel, {T("NEWDIR")}, 0},
        {"remove a directory that is not empty", fn_osrd, {T("WORK")}, 0},

        {"change directory", fn_oscd, {T("work")}, 1},
        {"the current directory in DOS form", fn_oswd_str, {}, 0, "C:\\WORK"},
        {"relative names start there", fn_osdel, {T("MOVED.DBF")}, 1},
        {"delete again", fn_osdel, {T("moved.dbf")}, 0},
        {"delete the copied-over file", fn_osdel, {T("A.LST")}, 1},
        {"no such directory", fn_oscd, {T("NOWHERE")}, 0},
        {"not outside drive C", fn_oscd, {T("/tmp")}, 0},
        {"still there", fn_oswd_str, {}, 0, "C:\\WORK"},
        {"back to the root", fn_oscd, {T("\\")}, 1},
        {"at the root", fn_oswd_str, {}, 0, "C:\\"},
        // The root has no parent: DOS refuses "..", also on the way through a longer path.
        {"no parent of the root", fn_oscd, {T("..")}, 0},
        {"nor of the root named", fn_oscd, {T("C:\\..")}, 0},
        {"nor on the way", fn_oscd, {T("..\\WORK")}, 0},
        {"still at the root", fn_oswd_str, {}, 0, "C:\\"},
        {"a parent inside the drive", fn_oscd, {T("WORK\\..")}, 1},
        {"remove the emptied directory", fn_osrd, {T("Work")}, 1},
        {"remove the other", fn_osrd, {T("NEWDIR")}, 1},
        {"remove it again", fn_osrd, {T("NEWDIR")}, 0},
        {"remove a file as a directory", fn_osrd, {T("RULES.ZNT")}, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        testing::Outcome o = call(s.handler, s.args);
        EXPECT_EQ(o.values_left, 1u);
        if (s.expected_text != nullptr) {
            EXPECT_EQ(o.text, s.expected_text) << o;
        } else {
            EXPECT_EQ(o.number, s.expected) << o;
        }
        EXPECT_EQ(o.error, 0) << o;  // these functions answer by their result only
    }
    // Copies carry every byte; the failed copies onto the source left it whole.
    EXPECT_EQ(contents("DATA.DBF"), pattern_bytes(64000, 2));
}

TEST_F(OsFunctions, CopiedBytesAreTheSourceWhateverTheBufferSize) {
    write_file("BIG.DAT", pattern_bytes(200001, 5));
    EXPECT_EQ(call(fn_oscopy, {T("BIG.DAT"), T("BIG.CPY")}).number, 1);
    EXPECT_EQ(contents("BIG.CPY"), pattern_bytes(200001, 5));

    // Less free memory: a smaller buffer, several passes, the same bytes.
    plat::detail::config().free_memory = 5000;
    EXPECT_EQ(call(fn_oscopy, {T("BIG.DAT"), T("SMALL.CPY")}).number, 1);
    EXPECT_EQ(contents("SMALL.CPY"), pattern_bytes(200001, 5));

    // Not even 1000 bytes: the out-of-memory message, and no copy.
    plat::detail::config().free_memory = 999;
    testing::Outcome o = call(fn_oscopy, {T("BIG.DAT"), T("NONE.CPY")});
    EXPECT_EQ(o.number, 0);
    EXPECT_EQ(o.error, 188);
    EXPECT_EQ(o.message, "--- Out of memory ---");
    EXPECT_FALSE(dos::exists("NONE.CPY"));
}

TEST_F(OsFunctions, CopyThatCannotBeWrittenWholeFails) {
    // A read-only destination is refused and keeps its bytes.
    ASSERT_EQ(dos::set_attr("Notes.txt", dos::kAttrReadOnly), dos::kOk);
    EXPECT_EQ(call(fn_oscopy, {T("RULES.ZNT"), T("NOTES.TXT")}).number, 0);
    EXPECT_EQ(contents("Notes.txt"), pattern_bytes(10, 3));

    // A full device takes no byte: a failure, not the success DOS would report.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_EQ(call(fn_oscopy, {T("RULES.ZNT"), T("/dev/full")}).number, 0);
    }

    // A file-size limit stands in for a disk that fills up half-way: the copy fails and leaves
    // no partial file behind.
    write_file("BIG.DAT", pattern_bytes(200000, 6));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    double result = call(fn_oscopy, {T("BIG.DAT"), T("HALF.CPY")}).number;
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(dos::exists("HALF.CPY"));
}

TEST_F(OsFunctions, DirectoryListingsByPatternAndAttribute) {
    ASSERT_EQ(dos::mkdir("WORK\\SUB"), dos::kOk);
    struct Case {
        const char* pattern;
        double attr;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"*.*", 64, {"DATA.DBF", "NOTES.TXT", "RULES.ZNT"}},  // files only: 10h not searched
        {"*.*", 32, {"DATA.DBF", "NOTES.TXT", "RULES.ZNT"}},  // exactly archive
        {"*.*", 16, {"WORK"}},                                // exactly directory
        {"*.*", 0, {}},                                       // every file has its archive bit
        {"*.ZNT", 64, {"RULES.ZNT"}},
        {"*.znt", 64, {"RULES.ZNT"}},
        {"R?ES.*", 64, {}},  // "?" stands for one character, or none only at the end
        {"?ULES.*", 64, {"RULES.ZNT"}},
        {"NOTES.T??", 64, {"NOTES.TXT"}},
        {"RULES", 64, {}},  // no dot: only names without an extension
        {"RUL*.*", 64, {"RULES.ZNT"}},
        {"c:\\work\\*.lst", 64, {"C:\\WORK\\A.LST"}},
        {"WORK/*.*", 16, {"WORK/.", "WORK/..", "WORK/SUB"}},
        {"\\WORK\\SUB\\*.*", 64, {}},
        {"NODIR\\*.*", 64, {}},
        {"", 64, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " attr " + std::to_string(c.attr));
        testing::Outcome o = dir(c.pattern, c.attr);
        EXPECT_EQ(o.error, 0) << o;
        ASSERT_EQ(o.number, static_cast<double>(c.names.size())) << o;
        EXPECT_EQ(listed(c.names.size()), c.names);
    }

    // Sizes, attributes and the moment of each entry: files written through the layer keep the
    // time the file system gave them, not the run's clock (25 December 1990).
    ASSERT_EQ(dir("*.*", 64).number, 3);
    const double long_after_the_clock = static_cast<double>(table::dmy2jul(1, 1, 2020));
    const double sizes[] = {64000, 10, 100};
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(number(kSizes, i), sizes[i]);
        EXPECT_EQ(number(kAttrs, i), dos::kAttrArchive);
        EXPECT_GT(number(kMoments, i), long_after_the_clock) << text(kNames, i);
    }
}

TEST_F(OsFunctions, DirectoryListingIntoShortArraysStopsWithError500) {
    for (int i = 0; i < 4; ++i) write_file("F" + std::to_string(i) + ".TXT", pattern_bytes(i, 0));
    // Seven matching files into arrays of five: five stored, then the error.
    testing::Outcome o = call(fn_osdir, {T("*.*"), N(32), A(var(kNames5)), A(var(kSizes5)),
                                         A(var(kMoments5)), A(var(kAttrs5))});
    EXPECT_EQ(o.number, 5);
    EXPECT_EQ(o.error, 500);
    EXPECT_EQ(o.message, "Array bounds overflow");
    EXPECT_EQ(text(kNames5, 4), "F3.TXT");

    // The attribute array is filled first: with room for a sixth entry there, it keeps the
    // sixth entry's attribute when the sizes array runs out.
    o = call(fn_osdir, {T("*.*"), N(32), A(var(kNames5)), A(var(kSizes5)), A(var(kMoments5)),
                        A(var(kAttrs6))});
    EXPECT_EQ(o.number, 5);
    EXPECT_EQ(o.error, 500);
    EXPECT_EQ(number(kAttrs6, 5), dos::kAttrArchive);

    // A numeric array where the names go cannot take them.
    o = call(fn_osdir,
             {T("*.*"), N(32), A(var(kSizes)), A(var(kSizes)), A(var(kMoments)), A(var(kAttrs))});
    EXPECT_EQ(o.number, 0);
    EXPECT_EQ(o.error, 500);

    // Nothing found needs no room at all.
    o = call(fn_osdir, {T("*.NONE"), N(64), A(var(kNames5)), A(var(kSizes5)), A(var(kMoments5)),
                        A(var(kAttrs5))});
    EXPECT_EQ(o.number, 0);
    EXPECT_EQ(o.error, 0);
}

TEST_F(OsFunctions, LongPathsAreCutTo80Characters) {
    // A 77-character pattern finds a 104-character name: the element takes 80 characters.
    const std::string dir70(70, 'D');
    const std::string file = std::string(100, 'f') + ".txt";
    ASSERT_EQ(dos::mkdir(dir70), dos::kOk);
    write_file(dir70 + "\\" + file, pattern_bytes(1, 0));
    testing::Outcome o = dir("C:\\" + dir70 + "\\*.*", 64);
    ASSERT_EQ(o.number, 1);
    const std::string full = "C:\\" + dir70 + "\\" + std::string(100, 'F') + ".TXT";
    EXPECT_EQ(text(kNames, 0), full.substr(0, 80));

    // Two levels down the current directory is 144 characters long.
    ASSERT_EQ(dos::mkdir(dir70 + "\\" + dir70), dos::kOk);
    EXPECT_EQ(call(fn_oscd, {T(dir70)}).number, 1);
    EXPECT_EQ(call(fn_oscd, {T(dir70)}).number, 1);
    o = call(fn_oswd_str, {});
    EXPECT_EQ(o.text, ("C:\\" + dir70 + "\\" + dir70).substr(0, 80));
}

TEST_F(OsFunctions, DrivesAndSystemFacts) {
    testing::expect_number_cases({
        {"current drive", fn_osdrive, {T("")}, 'C'},
        {"select C by a small letter", fn_osdrive, {T("c")}, 'C'},
        {"a drive that is not there leaves C", fn_osdrive, {T("A")}, 'C'},
        {"no letter at all", fn_osdrive, {T("?")}, 'C'},
        {"diskette test without a drive letter", fn_osdriveok, {T("")}, 0},
        {"drive A: not ready", fn_osdriveok, {T("a")}, 1},
        {"drive B: no such diskette drive", fn_osdriveok, {T("B")}, -1},
        {"a fixed disk is no diskette drive", fn_osdriveok, {T("C:")}, -1},
        {"no letter", fn_osdriveok, {T("1")}, -1},
        {"OSnumber", fn_osnumber, {}, 1},
    });

    testing::Outcome o = call(fn_osstat, {A(var(kStat8))});
    EXPECT_EQ(o.number, 1);
    EXPECT_EQ(o.error, 0);
    EXPECT_GT(number(kStat8, 1), 0);
    EXPECT_LE(number(kStat8, 0), number(kStat8, 1));
    EXPECT_LE(number(kStat8, 1), 4294967295.0);
    const double facts[] = {1, 327680, 5.0, 8, 3, 3};  // drives, memory, DOS, CPU, FPU, VGA
    for (uint64_t i = 2; i < 8; ++i) EXPECT_EQ(number(kStat8, i), facts[i - 2]) << i;

    // Seven elements: error 500, nothing stored.
    *runtime::numeric_element(*var(kStat7), 0) = -1;
    o = call(fn_osstat, {A(var(kStat7))});
    EXPECT_EQ(o.number, 0);
    EXPECT_EQ(o.error, 500);
    EXPECT_EQ(number(kStat7, 0), -1);
}

TEST_F(OsFunctions, CommandsRunThroughTheInterpreter) {
    // The interpreter gets "-c" and the command line as one argument, untouched; its exit status
    // is not the result: starting it is.
    plat::env::set("COMSPEC", "/bin/sh");
    plat::proc::set_fake(true, 3);
    const std::string line = "echo \"$HOME\" > OUT.TXT; exit 3";
    EXPECT_EQ(call(fn_oscmd, {T(line)}).number, 1);
    ASSERT_EQ(plat::proc::recorded().size(), 1u);
    EXPECT_EQ(plat::proc::recorded()[0].argv, (std::vector<std::string>{"sh", "-c", line}));

    // No interpreter: nothing starts.
    plat::env::set("COMSPEC", "");
    EXPECT_EQ(call(fn_oscmd, {T("exit 0")}).number, 0);
    plat::env::set("COMSPEC", "C:\\NOSUCH\\COMMAND.COM");
    EXPECT_EQ(call(fn_oscmd, {T("exit 0")}).number, 0);
    EXPECT_EQ(plat::proc::recorded().size(), 1u);

    // A real run: the command works in the current directory and fails on its own.
    plat::proc::set_fake(false);
    plat::env::set("COMSPEC", "/bin/sh");
    testing::Outcome o = call(fn_oscmd, {T("echo made > MADE.TXT; exit 3")});
    EXPECT_EQ(o.number, 1);
    EXPECT_EQ(o.error, 0);
    EXPECT_TRUE(dos::exists("MADE.TXT"));

    // Output goes on below what the command wrote.
    plat::video::set_cursor_pos(0, 3);
    EXPECT_EQ(call(fn_oscmd, {T("echo one; echo two")}).number, 1);
    EXPECT_EQ(output_position().x, 0);
    EXPECT_EQ(output_position().y, 5);
}

TEST(OsFunctionFigures, DiskBytesStopAtTheLargest32BitFigure) {
    EXPECT_EQ(disk_bytes(65535, 512, 64), 2147450880.0);
    EXPECT_EQ(disk_bytes(65535, 512, 65535), 4294967295.0);
    EXPECT_EQ(disk_bytes(0, 512, 64), 0.0);
}

}  // namespace
}  // namespace zant::builtins
