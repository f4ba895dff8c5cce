// The screen, keyboard and system built-ins. The application screen is the display itself (the
// text page of the emulated memory); keys are read through the screen runtime's key reader, so F1,
// Esc and the break key keep their meaning while a knowledge base reads keys.
#include "runtime/builtins/screen_functions.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/listing/listing_file.h"
#include "common/listing/listing_format.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/screen.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/keyboard.h"
#include "platform/mem.h"
#include "platform/sound.h"
#include "runtime/builtins/library.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/core/variables.h"
#include "runtime/program/startup.h"
#include "runtime/screens/screen_runtime.h"

namespace zant::builtins {

using runtime::pop_number;
using runtime::pop_string;
using runtime::pop_truth;
using runtime::pop_uint16;
using runtime::push_number;
using runtime::push_string;
using runtime::push_uint16;

namespace {

using plat::video::kScreenCols;
using plat::video::kScreenRows;
// Attribute for every blank cell that CLS and scroll_up write; the Drawing tests read 7 back from
// a cleared cell.
constexpr uint8_t kPlainAttr = 0x07;
// Depth of the PUSHSCR stack: once ten copies are held, a further PUSHSCR returns 0 and saves
// nothing.
constexpr size_t kSavedScreens = 10;
// Frame styles handed to ui::draw_box: BOX picks kDoubleFrame when its last argument is true and
// kSingleFrame otherwise.
constexpr int kSingleFrame = 0;
constexpr int kDoubleFrame = 3;

// Where DISPLAY writes next. CLS, GOTOXY, DISPLAY and set_output_position all move it, and
// reset_screen_functions puts it back to 0, 0.
OutputPosition g_pos;
// Whole-screen copies of kScreenBytes each, used as a stack: POPSCR restores the copy PUSHSCR made
// last.
std::vector<std::array<uint8_t, ui::kScreenBytes>> g_saved;

// Drawing of these functions goes to the display whatever the toolkit's target is.
class OnDisplay {
  public:
    // set_target(nullptr) returns the target it replaces, and the destructor puts that target
    // back, so every return path restores the caller's target.
    OnDisplay() : previous_(ui::set_target(nullptr)) {}
    ~OnDisplay() { ui::set_target(previous_); }
    // Copying is blocked because a copy would restore the previous target a second time.
    OnDisplay(const OnDisplay&) = delete;
    OnDisplay& operator=(const OnDisplay&) = delete;

