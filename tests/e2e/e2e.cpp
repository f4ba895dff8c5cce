// Runs built programs in a sandbox directory for the end-to-end tests. Test infrastructure: it
// starts processes itself because the programs under test own the platform layer.
#include "tests/e2e/e2e.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace zant::e2e {
namespace {

// Callback for nftw in the destructor. With FTW_DEPTH a directory's entries are visited before the
// directory itself, so remove() empties each directory before deleting it. Returning 0 keeps the
// walk going even when one removal fails.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

// Returns the file's bytes whole, or an empty string when it cannot be opened; run relies on this
// so that a missing dump file parses to no dumps.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Does one read of at most 4096 bytes per call, because run's poll loop calls it again on each
// wakeup. End of file or a read error appends nothing, and run treats an unchanged size as the
// sign to close that pipe.
void drain(int fd, std::string& into) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<size_t>(n));
}

}  // namespace

// mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable NUL-terminated buffer
// rather than the string's own storage. An empty TMPDIR counts as unset. When mkdtemp fails, dir_
// stays empty and the destructor removes nothing.
Sandbox::Sandbox() {
    const char* tmp = ::getenv("TMPDIR");
    std::string tmpl = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/zant-e2e-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) dir_ = buf.data();
}

Sandbox::~Sandbox() {
    // FTW_PHYS keeps the walk from following symbolic links, so a link left in the sandbox is
    // removed rather than its target; 16 caps the descriptors nftw holds open.
    if (!dir_.empty()) ::nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

// The name is relative to the sandbox and any directory in it must already exist. An existing file
// is truncated.
void Sandbox::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
}

std::string Sandbox::read_file(const std::string& name) const { return slurp(dir_ + "/" + name); }

// stat follows links and succeeds for directories too, so this is true for any entry that
// resolves.
bool Sandbox::exists(const std::string& name) const {
    struct stat st {};
    return ::stat((dir_ + "/" + name).c_str(), &st) == 0;
}

RunResult Sandbox::run(const std::string& program, const RunOptions& o) const {
    RunResult result;
    // A bare name is looked up in the build tree; anything containing a slash is used as given.
    std::string path = program.find('/') == std::string::npos ? program_path(program) : program;
    // The dump file is removed first so that dumps from an earlier run in the same sandbox never
    // end up in this result.
    std::string dump_file = dir_ + "/.e2e-dumps.txt";
    ::unlink(dump_file.c_str());

    // Copies the test's own environment into a sorted map, so the assignments below replace
    // inherited values and the child gets its variables ordered by name.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string s = *e;
        size_t eq = s.find('=');
        if (eq != std::string::npos) vars[s.substr(0, eq)] = s.substr(eq + 1);
    }
    // These variables are dropped rather than set, so values from the caller's shell cannot change
    // the run.
    for (const char* v : {"ZANT_KEYFILE", "ZANT_DUMP_EXIT", "ZANT_HANDOFF", "ZANT_PRN",
                          "ZANT_COUNTRY", "ZANT_FREEMEM", "ZANT_VIDEO", "ZANT_SOUNDLOG"})
        vars.erase(v);
    vars["ZANT_DISPLAY"] = "headless";
    vars["ZANT_KEYS"] = o.keys;
    vars["ZANT_DUMP"] = dump_file;
    vars["ZANT_DUMP_ATTRS"] = o.attrs ? "1" : "0";
    vars["ZANT_CLOCK"] = o.clock;
    vars["ZANT_DRIVE_C"] = dir_;
    vars["ZANT_TIMEOUT"] = std::to_string(o.timeout_s);
    // The program's own directory goes first on PATH. For example, "/b/bin/zant" puts "/b/bin"
    // ahead of the inherited PATH, or ahead of "/usr/bin:/bin" when none is set.
    std::string bin_dir = path.substr(0, path.rfind('/'));
    vars["PATH"] = bin_dir + ":" + (vars.count("PATH") ? vars["PATH"] : "/usr/bin:/bin");
    // The caller's extra variables are applied last, so they can override anything above, PATH and
    // the ZANT_ settings included.
    for (const auto& [k, v] : o.env) {
        if (v.empty()) {
            vars.erase(k);
        } else {
            vars[k] = v;
        }
    }
    // envp and argv point into env_strings and args, which are not resized afterwards, so those
    // pointers stay valid through execve.
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : vars) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{path};
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    // If a pipe cannot be made, nothing runs and exit_code stays -1.
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        // In the child, standard input comes from /dev/null, so a program that reads it sees end
        // of file instead of waiting on the test's terminal.
        int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        // 127 reports a failed chdir or execve; the parent cannot tell it apart from a program
        // that exits 127 itself.
        if (::chdir(dir_.c_str()) != 0) _exit(127);
        ::execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent closes its write ends first, otherwise the reads below would never see end of
    // file. Both pipes are polled together, so a child that fills one pipe cannot block while the
    // parent waits on the other.
    struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        // There is no timeout here; the run's time limit is ZANT_TIMEOUT, enforced inside the
        // child.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            std::string& into = i == 0 ? result.out : result.err;
            size_t before = into.size();
            drain(fds[i].fd, into);
            // No new bytes means end of file or an error. The descriptor is closed and set to -1,
            // which poll ignores.
            if (into.size() == before) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 reports 137, the same as a shell.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // The dump file is read only after waitpid, so it is complete, and it is deleted once parsed.
    result.dumps = parse_dumps(slurp(dump_file));
    ::unlink(dump_file.c_str());
    return result;
}

