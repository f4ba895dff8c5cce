// Starting programs: in place of this one (execv, carrying the hand-off state in an inherited
// memfd), or as a child to wait for, with the display handed over or its output captured.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/bytes.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/dos_internal.h"
#include "platform/env.h"
#include "platform/internal.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace zant::plat {
namespace {

// build_argv rejects longer tails with kBadEnvironment.
constexpr size_t kMaxTail = 126;
constexpr u32 kHandoffMagic = 0x314F485A;  // "ZHO1"
// The hand-off carries the 256-byte BDA at 0x400 and the 64 KiB from B0000, which holds both the
// mono and the colour text segments.
constexpr u32 kBdaStart = 0x400, kBdaSize = 0x100;
constexpr u32 kVideoStart = 0xB0000, kVideoSize = 0x10000;

// When set, exec_replace and spawn_wait record the request in g_recorded and run nothing;
// spawn_wait then returns g_fake_exit.
bool g_fake = false;
int g_fake_exit = 0;
std::vector<proc::Recorded> g_recorded;

// The Linux file a program name means. X.EXE / X.COM that does not exist also finds an executable
// named X, so the programs can be installed under their Linux names.
dos::Err find_program(std::string_view program, std::string& path) {
    auto r = dos::internal::resolve(program);
    if (r.err != dos::kOk) return r.err;
    struct stat st {};
    // A direct match only has to be a regular file; execute permission is checked only in the
    // fallback below.
    if (r.exists && ::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        path = r.path;
        return dos::kOk;
    }
    std::string upper(program);
    for (char& c : upper) c = static_cast<char>(dos::internal::fold(static_cast<u8>(c)));
    // The name is compared after fold, and the retry drops its last four characters: EDIT.EXE
    // finds a regular, executable file EDIT.
    if (upper.size() > 4 && (upper.ends_with(".EXE") || upper.ends_with(".COM"))) {
        auto bare = dos::internal::resolve(program.substr(0, program.size() - 4));
        if (bare.err == dos::kOk && bare.exists && ::stat(bare.path.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && ::access(bare.path.c_str(), X_OK) == 0) {
            path = bare.path;
            return dos::kOk;
        }
    }
    return dos::kFileNotFound;
}

// Text after the last '/'; with no slash, rfind gives npos and npos + 1 is 0, so the whole string
// is returned.
std::string leaf(const std::string& p) { return p.substr(p.rfind('/') + 1); }

// True when path is the file COMSPEC resolves to; an unset COMSPEC, or one that resolves to
// nothing, gives false.
bool is_interpreter(const std::string& path) {
    std::string cs = proc::comspec();
    if (cs.empty()) return false;
    std::string cs_path;
    if (find_program(cs, cs_path) != dos::kOk) return false;
    return cs_path == path;
}

dos::Err build_argv(const std::string& path, std::string_view tail,
                    std::vector<std::string>& argv) {
    if (tail.size() > kMaxTail) return dos::kBadEnvironment;
    argv.clear();
    argv.push_back(leaf(path));
    // For the interpreter, a tail like " -c dir /w" becomes {leaf, "-c", "dir /w"}; "-cx" does not
    // count and falls through to the normal split.
    if (is_interpreter(path)) {
        // "-c text" runs one command line; an empty tail starts the shell for the user.
        std::string_view t = tail;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        if (t.size() >= 2 && t[0] == '-' && (t[1] == 'c' || t[1] == 'C') &&
            (t.size() == 2 || t[2] == ' ' || t[2] == '\t')) {
            std::string_view cmd = t.substr(2);
            while (!cmd.empty() && (cmd.front() == ' ' || cmd.front() == '\t'))
                cmd.remove_prefix(1);
            argv.push_back("-c");
            argv.push_back(std::string(cmd));
            return dos::kOk;
        }
        if (t.empty()) return dos::kOk;
    }
    for (auto& a : proc::split_tail(tail)) argv.push_back(a);
    return dos::kOk;
}

// DOS PROMPT codes to a POSIX shell's PS1.
std::string prompt_to_ps1(const std::string& prompt) {
    std::string out;
    for (size_t i = 0; i < prompt.size(); ++i) {
        // Plain characters and a trailing lone $ are copied; each $ code is lower-cased and
        // mapped, and unknown codes vanish, so $P$G gives \w>.
        if (prompt[i] != '$' || i + 1 >= prompt.size()) {
            out += prompt[i];
            continue;
        }
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(prompt[++i])));
        switch (c) {
            case 'p': out += "\\w"; break;
            case 'g': out += ">"; break;
            case 'l': out += "<"; break;
            case 'b': out += "|"; break;
            case 'q': out += "="; break;
            case '_': out += "\\n"; break;
            case '$': out += "\\$"; break;
            case 'e': out += "\\e"; break;
            case 'n': out += "C:"; break;
            case 'd': out += "\\d"; break;
            case 't': out += "\\t"; break;
            case 'v': out += "Zant"; break;
            case 'h': out += "\\b"; break;
            default: break;
        }
    }
    return out;
}

