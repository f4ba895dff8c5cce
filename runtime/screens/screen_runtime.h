// Screens at run time: showing a screen of the screen file as a dialog, a menu, a print-out, the
// help screen or a display; the F1 help screen; the key reader every screen and the screen
// built-ins share. Every show keeps its own field table and work canvas, so a screen shown from
// inside another one (the help screen, LOADSCR in a field's expression) leaves the outer one
// intact.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/listing/listing.h"
#include "common/screens/canvas.h"

namespace zant::runtime {

// Longest print destination name.
constexpr size_t kMaxPrintDestination = 79;

struct ScreenSettings {
    std::string help_name;                  // set by a Help screen line, at most 80 characters
    bool help_enabled = true;               // HELP
    std::string print_destination = "PRN";  // OUTPUT
    bool in_help = false;                   // the help screen is being shown
    uint16_t last_key = 0;                  // the last key a screen or a key built-in read
};
ScreenSettings& screen_settings();
// Start values (and after LOAD: help screen name and print destination; the rest is kept).
void reset_screen_settings();
void reset_after_chain();

// The executor's entry for a screen line: kind 1 Dialog ... 5 Display; x, y -1 for the stored
// position.
void show_screen(listing::ScreenEntry& entry, uint8_t kind, int x, int y);
// LOADSCR: the named screen run as a dialog, moved to (x, y) (-1 keeps the stored column or row).
// False when there is no such screen.
bool run_screen_dialog(std::string_view name, int x, int y);

// The runtime's key reader: Scroll Lock reports are skipped, Esc brings the termination prompt,
// F1 the help screen, Alt-D (when the keyboard is watched) asks for the debugger; inside the help
// screen Esc and F1 return 0. Any other key is kept as the last key and returned.
uint16_t screen_key();
// Shows the help screen if one is set, enabled, not already shown and present in the screen file.
void show_help_screen();
// "Press <ESC> to terminate, any other key to continue" on the message line; Esc ends the
// program (exit code 0). Nothing while the keyboard is not watched.
void termination_prompt();

// Prints the canvas's rows as text: each row up to its last cell that is neither blank nor 0,
// then "\r\n"; trailing empty rows are left out. Returns 0, or the error number (502-504).
uint16_t print_canvas(const screens::Canvas& canvas, std::string_view destination);

// Puts the screen runtime into the executor and the toolkit (screen lines, break key).
void install_screen_runtime();

}  // namespace zant::runtime