std::string lone_program(const std::string& name) {
    // One sandbox is shared by every call. A copy that is already executable is reused, and the
    // copies go with the sandbox when the test program ends.
    static Sandbox dir;  // removed at exit with its copies
    const std::string copy = dir.dir() + "/" + name;
    if (::access(copy.c_str(), X_OK) != 0) {
        std::ifstream in(program_path(name), std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
        out.close();
        // A failed copy, including a source that could not be read, falls back to the program in
        // the build tree.
        if (!out || ::chmod(copy.c_str(), 0755) != 0) return program_path(name);
    }
    return copy;
}

std::string program_path(const std::string& name) {
    // Subdirectories of the build tree are tried in this order, the empty entry being its root,
    // and the first executable match wins. If none matches, the root path is returned anyway and
    // running it exits 127.
    static const char* const kDirs[] = {"/bin",    "",         "/platform/tools",
                                        "/editor", "/runtime", "/tests"};
    for (const char* d : kDirs) {
        std::string p = std::string(ZANT_BINARY_DIR) + d + "/" + name;
        if (::access(p.c_str(), X_OK) == 0) return p;
    }
    return std::string(ZANT_BINARY_DIR) + "/" + name;
}

std::string import_lst(const Sandbox& box, const std::string& lst) {
    RunOptions o;
    o.args = {"import", "--force", lst};
    const RunResult r = box.run("zantlst", o);
    if (r.exit_code == 0) return {};
    // The message gives the exit code, then standard error, then standard output.
    return "zantlst import " + lst + " ended with " + std::to_string(r.exit_code) + ": " + r.err +
           r.out;
}

std::string write_and_import(const Sandbox& box, const std::string& lst, const std::string& text) {
    box.write_file(lst, text);
    return import_lst(box, lst);
}

// Takes, for example, `=== dump 1 "keys" reason=key-wait cursor=0,7` to number 1 (atoi after the 9
// characters of "=== dump "), label keys, and reason key-wait (up to the next space, or to the
// line's end). Lines before the first header are dropped. Each body line gets its newline back,
// including a last line that had none.
std::vector<Dump> parse_dumps(const std::string& text) {
    std::vector<Dump> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line =
            text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        size_t next = eol == std::string::npos ? text.size() : eol + 1;
        if (line.rfind("=== dump ", 0) == 0) {
            Dump d;
            d.header = line;
            d.number = std::atoi(line.c_str() + 9);
            size_t q1 = line.find('"'), q2 = line.find("\" reason=");
            if (q1 != std::string::npos && q2 != std::string::npos)
                d.label = line.substr(q1 + 1, q2 - q1 - 1);
            size_t r = line.find("reason=");
            if (r != std::string::npos) d.reason = line.substr(r + 7, line.find(' ', r) - r - 7);
            out.push_back(d);
        } else if (!out.empty()) {
            out.back().body += line + "\n";
        }
        pos = next;
    }
    return out;
}

