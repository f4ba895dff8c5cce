// Handing the listing over to the runtime.
#include "editor/run_command.h"

#include <optional>

#include "common/ui/files.h"
#include "editor/main_menu.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/video.h"

namespace zant::editor {

namespace {

namespace dos = plat::dos;

// A DOS command tail holds at most this many characters.
constexpr size_t kMaxCommandTail = 126;

char digit(bool on) { return on ? '1' : '0'; }

// The listing name in a form the runtime cannot take for a group of options: one that starts with
// "-" is given from the working directory, a Linux absolute path ("/" first) under drive C:.
std::string name_for_runtime(std::string_view name) {
    if (name.starts_with("-")) return ".\\" + std::string(name);
    if (!name.starts_with("/")) return std::string(name);
    const dos::Res<std::string> root = dos::host_path("C:\\");
    if (!root.ok() || root.value.empty()) return std::string(name);
    std::string prefix = root.value;
    if (prefix.back() != '/') prefix += '/';
    if (!name.starts_with(prefix)) return std::string(name);
    std::string dos_name = "C:\\" + std::string(name.substr(prefix.size()));
    for (char& c : dos_name) {
        if (c == '/') c = '\\';
    }
    return dos_name;
}

// The listing name as one argument of the tail.
std::string tail_argument(std::string_view listing_name) {
    const std::string name = name_for_runtime(listing_name);
    if (name.find_first_of(" \t\"") == std::string::npos) return name;
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

// The editor's display as it was before the hand-over was tried.
void take_screen_back() {
    plat::video::set_cursor_shape(plat::video::kCursorHidden);
    redraw_main_screen();
}

}  // namespace

std::string find_runtime() { return ui::find_program(kRuntimeProgram); }

std::string runtime_tail(const Settings& settings, bool debug, std::string_view listing_name) {
    std::string tail = "-e ";
    if (debug) tail += "-d ";
    if (settings.lcd) tail += "-l ";
    tail += "-!b";
    tail += digit(settings.beep);
    tail += 'f';
    tail += digit(settings.function_case_upper);
    tail += 'e';
    tail += digit(settings.exploding_windows);
    tail += 'd';
    tail += std::to_string(settings.dictionary_size);
    tail += ' ';
    return tail + tail_argument(listing_name);
}

void run_listing_command(bool debug) {
    const std::string runtime = find_runtime();
    if (runtime.empty()) {
        show_editor_message(msg::kNoRuntimeModule);
        return;
    }
    if (save_altered_listing() != 1) return;
    EditorState& e = editor_state();
    // The run reads the listing file: one never saved (a new listing left unsaved) has nothing to
    // run, and the runtime would end without bringing the editor back.
    if (!dos::exists(e.listing_name)) {
        show_shared_message(ui::msg::kCannotOpenFile);
        return;
    }
    std::string tail = runtime_tail(e.settings, debug, e.listing_name);
    if (tail.size() > kMaxCommandTail) {
        // A long path to a listing in the working directory still fits as the bare name.
        const std::string bare = e.listing_name.substr(e.listing_name.find_last_of("\\/:") + 1);
        if (bare != e.listing_name && dos::same_file(bare, e.listing_name)) {
            tail = runtime_tail(e.settings, debug, bare);
        }
    }
    // The screen file stays open: every screen is written through at once, and it is closed with
    // this program. The listing stays in memory, so that if the runtime does not start the editor
    // goes on with everything the author had, unsaved changes included.
    normal_quit();
    plat::video::set_cursor_shape(e.cursor_shape);
    plat::video::set_blink(e.blink);
    if (plat::proc::exec_replace(runtime, tail) == dos::kOk) {
        // Only the test hook comes back here: the runtime would have replaced the editor.
        take_screen_back();
        return;
    }
    take_screen_back();
    show_editor_message(msg::kNoRuntimeModule);
}

}  // namespace zant::editor