// The child's environment in Linux form: UTF-8, PATH with ":".
std::vector<std::string> linux_env(const std::vector<std::string>& block, bool interpreter) {
    std::vector<std::string> out;
    std::string prompt;
    for (const auto& e : block) {
        std::string s = cp437::to_utf8(e);
        // The incoming hand-off variable is never passed on; only exec_replace adds a fresh one.
        if (s.rfind("ZANT_HANDOFF=", 0) == 0) continue;
        if (s.rfind("PATH=", 0) == 0) {
            // Only the value is rewritten, so a;b becomes a:b.
            for (size_t i = 5; i < s.size(); ++i) {
                if (s[i] == ';') s[i] = ':';
            }
        }
        if (s.rfind("PROMPT=", 0) == 0) prompt = s.substr(7);
        // For the interpreter, a PROMPT replaces PS1: a PS1 after it is skipped here, one before
        // it is erased below, and the converted prompt is appended.
        if (interpreter && s.rfind("PS1=", 0) == 0 && !prompt.empty()) continue;
        out.push_back(std::move(s));
    }
    if (interpreter && !prompt.empty()) {
        std::erase_if(out, [](const std::string& s) { return s.rfind("PS1=", 0) == 0; });
        out.push_back("PS1=" + prompt_to_ps1(prompt));
    }
    return out;
}