  private:
    uint8_t* previous_;
};

// Moves the visible cursor to g_pos; handlers call it after they change the position.
void place_cursor() { ui::cursor_set_pos(g_pos.x, g_pos.y); }

// The rectangle x..x+w, y..y+h cut to the screen (computed in int, so a huge w cannot wrap).
struct Rect {
    int x0, y0, x1, y1;
};
// Only the upper ends are cut, because the callers pass values popped as uint16, which are never
// negative. Example: x 10 with w 65535 gives x1 = min(65545, 79) = 79, so FILL covers columns
// 10..79.
Rect cut_rect(int x, int y, int w, int h) {
    x = std::min(x, kScreenCols - 1);
    y = std::min(y, kScreenRows - 1);
    return {x, y, std::min(x + w, kScreenCols - 1), std::min(y + h, kScreenRows - 1)};
}

// The cells of the area X, Y, W, H names, cut to the screen, each handed to `cell(col, row)`.
template <class Cell>
void for_each_cell(int x, int y, int w, int h, Cell cell) {
    // The bounds are inclusive, so w = h = 0 still reaches the single cell at x, y.
    const Rect r = cut_rect(x, y, w, h);
    for (int row = r.y0; row <= r.y1; ++row) {
        for (int col = r.x0; col <= r.x1; ++col) cell(col, row);
    }
}

// Each cell is two bytes, so the move shifts rows 1..last up by one row of kScreenCols*2 bytes.
// memmove is needed because source and destination overlap. The freed last row is then blanked.
void scroll_up() {
    auto cells = ui::target_cells();
    std::memmove(cells.data(), cells.data() + kScreenCols * 2,
                 static_cast<size_t>(kScreenCols * (kScreenRows - 1) * 2));
    for (int x = 0; x < kScreenCols; ++x) ui::put_cell(x, kScreenRows - 1, kPlainAttr, ' ');
}
// Below the last row the screen scrolls and the position stays on the last row, so DISPLAY never
// writes off the screen.
void new_line() {
    g_pos.x = 0;
    if (++g_pos.y >= kScreenRows) {
        scroll_up();
        g_pos.y = kScreenRows - 1;
    }
}
// Passing the last column wraps to column 0 of the next row, and that can scroll.
void advance() {
    if (++g_pos.x >= kScreenCols) new_line();
}

// An argument of -1 arrives popped as 0xFFFF; only that value is turned back into -1 for
// run_screen_dialog, and every other value passes through as a signed position.
int16_t as_position(uint16_t v) { return v == 0xFFFF ? -1 : static_cast<int16_t>(v); }

// Cuts after the last backslash, slash or colon. For example, C:\ELSEWHERE\second.znt gives
// second.znt, and a name with none of these comes back whole.
std::string base_name(const std::string& path) {
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The listing LOAD runs: the name as given, else its base name in the current directory and in
// the directories of ZANT. Empty when none exists.
std::string find_listing(const std::string& name) {
    // The name exactly as given wins first; after that the search uses only the base name, so any
    // directory in the given name is dropped.
    if (plat::dos::exists(name)) return name;
    const std::string base = base_name(name);
    if (plat::dos::exists(base)) return base;
    const auto dirs = plat::env::get("ZANT");
    if (!dirs) return {};
    size_t start = 0;
    // ZANT holds directories separated by semicolons. The condition start <= size also takes the
    // entry after the last semicolon. Once that entry is done, start becomes size+1 and the loop
    // ends.
    while (start <= dirs->size()) {
        size_t end = dirs->find(';', start);
        if (end == std::string::npos) end = dirs->size();
        std::string dir = dirs->substr(start, end - start);
        // Empty entries, such as the one between two adjacent semicolons, are skipped. A backslash
        // is added where a directory lacks a separator, so C:\LIB is tried as C:\LIB\second.znt.
        if (!dir.empty()) {
            if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
            if (plat::dos::exists(dir + base)) return dir + base;
        }
        start = end + 1;
    }
    return {};
}

// A file counts as a listing only if it can be read and begins with the listing magic bytes. A
// shorter file, such as a two-byte one, is refused before any comparison.
bool is_listing(const std::string& name) {
    auto file = plat::dos::read_file(name);
    if (!file.ok() || file.value.size() < listing::format::kMagic.size()) return false;
    return std::equal(listing::format::kMagic.begin(), listing::format::kMagic.end(),
                      file.value.begin());
}

}  // namespace

OutputPosition output_position() { return g_pos; }

// Clamped rather than refused, so any later DISPLAY starts on the screen.
void set_output_position(int x, int y) {
    g_pos.x = std::clamp(x, 0, kScreenCols - 1);
    g_pos.y = std::clamp(y, 0, kScreenRows - 1);
}

// Also resets the runtime's screen settings, such as last key, help switch and print destination.
void reset_screen_functions() {
    g_pos = {};
    g_saved.clear();
    runtime::reset_screen_settings();
}

// Blanks every cell with the plain attribute, homes both the output position and the cursor, and
// always returns 1.
void fn_cls() {
    OnDisplay d;
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenCols; ++x) ui::put_cell(x, y, kPlainAttr, ' ');
    }
    g_pos = {};
    place_cursor();
    push_uint16(1);
}

// Arguments pop in reverse order, so y comes off first. An off-screen target returns 0 and leaves
// the position as it was.
void fn_gotoxy() {
    const uint16_t y = pop_uint16();
    const uint16_t x = pop_uint16();
    if (x >= kScreenCols || y >= kScreenRows) {
        push_uint16(0);
        return;
    }
    g_pos = {x, y};
    place_cursor();
    push_uint16(1);
}

