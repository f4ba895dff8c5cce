// ZANTRD's command line: the run options, the editor's settings handed over with -!, and the
// syntax and build texts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace zant::runtime {

// The rule stack's size in bytes (6 per entry) must stay a 16-bit quantity.
constexpr uint16_t kMaxRuleStackSize = 10922;
// The pick lists' buffer (4 bytes per entry) must stay a 16-bit quantity.
constexpr uint16_t kMaxDictionarySize = 16383;
// A list needs room for one entry and the null pointer that ends the entries.
constexpr uint16_t kMinDictionarySize = 2;
constexpr uint16_t kDefaultRuleStackSize = 100;
constexpr uint16_t kDefaultDictionarySize = 500;
// Below this much free memory nothing can run.
constexpr uint32_t kMinFreeMemory = 10500;

// The run options of the command line and the settings the editor hands over with -!.
struct RunOptions {
    bool debug = false;             // -d: start in the debugger
    bool return_to_editor = false;  // -e: start the editor when the program ends
    bool watch_keyboard = true;     // -k turns it off: Esc, Ctrl-Break and Alt-D in screens
    bool lcd = false;               // -l: the two-colour scheme
    uint16_t rule_stack_size = kDefaultRuleStackSize;   // -snnn
    bool beep = false;                                  // -!B1: message boxes beep
    bool function_case_upper = false;                   // -!F1: ARavg rather than aravg
    bool exploding_windows = true;                      // -!E0 turns it off
    uint16_t dictionary_size = kDefaultDictionarySize;  // -!Dnnn
    std::string listing_name;                           // as typed; empty when none was given

    void reset() { *this = RunOptions(); }
};

// What reading the command line decided.
enum class ArgsOutcome : uint8_t {
    Start,            // go on with start-up
    Syntax,           // "?" argument, -? or -h: the syntax text on standard output, exit 1
    BuildLine,        // -#: the build line on standard error, exit 1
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