// The pointers aim into v's strings and end with a null, as execve wants; v must stay alive and
// unchanged until the call.
std::vector<char*> c_array(std::vector<std::string>& v) {
    std::vector<char*> out;
    for (auto& s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Anything not listed reports access denied.
dos::Err spawn_errno(int e) {
    switch (e) {
        case ENOENT: return dos::kFileNotFound;
        case EACCES:
        case EPERM: return dos::kAccessDenied;
        case ENOEXEC: return dos::kBadFormat;
        case EMFILE:
        case ENFILE: return dos::kTooManyOpenFiles;
        case ENOMEM:
        case EAGAIN: return dos::kNotEnoughMemory;
        case E2BIG: return dos::kBadEnvironment;
        default: return dos::kAccessDenied;
    }
}

// Teletypes a child's captured output into the page (headless runs show it in dumps).
void show_output(std::string& pending, bool final) {
    std::string text;
    size_t keep = 0;
    // A decode result of 0 before the final call stops the loop and keeps the rest of pending for
    // the next read; other non-positive results skip one byte.
    for (size_t i = 0; i < pending.size();) {
        char32_t cp = 0;
        int n = cp437::decode_utf8(pending, i, cp);
        if (n == 0 && !final) {
            keep = pending.size() - i;
            break;
        }
        if (n <= 0) {
            ++i;
            continue;
        }
        i += static_cast<size_t>(n);
        // LF becomes CR LF because the teletype moves down without returning on a bare line feed;
        // characters with no code page 437 form are dropped.
        if (cp == '\n') {
            text += "\r\n";
        } else if (cp == '\r') {
            text += '\r';
        } else if (auto b = cp437::from_unicode(cp)) {
            text += static_cast<char>(*b);
        }
    }
    // Removes everything consumed and keeps only the held-back tail.
    pending.erase(0, pending.size() - keep);
    con::tty(text);
}

// Low 32 bits first; get_u64 reads in the same order.
void put_u64(ByteWriter& w, u64 v) {
    w.u32(static_cast<u32>(v));
    w.u32(static_cast<u32>(v >> 32));
}
u64 get_u64(ByteReader& r) {
    u64 lo = r.u32();
    u64 hi = r.u32();
    return lo | hi << 32;
}

// Field order must match load_handoff exactly: magic, BDA, video memory, script items, keyboard
// timing, overflow pairs, 16 ring modifier bytes, clock offset, virtual flag, virtual time, layer
// time and dump counter.
std::vector<u8> handoff_bytes() {
    ByteWriter w;
    w.u32(kHandoffMagic);
    w.bytes(std::span<const u8>(detail::memory() + kBdaStart, kBdaSize));
    w.bytes(std::span<const u8>(detail::memory() + kVideoStart, kVideoSize));
    auto kb = detail::keyboard_snapshot();
    w.u32(static_cast<u32>(kb.script_rest.size()));
    for (const auto& it : kb.script_rest) {
        w.u8(static_cast<u8>(it.event.kind));
        w.u16(it.event.word);
        w.u8(it.event.mods);
        const kbd::Mouse& m = it.event.mouse;
        for (u8 b : {static_cast<u8>(m.action), m.button, m.col, m.row, m.mods, m.clicks}) w.u8(b);
        w.u8(it.timed ? 1 : 0);
        w.u32(it.delay_ms);
        // Labels longer than 0xFFFF bytes are cut, so the u16 length stays true.
        w.u16(static_cast<u16>(std::min<size_t>(it.label.size(), 0xFFFF)));
        w.bytes(std::span<const u8>(reinterpret_cast<const u8*>(it.label.data()),
                                    std::min<size_t>(it.label.size(), 0xFFFF)));
    }
    put_u64(w, kb.since_last_taken_ms);
    w.u32(static_cast<u32>(kb.overflow.size()));
    for (auto [word, mods] : kb.overflow) {
        w.u16(word);
        w.u8(mods);
    }
    // Always 16 bytes, zero-padded or truncated, because load_handoff reads exactly 16.
    for (size_t i = 0; i < 16; ++i) w.u8(i < kb.ring_mods.size() ? kb.ring_mods[i] : 0);
    put_u64(w, static_cast<u64>(detail::clock_offset_ms()));
    w.u8(detail::clock_is_virtual() ? 1 : 0);
    put_u64(w, detail::virtual_now_ms());
    put_u64(w, detail::layer_ms());
    w.u32(static_cast<u32>(detail::dump_counter()));
    return std::move(w.data());
}

int write_handoff() {
    int fd = ::memfd_create("zant-handoff", 0);  // inherited across exec on purpose
    if (fd < 0) return -1;
    auto bytes = handoff_bytes();
    size_t done = 0;
    // Partial writes continue; any failure closes the memfd and gives -1, which exec_replace turns
    // into kNotEnoughMemory.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    // The file offset is left at the end; load_handoff seeks back to 0 before reading.
    return fd;
}

}  // namespace

namespace detail {

bool load_handoff() {
    const char* v = ::getenv("ZANT_HANDOFF");
    if (v == nullptr || *v == '\0') return false;
    int fd = std::atoi(v);
    ::unsetenv("ZANT_HANDOFF");
    // 0 to 2 are the standard streams and are never taken as a hand-off.
    if (fd < 3) return false;
    std::vector<u8> data;
    // If the seek fails nothing is read, and the magic check below rejects the empty data.
    if (::lseek(fd, 0, SEEK_SET) == 0) {
        u8 buf[65536];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    }
    ::close(fd);
    ByteReader r(data);
    if (r.u32() != kHandoffMagic) return false;
    auto bda = r.bytes(kBdaSize);
    auto video = r.bytes(kVideoSize);
    KeyboardSnapshot kb;
    u32 items = r.u32();
    // Loops stop as soon as the reader fails, so a corrupt count cannot run on; an out-of-range
    // enum byte fails the reader the same way.
    for (u32 i = 0; i < items && r.ok(); ++i) {
        kbd::ScriptItem it;
        u8 kind = r.u8();
        if (kind > static_cast<u8>(kbd::KeyEvent::Kind::Mouse)) r.fail();
        it.event.kind = static_cast<kbd::KeyEvent::Kind>(kind);
        it.event.word = r.u16();
        it.event.mods = r.u8();
        kbd::Mouse& m = it.event.mouse;
        const u8 action = r.u8();
        if (action > static_cast<u8>(kbd::Mouse::Action::WheelDown)) r.fail();
        m.action = static_cast<kbd::Mouse::Action>(action);
        m.button = r.u8();
        m.col = r.u8();
        m.row = r.u8();
        m.mods = r.u8();
        m.clicks = r.u8();
        it.timed = r.u8() != 0;
        it.delay_ms = r.u32();
        auto label = r.bytes(r.u16());
        it.label.assign(label.begin(), label.end());
        kb.script_rest.push_back(std::move(it));
    }
    kb.since_last_taken_ms = get_u64(r);
    u32 overflow = r.u32();
    for (u32 i = 0; i < overflow && r.ok(); ++i) {
        u16 word = r.u16();
        u8 mods = r.u8();
        kb.overflow.emplace_back(word, mods);
    }
    for (int i = 0; i < 16; ++i) kb.ring_mods.push_back(r.u8());
    int64_t offset = static_cast<int64_t>(get_u64(r));
    bool was_virtual = r.u8() != 0;
    u64 virtual_now = get_u64(r);
    u64 elapsed = get_u64(r);  // layer time so far, so waits keep their timing
    u32 dumps = r.u32();
    // Nothing is applied until every field has read cleanly, so a bad hand-off leaves the state
    // that reset built.
    if (!r.ok()) return false;
    std::memcpy(memory() + kBdaStart, bda.data(), kBdaSize);
    std::memcpy(memory() + kVideoStart, video.data(), kVideoSize);
    set_clock_offset_ms(offset);
    // The clock offset always carries over; virtual time does so only when both programs use the
    // virtual clock.
    if (was_virtual && clock_is_virtual()) {
        set_virtual_now_ms(virtual_now, elapsed);
    }
    restore_keyboard(kb);
    reset_dumps(static_cast<int>(dumps));
    return true;
}

}  // namespace detail

namespace proc {

// Splits on blanks and tabs outside quotes; quotes group and are dropped, and a backslash before a
// quote gives a literal quote. E.g. a "b c" d\"e gives a, b c and d"e, and "" gives an empty
// argument.
std::vector<std::string> split_tail(std::string_view tail) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
        if (i >= tail.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < tail.size(); ++i) {
            char c = tail[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < tail.size() && tail[i + 1] == '"') {
                arg += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else {
                arg += c;
            }
        }
        out.push_back(std::move(arg));
    }
    return out;
}

// Also forgets everything recorded so far.
void set_fake(bool on, int exit_code) {
    g_fake = on;
    g_fake_exit = exit_code;
    g_recorded.clear();
}

const std::vector<Recorded>& recorded() { return g_recorded; }

std::string own_directory() {
    char buf[4096];
    // readlink does not terminate the buffer, so the length comes from n; a binary in / gives "/".
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string path(buf, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The share/zant directory beside the binary's directory: /usr/bin gives /usr/share/zant, and /bin
// gives /share/zant.
std::string share_directory() {
    const std::string bin = own_directory();
    if (bin.empty()) return {};
    const size_t slash = bin.rfind('/');
    const std::string prefix = slash == 0 || slash == std::string::npos ? "" : bin.substr(0, slash);
    return prefix + "/share/zant";
}

std::string comspec() { return env::get("COMSPEC").value_or(""); }

dos::Err exec_replace(std::string_view program, std::string_view tail) {
    detail::layer_call();
    std::string path;
    if (dos::Err e = find_program(program, path); e != dos::kOk) return e;
    std::vector<std::string> argv;
    if (dos::Err e = build_argv(path, tail, argv); e != dos::kOk) return e;
    // The fake record below keeps the DOS-form block rather than this converted one.
    auto envv = linux_env(env::block(), is_interpreter(path));
    if (g_fake) {
        g_recorded.push_back(Recorded{true, path, argv, env::block()});
        return dos::kOk;
    }
    if (detail::config().dump_exit) detail::dump("", "exec");
    // execve would discard buffered stdio, so it is flushed first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Written after the exit dump and before suspend, so the hand-off holds the final page and
    // counters.
    int fd = write_handoff();
    if (fd < 0) return dos::kNotEnoughMemory;
    envv.push_back("ZANT_HANDOFF=" + std::to_string(fd));
    // The last paint goes out while the terminal is still in raw mode.
    detail::flush_display(true);
    // The successor takes over the same screen: leave raw mode but stay on the alternate screen.
    detail::display().suspend();
    detail::flush_pending_console();
    auto av = c_array(argv);
    auto ev = c_array(envv);
    ::execve(path.c_str(), av.data(), ev.data());
    // execve returns only on failure: the memfd is closed, the terminal resumed and errno mapped
    // to a DOS error.
    int e = errno;
    ::close(fd);
    detail::display().resume();
    return spawn_errno(e);
}

dos::Res<int> spawn_wait(std::string_view program, std::string_view tail,
                         const std::vector<std::string>& env_block) {
    detail::layer_call();
    std::string path;
    if (dos::Err e = find_program(program, path); e != dos::kOk) return {0, e};
    std::vector<std::string> argv;
    if (dos::Err e = build_argv(path, tail, argv); e != dos::kOk) return {0, e};
    bool interp = is_interpreter(path);
    auto envv = linux_env(env_block, interp);
    if (g_fake) {
        g_recorded.push_back(Recorded{false, path, argv, env_block});
        return {g_fake_exit, dos::kOk};
    }
    // A terminal child gets the real terminal after suspend; a headless child reads /dev/null and
    // writes into a pipe shown on the page.
    const bool terminal = detail::terminal_active();
    int pipefd[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!terminal) {
        // Headless: no input, and the output goes into the page through the teletype.
        if (::pipe2(pipefd, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&fa);
            return {0, spawn_errno(errno)};
        }
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
        posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The child starts with default handling for signals the parent catches or ignores, such as
    // SIGINT and SIGPIPE.
    for (int s : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGWINCH}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

    detail::flush_display(true);
    if (terminal) detail::display().suspend();
    struct sigaction ign {
    }, old_int{}, old_quit{};
    sigemptyset(&ign.sa_mask);
    ign.sa_handler = SIG_IGN;
    // While the child runs, the parent ignores SIGINT and SIGQUIT, so a Ctrl-C acts only on the
    // child; both handlers are restored afterwards.
    sigaction(SIGINT, &ign, &old_int);
    sigaction(SIGQUIT, &ign, &old_quit);

    auto av = c_array(argv);
    auto ev = c_array(envv);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, path.c_str(), &fa, &attr, av.data(), ev.data());
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    // The parent's write end must be closed, or read would never see end of file.
    if (pipefd[1] >= 0) ::close(pipefd[1]);
    int status = 0;
    if (rc == 0) {
        if (pipefd[0] >= 0) {
            std::string pending;
            char buf[4096];
            ssize_t n;
            // Output is shown as it arrives; after end of file a final call flushes any held-back
            // partial sequence, and only then is the child reaped.
            while ((n = ::read(pipefd[0], buf, sizeof buf)) != 0) {
                if (n < 0) {
                    if (errno == EINTR) continue;
                    break;
                }
                pending.append(buf, static_cast<size_t>(n));
                show_output(pending, false);
            }
            show_output(pending, true);
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (pipefd[0] >= 0) ::close(pipefd[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (terminal) {
        detail::display().resume();
        int col = 0, row = 24;
        // The child may have moved the cursor; the terminal's report is adopted, or the start of
        // row 24 if the query fails.
        if (terminal::query_cursor(col, row))
            video::set_cursor_pos(static_cast<u8>(col), static_cast<u8>(row));
        else
            video::set_cursor_pos(0, 24);
    }
    // posix_spawn returns its error number directly instead of setting errno.
    if (rc != 0) return {0, spawn_errno(rc)};
    if (WIFEXITED(status)) return {WEXITSTATUS(status), dos::kOk};
    // A death by signal gives 128 plus the signal number; any other non-exit status gives 128.
    return {128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0), dos::kOk};
}

}  // namespace proc
}  // namespace zant::plat
