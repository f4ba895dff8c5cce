// DOS names on a Linux file system: one drive C: rooted at ZANT_DRIVE_C, either separator,
// case-insensitive look-up of existing entries, device names, and DOS wildcard matching.
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos_internal.h"
#include "platform/internal.h"

namespace zant::plat::dos::internal {
namespace {

// The Linux directory that is C:\. It stays "/" until reset_files sets it, and while it is "/"
// every absolute path counts as inside the drive.
std::string g_root = "/";

// Joining onto the file-system root must not double the slash: join("/", "X") gives "/X", while
// join("/d", "X") gives "/d/X".
std::string join(const std::string& dir, const std::string& name) {
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

bool is_wild(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Only the bytes a-z change. Every other byte, including those of non-ASCII UTF-8 characters,
// passes through, so names that differ only in accented letters never match each other.
std::string fold_str(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(fold(static_cast<u8>(c)));
    return out;
}

// The entry of `dir` that `name` names: exact first, else the first case-insensitive match in
// byte order. Empty when there is none.
std::string lookup(const std::string& dir, const std::string& name) {
    struct stat st {};
    // The exact spelling is tried first with a plain stat. It wins over any case variant and needs
    // no directory scan.
    if (::stat(join(dir, name).c_str(), &st) == 0) return name;
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return {};
    std::string want = fold_str(name);
    std::string best;
    while (struct dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        // The length test skips folding for most entries. Among several case variants the
        // byte-smallest wins, so the result does not depend on readdir order. For example, with
        // "kb.znt" and "KB.ZNT" present, "KB.ZNT" is chosen, because upper case sorts first.
        if (n.size() == want.size() && fold_str(n) == want && (best.empty() || n < best)) best = n;
    }
    ::closedir(d);
    return best;
}

// Only the part before the first dot counts, and a trailing colon is dropped. So "nul.txt",
// "PRN.TXT" and "CON:" are all devices. Since this looks at one component, a device name works in
// any directory.
Device device_of(std::string_view comp) {
    std::string base = fold_str(comp.substr(0, comp.find('.')));
    if (!base.empty() && base.back() == ':') base.pop_back();
    if (base == "PRN" || base == "LPT1" || base == "LPT2" || base == "LPT3") return Device::Printer;
    if (base == "NUL" || base == "AUX" || base == "COM1" || base == "COM2" || base == "COM3" ||
        base == "COM4")
        return Device::Null;
    if (base == "CON") return Device::Con;
    return Device::None;
}

std::string current_dir() {
    char buf[PATH_MAX];
    // If the working directory cannot be read, names are resolved from the drive root instead.
    if (::getcwd(buf, sizeof buf) == nullptr) return g_root;
    return buf;
}

// Part of a name split at the last dot, for matching.
void split_ext(std::string_view s, std::string_view& name, std::string_view& ext, bool& has_dot) {
    // The split is at the last dot: "a.b.c" gives name "a.b" and extension "c". That is why "*.c"
    // matches it.
    size_t dot = s.rfind('.');
    has_dot = dot != std::string_view::npos;
    name = has_dot ? s.substr(0, dot) : s;
    ext = has_dot ? s.substr(dot + 1) : std::string_view{};
}

// Compares one part position by position. A "*" accepts the rest of the name, whatever follows it
// in the pattern. A "?" accepts any one character, or nothing once the name has run out. Other
// characters must be equal after folding, and the name may not be longer than the pattern. For
// "D?F" against "DBFF", all three positions match, then i is 3 while the name has 4 characters, so
// the result is false.
bool match_part(std::string_view p, std::string_view n) {
    size_t i = 0;
    for (; i < p.size(); ++i) {
        char pc = p[i];
        if (pc == '*') return true;
        if (pc == '?') {
            if (i >= n.size()) continue;  // "?" matches nothing at the end of its part
            continue;
        }
        if (i >= n.size() || fold(static_cast<u8>(pc)) != fold(static_cast<u8>(n[i]))) return false;
    }
    return i >= n.size();
}

}  // namespace

u8 fold(u8 c) { return (c >= 'a' && c <= 'z') ? static_cast<u8>(c - 32) : c; }

const std::string& root() { return g_root; }

bool inside_root(const std::string& p) {
    if (g_root == "/") return true;
    // A shared prefix is not enough. With root "/x/c", the path "/x/c2" starts the same way but
    // fails the "/" check after the prefix.
    return p == g_root || (p.size() > g_root.size() && p.compare(0, g_root.size(), g_root) == 0 &&
                           p[g_root.size()] == '/');
}

bool wild_match(std::string_view pattern, std::string_view name) {
    std::string_view pn, pe, nn, ne;
    bool pdot = false, ndot = false;
    split_ext(pattern, pn, pe, pdot);
    split_ext(name, nn, ne, ndot);
    // A pattern with no dot rejects any name that has a real extension: "*" matches "README" but
    // not "KB.ZNT". A name ending in a bare dot has an empty extension and still matches.
    if (!pdot) {
        // A pattern without a dot matches names without an extension.
        if (ndot && !ne.empty()) return false;
        return match_part(pn, nn);
    }
    // Both parts must match separately. "A." has an empty extension pattern, which matches only an
    // empty extension, so "A." matches "A".
    return match_part(pn, nn) && match_part(pe, ne);
}

Resolved resolve(std::string_view dos_name, bool allow_wild) {
    Resolved r;
    // Everything below works on the UTF-8 form, so look-ups compare against Linux spellings.
    std::string name = cp437::to_utf8(dos_name);
    std::string_view s = name;
    if (s.empty()) {
        r.err = kFileNotFound;
        return r;
    }
    std::string base;
    std::string floor = g_root;
    bool linux_path = false;
    // Only drive C is accepted. "C:X" is relative to the current directory, while "C:\X" and
    // "C:/X" start at the drive root.
    if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) {
        if (fold(static_cast<u8>(s[0])) != 'C') {
            r.err = kInvalidDrive;
            return r;
        }
        s.remove_prefix(2);
        base = (!s.empty() && (s[0] == '\\' || s[0] == '/')) ? g_root : current_dir();
    } else if (s[0] == '\\') {
        base = g_root;
    } else if (s[0] == '/') {
        base = "/";
        floor = "/";
        linux_path = true;
    } else {
        base = current_dir();
    }
    // A base outside the drive has no drive root to stop at, so ".." is bounded only by "/".
    if (!inside_root(base)) floor = "/";
    // A Linux path goes up from "/" as Linux does; a DOS name cannot go above its drive's root.
    const bool dos_floor = !linux_path && inside_root(base);

    std::vector<std::string> comps;
    size_t i = 0;
    // The "<=" lets the text after the last separator become the final component. Empty pieces
    // from doubled or trailing separators, and "." pieces, are skipped. A piece of only dots other
    // than ".." trims to nothing and is skipped too.
    while (i <= s.size()) {
        size_t j = s.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = s.size();
        std::string c(s.substr(i, j - i));
        i = j + 1;
        if (c.empty() || c == ".") continue;
        if (c != "..") {
            while (!c.empty() && c.back() == '.') c.pop_back();  // "NAME." is NAME
            if (c.empty()) continue;
        }
        comps.push_back(c);
    }

    std::string cur = base;
    for (size_t k = 0; k < comps.size(); ++k) {
        const std::string& c = comps[k];
        bool last = k + 1 == comps.size();
        if (c == "..") {
            // Going up from the floor is recorded but not undone: cur stays at the floor, and the
            // flag is the only trace of the climb.
            if (dos_floor && cur == floor) r.above_root = true;
            if (cur != floor && cur != "/")
                cur = cur.substr(0, std::max<size_t>(1, cur.rfind('/')));
            if (cur.size() < floor.size()) cur = floor;
            // A final ".." names a directory that exists, so it is reported as an existing path.
            if (last) {
                r.path = cur;
                r.exists = true;
            }
            continue;
        }
        // A wildcard in a directory component, or anywhere when allow_wild is false, reports
        // kFileNotFound rather than kPathNotFound. The test case "*.TXT" expects exactly that.
        if (is_wild(c)) {
            if (!(last && allow_wild)) {
                r.err = kFileNotFound;
                return r;
            }
            r.path = join(cur, c);
            r.exists = false;
            return r;
        }
        // Device names are checked on the spelling given and count as existing even with no such
        // file. When no entry matches, the given spelling is kept, so creating a new name keeps
        // the program's case.
        if (last) {
            r.device = device_of(c);
            std::string found = lookup(cur, c);
            r.exists = !found.empty();
            r.path = join(cur, r.exists ? found : c);
            if (r.device != Device::None) r.exists = true;
            return r;
        }
        // Each middle component must be an existing directory. A missing name and a plain file in
        // the middle both give kPathNotFound.
        std::string found = lookup(cur, c);
        struct stat st {};
        if (found.empty() || ::stat(join(cur, found).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            r.err = kPathNotFound;
            return r;
        }
        cur = join(cur, found);
    }
    // No components: the directory itself.
    r.path = cur;
    r.exists = true;
    return r;
}

}  // namespace zant::plat::dos::internal

namespace zant::plat::detail {

void reset_files(const std::string& drive_c) {
    char buf[PATH_MAX];
    std::string root = "/";
    // realpath makes the root absolute with symlinks resolved, so inside_root's prefix test
    // compares paths of the same form. An empty or unresolvable drive_c leaves the root at "/".
    if (!drive_c.empty() && ::realpath(drive_c.c_str(), buf) != nullptr) root = buf;
    dos::internal::g_root = root;
    // The working directory is C's current directory and stays inside the drive.
    char cwd[PATH_MAX];
    // A process started outside the drive is moved to its root, so relative DOS names resolve
    // inside C:.
    if (::getcwd(cwd, sizeof cwd) == nullptr || !dos::internal::inside_root(cwd)) {
        if (::chdir(root.c_str()) != 0) {
            // The root itself is unusable; later calls report their own errors.
        }
    }
}

}  // namespace zant::plat::detail
