// State shared by the platform layer's own files (never included from outside platform/): the
// configuration read at start, and the hooks between memory, keyboard, clock and display.
#pragma once

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/types.h"

namespace zant::plat::detail {

struct Config {
    bool headless = true;
    bool virtual_clock = true;
    std::string dump_path;     // empty: standard error
    bool quiet_dumps = false;  // test harness: dumps stay in memory (exit dumps still go out)
    bool dump_attrs = false;
    bool dump_exit = false;
    int timeout_s = 0;  // real-time watchdog; 0 off
    std::string drive_c = "/";
    std::string prn;  // empty: PRINTER.OUT in the working directory
    dos::Country country;
    u32 free_memory = 327680;
    bool mono = false;
    bool truecolor = false;
    bool sound_bell = false;
    std::string soundlog;
    bool mouse = true;  // the terminal reports the mouse (ZANT_MOUSE=off: keyboard only)
};

Config& config();

// Writes all of `n` bytes to `fd`, again after a signal; gives up silently when the descriptor
// does (a closed terminal or pipe has no one left to tell). Safe in a signal handler.
void write_fd(int fd, const char* p, size_t n);
inline void write_fd(int fd, const std::string& s) { write_fd(fd, s.data(), s.size()); }

// Fresh memory, BIOS data area, keyboard, clock, sound and file state for `cfg`. Used by init()
// and by the test harness.
void reset(const Config& cfg, const std::vector<kbd::ScriptItem>& script,
           const std::string& clock_start);

// --- memory and video (memory.cpp)
u8* memory();  // the 1 MiB image
void reset_memory(bool mono);
void refresh_live_bytes();  // tick count, break bit: before every PEEK and layer call

// --- clock (clock.cpp)
void reset_clock(bool virtual_clock,
                 const std::string& start);  // start "YYYY-MM-DDTHH:MM:SS" or ""
u64 layer_ms();                              // monotonic layer time without advancing it
void advance_virtual(u64 ms);                // headless: move virtual time forward
bool clock_is_virtual();
int64_t clock_offset_ms();
void set_clock_offset_ms(int64_t ms);
u64 virtual_now_ms();  // for the hand-off
void set_virtual_now_ms(u64 ms, u64 elapsed);
std::vector<u32>& sleep_log();
bool parse_clock(const std::string& text, int64_t& local_ms);
// Days since 1970-01-01 for a proleptic Gregorian date, and back.
int64_t days_from_civil(int y, int m, int d);
void civil_from_days(int64_t z, int& y, int& m, int& d);

// --- sound (clock.cpp)
void reset_sound(bool bell, const std::string& log_path);

// --- keyboard (keyboard.cpp)
void reset_keyboard(const std::vector<kbd::ScriptItem>& script);
// Called at the start of every layer call: turns a pending break event into the hook call and
// delivers script items that are due.
void layer_call();
extern volatile std::sig_atomic_t g_break_pending;
void raise_break();  // a break event from the keyboard or a script (not a signal handler)
// Script and buffered keys for the hand-off.
struct KeyboardSnapshot {
    std::vector<kbd::ScriptItem> script_rest;
    u64 since_last_taken_ms = 0;
    std::vector<std::pair<u16, u8>> overflow;
    std::vector<u8> ring_mods;
};
KeyboardSnapshot keyboard_snapshot();
void restore_keyboard(const KeyboardSnapshot& snap);

// --- display (display.cpp / terminal.cpp)
backend::Display& display();
void install_display(std::unique_ptr<backend::Display> d);
// Paints the page when the display is a real one (rate-limited to one paint per 16 ms for polls).
void flush_display(bool force);
bool terminal_active();
// Makes sure the terminal display is up when configured (lazily, on first use of the screen or
// keyboard). Returns false when the terminal cannot be used (message printed, exit follows).
void ensure_terminal();
// The terminal's keyboard input (empty when not a terminal): waits up to timeout_ms (-1 forever)
// for bytes, decodes them, and returns the events. Returns false when nothing arrived.
bool terminal_input(int timeout_ms, std::vector<kbd::KeyEvent>& out);

// --- dumps (dump.cpp)
void reset_dumps(int next_number);
int dump_counter();
void dump(const std::string& label, const char* reason);
[[noreturn]] void exit_with_dump(const char* reason, int code);
void check_watchdog();
std::vector<std::string>& dump_log();  // every dump, in memory (the test harness reads it)

// --- console (console.cpp)
void flush_pending_console();  // after the terminal is restored

// --- files (dos_files.cpp)
void reset_files(const std::string& drive_c);
void reset_handles();  // closes what the last run left open, forgets the critical handler
void critical(u8 code, u16 extended, u8 error_class, u8 locus);
dos::Err errno_to_dos(int e);
// Tests of write_file_safely: a hook called once the temporary holds all the data (Written) and
// once it has its name in the directory, just before the rename (Named), so a test can kill the
// process half way; and a switch that turns unnamed temporaries off, as on a file system
// without them.
enum class SaveStep { Written, Named };
using SaveStepHook = void (*)(SaveStep);
void set_save_step_hook(SaveStepHook hook);
void set_unnamed_temporaries(bool on);

// --- environment (env.cpp)
void reset_env();

// --- hand-off across exec (process.cpp)
bool load_handoff();  // true when a predecessor's state was taken over

}  // namespace zant::plat::detail
