// The file picker and the directory dialogs. Directories are handled as absolute DOS paths
// ("C:\A\B\") so that "..", "." and relative names resolve the same way wherever they are typed;
// the path handed back is made relative again when it lies inside the current directory.
#include "common/ui/files.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/process.h"

namespace zant::ui {
namespace {

namespace dos = plat::dos;

// The file picker's text box stands at column 5, row 6, with a 64-character field; delete_file
// asks its question on row 10.
constexpr int kPickerCol = 5;
constexpr int kPickerRow = 6;
constexpr int kPickerWidth = 64;
constexpr int kQuestionRow = 10;
constexpr std::string_view kParentEntry = "..\\";
constexpr int kDosNameWidth = 12;  // a whole DOS name, "FILENAME.EXT"

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A path whose attributes cannot be read counts as neither a directory nor a file, so is_directory
// and is_file can both be false.
bool is_directory(std::string_view name) {
    const dos::Res<u8> attr = dos::get_attr(name);
    return attr.ok() && (attr.value & dos::kAttrDirectory) != 0;
}

bool is_file(std::string_view name) {
    const dos::Res<u8> attr = dos::get_attr(name);
    return attr.ok() && (attr.value & dos::kAttrDirectory) == 0;
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// Only ASCII letters are upper-cased, which is enough for the case-blind comparison of DOS paths.
char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

// When the working directory cannot be read, the fallback is the root of C:, because
// absolute_directory drops the first three characters as the drive root.
std::string current_directory() {
    dos::Res<std::string> cwd = dos::getcwd();
    return cwd.ok() ? cwd.value : std::string("C:\\");
}

// `dir` (absolute, relative, with "." and ".." parts) as "C:\A\B\".
std::string absolute_directory(std::string_view dir) {
    std::string_view rest = dir;
    std::string base;
    // Any drive letter is dropped and the result always names C:. For example, "D:\X" resolves
    // from "C:\" to "C:\X\".
    if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
    // A leading separator starts from the root. Anything else, including a drive-relative "D:X",
    // starts from the current directory.
    if (!rest.empty() && is_separator(rest.front())) {
        base = "C:\\";
    } else {
        base = current_directory();
    }
    std::vector<std::string> parts;
    // The "C:\" of the base is skipped, so the base's own components go through the same
    // resolution as the typed ones.
    std::string_view b = std::string_view(base).substr(3);
    // Splits on either separator. The loop runs while start <= size, so a trailing empty part is
    // seen and then dropped. ".." never pops above the root. Example: current "C:\A\B" with "..\C"
    // gives parts A, B, then A, then A, C, so the result is "C:\A\C\".
    auto add = [&parts](std::string_view s) {
        size_t start = 0;
        while (start <= s.size()) {
            size_t end = start;
            while (end < s.size() && !is_separator(s[end])) ++end;
            std::string_view part = s.substr(start, end - start);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
            start = end + 1;
        }
    };
    add(b);
    add(rest);
    std::string out = "C:\\";
    for (const std::string& p : parts) out += p + "\\";
    return out;
}

// Directory part (with its separator) and name part of a path.
std::pair<std::string, std::string> split_path(std::string_view path) {
    // The last separator or colon ends the directory part, which keeps that character: "A:B"
    // splits into "A:" and "B", and a bare name has an empty directory.
    size_t cut = path.find_last_of("\\/:");
    if (cut == std::string_view::npos) return {"", std::string(path)};
    return {std::string(path.substr(0, cut + 1)), std::string(path.substr(cut + 1))};
}

// The typed text made into a directory and a file pattern or name.
std::pair<std::string, std::string> expand(std::string text, std::string_view pattern) {
    const auto [pattern_dir, pattern_name] = split_path(pattern);
    // A lone "." stands for the default pattern itself.
    if (text == ".") text = std::string(pattern);
    // These forms, and any existing directory typed without wildcards, name only a directory; the
    // pattern's name part becomes the file pattern.
    if (text == ".." || text == ".\\" || text == "./" ||
        (!has_wildcard(text) && is_directory(text))) {
        return {absolute_directory(text), pattern_name};
    }
    auto [dir, name] = split_path(text);
    dir = absolute_directory(dir);
    const size_t dot = pattern_name.find('.');
    // An empty name takes the pattern's name. A name without a dot takes the pattern's extension
    // from its first dot, so "REPORT" with "*.TXT" becomes "REPORT.TXT".
    if (name.empty()) {
        name = pattern_name;
    } else if (name.find('.') == std::string::npos && dot != std::string::npos) {
        name += pattern_name.substr(dot);
    }
    return {dir, name};
}

// `dir` + `name`, relative to the current directory when it lies inside it.
std::string result_path(const std::string& dir, const std::string& name) {
    std::string cwd = current_directory();
    // The trailing separator keeps "C:\AB\" from counting as inside "C:\A".
    if (cwd.back() != '\\') cwd += '\\';
    // The prefix test ignores letter case. Example: dir "C:\A\B\" with cwd "C:\A" gives "B\"
    // followed by the name.
    if (dir.size() >= cwd.size() && same_text(std::string_view(dir).substr(0, cwd.size()), cwd)) {
        return dir.substr(cwd.size()) + name;
    }
    return dir + name;
}

// Subdirectories of `dir` (each with "\", the parent as "..\"), then files matching `name`.
std::vector<std::string> directory_entries(const std::string& dir, const std::string& name,
                                           bool with_files) {
    std::vector<std::string> dirs;
    std::vector<std::string> files;
    dos::FindState state;
    dos::FindData found;
    // The first pass asks for directories as well as files and then keeps only directories. "." is
    // dropped, and ".." comes through as "..\".
    for (dos::Err e = dos::find_first(dir + "*.*", dos::kAttrDirectory, state, found);
         e == dos::kOk; e = dos::find_next(state, found)) {
        if ((found.attr & dos::kAttrDirectory) == 0 || found.name == ".") continue;
        // Hidden and system directories are not offered.
        if (found.attr & (dos::kAttrHidden | dos::kAttrSystem)) continue;
        dirs.push_back(found.name + "\\");
    }
    // Below the root, meaning a path longer than "C:\", a way up is added when the search reported
    // none; at the root nothing is added.
    if (dir.size() > 3 && std::find(dirs.begin(), dirs.end(), kParentEntry) == dirs.end()) {
        dirs.insert(dirs.begin(), std::string(kParentEntry));
    }
    // "..\" is moved to the front while the rest keep their search order.
    std::stable_partition(dirs.begin(), dirs.end(),
                          [](const std::string& d) { return d == kParentEntry; });
    if (!with_files) return dirs;
    // The second search uses attribute 0 and the caller's pattern. Anything flagged directory,
    // hidden, system or volume is left out, so only plain files follow the directories.
    for (dos::Err e = dos::find_first(dir + name, 0, state, found); e == dos::kOk;
         e = dos::find_next(state, found)) {
        if (found.attr &
            (dos::kAttrDirectory | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrVolume)) {
            continue;
        }
        files.push_back(found.name);
    }
    dirs.insert(dirs.end(), files.begin(), files.end());
    return dirs;
}

// One row per entry (the list keeps itself on the screen) and as wide as the longest name, at
// least the DOS name width: Linux names are long, so they are shown whole as far as the screen
// allows right of where the list stands.
void fit_file_list(ListDescriptor& d, const std::vector<std::string>& entries) {
    size_t longest = kDosNameWidth;
    for (const std::string& e : entries) longest = std::max(longest, e.size());
    // The room right of the list's column never counts as less than 12. The width is therefore the
    // longest name capped by that room, and never below 12.
    const size_t room = static_cast<size_t>(std::max(kDosNameWidth, kListRightLimit - d.col));
    d.width = static_cast<u8>(std::min(longest, room));
    d.height = 0;
}

// The list always opens on its first item. Any ending other than Enter gives -1, whatever
// pick_list returned.
int pick_from(const std::vector<std::string>& items, ListDescriptor& d, std::string_view title) {
    std::vector<std::string_view> views(items.begin(), items.end());
    d.title = title;
    d.current = 0;
    const int chosen = pick_list(views, d);
    return state().last_key == key::kEnter ? chosen : -1;
}

std::vector<std::string> subdirectories() {
    std::vector<std::string> out;
    // Lists the current directory without files, then strips each trailing separator, so "..\"
    // becomes "..".
    for (const std::string& e : directory_entries(absolute_directory(""), "", false)) {
        if (!e.empty() && e.back() == '\\') out.push_back(e.substr(0, e.size() - 1));
    }
    return out;
}

}  // namespace

namespace {

// The first match `in` finds in the directories listed (";"-separated) in `variable`.
template <class In>
std::string along(std::string_view variable, In in) {
    // An unset variable finds nothing. Each ";"-separated part, empty ones included, is handed to
    // `in`, and the first non-empty result wins: "A;;B" tries "A", "", then "B".
    const std::optional<std::string> dirs = plat::env::get(variable);
    if (!dirs) return {};
    size_t start = 0;
    while (start <= dirs->size()) {
        size_t end = dirs->find(';', start);
        if (end == std::string::npos) end = dirs->size();
        if (std::string found = in(dirs->substr(start, end - start)); !found.empty()) return found;
        start = end + 1;
    }
    return {};
}

std::string with_separator(std::string dir) {
    // A backslash is added unless the directory already ends in either separator; an empty
    // directory stays empty.
    if (!dir.empty() && !is_separator(dir.back())) dir += '\\';
    return dir;
}

// The first match `in` finds in the program's own places: its directory, then the installed
// tree's share/zant.
template <class In>
std::string in_own_places(In in) {
    // The program's own directory is tried before the share directory.
    if (std::string found = in(plat::proc::own_directory()); !found.empty()) return found;
    return in(plat::proc::share_directory());
}

}  // namespace

std::string find_system_file(std::string_view name, std::string_view variable) {
    auto in = [&name](const std::string& dir) -> std::string {
        // Empty directories are skipped so that an empty part never resolves to the bare name in
        // the working directory.
        if (dir.empty()) return {};
        const std::string path = with_separator(dir) + std::string(name);
        return is_file(path) ? path : std::string();
    };
    if (std::string found = in_own_places(in); !found.empty()) return found;
    return along(variable, in);
}

std::string find_program(std::string_view dos_name) {
    auto in = [&dos_name](const std::string& dir) -> std::string {
        if (dir.empty()) return {};
        const std::string full = with_separator(dir) + std::string(dos_name);
        if (is_file(full)) return full;
        // When the DOS name is absent, the name without its extension is tried; the path returned
        // still carries the DOS name. A name without a dot is tried whole twice.
        const std::string bare =
            with_separator(dir) + std::string(dos_name.substr(0, dos_name.rfind('.')));
        return is_file(bare) ? full : std::string();
    };
    if (std::string found = in_own_places(in); !found.empty()) return found;
    // After the program's own places, ZANT is searched before PATH.
    if (std::string found = along("ZANT", in); !found.empty()) return found;
    return along("PATH", in);
}

bool pick_file(std::string_view pattern, std::string& path, std::string_view title) {
    // An empty path starts the box with the pattern; kBoxReplaceOnType lets the first key typed
    // replace it.
    std::string text = path.empty() ? std::string(pattern) : path;
    // A cancelled box, or one left blank after trimming, ends the picker with false.
    if (!text_box(kPickerCol, kPickerRow, kPickerWidth, text, title, nullptr, nullptr,
                  kBoxReplaceOnType) ||
        trim(text, true).empty()) {
        return false;
    }
    auto [dir, name] = expand(trim(text, true), pattern);
    // A name without wildcards is taken as it stands and must be an existing file; no list is
    // shown.
    if (!has_wildcard(name)) {
        if (!is_file(dir + name)) {
            show_message_number(toolkit_messages(), msg::kCannotOpenFile);
            return false;
        }
        path = result_path(dir, name);
        return true;
    }
    for (;;) {
        const std::vector<std::string> entries = directory_entries(dir, name, true);
        // The way up alone is nothing to pick.
        if (entries.empty() || (entries.size() == 1 && entries.front() == kParentEntry)) {
            show_message_number(toolkit_messages(), msg::kNoFiles);
            return false;
        }
        ListDescriptor& d = shared_list(kListFiles);
        fit_file_list(d, entries);
        const int chosen = pick_from(entries, d, title);
        // -1 means the list did not end with Enter.
        if (chosen < 0) return false;
        const std::string& entry = entries[static_cast<size_t>(chosen)];
        // An entry ending in a separator is a directory, ".." included; it is entered and the list
        // is rebuilt. absolute_directory turns "C:\A\..\" into "C:\".
        if (entry.back() == '\\') {
            dir = absolute_directory(dir + entry);
            continue;
        }
        path = result_path(dir, entry);
        return true;
    }
}

void change_directory() {
    for (;;) {
        const std::vector<std::string> dirs = subdirectories();
        if (dirs.empty()) {
            show_message_number(toolkit_messages(), msg::kNoDirectories);
            return;
        }
        // The current directory is shown on the status line only while the list is open; it is
        // popped before any return.
        status_push("Current : " + current_directory(), false);
        const int chosen = pick_from(dirs, shared_list(kListDirectories), "");
        status_pop();
        if (chosen < 0) return;
        // A successful change loops to list the new directory's subdirectories. A failed change
        // ends the dialog without a message.
        if (dos::chdir(dirs[static_cast<size_t>(chosen)]) != dos::kOk) return;
    }
}

void change_drive() {
    std::vector<std::string> items;
    std::vector<u8> drives;
    // Drive numbers 0 to 25 are shown as A: to Z:. A drive whose removable query fails is labelled
    // Fixed.
    for (u8 d = 0; d < 26; ++d) {
        if (!dos::drive_valid(d)) continue;
        const dos::Res<bool> removable = dos::drive_removable(d);
        std::string item = "Drive ";
        item += static_cast<char>('A' + d);
        item += ": (";
        item += removable.ok() && removable.value ? "Removable" : "Fixed";
        item += ")";
        items.push_back(item);
        drives.push_back(d);
    }
    if (items.empty()) return;
    ListDescriptor& d = shared_list(kListDrives);
    // The list opens on the current drive when it is among the valid ones, otherwise on the first
    // drive.
    const auto at = std::find(drives.begin(), drives.end(), dos::current_drive());
    const int chosen = [&] {
        std::vector<std::string_view> views(items.begin(), items.end());
        d.current = static_cast<u16>(at == drives.end() ? 0 : at - drives.begin());
        const int c = pick_list(views, d);
        return state().last_key == key::kEnter ? c : -1;
    }();
    if (chosen >= 0) (void)dos::set_drive(drives[static_cast<size_t>(chosen)]);
}

void delete_file() {
    std::string name;
    if (!pick_file("*.*", name, "Delete file")) return;
    // Only Yes deletes; No and Cancel both leave the file alone.
    if (yes_no_box("Delete " + name + " ?", kQuestionRow) != YesNo::Yes) return;
    // A failed removal reuses the cannot-open message.
    if (dos::remove(name) != dos::kOk)
        show_message_number(toolkit_messages(), msg::kCannotOpenFile);
}

}  // namespace zant::ui