void fn_display() {
    const std::string text = pop_string();
    OnDisplay d;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            // An escaped character that has no meaning of its own falls through to be written,
            // without its backslash.
            c = text[++i];
            switch (c) {
                case 'a': plat::sound::beep(200, 200); continue;
                case 'r': g_pos.x = 0; continue;
                case 'n': new_line(); continue;
                case 't':
                    // Tab stops fall every 8 columns; from column 72 the next stop would be the
                    // row's end, so a new line starts instead. For example, tab at column 1 moves
                    // to column 8.
                    if (g_pos.x >= 72) {
                        new_line();
                    } else {
                        g_pos.x = (g_pos.x / 8 + 1) * 8;
                    }
                    continue;
                default: break;
            }
        }
        // A final lone backslash is written as itself.
        ui::put_char(g_pos.x, g_pos.y, static_cast<uint8_t>(c));
        advance();
    }
    // The cursor is left just after the last character written.
    place_cursor();
    push_uint16(1);
}

// Returns 0 for a cell off the screen, not an error.
void fn_attrxy() {
    const uint16_t y = pop_uint16();
    const uint16_t x = pop_uint16();
    OnDisplay d;
    push_uint16(x < kScreenCols && y < kScreenRows ? ui::attr_at(x, y) : 0);
}

// Returns a one-character string, or an empty one for a cell off the screen.
void fn_charxy_str() {
    const uint16_t y = pop_uint16();
    const uint16_t x = pop_uint16();
    OnDisplay d;
    if (x >= kScreenCols || y >= kScreenRows) {
        push_string("");
        return;
    }
    const char c = static_cast<char>(ui::char_at(x, y));
    push_string(std::string_view(&c, 1));
}

// Pops are in reverse argument order: frame flag, attribute, h, w, y, x.
void fn_box() {
    const bool twin = pop_truth() != 0;
    const uint8_t attr = static_cast<uint8_t>(pop_uint16());
    int h = pop_uint16();
    int w = pop_uint16();
    int y = pop_uint16();
    int x = pop_uint16();
    // w and h are offsets (the box spans x..x+w, y..y+h), at least 3 by 3 cells.
    w = std::max(w, 2);
    h = std::max(h, 2);
    // x and y are pulled in so that a 3-by-3 box fits, and then w and h are cut to the last column
    // and row. Example: BOX(78, 23, 10, 10, …) gives x 77, y 22, w min(10, 79-77) = 2 and h 2.
    x = std::min(x, kScreenCols - 3);
    y = std::min(y, kScreenRows - 3);
    w = std::min(w, kScreenCols - 1 - x);
    h = std::min(h, kScreenRows - 1 - y);
    OnDisplay d;
    ui::draw_box(x, y, w, h, attr, twin ? kDoubleFrame : kSingleFrame, true);
    push_uint16(1);
}

// Only the first character of the text is used; an empty text returns 0 and draws nothing.
void fn_fill() {
    const std::string c = pop_string();
    const int h = pop_uint16();
    const int w = pop_uint16();
    const int y = pop_uint16();
    const int x = pop_uint16();
    if (c.empty()) {
        push_uint16(0);
        return;
    }
    OnDisplay d;
    for_each_cell(x, y, w, h,
                  [&](int col, int row) { ui::put_char(col, row, static_cast<uint8_t>(c[0])); });
    push_uint16(1);
}

// XOR with 0x7F flips the low seven attribute bits and keeps the top bit, so 0x07 becomes 0x78.
// Inverting the same area twice restores it.
void fn_inverse() {
    const int h = pop_uint16();
    const int w = pop_uint16();
    const int y = pop_uint16();
    const int x = pop_uint16();
    OnDisplay d;
    for_each_cell(x, y, w, h, [](int col, int row) {
        ui::put_attrs(col, row, static_cast<uint8_t>(ui::attr_at(col, row) ^ 0x7F), 1);
    });
    push_uint16(1);
}

