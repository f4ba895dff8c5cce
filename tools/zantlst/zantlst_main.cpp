// zantlst: converts knowledge bases between the ASCII listing (.lst) and the listing and screen
// files (.znt, .scr), without the editor, for authors who keep them as text.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/expr/validate.h"
#include "common/listing/listing.h"
#include "common/listing/listing_file.h"
#include "common/messages/editor.h"
#include "common/messages/toolkit.h"
#include "common/screens/screen_file.h"
#include "common/version.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "tools/zantlst/ascii_listing.h"

namespace {

using namespace zant;
namespace dos = plat::dos;

// Printed on -h or --help; the exit statuses it names (1 for failed conversions) differ from usage
// errors, which exit with 2.
constexpr std::string_view kHelp =
    "zantlst - converts Zant knowledge bases between ASCII listings and listing files\n"
    "\n"
    "Usage:\n"
    "  zantlst import [options] KB.lst   writes KB.znt and KB.scr (in the current directory)\n"
    "  zantlst export [options] KB.znt   writes KB.lst beside KB.znt\n"
    "\n"
    "Options:\n"
    "  -o, --output NAME      import: the listing file to write (its screen file goes beside\n"
    "                         it with the extension .scr); export: the .lst to write\n"
    "  -f, --force            replace existing output files; the old ones are kept as\n"
    "                         .bak (listing), .bks (screen file) and .lbk (ASCII listing)\n"
    "  -a, --append           export: append to an existing .lst\n"
    "      --strip-unused-vars  import: keep only the variables the rules and screens use\n"
    "      --no-screen-codes  export: write no colour blocks (screens read back in\n"
    "                         attribute 7, light grey on black)\n"
    "  -h, --help             show this text\n"
    "      --version          show the program's name and version\n"
    "\n"
    "An expression that does not compile is reported as FILE:LINE:COLUMN: message, and a\n"
    "listing that cannot be read as FILE:LINE: message; then nothing is written and the exit\n"
    "status is 1. The files written are the ones the editor writes for the same knowledge\n"
    "base. A knowledge base without screens gets no screen file.\n";

// The text of a message of the shared or the editor's table (the ones the conversions report).
std::string message_text(uint16_t number) {
    // The toolkit table is searched before the editor's, so a number found in both shows the
    // toolkit text; a number in neither gives "Error N", so a report never ends empty.
    for (const ui::MessageTable table :
         {ui::MessageTable(ui::kToolkitMessages), ui::MessageTable(editor::kEditorMessages)}) {
        const std::string_view text = ui::find_text(table, number);
        if (!text.empty()) return std::string(text);
    }
    return "Error " + std::to_string(number);
}

// Filled by main from the command line; options go unchanged to the conversion, while force,
// append and output steer only which files are written.
struct Args {
    std::string command;
    std::string input;
    std::string output;
    bool force = false;
    bool append = false;
    editor::AsciiOptions options;
};

void err(const std::string& text) { plat::con::err(text + "\n"); }

// Exit status 2 marks a command-line mistake, apart from the 1 that conversion failures return.
int usage(const std::string& why) {
    err("zantlst: " + why);
    err("Try 'zantlst --help'.");
    return 2;
}

// Reports conversion problems in the compiler's style and accepts no corrections.
class BatchUi : public editor::AsciiListingUi {
  public:
    explicit BatchUi(std::string file) : file_(std::move(file)) {}
    // Prints FILE:LINE:COLUMN: message and answers nullopt, so the reader empties that line and
    // carries on; every bad expression is thus reported in one run, and do_import refuses to write
    // when the count is above 0.
    std::optional<std::string> correct(const editor::CompileProblem& p) override {
        err(file_ + ":" + std::to_string(p.line) + ":" + std::to_string(p.column) + ": " +
            p.message);
        ++errors_;
        return std::nullopt;
    }
    // Warnings are printed but not counted, so a report does not stop the import from writing its
    // files.
    void report(uint16_t message, int line) override {
        err(file_ + ":" + std::to_string(line) + ": warning: " + message_text(message));
    }
    int errors() const { return errors_; }

