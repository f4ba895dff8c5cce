// The source-level debugger of ZANTRD: stops before a line, shows the rule that holds it on its own
// full-screen image (swapped with the knowledge base's screen), and returns the command that tells
// the executor how to go on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/listing/listing.h"
#include "common/ui/ui.h"
#include "runtime/core/executor.h"

namespace zant::debugger {

enum class SwapMode : uint8_t { None, Smart, Always };

struct Options {
    bool beep = false;
    bool function_case_upper = false;
    bool exploding = true;
    SwapMode swap = SwapMode::Smart;
    unsigned animate_delay_ms = 300;
};

// The view stack keeps the innermost calls of a deeper path.
constexpr size_t kViewStackSize = 100;
// The Animate item takes tenths of a second up to this many.
constexpr unsigned kMaxAnimateTenths = 655;

struct ViewEntry {
    listing::Line* call = nullptr;  // the rule-call line the view was left from
    listing::Line* top = nullptr;   // its first shown line
};

struct DebuggerState {
    // The image not in video memory: the debugger's while the user's is displayed, and back.
    std::array<uint8_t, ui::kScreenBytes> other{};
    bool debugger_displayed = false;
    bool drawn = false;
    bool options_applied = false;

    listing::RuleNode* rule = nullptr;
    listing::Line* top = nullptr;
    listing::Line* cursor = nullptr;
    int column = 0;
    std::vector<ViewEntry> view_stack;

    listing::Line* stop_line = nullptr;  // the line about to be executed
    uint16_t last_key = 0;               // the key of the command that left the debugger
    runtime::DebugCommand last_command = runtime::DebugCommand::Trace;
    bool zoom = false;
    Options options;
    uint16_t saved_cursor = 0;
};
DebuggerState& debugger_state();

// Makes the executor stop here, Alt-X leave through the debugger's quit, and the end of a run put
// the user's screen back.
void install_debugger();

// The debugger's interaction at `line`; returns when a command continues the run.
runtime::DebugCommand debugger_stop(listing::Line& line);

// Shows the rule that holds `line`, with the cursor on it; the view stack holds the call path from
// "Main Program" (its innermost kViewStackSize calls).
void show_line(listing::Line& line);

// The end of a run: the user's screen comes back, and the views forget the discarded listing.
void debugger_run_end();

// Whether leaving with `command` at `line` swaps to the user's screen under the current mode.
bool swaps_to_user(const listing::Line& line, runtime::DebugCommand command);

// Rows of the rule window (zoomed or not).
int rule_rows();

// For the debugger's windows: the whole debugger screen drawn anew; the zoom toggled (the screen
// redrawn); the user's screen shown until a key is pressed; the border row with the memory
// indicator redrawn; the program ended as Alt-X ends it.
void repaint_screen();
void toggle_zoom();
void show_user_screen_until_key();
void draw_memory_indicator();
[[noreturn]] void quit_program(int code);

// Back to the start-up state (tests).
void reset_debugger();

}  // namespace zant::debugger