// Bits set in mask keep the old attribute, and the rest come from attr. The two parts share no
// bits, so + acts as OR. Example: old 0x07, attr 0x1E, mask 0x0F gives 0x07 + 0x10 = 0x17.
void fn_paint() {
    const uint8_t mask = static_cast<uint8_t>(pop_uint16());
    const uint8_t attr = static_cast<uint8_t>(pop_uint16());
    const int h = pop_uint16();
    const int w = pop_uint16();
    const int y = pop_uint16();
    const int x = pop_uint16();
    OnDisplay d;
    for_each_cell(x, y, w, h, [&](int col, int row) {
        const uint8_t old = ui::attr_at(col, row);
        ui::put_attrs(col, row, static_cast<uint8_t>((old & mask) + (attr & ~mask)), 1);
    });
    push_uint16(1);
}

namespace {

// The key that ended an INPUT or INPUT$ edit: Esc brings up the termination prompt and editing
// starts over from the old value; F1 shows help over the field and editing goes on with what was
// typed; any other key ends the edit.
enum class AfterEdit { Done, Restart, Resume };
// The ending key is stored first, so KBlast sees it whatever the outcome.
AfterEdit after_edit(uint16_t k) {
    runtime::screen_settings().last_key = k;
    if (k == ui::key::kEsc) {
        runtime::termination_prompt();
        return AfterEdit::Restart;
    }
    if (k == ui::key::kF1) {
        runtime::show_help_screen();
        return AfterEdit::Resume;
    }
    return AfterEdit::Done;
}

}  // namespace

// Pops value, decimals, width, y, x. A zero width returns 0 without editing.
void fn_input() {
    double value = pop_number();
    int d = pop_uint16();
    int w = pop_uint16();
    int y = pop_uint16();
    int x = pop_uint16();
    if (w == 0) {
        push_number(0.0);
        return;
    }
    // The width is capped at 20 and the decimals at 18, and the field must end by column 77. x =
    // 77 leaves width 0, which returns 0.
    w = std::min(w, 20);
    d = std::min(d, 18);
    x = std::min(x, 77);
    y = std::min(y, kScreenRows - 1);
    if (x + w > 77) w = 77 - x;
    if (w <= 0) {  // nothing left to edit in
        push_number(0.0);
        return;
    }
    // Decimals keep two cells free for the integer part and the point. Example: w 5 with d 4 gives
    // d 3; w 1 with d 1 gives d 0.
    if (d != 0 && w < d + 2) d = w < 2 ? 0 : w - 2;
    OnDisplay on;
    const uint8_t attr = ui::attr_at(x, y);
    const double start = value;
    for (;;) {
        const double entered = ui::edit_number(x, y, attr, w, d, value);
        // edit_number returns the number, so the ending key is read from the toolkit state.
        switch (after_edit(ui::state().last_key)) {
            // Esc goes back to the value INPUT was called with; F1 goes on from what was typed.
            case AfterEdit::Restart: value = start; continue;
            case AfterEdit::Resume: value = entered; continue;
            case AfterEdit::Done: break;
        }
        push_number(entered);
        return;
    }
}

// Pops text, width, y, x; a zero width returns an empty string.
void fn_input_str() {
    std::string text = pop_string();
    int w = pop_uint16();
    int y = pop_uint16();
    int x = pop_uint16();
    if (w == 0) {
        push_string("");
        return;
    }
    x = std::min(x, kScreenCols - 1);
    y = std::min(y, kScreenRows - 1);
    // A field reaching past column kScreenCols-3 is resized to end on the last column; at x 79
    // that leaves width 0 and an empty result.
    if (x + w > kScreenCols - 3) w = kScreenCols - 1 - x;
    if (w <= 0) {
        push_string("");
        return;
    }
    // The starting text is cut to the field, so an 80-character value in a 10-wide field edits as
    // 10 characters.
    if (static_cast<int>(text.size()) > w) text.resize(static_cast<size_t>(w));
    const std::string start = text;
    OnDisplay on;
    const uint8_t attr = ui::attr_at(x, y);
    for (;;) {
        // Each pass puts the edit cursor at the end of the current text.
        ui::edit_pos() = static_cast<int>(text.size());
        switch (after_edit(ui::edit_text(x, y, w, w, attr, text, 0))) {
            case AfterEdit::Restart: text = start; continue;
            case AfterEdit::Resume: continue;
            case AfterEdit::Done: break;
        }
        push_string(text);
        return;
    }
}

