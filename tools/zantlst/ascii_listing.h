// The ASCII listing (.lst): a whole knowledge base as text, in three sections (screens, rules,
// variables), written from the listing and its screen file and read back into a new listing and a
// new screen file, compiling every expression again. The questions, progress boxes and line
// corrections belong to the caller, through AsciiListingUi; the conversion itself asks nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/listing/listing.h"
#include "common/messages/editor.h"
#include "common/screens/screen_file.h"

namespace zant::editor {

// The backup an ASCII listing replaced by a new one is kept as: a name of its own, since the
// listing file's backup is ".bak" and the screen file's ".bks", and one save must not delete
// another's backup.
inline constexpr std::string_view kAsciiBackupExtension = ".lbk";

// The longest line the reader takes; no exported line comes near it.
inline constexpr size_t kMaxAsciiLine = 4096;
// Rule lines: the connective starts in column 7, the kind label in 11, the text in 19.
inline constexpr size_t kConnectiveColumn = 7;
inline constexpr size_t kKindColumn = 11;
inline constexpr size_t kTextColumn = 19;
// The sixteen colours, 0 to 15, as they appear in the attribute blocks.
inline constexpr std::string_view kColourCodes = "0BGCRMYW1bgcrmyw";

struct AsciiOptions {
    bool strip_unused_vars = false;  // "Strip unused vars"
    bool emit_screen_codes = true;   // "Emit screen codes"
};

// An expression that did not compile, where it stands in the .lst.
struct CompileProblem {
    int line = 0;         // 1-based line of the .lst
    size_t column = 0;    // 1-based column of the error in that line
    int number = 0;       // the compiler's message number
    std::string message;  // the compiler's message text
    std::string text;     // the expression as read
};

// What the conversion asks of the user and shows while it runs. The defaults answer as a batch
// converter would: no correction, no progress.
class AsciiListingUi {
  public:
    virtual ~AsciiListingUi() = default;
    // "Saving :" / "Loading :" and the section ("Screens", "Rules", "Variables").
    virtual void progress_section(bool saving, std::string_view section) {
        (void)saving;
        (void)section;
    }
    // "%3d/%3d": the screen being written and the count of named screens.
    virtual void progress_screen(int number, int total) {
        (void)number;
        (void)total;
    }
    // "Percent completed: %d%%", in steps of 5.
    virtual void progress_percent(int percent) { (void)percent; }
    // The expression line being compiled (the status row).
    virtual void show_line(std::string_view text) { (void)text; }
    // An expression that does not compile: the corrected text to compile again (Enter), or
    // nothing (Esc), which turns a rule line into an empty line and leaves a field without one.
    virtual std::optional<std::string> correct(const CompileProblem& problem) {
        (void)problem;
        return std::nullopt;
    }
    // A report that does not stop the conversion (239 for a variable line whose dimensions do not
    // fit the variable the rules created).
    virtual void report(uint16_t message, int line) {
        (void)message;
        (void)line;
    }
};

struct [[nodiscard]] AsciiStatus {
    uint16_t message = 0;  // 0, or the message number
    int line = 0;          // reading: the 1-based line where the failure was found
    bool ok() const { return message == 0; }
};

// Writes the listing as ASCII text (lines ended by CR LF) into out. First tidies every rule: empty
// lines after the first get line kind 0, and empty lines after the last line with a payload are
// released. Each screen is read from the screen file. 0 or the message of a screen that could not
// be read.
AsciiStatus write_ascii_listing(listing::Listing& listing, screens::ScreenFile& screens,
                                const AsciiOptions& options, AsciiListingUi& ui, std::string& out);

// Builds a new listing from ASCII text: the listing is cleared (an empty "Main Program" is
// inserted) and every screen is stored in `screens`, which must be attached to a new, empty file.
// options.emit_screen_codes is set from the screens section. Lines that do not compile go through
// ui.correct. 233 for a missing or wrong section marker or a line that is not what its place
// requires, 249 when the text ends where a line is required, 188 when memory runs out, or the
// screen file's message when a screen cannot be stored.
AsciiStatus read_ascii_listing(std::string_view text, listing::Listing& listing,
                               screens::ScreenFile& screens, AsciiOptions& options,
                               AsciiListingUi& ui);

}  // namespace zant::editor
