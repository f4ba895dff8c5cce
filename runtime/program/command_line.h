// ZANTRD's command line: reading the run options and the editor's settings handed over with -!,
// and the syntax and build texts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/core/run_options.h"

namespace zant::runtime {

// What reading the command line decided.
enum class ArgsOutcome : uint8_t {
    Start,            // go on with start-up
    Syntax,           // "?" argument, -? or -h: the syntax text on standard output, exit 1
    BuildLine,        // -#: the build line on standard error, exit 1
    Version,          // --version: the program's name and version on standard output, exit 0
    Usage,            // --help: the syntax text on standard output, exit 0
    UnknownArgument,  // a second listing name
    BadRuleStack,     // -s with a negative size or one above kMaxRuleStackSize
    BadDictionary,    // -!D with a size below kMinDictionarySize or above kMaxDictionarySize
};

struct ParsedArgs {
    ArgsOutcome outcome = ArgsOutcome::Start;
    RunOptions options;
    std::string bad_text;  // the argument or the number that was refused
};

// Tells whether a Linux path names an existing directory.
using DirectoryTest = std::function<bool(std::string_view path)>;

// Reads the arguments (without the program name) in order; the first argument that ends the
// program decides the outcome. An argument that starts with "/" is options unless it is a Linux
// absolute path to a listing: one with a further "/" whose directory part `is_directory` finds
// ("/d/e" stays two options, "/tmp/kb/animals" is a name).
ParsedArgs parse_command_line(std::span<const std::string> args,
                              const DirectoryTest& is_directory = {});

extern const std::string_view kSyntaxText;
// "Last compiled on 16:20:56, Aug 04 1992" with this build's time and date.
std::string build_line();

}  // namespace zant::runtime
