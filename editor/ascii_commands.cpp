// ASCII export and import from the editor's menus.
#include "editor/ascii_commands.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing_file.h"
#include "common/ui/dialogs.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "editor/editor.h"
#include "editor/main_menu.h"
#include "editor/messages.h"
#include "platform/dos.h"
#include "tools/zantlst/ascii_listing.h"

namespace zant::editor {

namespace {

namespace dos = plat::dos;

// Row used by both the Replace/Append choice and the overwrite question.
constexpr int kQuestionRow = 8;
// Width of the text box for the file name and for a line correction.
constexpr int kCorrectionWidth = 69;

// Folds only ASCII capitals: "Foo.LST" becomes "foo.lst", and other bytes pass through unchanged.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

// The section being written or read on the status line, corrections in a text box.
class EditorAsciiUi : public AsciiListingUi {
  public:
    // Pops the last section text so the message row is restored even when reading or writing stops
    // early.
    ~EditorAsciiUi() override {
        if (shown_) ui::status_pop();
    }
    // Only one status text is pushed at a time: each new section pops the one before, and shown_
    // records whether there is one to pop.
    void progress_section(bool saving, std::string_view section) override {
        if (shown_) ui::status_pop();
        ui::status_push(std::string(saving ? "Saving : " : "Loading : ") + std::string(section),
                        false);
        shown_ = true;
    }
    // Shows the error with its number, then offers the line's text for editing; when text_box
    // returns false the problem is left uncorrected.
    std::optional<std::string> correct(const CompileProblem& problem) override {
        ui::show_message(problem.message, ui::kErrorAttr, false, problem.number);
        std::string text = problem.text;
        if (!ui::text_box(-1, 10, kCorrectionWidth, text, "Line " + std::to_string(problem.line))) {
            return std::nullopt;
        }
        return text;
    }
    void report(uint16_t message, int line) override {
        (void)line;
        show_editor_message(message);
    }

  private:
    bool shown_ = false;
};

// Keeps what follows the last "/", "\\" or ":": "C:\\DIR\\A.LST" gives "A.LST", and a path with no
// separator is returned whole.
std::string base_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void save_to_ascii_command() {
    EditorState& e = editor_state();
    std::string name = lower(screens::with_extension(e.listing_name, ".lst"));
    // An empty name cancels just as the box being closed does.
    if (!ui::text_box(-1, 10, kCorrectionWidth, name, "Enter ASCII file name") || name.empty())
        return;
    bool append = false;
    std::string backup;
    if (dos::exists(name)) {
        static constexpr std::array<std::string_view, 2> kChoices = {"Replace", "Append"};
        const int choice = ui::choice_box("File already exists", kQuestionRow, kChoices);
        // A negative choice cancels; 1 is Append and 0 is Replace, and only Replace names a backup
        // file.
        if (choice < 0) return;
        append = choice == 1;
        if (!append) backup = screens::with_extension(name, kAsciiBackupExtension);
    }
    std::string text;
    if (append) {
        // When appending, the old file's bytes become the starting text handed to
        // write_ascii_listing.
        dos::Res<std::vector<uint8_t>> old = dos::read_file(name);
        if (!old.ok()) {
            show_shared_message(ui::msg::kCannotOpenFile);
            return;
        }
        text.assign(old.value.begin(), old.value.end());
    }
    AsciiStatus status;
    {
        EditorAsciiUi progress;
        status = write_ascii_listing(e.listing, e.screen_file, e.settings.ascii, progress, text);
    }
    if (!status.ok()) {
        show_any_message(status.message);
        return;
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (dos::write_file_safely(name, bytes, backup) != dos::kOk) {
        show_editor_message(msg::kErrorSavingFile);
    }
}

void load_from_ascii_command() {
    EditorState& e = editor_state();
    std::string chosen;
    if (!pick_listing_file("*.lst", "Load ASCII", 0, chosen)) return;
    // A result of 0 from the save question stops the load.
    if (save_altered_listing() == 0) return;
    const std::string lst = screens::with_extension(chosen, ".lst");
    dos::Res<std::vector<uint8_t>> text = dos::read_file(lst);
    if (!text.ok()) {
        show_shared_message(ui::msg::kCannotOpenFile);
        return;
    }
    // Only the base name is used, so NAME.ZNT and NAME.SCR are made in the current directory
    // whatever directory the .lst came from.
    const std::string znt = listing::force_extension(base_name(lst), ".znt");
    const std::string scr = screens::with_extension(znt, ".scr");
    // The question is asked only when either file exists; any answer other than Yes cancels.
    if ((dos::exists(znt) || dos::exists(scr)) &&
        ui::yes_no_box("Files already exist. Overwrite?", kQuestionRow) != ui::YesNo::Yes) {
        return;
    }

    // Read into a listing and a screen file of its own: the files are written only when the whole
    // text was read.
    listing::Listing kb;
    screens::ScreenFile file(kb.screens);
    auto owned = std::make_unique<screens::MemoryStorage>();
    // The raw pointer outlives the move into the screen file and is used later to fetch the
    // written bytes; it stays valid only while file lives.
    screens::MemoryStorage* storage = owned.get();
    if (file.attach(std::move(owned)) != screens::ScreenStatus::Ok) {
        show_editor_message(msg::kCannotCreateScreenFile);
        return;
    }
    AsciiStatus status;
    {
        EditorAsciiUi progress;
        const std::string_view chars(reinterpret_cast<const char*>(text.value.data()),
                                     text.value.size());
        status = read_ascii_listing(chars, kb, file, e.settings.ascii, progress);
    }
    if (!status.ok()) {
        show_any_message(status.message);
        return;
    }
    kb.file_name = znt;
    listing::Encoded encoded = listing::encode_listing(kb);
    if (encoded.message != 0) {
        show_editor_message(msg::kErrorSavingFile);
        return;
    }
    // The screen file being replaced may be the open one, which must be closed first: closing it
    // later would take the new file of the same name for the old, empty one.
    const bool replacing_open =
        e.screen_file.is_open() && dos::same_file(scr, e.screen_file.path());
    if (replacing_open) e.screen_file.close(true);
    // The screen file is written first; when it fails, the listing is not written at all.
    uint16_t failure = 0;
    if (dos::write_file_safely(scr, storage->bytes(), screens::with_extension(scr, ".bks")) !=
        dos::kOk) {
        failure = msg::kCannotCreateScreenFile;
    } else if (dos::write_file_safely(znt, encoded.bytes, screens::with_extension(znt, ".bak")) !=
               dos::kOk) {
        failure = msg::kErrorSavingFile;
    }
    if (failure == 0) {
        (void)open_listing(znt);
        return;
    }
    show_editor_message(failure);
    // The listing closed above is reopened, so the editor keeps a screen file after a failed
    // write.
    if (replacing_open) (void)open_listing(e.listing_name);
}

}  // namespace zant::editor