// Copies the display's cells, because OnDisplay makes them the target, onto the stack.
void fn_pushscr() {
    if (g_saved.size() >= kSavedScreens) {
        push_uint16(0);
        return;
    }
    OnDisplay d;
    auto cells = ui::target_cells();
    g_saved.emplace_back();
    std::memcpy(g_saved.back().data(), cells.data(), ui::kScreenBytes);
    push_uint16(1);
}

// Restores the newest copy and drops it; with nothing saved it returns 0.
void fn_popscr() {
    if (g_saved.empty()) {
        push_uint16(0);
        return;
    }
    OnDisplay d;
    auto cells = ui::target_cells();
    std::memcpy(cells.data(), g_saved.back().data(), ui::kScreenBytes);
    g_saved.pop_back();
    push_uint16(1);
}

// Pops y, x, name; returns 1 when run_screen_dialog reports the screen ran and 0 otherwise.
void fn_loadscr() {
    const int y = as_position(pop_uint16());
    const int x = as_position(pop_uint16());
    const std::string name = pop_string();
    push_uint16(runtime::run_screen_dialog(name, x, y) ? 1 : 0);
}

// Pops time, then frequency. Time 0 starts a tone that keeps sounding, 65535 stops it, and any
// other time beeps for that long.
void fn_beep() {
    const uint16_t t = pop_uint16();
    const uint16_t f = pop_uint16();
    if (t == 0) {
        plat::sound::tone_on(f);
    } else if (t == 0xFFFF) {
        plat::sound::tone_off();
    } else {
        plat::sound::beep(f, t);
    }
    push_uint16(1);
}

void fn_pause() {
    plat::clock::sleep_ms(pop_uint16());
    push_uint16(1);
}

// Pushes key_ready's result as it is; the code only ever tests it against 0.
void fn_kbready() { push_uint16(ui::key_ready()); }

namespace {

// The next key for the knowledge base: clicks mean nothing to it.
uint16_t kb_key() {
    // Mouse events are dropped and reading goes on until a real key arrives.
    for (;;) {
        const uint16_t k = runtime::screen_key();
        if (k != ui::key::kMouse) return k;
    }
}

}  // namespace

void fn_kbread() { push_uint16(kb_key()); }

// Waits in t/100 steps of up to 100 ms, so KBwait(50) makes no step and returns 0 at once, and
// KBwait(1000) makes up to ten. A key found at the start of a step is read and returned.
void fn_kbwait() {
    const uint16_t t = pop_uint16();
    for (int step = 0; step < t / 100; ++step) {
        if (ui::key_ready() != 0) {
            push_uint16(kb_key());
            return;
        }
        // A wait the keyboard can end early; the next step then finds the key.
        (void)plat::kbd::wait(100);
    }
    push_uint16(0);
}

void fn_kblast() { push_uint16(runtime::screen_settings().last_key); }

// Reads every waiting key through screen_key so that none is left, then zeroes last_key.
void fn_kbclear() {
    while (ui::key_ready() != 0) runtime::screen_key();
    runtime::screen_settings().last_key = 0;
    push_uint16(1);
}

// Switches whether help is shown on F1.
void fn_help() {
    runtime::screen_settings().help_enabled = pop_truth() != 0;
    push_uint16(1);
}

// Esc watch is the keyboard watch of the run (the -k option): one flag, not two.
void fn_escwatch() {
    runtime::set_keyboard_watch(pop_truth() != 0);
    push_uint16(1);
}

// An empty name keeps the current destination; a longer one is cut to kMaxPrintDestination
// characters.
void fn_output() {
    std::string name = pop_string();
    if (!name.empty()) {
        if (name.size() > runtime::kMaxPrintDestination) name.resize(runtime::kMaxPrintDestination);
        runtime::screen_settings().print_destination = name;
    }
    push_uint16(1);
}

