// ZANT's command line: a listing name and the options /l and /h (with - as well as /).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zant::editor {

inline constexpr std::string_view kSyntaxText =
    "Syntax :\n\tZant [[[filename[.znt]] [/l]] | [/h]]\nOptions:\n\t/l\t: Start up in LCD "
    "monochrome CGA mode\n\t/h\t: Command line help\n";
inline constexpr std::string_view kBuildLine = "Last compiled on 14:57:14, Jul 27 1992";

enum class EditorArgsOutcome : uint8_t {
    Start,            // go on with start-up
    Syntax,           // "?", /h or /?: the syntax text, exit 1
    BuildLine,        // /#: the build line, exit 1
    Version,          // --version: the program's name and version, exit 0
    Usage,            // --help: the syntax text, exit 0
    UnknownArgument,  // a second file name: "Unknown command line arg: %s", exit 1
};

struct EditorArgs {
    EditorArgsOutcome outcome = EditorArgsOutcome::Start;
    std::string listing_name;     // as typed, empty when none was given
    std::optional<bool> lcd;      // set by /l, /l+ or /l-
    bool config_changed = false;  // every form of /l marks the configuration as changed
    std::string bad_text;         // the argument that was not understood
};

// Reads the arguments left to right; the first argument that ends start-up decides the outcome.
// An argument that starts with "/" or "-" but is not a row of one-letter options (an absolute
// path) is a file name.
EditorArgs parse_editor_args(std::span<const std::string> args);

}  // namespace zant::editor