// A file that cannot be opened yields an empty string.
std::string source_file(const std::string& relative) {
    std::ifstream in(std::string(ZANT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

RunResult run_zant(const Sandbox& box, const std::string& keys, std::vector<std::string> args) {
    RunOptions o;
    o.keys = keys;
    o.args = std::move(args);
    return box.run("zant", o);
}

bool shows(const Dump& d, std::string_view text) { return d.body.find(text) != std::string::npos; }

// Reads y + 1 lines and keeps the last one read, so row 0 is the body's first line.
std::string screen_row(const Dump& d, int y) {
    std::istringstream in(d.body);
    std::string line;
    for (int i = 0; i <= y && std::getline(in, line); ++i) {
    }
    return line;
}

// Only bytes that start a UTF-8 sequence open a new cell. For example, on row "aé" with x 1 and
// count 3, the two bytes of é both fall in cell 1 and two blanks are added, giving "é  ".
std::string screen_cells(const Dump& d, int x, int y, int count) {
    const std::string line = screen_row(d, y);
    std::string out;
    int cell = -1;
    for (const char c : line) {
        // A byte that continues a UTF-8 sequence belongs to the cell before it.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++cell;
        // The loop stops at the first byte of the cell past the range, so a multibyte character is
        // copied whole or not at all.
        if (cell >= x + count) break;
        if (cell >= x) out += c;
    }
    // Padding starts at the later of x and the cell after the row's last one, so a row ending
    // before x gives count blanks.
    for (int i = std::max(cell + 1, x); i < x + count; ++i) out += ' ';
    return out;
}

// Attribute rows follow the "--- attributes" line, with two hex digits per cell, so x 3 with count
// 2 reads characters 6 to 9 of the row.
std::string attr_cells(const Dump& d, int x, int y, int count) {
    std::istringstream in(d.body);
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (line == "--- attributes") {
            found = true;
            break;
        }
    }
    if (!found) return {};
    for (int i = 0; i <= y && std::getline(in, line); ++i) {
    }
    // A row too short for the whole range gives an empty string rather than part of the range.
    if (line.size() < static_cast<size_t>(2 * (x + count))) return {};
    return line.substr(static_cast<size_t>(2 * x), static_cast<size_t>(2 * count));
}

std::string attr_runs(std::initializer_list<std::pair<int, int>> runs) {
    std::string out;
    for (const auto& [attr, count] : runs) {
        char hex[3];
        // The mask keeps one byte, so snprintf writes exactly two uppercase digits into hex; for
        // example {{0x07, 2}, {0x3F, 1}} gives "07073F".
        std::snprintf(hex, sizeof hex, "%02X", attr & 0xFF);
        for (int i = 0; i < count; ++i) out += hex;
    }
    return out;
}

std::string check_golden(const std::string& golden, const std::string& actual) {
    std::string path = std::string(ZANT_SOURCE_DIR) + "/" + golden;
    const char* update = ::getenv("ZANT_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the golden file; then nothing is compared, and the result
    // is empty unless the write failed.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream out(path, std::ios::binary);
        out << actual;
        return out ? std::string() : "cannot write " + path;
    }
    // A missing golden file reads as empty, so any non-empty output fails.
    std::string expected = slurp(path);
    if (expected == actual) return {};
    std::istringstream a(actual), e(expected);
    std::string la, le;
    for (int n = 1;; ++n) {
        bool more_a = static_cast<bool>(std::getline(a, la));
        bool more_e = static_cast<bool>(std::getline(e, le));
        if (!more_a && !more_e) break;
        // The first differing line is reported with its 1-based number, and "<end>" stands for the
        // side whose lines ran out.
        if (la != le || more_a != more_e) {
            return golden + " line " + std::to_string(n) +
                   ":\n  expected: " + (more_e ? le : "<end>") +
                   "\n  actual:   " + (more_a ? la : "<end>") +
                   "\n(ZANT_UPDATE_GOLDEN=1 rewrites golden files)";
        }
    }
    // Reached when every line matches but the texts differ, for example "a\n" against "a", since
    // getline yields the same lines for both.
    return golden + ": differs (ZANT_UPDATE_GOLDEN=1 rewrites golden files)";
}

}  // namespace zant::e2e