  private:
    std::string file_;
    int errors_ = 0;
};

// Cuts everything up to the last '/', '\\' or ':', so "C:\\KB\\SHOP.LST" gives "SHOP.LST" and the
// default output lands in the current directory.
std::string base_name(std::string_view path) {
    size_t slash = path.find_last_of("/\\:");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int fail(const std::string& file, uint16_t message, int line = 0) {
    err(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + message_text(message));
    return 1;
}

// Reads the whole .lst, checks that the outputs may be replaced, converts into memory, and writes
// nothing unless the reading, every expression and the encoding all succeed; only then the screen
// file and the listing are written.
int do_import(const Args& a) {
    std::string lst = screens::with_extension(a.input, ".lst");
    auto text = dos::read_file(lst);
    if (!text.ok()) return fail(lst, ui::msg::kCannotOpenFile);
    // Without -o the listing is named after the .lst's base name in the current directory; with
    // it, -o gets .znt as its extension. The screen file always goes beside the listing.
    std::string znt = a.output.empty() ? screens::with_extension(base_name(lst), ".znt")
                                       : screens::with_extension(a.output, ".znt");
    std::string scr = screens::with_extension(znt, ".scr");
    // Both files are checked, since an import can write either one.
    if (!a.force && (dos::exists(znt) || dos::exists(scr))) {
        err(znt + ": Files already exist. Overwrite? (use --force)");
        return 1;
    }

    listing::Listing kb;
    screens::ScreenFile file(kb.screens);
    // The raw pointer is taken before ownership moves into the screen file, so the stored bytes
    // can be fetched after the reading; it stays valid while file lives.
    auto owned = std::make_unique<screens::MemoryStorage>();
    screens::MemoryStorage* storage = owned.get();
    if (file.attach(std::move(owned)) != screens::ScreenStatus::Ok) {
        return fail(scr, editor::msg::kCannotCreateScreenFile);
    }
    editor::AsciiOptions options = a.options;
    BatchUi ui(lst);
    std::string_view chars(reinterpret_cast<const char*>(text.value.data()), text.value.size());
    auto st = editor::read_ascii_listing(chars, kb, file, options, ui);
    if (!st.ok()) return fail(lst, st.message, st.line);
    if (ui.errors() > 0) {
        err(lst + ": " + std::to_string(ui.errors()) +
            " expression(s) did not compile; nothing written");
        return 1;
    }
    kb.file_name = znt;
    auto encoded = listing::encode_listing(kb);
    // Encoding comes before any write, so a failure here leaves the disk as it was.
    if (encoded.message != 0) return fail(znt, encoded.message);

    // The screen file first: a listing is never left pointing at screens that are not there.
    const std::vector<uint8_t>& scr_bytes = storage->bytes();
    // Empty storage means the listing stored no screens, and no screen file is written.
    if (!scr_bytes.empty()) {
        if (dos::write_file_safely(scr, scr_bytes, screens::with_extension(scr, ".bks")) !=
            dos::kOk) {
            return fail(scr, editor::msg::kCannotCreateScreenFile);
        }
    } else if (dos::exists(scr)) {
        // Without screens there is no screen file; the old one is kept as the backup.
        std::string bks = screens::with_extension(scr, ".bks");
        // The old backup is removed first so the rename can take its name.
        if (dos::exists(bks)) (void)dos::remove(bks);
        if (dos::rename(scr, bks) != dos::kOk) return fail(scr, editor::msg::kErrorSavingFile);
    }
    if (dos::write_file_safely(znt, encoded.bytes, screens::with_extension(znt, ".bak")) !=
        dos::kOk) {
        return fail(znt, editor::msg::kErrorSavingFile);
    }
    return 0;
}

// Opens the screen index for the listing, loads the listing with every code block checked by
// validate_code_block, decides the .lst name, and writes it. Only Corrupt, OutOfMemory and
// OpenError from open_index stop the export, with the status passed on as the message number; any
// other status lets it go on.
int do_export(const Args& a) {
    std::string znt = screens::with_extension(a.input, ".znt");
    if (!dos::exists(znt)) return fail(znt, ui::msg::kCannotOpenFile);
    listing::Listing kb;
    screens::ScreenFile file(kb.screens);
    auto ist = file.open_index(znt, false);
    if (ist == screens::ScreenStatus::Corrupt || ist == screens::ScreenStatus::OutOfMemory ||
        ist == screens::ScreenStatus::OpenError) {
        return fail(file.path(), static_cast<uint16_t>(ist));
    }
    listing::LoadOptions lo;
    lo.flavor = listing::Flavor::Editor;
    lo.validate_code = [](const listing::Listing& l, std::span<const uint8_t> tokens) {
        return expr::validate_code_block(l, tokens);
    };
    if (uint16_t m = listing::load_listing(kb, znt, lo); m != 0) return fail(znt, m);

    // Without -o the .lst goes beside the .znt; -o is used as given, with no extension added,
    // unlike import's.
    std::string lst = a.output.empty() ? screens::with_extension(znt, ".lst") : a.output;
    bool exists = dos::exists(lst);
    if (exists && !a.force && !a.append) {
        err(lst + ": File already exists (use --force to replace it or --append)");
        return 1;
    }
    std::string text;
    // With --append the writer is handed the old file's content in text, so the new listing is
    // written after it.
    if (exists && a.append) {
        auto old = dos::read_file(lst);
        if (!old.ok()) return fail(lst, ui::msg::kCannotOpenFile);
        text.assign(old.value.begin(), old.value.end());
    }
    editor::AsciiListingUi ui;
    auto st = editor::write_ascii_listing(kb, file, a.options, ui, text);
    if (!st.ok()) return fail(znt, st.message);
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    // A backup name is given only when an existing file is replaced; a new file gets none.
    std::string backup =
        exists ? screens::with_extension(lst, editor::kAsciiBackupExtension) : std::string();
    if (dos::write_file_safely(lst, bytes, backup) != dos::kOk)
        return fail(lst, editor::msg::kErrorSavingFile);
    return 0;
}

}  // namespace

// Options and words may come in any order: the first word is the command, the second the input, a
// third is refused. -h and --version answer at once, leaving the rest of the arguments unchecked.
int main(int argc, char** argv) {
    plat::init(argc, argv);
    Args a;
    const auto& args = plat::args();
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (s == "-h" || s == "--help") {
            plat::con::out(std::string(kHelp));
            return 0;
        } else if (s == "--version") {
            plat::con::out(version_line("zantlst"));
            return 0;
        } else if (s == "-f" || s == "--force") {
            a.force = true;
        } else if (s == "-a" || s == "--append") {
            a.append = true;
        } else if (s == "--strip-unused-vars") {
            a.options.strip_unused_vars = true;
        } else if (s == "--no-screen-codes") {
            a.options.emit_screen_codes = false;
        } else if (s == "-o" || s == "--output") {
            // -o takes the next argument whatever it is; with none left the command line is
            // refused.
            if (++i == args.size()) return usage(s + " needs a file name");
            a.output = args[i];
        } else if (!s.empty() && s[0] == '-') {
            return usage("unknown option " + s);
        } else if (a.command.empty()) {
            a.command = s;
        } else if (a.input.empty()) {
            a.input = s;
        } else {
            return usage("one file at a time");
        }
    }
    // Checked only after the whole command line is read, so a missing or wrong command is reported
    // before a missing file name.
    if (a.command != "import" && a.command != "export") return usage("say import or export");
    if (a.input.empty()) return usage("no file named");
    return a.command == "import" ? do_import(a) : do_export(a);
}
