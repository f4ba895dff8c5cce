// Loading, saving and leaving the listing.
#include "editor/editor.h"

#include <memory>
#include <vector>

#include "common/expr/validate.h"
#include "common/listing/listing_file.h"
#include "common/ui/dialogs.h"
#include "common/ui/messages.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "editor/outliner.h"
#include "platform/dos.h"

namespace zant::editor {

namespace dos = plat::dos;

namespace {

std::unique_ptr<EditorState> g_state;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

size_t name_start(std::string_view path) {
    const size_t sep = path.find_last_of("\\/:");
    return sep == std::string_view::npos ? 0 : sep + 1;
}

listing::LoadOptions load_options() {
    listing::LoadOptions o;
    o.flavor = listing::Flavor::Editor;
    o.validate_code = [](const listing::Listing& l, std::span<const uint8_t> tokens) {
        return expr::validate_code_block(l, tokens);
    };
    return o;
}

// A status text for as long as it lives.
class Status {
  public:
    explicit Status(std::string_view text) { ui::status_push(text, false); }
    ~Status() { ui::status_pop(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Discards the listing and closes its screen file (deleted when it holds nothing).
void discard_listing(EditorState& e) {
    e.screen_file.close(true);
    e.listing.reset();
    (void)e.listing.insert_rule(listing::kMainRuleName);
    e.listing.find_main_rule();
    e.listing.current_line = nullptr;
    reset_outliner();
    e.altered = false;
    e.screen_file_unread = false;
}

// Opens the screen file of `file` (created when missing). 0 or the message of the failure.
uint16_t open_screen_file(EditorState& e, std::string_view file) {
    Status status("Loading screen file");
    switch (e.screen_file.open_index(file, true)) {
        case screens::ScreenStatus::Ok: return 0;
        case screens::ScreenStatus::OutOfMemory: return ui::msg::kOutOfMemory;
        case screens::ScreenStatus::Corrupt: return ui::msg::kScreenFileCorrupt;
        case screens::ScreenStatus::WrongFormat: return ui::msg::kWrongScreenFormat;
        default: return ui::msg::kScreenFileOpen;
    }
}

// An empty listing named NONAME.ZNT with its screen file.
void start_empty_listing(EditorState& e) {
    discard_listing(e);
    const std::string name(kNewListingName);
    e.listing_name = name;
    e.listing.file_name = name;
    const uint16_t failure = open_screen_file(e, name);
    if (e.screen_ready) {
        redraw_main_screen();
        if (failure != 0) show_any_message(failure);
    }
}

bool screens_saveable(const EditorState& e) {
    if (!e.screen_file_unread) return true;
    show_any_message(msg::kErrorSavingFile);
    return false;
}

}  // namespace

EditorState& editor_state() {
    if (!g_state) g_state = std::make_unique<EditorState>();
    return *g_state;
}

void reset_editor_state() {
    if (g_state) g_state->screen_file.close(false);
    g_state.reset();
}

std::string listing_file_for(std::string_view typed) {
    const std::string_view name = typed.substr(name_start(typed));
    if (name.find('.') != std::string_view::npos) return std::string(typed);
    return listing::force_extension(typed, ".znt");
}

std::string save_name_for(std::string_view file) { return listing::force_extension(file, ".znt"); }

std::string display_name(std::string_view path) {
    std::string out(path.substr(name_start(path)));
    for (char& c : out) c = upper(c);
    return out;
}

bool has_wildcards(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

void set_altered() {
    EditorState& e = editor_state();
    e.altered = true;
    draw_status_line();
}

uint16_t open_listing(std::string_view file) {
    EditorState& e = editor_state();
    discard_listing(e);
    const std::string name(file);
    uint16_t failure = open_screen_file(e, name);
    // A screen file that cannot be opened (nor created) leaves the index empty, and the rules are
    // loaded all the same, to be read and run. When the file is there, saving them would drop what
    // they say about its screens, so they are not saved; a missing file held nothing to lose.
    const uint16_t screen_failure = failure == ui::msg::kScreenFileOpen ? failure : 0;
    if (screen_failure != 0) failure = 0;
    e.screen_file_unread =
        screen_failure != 0 && dos::exists(screens::with_extension(name, ".scr"));
    if (failure == 0) {
        Status status("Loading file " + display_name(name));
        failure = listing::load_listing(e.listing, name, load_options());
    }
    if (failure == ui::msg::kCannotOpenFile) {
        // No such file: the name is kept, and the first save creates it.
        e.listing_name = save_name_for(name);
        e.listing.file_name = e.listing_name;
    } else if (failure != 0) {
        // The file is there but cannot be read as a listing: saving must never replace it, so
        // the editor goes on with a new listing instead of the fragment or an empty one.
        if (e.screen_ready) show_any_message(failure);
        start_empty_listing(e);
        return failure;
    } else {
        // A listing loaded from a file with another extension is saved (and run) as NAME.ZNT.
        e.listing_name = save_name_for(name);
        e.listing.file_name = e.listing_name;
    }
    e.altered = false;
    if (e.screen_ready) {
        redraw_main_screen();
        if (screen_failure != 0) show_any_message(screen_failure);
        if (failure != 0) show_any_message(failure);
    }
    return failure != 0 ? failure : screen_failure;
}

void new_listing() {
    const std::string name(kNewListingName);
    if (dos::exists(name)) {
        (void)open_listing(name);
        return;
    }
    start_empty_listing(editor_state());
}

bool save_current_listing() {
    EditorState& e = editor_state();
    if (!screens_saveable(e)) return false;
    if (!store_named_screens()) return false;
    uint16_t result = 0;
    {
        Status status("Saving file");
        result = listing::save_listing(e.listing, e.listing_name);
    }
    if (result != 0) {
        show_any_message(msg::kErrorSavingFile);
        return false;
    }
    e.altered = false;
    redraw_main_screen();
    return true;
}

int save_altered_listing() {
    EditorState& e = editor_state();
    if (e.asking_to_save) return 2;
    if (!e.altered) return 1;
    e.asking_to_save = true;
    const ui::YesNo answer = ui::yes_no_box("Save altered listing ?", 8);
    e.asking_to_save = false;
    if (answer == ui::YesNo::Cancel) return 0;
    // A save that failed keeps the author where the edits still are.
    if (answer == ui::YesNo::Yes && !save_current_listing()) return 0;
    return 1;
}

bool write_to(std::string_view typed) {
    EditorState& e = editor_state();
    if (typed.empty()) return false;
    if (save_altered_listing() == 0) return false;
    if (!screens_saveable(e)) return false;
    if (!store_named_screens()) return false;
    const std::string target = save_name_for(typed);
    const std::string target_scr = screens::with_extension(target, ".scr");
    const bool scr_existed = dos::exists(target_scr);
    if ((dos::exists(target) || scr_existed) &&
        ui::yes_no_box("Overwrite this file?", 8) != ui::YesNo::Yes) {
        return false;
    }
    // The screens go with the listing. Onto the file that is open (the same name, or another
    // name of the same file) nothing is copied: that would cut the file it reads from.
    const std::string& current_scr = e.screen_file.path();
    bool copied = false;
    if (e.screen_file.is_open() && !dos::same_file(target_scr, current_scr)) {
        dos::Res<std::vector<uint8_t>> bytes = dos::read_file(current_scr);
        if (!bytes.ok() || dos::write_file_safely(target_scr, bytes.value) != dos::kOk) {
            show_editor_message(msg::kErrorSavingFile);
            return false;
        }
        copied = true;
    }
    uint16_t result = 0;
    {
        Status status("Saving file");
        result = listing::save_listing(e.listing, target);
    }
    if (result != 0) {
        if (copied && !scr_existed) (void)dos::remove(target_scr);
        show_editor_message(msg::kErrorSavingFile);
        return false;
    }
    // The index is read again from the new screen file, and the listing with it, whose lines
    // refer to the index's entries.
    (void)open_listing(target);
    return true;
}

}  // namespace zant::editor
