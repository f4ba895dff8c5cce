// The run options a run starts with: what the command line and the editor's -! settings decide,
// and their limits. The interpreter reads them; runtime/program/command_line.h fills them in.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace zant::runtime
