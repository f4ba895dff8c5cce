// The rule executor: runs a knowledge base from "Main Program" line by line on a rule stack (no
// recursion for rule calls), following connectives and modifiers, until the main rule is decided.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "runtime/core/run_options.h"

namespace zant::runtime {

// Line keys the executor watches between lines.
constexpr uint16_t kKeyEsc = 0x011B;
constexpr uint16_t kKeyAltD = 0x2000;

// What the debugger's last command asks of the executor.
enum class DebugCommand : uint8_t {
    Run,     // F9: go on, clearing every rule's stop-here flag
    ToHere,  // F4
    RunEnd,  // Ctrl-F9
    Trace,   // F7: into a called rule
    Step,    // F8: stop again at the next line of this rule
    Other,
};

// The debugger's entry point: called on the line where the run stops. Until a debugger is
// installed, the run simply goes on (every stop answers Run).
using DebuggerEntry = DebugCommand (*)(listing::Line& line);
void set_debugger_entry(DebuggerEntry entry);
DebugCommand enter_debugger(listing::Line& line);

// Screen lines are shown by the screen runtime: (screen, kind 1-5, column, row; -1, -1 for the
// stored position). Without it a screen line only reports that screens are not available.
using ShowScreen = void (*)(listing::ScreenEntry& screen, uint8_t kind, int x, int y);
void set_show_screen(ShowScreen show);

// Called at the start of every run, a LOAD restart included, so that state the other parts of
// the runtime keep for one run starts afresh (the table functions' work-area save stack).
using RunStartHook = void (*)();
void set_run_start_hook(RunStartHook hook);
// Called when a run is over, before its listing is discarded (the debugger puts the user's screen
// back and forgets its views).
using RunEndHook = void (*)();
void set_run_end_hook(RunEndHook hook);

// State shared with the debugger and its windows.
struct ExecutorState {
    listing::Listing* listing = nullptr;
    RunOptions options;
    std::vector<listing::Line*> rule_stack;  // entry d: the line executing at depth d
    size_t depth = 0;
    listing::Line* current_line = nullptr;
    listing::Line* run_to = nullptr;  // the debugger stops here
    bool animate = false;
    uint16_t last_result = 0;
    DebugCommand last_command = DebugCommand::Run;
    std::string chain_name;  // listing that LOAD asked to run next
};
ExecutorState& executor_state();

enum class RunOutcome : uint8_t {
    Finished,   // the main rule was decided, or the run ended (error, BackTo, unsupported line)
    Restart,    // LOAD asked for chain_name to run next
    NoStorage,  // variable storage could not be had: no line ran (188 reported)
};

// Runs the listing from "Main Program" and discards it afterwards (leaving an empty "Main
// Program"). Start-up calls it; on Restart it loads executor_state().chain_name and calls again.
// Uses the options' rule stack size (at most size - 1 nested calls), debug mode (stop at the first
// line) and LCD attributes.
RunOutcome run_knowledge_base(listing::Listing& listing, const RunOptions& options);

// The executor loop from `start`; 0 when the run was stopped by an error, 1 otherwise.
int run_lines(listing::Line* start);
// The line to execute after `line` gave `result`, or null when the run is over.
listing::Line* next_line(listing::Line* line, uint16_t result);
// Asks the user whether a rule without lines is true (1) or false (0).
uint16_t ask_rule(std::string_view name);

// A break-in (Ctrl-Break, or Alt-D read by the keyboard layer): while keyboard watching is on,
// the rule of the line being executed stops in the debugger at its next line; the first break in
// a rule beeps (1000, 3000, 1000 Hz, 50 ms each).
void break_request();

// Called by LOAD once it has found a listing: the evaluator stops at its next token and the run
// unwinds to run_knowledge_base, which returns Restart.
void request_chain(std::string_view listing_name);

}  // namespace zant::runtime
