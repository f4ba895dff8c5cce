// The environment as DOS programs see it, taken once at start: names exact, empty values unset,
// PATH with ";" separators, COMSPEC always present unless set empty, values in code page 437.
#include "platform/env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/internal.h"

extern char** environ;

namespace zant::plat {
namespace {

// Names and values in process-environment order, followed by any COMSPEC fallback and then names
// added by set. Values are stored in code page 437, and a stored empty value reads as unset.
std::vector<std::pair<std::string, std::string>> g_vars;
bool g_ready = false;

// Tries each ':'-separated directory in turn and returns the first regular, executable file. Empty
// entries such as in "a::b" are skipped, and the result is an empty string when nothing matches.
// The loop runs while i <= size so the last entry is also tried.
std::string find_on_path(const std::string& path, const std::string& prog) {
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find(':', i);
        if (j == std::string::npos) j = path.size();
        std::string dir = path.substr(i, j - i);
        i = j + 1;
        if (dir.empty()) continue;
        std::string full = dir + "/" + prog;
        struct stat st {};
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(full.c_str(), X_OK) == 0)
            return full;
    }
    return {};
}

auto find(std::string_view name) {
    return std::find_if(g_vars.begin(), g_vars.end(), [&](auto& v) { return v.first == name; });
}

// Builds the view lazily, on the first get, block or set.
void ensure() {
    if (!g_ready) detail::reset_env();
}

}  // namespace

namespace detail {

void reset_env() {
    g_vars.clear();
    g_ready = true;
    bool have_comspec = false;
    std::string shell, path;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry = *e;
        size_t eq = entry.find('=');
        // Entries with no '=' or with an empty name are skipped.
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string name(entry.substr(0, eq));
        std::string value(entry.substr(eq + 1));
        if (name == "ZANT_HANDOFF") continue;  // the layer's own, never passed on
        if (name == "COMSPEC") have_comspec = true;
        if (name == "SHELL") shell = value;
        // The colon form is kept for the COMSPEC search, and the stored copy uses ';', so
        // "/usr/local/bin:/usr/bin" becomes "/usr/local/bin;/usr/bin".
        if (name == "PATH") {
            path = value;
            std::replace(value.begin(), value.end(), ':', ';');
        }
        g_vars.emplace_back(name, cp437::from_utf8(value));
    }
    // A COMSPEC that was set, even to an empty value, is left as it is. Otherwise the fallback is
    // SHELL, then "sh" on PATH (or on "/usr/bin:/bin" when PATH is empty or unset), then
    // "/bin/sh".
    if (!have_comspec) {
        std::string cs = shell;
        if (cs.empty()) cs = find_on_path(path.empty() ? "/usr/bin:/bin" : path, "sh");
        if (cs.empty()) cs = "/bin/sh";
        g_vars.emplace_back("COMSPEC", cp437::from_utf8(cs));
    }
}

}  // namespace detail

namespace env {

std::optional<std::string> get(std::string_view name) {
    ensure();
    auto it = find(name);
    // An empty stored value (possible only from the process environment) reads as unset.
    if (it == g_vars.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::vector<std::string> block() {
    ensure();
    std::vector<std::string> out;
    for (auto& [n, v] : g_vars) {
        if (!v.empty()) out.push_back(n + "=" + v);
    }
    return out;
}

void set(std::string_view name, std::string_view value) {
    ensure();
    auto it = find(name);
    // An empty value erases the name. Otherwise an existing name is updated in place and a new one
    // is appended at the end.
    if (value.empty()) {
        if (it != g_vars.end()) g_vars.erase(it);
        return;
    }
    if (it != g_vars.end()) {
        it->second = std::string(value);
    } else {
        g_vars.emplace_back(std::string(name), std::string(value));
    }
}

}  // namespace env
}  // namespace zant::plat
