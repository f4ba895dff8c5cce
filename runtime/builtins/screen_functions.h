// The screen, keyboard and system built-ins: drawing on the application screen, input in place,
// saved screens, screens run as dialogs, the key functions, sound and delays, memory of the
// emulated real-mode address space, the run settings, INIT, LOAD and QUIT.
// Every handler follows the contract of runtime/builtin_handlers.h.
#pragma once

#include <cstdint>

#include "runtime/core/builtin_handlers.h"

namespace zant::builtins {

// The registration table of these built-ins.
runtime::HandlerTable screen_handlers();
// Installs these handlers and the screen runtime (screen lines of the executor).
void install_screen_functions();
// The output position, saved screens and run settings back to their start values.
void reset_screen_functions();

struct OutputPosition {
    int x = 0;
    int y = 0;
};
OutputPosition output_position();
// Where output continues, e.g. where a command run through OScmd left the cursor.
void set_output_position(int x, int y);

void fn_cls();
void fn_gotoxy();
void fn_display();
void fn_attrxy();
void fn_charxy_str();
void fn_box();
void fn_fill();
void fn_inverse();
void fn_paint();
void fn_input();
void fn_input_str();
void fn_pushscr();
void fn_popscr();
void fn_loadscr();
void fn_beep();
void fn_pause();
void fn_kbready();
void fn_kbread();
void fn_kbwait();
void fn_kblast();
void fn_kbclear();
void fn_help();
void fn_escwatch();
void fn_output();
void fn_peek();
void fn_peekw();
void fn_poke();
void fn_pokew();
void fn_init();
void fn_load();
void fn_quit();

}  // namespace zant::builtins