// Pops offset, then segment, and reads one byte of emulated memory.
void fn_peek() {
    const uint16_t o = pop_uint16();
    const uint16_t s = pop_uint16();
    push_uint16(plat::mem::peek8(s, o));
}

void fn_peekw() {
    const uint16_t o = pop_uint16();
    const uint16_t s = pop_uint16();
    push_uint16(plat::mem::peek16(s, o));
}

// Only the low byte of v is written.
void fn_poke() {
    const uint16_t v = pop_uint16();
    const uint16_t o = pop_uint16();
    const uint16_t s = pop_uint16();
    plat::mem::poke8(s, o, static_cast<uint8_t>(v));
    push_uint16(1);
}

void fn_pokew() {
    const uint16_t v = pop_uint16();
    const uint16_t o = pop_uint16();
    const uint16_t s = pop_uint16();
    plat::mem::poke16(s, o, v);
    push_uint16(1);
}

// Skips variables with type 0 or no storage. Arrays are cleared through fn_arinit, whose pushed
// result is popped and dropped so the stack stays balanced. Strings become empty through a
// terminator in their first byte, and numbers become 0.
void fn_init() {
    for (listing::Variable& v : runtime::variable_table()) {
        if (v.type == 0 || v.value == nullptr) continue;
        if (v.is_array()) {
            runtime::push_array(&v);
            fn_arinit();
            (void)pop_number();
        } else if (v.is_string()) {
            runtime::string_value(v)[0] = '\0';
        } else {
            *runtime::number_value(v) = 0.0;
        }
    }
    push_uint16(1);
}

// The name gets the .znt extension before the search. A missing file or non-listing returns 0 and
// the run goes on; otherwise tables are closed, state is reset and a chain to the file is
// requested.
void fn_load() {
    const std::string given = listing::force_extension(pop_string(), ".znt");
    const std::string name = find_listing(given);
    if (name.empty() || !is_listing(name)) {
        push_uint16(0);
        return;
    }
    runtime::close_all_tables(false);
    runtime::reset_after_chain();
    runtime::request_chain(name);
    push_uint16(1);
}

// Exits with code 1 right after closing the tables; nothing after QUIT runs.
void fn_quit() {
    runtime::close_all_tables(true);
    std::exit(1);
}

runtime::HandlerTable screen_handlers() {
    // The static array outlives every call, so the returned table stays valid. Each name must
    // match the function table's spelling exactly, as the registry tests check.
    static constexpr runtime::HandlerRegistration kHandlers[] = {
        {"CLS", fn_cls},       {"GOTOXY", fn_gotoxy},      {"DISPLAY", fn_display},
        {"ATTRXY", fn_attrxy}, {"CHARXY$", fn_charxy_str}, {"BOX", fn_box},
        {"FILL", fn_fill},     {"INVERSE", fn_inverse},    {"PAINT", fn_paint},
        {"INPUT", fn_input},   {"INPUT$", fn_input_str},   {"PUSHSCR", fn_pushscr},
        {"POPSCR", fn_popscr}, {"LOADSCR", fn_loadscr},    {"BEEP", fn_beep},
        {"PAUSE", fn_pause},   {"KBready", fn_kbready},    {"KBread", fn_kbread},
        {"KBwait", fn_kbwait}, {"KBlast", fn_kblast},      {"KBclear", fn_kbclear},
        {"HELP", fn_help},     {"ESCWATCH", fn_escwatch},  {"OUTPUT", fn_output},
        {"PEEK", fn_peek},     {"PEEKW", fn_peekw},        {"POKE", fn_poke},
        {"POKEW", fn_pokew},   {"INIT", fn_init},          {"LOAD", fn_load},
        {"QUIT", fn_quit},
    };
    return kHandlers;
}

void install_screen_functions() {
    runtime::install_handlers(screen_handlers());
    runtime::install_screen_runtime();
}

}  // namespace zant::builtins
