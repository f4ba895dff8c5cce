// The debugger's screen, its keys and menus, and the decision which screen stays displayed when the
// run goes on.
#include "runtime/debugger/debugger.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/expr/code_block.h"
#include "common/expr/functions.h"
#include "common/expr/listing_scope.h"
#include "common/expr/lists.h"
#include "common/expr/render.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/menu_bar.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/mem.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/variables.h"
#include "runtime/debugger/debugger_windows.h"
#include "runtime/debugger/editor_return.h"
#include "runtime/program/startup.h"

namespace zant::debugger {

namespace {

using listing::Line;
using listing::RuleNode;
using runtime::DebugCommand;
using ui::u16;
using ui::u8;

namespace k = ui::key;

// Screen layout: the menu bar on row 0, the rule window's top frame (with the rule's name) on row
// 1, its lines below; unzoomed the watch window takes the rows under the separator; the bottom
// frame with the key help is row 24.
constexpr int kMenuRow = 0;
constexpr int kTitleRow = 1;
constexpr int kFirstLineRow = 2;
constexpr int kSeparatorRow = 15;
constexpr int kBottomRow = ui::kScreenRows - 1;
// With the bottom frame on row 24, the watch window gets rows 16 to 23.
static_assert(kBottomRow - kSeparatorRow - 1 == kWatchRows, "the watch window fills its rows");
static_assert(kBottomRow - kMenuRow - 1 == kZoomedWatchRows,
              "zoomed, it fills all rows but the key help");
constexpr u8 kHeaderAttr = 0x1F;
constexpr u8 kBarAttr = 0x17;
constexpr u8 kFrameAttr = 0x13;
constexpr u8 kLineAttr = 0x07;
constexpr u8 kCursorAttr = 0x70;
constexpr u8 kStatusCharAttr = 0x13;
constexpr u8 kHelpKeyAttr = 0x1B;
constexpr u8 kHelpLabelAttr = 0x13;
constexpr u8 kStatusTrueChar = 251;
constexpr u8 kBreakpointChar = 254;
constexpr u8 kNextLineChar = 16;
constexpr u8 kBarChar = 179;

// The one debugger state shared by every function here: the rule viewed, the window top, the
// cursor line and column, the stop line, the view stack, the options, zoom and which screen is
// shown.
DebuggerState g_state;

// A command chosen from a menu, taken up by the key loop when the bar closes.
struct Pending {
    bool leave = false;
    DebugCommand command = DebugCommand::Run;
    u16 key = 0;
};
// Written by leave_with while a menu action runs; command_for_key reads it and resets it after
// run_menu returns.
Pending g_pending;

// Zoomed, the side frames are not drawn, so the text starts at column 0 and takes the full width.
int left_col() { return g_state.zoom ? 0 : 1; }
int text_width() { return g_state.zoom ? ui::kScreenCols : ui::kScreenCols - 2; }

bool is_call(const Line& l) {
    // Only call, while and not lines with a callee count, so Tab and show_line follow no other
    // rule-payload line.
    if (listing::payload_kind(l.word) != listing::kPayloadRule || l.callee == nullptr) return false;
    const uint8_t kind = listing::line_kind(l.word);
    return kind == listing::kLineCall || kind == listing::kLineWhile || kind == listing::kLineNot;
}

// The rule a call line names, found again by its name when it was deleted and made anew.
RuleNode* callee_of(const Line& l) {
    if (!is_call(l)) return nullptr;
    RuleNode* r = l.callee;
    if (!r->deleted()) return r;
    listing::Listing& listing = runtime::runtime_listing();
    RuleNode* found = listing.find_rule(r->name_view());
    return listing.found(found) ? found : nullptr;
}

// Steps along next from from to to; -1 when to lies above from or in another list.
int distance(const Line* from, const Line* to) {
    int n = 0;
    for (const Line* l = from; l != nullptr; l = l->next, ++n) {
        if (l == to) return n;
    }
    return -1;
}

// Scrolls the window so that the cursor line is visible.
void make_visible(const RuleNode& rule, Line*& top, const Line* cursor) {
    // A null top, or a top from another rule, restarts at the rule's first line. A cursor above
    // top pulls top to it. Then top moves down one line at a time until the cursor is within
    // rule_rows rows.
    if (top == nullptr || top->owner != &rule) top = rule.lines;
    if (cursor == nullptr) return;
    if (distance(top, cursor) < 0) top = const_cast<Line*>(cursor);
    while (distance(top, cursor) >= rule_rows() && top->next != nullptr) top = top->next;
}

void view(RuleNode& rule, Line* top, Line* cursor) {
    g_state.rule = &rule;
    // A null cursor falls back to the rule's first line.
    g_state.cursor = cursor != nullptr ? cursor : rule.lines;
    g_state.top = top;
    make_visible(rule, g_state.top, g_state.cursor);
}

void view_main() {
    listing::Listing& listing = runtime::runtime_listing();
    RuleNode* main = listing.find_main_rule();
    // Does nothing when the listing has no main rule.
    if (!listing.found(main)) return;
    view(*main, main->lines, main->lines);
}

std::string line_text(const Line& l) {
    // A screen name wins over a callee name, which wins over rendered code; a line with none of
    // them shows nothing.
    if (l.screen != nullptr) return l.screen->name;
    if (l.callee != nullptr) return std::string(l.callee->name_view());
    if (l.code != nullptr) {
        expr::ListingScope scope(runtime::runtime_listing());
        return expr::render_code_for_display(l.code_tokens(), &scope);
    }
    return {};
}

void fill_row(int y, int x, int count, u8 attr) {
    // A negative count draws nothing instead of building a huge string.
    ui::put_text(x, y, attr, std::string(static_cast<size_t>(std::max(count, 0)), ' '));
}

void draw_line_row(int y, const Line* l) {
    // Row layout from x: status character, connective label at x+1, breakpoint mark at x+4, kind
    // label at x+5, stop marker at x+12, text from x+13 cut to width-13. A null line leaves a
    // blank row.
    const int x = left_col();
    const int width = text_width();
    const bool is_cursor = l != nullptr && l == g_state.cursor;
    const u8 attr = is_cursor ? kCursorAttr : kLineAttr;
    fill_row(y, x, width, attr);
    if (l == nullptr) return;
    if (!l->empty()) {
        static constexpr u8 kStatusChars[] = {'?', kStatusTrueChar, 'X', '?'};
        ui::put_cell(x, y, is_cursor ? attr : kStatusCharAttr,
                     kStatusChars[listing::line_status(l->word) & 3]);
        ui::put_text(x + 1, y, attr, listing::kConnectiveLabels[listing::connective(l->word) & 3]);
        if (listing::breakpoint(l->word)) ui::put_cell(x + 4, y, attr, kBreakpointChar);
        const uint8_t kind = listing::line_kind(l->word);
        // Kinds beyond the label table get no label.
        if (kind < listing::kLineKindCount)
            ui::put_text(x + 5, y, attr, listing::kLineKindLabels[kind]);
        const std::string text = line_text(*l);
        ui::put_text(x + 13, y, attr,
                     std::string_view(text).substr(0, static_cast<size_t>(width - 13)));
    }
    // The stop marker is drawn even on an empty line.
    if (l == g_state.stop_line) ui::put_cell(x + 12, y, attr, kNextLineChar);
}

void draw_separator() {
    const auto& f = ui::frame_chars(0);
    ui::put_cell(0, kSeparatorRow, kFrameAttr, f[ui::kLeftTee]);
    ui::put_text(1, kSeparatorRow, kFrameAttr,
                 std::string(ui::kScreenCols - 2, static_cast<char>(f[ui::kHorizontal])));
    ui::put_cell(ui::kScreenCols - 1, kSeparatorRow, kFrameAttr, f[ui::kRightTee]);
    // The Level figure is the depth of the view stack; snprintf stays within the 24 bytes.
    char text[24];
    ui::put_text(45, kSeparatorRow, kFrameAttr, " Memory : ");
    std::snprintf(text, sizeof text, "%lu ", static_cast<unsigned long>(plat::dos::free_memory()));
    ui::put_text(55, kSeparatorRow, kFrameAttr, text);
    ui::put_text(66, kSeparatorRow, kFrameAttr, " Level : ");
    std::snprintf(text, sizeof text, "%u ", static_cast<unsigned>(g_state.view_stack.size()));
    ui::put_text(75, kSeparatorRow, kFrameAttr, text);
}

void draw_key_help() {
    const auto& f = ui::frame_chars(0);
    ui::put_cell(0, kBottomRow, kFrameAttr, f[ui::kBottomLeft]);
    ui::put_text(1, kBottomRow, kFrameAttr,
                 std::string(ui::kScreenCols - 2, static_cast<char>(f[ui::kBottom])));
    ui::put_cell(ui::kScreenCols - 1, kBottomRow, kFrameAttr, f[ui::kBottomRight]);
    struct Help {
        std::string_view key, label;
    };
    static constexpr Help kHelp[] = {
        {"F4", "-To here"}, {"F5", "-Zoom"},      {"F6", "-Switch"},     {"F7", "-Trace"},
        {"F8", "-Step"},    {"Ctrl-F4", "-Eval"}, {"Ctrl-F7", "-Watch"},
    };
    // Each entry starts with a space in the key attribute, and x moves on by the key and label
    // lengths.
    int x = 2;
    for (const Help& h : kHelp) {
        ui::put_text(x, kBottomRow, kHelpKeyAttr, " ");
        ui::put_text(x + 1, kBottomRow, kHelpKeyAttr, h.key);
        x += 1 + static_cast<int>(h.key.size());
        ui::put_text(x, kBottomRow, kHelpLabelAttr, h.label);
        x += static_cast<int>(h.label.size());
    }
    ui::put_text(x, kBottomRow, kHelpLabelAttr, " ");
}

void draw_rule_window() {
    const auto& f = ui::frame_chars(0);
    // Top frame with the rule's name.
    ui::put_cell(0, kTitleRow, kHeaderAttr, f[ui::kTopLeft]);
    ui::put_text(1, kTitleRow, kHeaderAttr,
                 std::string(ui::kScreenCols - 2, static_cast<char>(f[ui::kTop])));
    ui::put_cell(ui::kScreenCols - 1, kTitleRow, kHeaderAttr, f[ui::kTopRight]);
    if (g_state.rule != nullptr)
        ui::draw_title(g_state.rule->name_view(), 0, kTitleRow, ui::kScreenCols - 1, kHeaderAttr,
                       kHeaderAttr);
    const int rows = rule_rows();
    const Line* l = g_state.top;
    // Rows past the rule's last line are drawn blank, since l stays null once the list ends.
    for (int r = 0; r < rows; ++r) {
        const int y = kFirstLineRow + r;
        if (!g_state.zoom) {
            ui::put_cell(0, y, kFrameAttr, f[ui::kLeft]);
            ui::put_cell(ui::kScreenCols - 1, y, kFrameAttr, f[ui::kRight]);
        }
        draw_line_row(y, l);
        if (l != nullptr) l = l->next;
    }
    if (!g_state.zoom) draw_separator();
    draw_key_help();
}

void draw_watches() {
    const auto& f = ui::frame_chars(0);
    // The rows between the separator and the bottom frame are cleared before the watches draw over
    // them.
    for (int y = kSeparatorRow + 1; y < kBottomRow; ++y) {
        ui::put_cell(0, y, kFrameAttr, f[ui::kLeft]);
        fill_row(y, 1, ui::kScreenCols - 2, kLineAttr);
        ui::put_cell(ui::kScreenCols - 1, y, kFrameAttr, f[ui::kRight]);
    }
    draw_watch_window(kSeparatorRow + 1, kBottomRow - kSeparatorRow - 1);
    draw_separator();
}

int menu_file();
int menu_debug();
int menu_lists();
int menu_options();

// The order gives the item indices that each menu passes to pull_down for its column.
constexpr ui::MenuItem kMenuItems[] = {
    {"File", k::kAltF, menu_file},
    {"Debug", ui::key::kAltD, menu_debug},
    {"Lists", k::kAltL, menu_lists},
    {"Options", k::kAltO, menu_options},
};

ui::MenuBar& menu_bar() {
    // Built once, on first use.
    static ui::MenuBar bar = [] {
        ui::MenuBar b;
        b.col = 0;
        b.row = kMenuRow;
        b.items = kMenuItems;
        return b;
    }();
    return bar;
}

void draw_header() {
    for (int y = kMenuRow; y <= kTitleRow; ++y) fill_row(y, 0, ui::kScreenCols, kHeaderAttr);
    for (int x : {50, 65, 79}) ui::put_cell(x, kMenuRow, kBarAttr, kBarChar);
    // -1 draws the bar with no item highlighted.
    ui::menu_bar_draw(menu_bar(), -1);
}

void draw_screen() {
    for (int y = 0; y < ui::kScreenRows; ++y) fill_row(y, 0, ui::kScreenCols, kLineAttr);
    draw_header();
    draw_rule_window();
    if (!g_state.zoom) draw_watches();
    // drawn lets debugger_stop redraw only the header on later stops.
    g_state.drawn = true;
}

void swap_images() {
    // swap_memory exchanges the visible page with the image kept in other, so each call flips
    // which screen shows, and debugger_displayed follows it.
    ui::swap_memory(plat::mem::video_page(), g_state.other);
    g_state.debugger_displayed = !g_state.debugger_displayed;
}

void show_user_screen() {
    // Swaps only while the debugger shows, so a repeated call never brings it back.
    if (g_state.debugger_displayed) swap_images();
}

void apply_options() {
    ui::state().beep_on = g_state.options.beep;
    ui::state().exploding = g_state.options.exploding;
    expr::apply_function_case(g_state.options.function_case_upper ? expr::FunctionCase::Upper
                                                                  : expr::FunctionCase::Lower);
}

// Alt-X, and "Quit" with exit code 0: the user's screen and cursor come back, the exit routines
// close the tables (and, with return to the editor, start it).
[[noreturn]] void quit(int code) {
    show_user_screen();
    ui::cursor_set_shape(g_state.saved_cursor);
    std::exit(code);
}

void quit_from_toolkit() {
    // Hook for the toolkit's quit: exit code 1, and the saved cursor shape is not restored.
    show_user_screen();
    std::exit(1);
}

// ---- Moving around ----

int text_length(const Line* l) {
    return l == nullptr || l->empty() ? 0 : static_cast<int>(line_text(*l).size());
}

void clamp_column() {
    // The column stays within the line's text and within width-14; at width 78 the column is at
    // most 64.
    const int max = std::min(text_length(g_state.cursor), text_width() - 14);
    g_state.column = std::clamp(g_state.column, 0, std::max(max, 0));
}

// The text cursor at the cursor line's text column (the word there is what the lists offer).
void place_cursor() {
    // Nothing is placed while the cursor line is outside the window.
    const int row = distance(g_state.top, g_state.cursor);
    if (row < 0 || row >= rule_rows()) return;
    clamp_column();
    ui::cursor_set_pos(left_col() + 13 + g_state.column, kFirstLineRow + row);
}

void move_lines(int n) {
    Line* c = g_state.cursor;
    if (c == nullptr) return;
    // Stops at the rule's first or last line when fewer than n lines remain.
    for (; n > 0 && c->next != nullptr; --n) c = c->next;
    for (; n < 0 && c->prev != nullptr; ++n) c = c->prev;
    g_state.cursor = c;
    make_visible(*g_state.rule, g_state.top, c);
}

// PgUp and PgDn: the window and the cursor move by one window height; the window stops at the
// rule's first line and at the last full window.
void page(int direction) {
    const int rows = rule_rows();
    Line* top = g_state.top;
    if (top == nullptr) return;
    for (int i = 0; i < rows; ++i) {
        if (direction < 0 && top->prev != nullptr) top = top->prev;
        if (direction > 0) {
            int below = 0;
            // The top moves down only while rows lines follow it, so the window stays full. The
            // cursor then moves by the same count, which may scroll further.
            for (const Line* l = top->next; l != nullptr && below < rows; l = l->next) ++below;
            if (below >= rows) top = top->next;
        }
    }
    g_state.top = top;
    move_lines(direction * rows);
}

Line* last_shown() {
    Line* l = g_state.top;
    // The last line in the window, or the rule's last line when it is shorter than the window.
    for (int r = 1; l != nullptr && l->next != nullptr && r < rule_rows(); ++r) l = l->next;
    return l;
}

void tab_into_call() {
    Line* c = g_state.cursor;
    // Nothing happens on a non-call line or when the view stack is full. The entry pushed lets
    // tab_back return to the call line and its window.
    if (c == nullptr || g_state.view_stack.size() >= kViewStackSize) return;
    RuleNode* callee = callee_of(*c);
    if (callee == nullptr) return;
    g_state.view_stack.push_back({c, g_state.top});
    view(*callee, callee->lines, callee->lines);
    g_state.column = 0;
}

void tab_back() {
    if (g_state.view_stack.empty()) {
        // With nothing to return to, Shift-Tab shows the main rule from its top.
        view_main();
    } else {
        const ViewEntry e = g_state.view_stack.back();
        g_state.view_stack.pop_back();
        // Returns to the rule holding the call line, with the cursor on that call.
        view(*e.call->owner, e.top, e.call);
    }
    g_state.column = 0;
}

// ---- Commands ----

bool to_here() {
    Line* c = g_state.cursor;
    // Without a line to run to, the error is raised and false keeps the caller from leaving. The
    // stop-here flag of the rule holding the current stop line is cleared before run_to is set.
    if (c == nullptr || c->empty()) {
        runtime::raise_runtime_error(runtime::kErrNoBreakpointHere);
        return false;
    }
    if (g_state.stop_line != nullptr && g_state.stop_line->owner != nullptr)
        g_state.stop_line->owner->flags &= static_cast<uint16_t>(~listing::kRuleStopHere);
    runtime::executor_state().run_to = c;
    return true;
}

// An empty line is never executed, so a breakpoint there could never stop a run.
void toggle_breakpoint(bool set_only) {
    Line* c = g_state.cursor;
    if (c == nullptr || c->empty()) return;
    // The menu item always sets the breakpoint (set_only); Ctrl-F8 flips it with xor.
    c->word = static_cast<uint16_t>(set_only ? c->word | listing::kWordBreakpoint
                                             : c->word ^ listing::kWordBreakpoint);
}

std::string word_under_cursor() {
    // The text cursor is placed first, because word_at_cursor reads the word at the cursor.
    place_cursor();
    return ui::word_at_cursor();
}

void function_list() {
    place_cursor();
    (void)expr::show_function_list();
}

void variable_list() { (void)expr::show_variable_list(runtime::runtime_listing()); }

void show_user_until_key() {
    // The first swap shows the user's screen, the second brings the debugger back after any key.
    swap_images();
    (void)ui::get_key();
    swap_images();
}

// ---- Menus ----

// A pull-down under its bar item; the chosen index, or -1 (Left, Right and the bar's hot keys close
// it, and the bar goes on with them).
int pull_down(int item, std::span<const std::string_view> items) {
    ui::ListDescriptor d;
    // Opens under its own bar item, on the row below the bar.
    d.col = static_cast<u8>(ui::menu_item_col(menu_bar(), item));
    d.row = static_cast<u8>(kMenuRow + 1);
    d.search_mode = ui::kSearchPick;
    d.flags = ui::kListExplodes;
    ui::apply_scheme(d, ui::state().scheme, ui::Program::Runtime);
    return ui::pick_list(items, d);
}

int leave_with(DebugCommand command, u16 key) {
    // Returning 1 ends run_menu's loop, and the pending command then leaves the stop.
    g_pending = {true, command, key};
    return 1;
}

int menu_file() {
    static constexpr std::string_view kItems[] = {"Return to editor", "OS shell", "Quit"};
    // quit never returns, so cases 0 and 2 do not fall through. After "OS shell" the menu ends; 0
    // lets the bar act on the key that closed the list.
    switch (pull_down(0, kItems)) {
        case 0:
            runtime::run_options().return_to_editor = true;
            runtime::runtime_screen_file().close(false);
            quit(0);
        case 1: os_shell(); return 1;
        case 2: runtime::runtime_screen_file().close(false); quit(0);
        default: return 0;
    }
}

bool ask_animate_delay() {
    // The box shows milliseconds as tenths (delay/100). Only Enter accepts, and the value is
    // clamped and truncated: 2.7 gives 2, stored as 200 ms.
    const double tenths = ui::number_box(-1, 10, 5, 0, "Animate delay (10ths of sec)",
                                         g_state.options.animate_delay_ms / 100.0);
    if (ui::state().last_key != ui::key::kEnter) return false;
    const double clamped = std::clamp(tenths, 0.0, static_cast<double>(kMaxAnimateTenths));
    g_state.options.animate_delay_ms = static_cast<unsigned>(clamped) * 100u;
    return true;
}

int menu_debug() {
    static constexpr std::string_view kItems[] = {"Watch", "Evaluate",  "Run",        "Step",
                                                  "Trace", "Halt here", "Breakpoint", "Animate"};
    switch (pull_down(1, kItems)) {
        case 0: add_watch(""); return 1;
        case 1: evaluate_window(""); return 1;
        case 2: return leave_with(DebugCommand::Run, k::kF9);
        case 3: return leave_with(DebugCommand::Step, k::kF8);
        case 4: return leave_with(DebugCommand::Trace, k::kF7);
        case 5:
            // Halt here leaves only if to_here accepted the cursor line.
            if (!to_here()) return 1;
            return leave_with(DebugCommand::ToHere, k::kF4);
        case 6: toggle_breakpoint(true); return 1;
        case 7:
            // Animate leaves only once a delay was accepted; it then traces with animation on,
            // recorded as Alt-F4.
            if (!ask_animate_delay()) return 1;
            runtime::executor_state().animate = true;
            return leave_with(DebugCommand::Trace, k::kAltF4);
        default: return 0;
    }
}

int menu_lists() {
    static constexpr std::string_view kItems[] = {
        "Rule list",     "Screen list",   "Unused rule list", "Unused screen list",
        "Variable list", "Function list", "Call stack"};
    switch (pull_down(2, kItems)) {
        case 0: show_rule_list(); return 1;
        case 1: show_screen_list(); return 1;
        case 2: show_unused_rule_list(); return 1;
        case 3: show_unused_screen_list(); return 1;
        case 4: variable_list(); return 1;
        case 5: function_list(); return 1;
        case 6: show_call_stack(); return 1;
        default: return 0;
    }
}

int menu_options() {
    Options& o = g_state.options;
    // The "on " and "off" labels have the same width, so item widths do not change between
    // openings.
    const std::string beep = std::string("Beep ") + (o.beep ? "on " : "off");
    const std::string fcase =
        std::string("Function ") + (o.function_case_upper ? "upper" : "lower") + " case";
    const std::string exploding = std::string("Exploding windows ") + (o.exploding ? "on " : "off");
    static constexpr std::string_view kSwap[] = {"None  ", "Smart ", "Always"};
    const std::string swap = "Screen swap: " + std::string(kSwap[static_cast<int>(o.swap)]);
    const std::string_view items[] = {"Load macros", "Save macros",   beep, fcase, exploding,
                                      swap,          "Repaint screen"};
    // Toggles fall through to apply_options; the macro and repaint items return without it.
    switch (pull_down(3, items)) {
        case 0: ui::load_macros(); return 1;
        case 1: ui::save_macros(); return 1;
        case 2: o.beep = !o.beep; break;
        case 3: o.function_case_upper = !o.function_case_upper; break;
        case 4: o.exploding = !o.exploding; break;
        // Cycles None, Smart, Always and back to None.
        case 5: o.swap = static_cast<SwapMode>((static_cast<int>(o.swap) + 1) % 3); break;
        case 6: draw_screen(); return 1;
        default: return 0;
    }
    apply_options();
    return 1;
}

// The bar opened by one of its hot keys: its pull-down at once, Left and Right move to the
// neighbour's, Esc closes it.
void run_menu(u16 hot) {
    ui::MenuBar& bar = menu_bar();
    const int n = static_cast<int>(bar.items.size());
    int item = 0;
    while (item < n && bar.items[item].hotkey != hot) ++item;
    if (item == n) return;
    auto& s = ui::state();
    const ui::MenuBar* outer = s.active_bar;
    s.active_bar = &bar;
    for (;;) {
        ui::menu_bar_draw(bar, item);
        // Cleared so a key from before the action is not taken for the one that closed the
        // pull-down.
        s.last_key = 0;
        // A non-zero action ends the loop; otherwise the key that closed the pull-down decides:
        // Left and Right wrap around, a bar click or another hot key picks that item, and anything
        // else closes the bar.
        if (bar.items[item].action() != 0) break;
        const u16 last = s.last_key;
        if (last == ui::key::kLeft) {
            item = (item + n - 1) % n;
        } else if (last == ui::key::kRight) {
            item = (item + 1) % n;
        } else if (last == ui::key::kMouse) {
            // A click on the bar closed the pull-down: the item clicked opens next.
            const int clicked = ui::menu_item_clicked(bar);
            if (clicked < 0) break;
            item = clicked;
        } else {
            int next = 0;
            while (next < n && bar.items[next].hotkey != last) ++next;
            if (next == n) break;
            item = next;
        }
    }
    s.active_bar = outer;
    ui::menu_bar_draw(bar, -1);
}

// ---- Leaving ----

bool calls_screen_function(std::span<const uint8_t> tokens) {
    size_t offset = 0;
    expr::Token t;
    // Scans until the end token or a token that cannot be read; true at the first function whose
    // screen flag is set.
    while (offset < tokens.size() && expr::read_token(tokens, offset, t)) {
        if (t.code == expr::TK_END) break;
        // The operand is checked against kFunctionCount before the flag table is read.
        if (t.code == expr::TK_FUNC && t.operand < expr::kFunctionCount &&
            expr::function_screen_flag(t.operand) != 0)
            return true;
        offset = t.next;
    }
    return false;
}

// Waits the animate delay; a key pressed meanwhile ends the animation (the run stops at the next
// line) and is used up.
void animate_pause() {
    const unsigned delay = g_state.options.animate_delay_ms;
    // Waits only when no key is ready; a key then ends the animation and is consumed.
    if (ui::key_ready() == 0) (void)plat::kbd::wait(static_cast<int>(delay));
    if (ui::key_ready() != 0) {
        runtime::executor_state().animate = false;
        (void)ui::get_key();
    }
}

// Declared ahead because a click on the bar is handled as that item's hot key.
bool command_for_key(u16 key, DebugCommand& command);

// A click or wheel turn while stopped: the wheel moves the cursor line, a click on a line of the
// rule window puts the cursor there (at the column clicked), one on the bar opens that menu, one
// in the watch window gives it the focus with that watch selected.
bool rule_window_mouse(DebugCommand& command) {
    if (const int turn = ui::mouse_wheel()) {
        // Each wheel step moves the cursor three lines.
        move_lines(3 * turn);
        return false;
    }
    if (!ui::mouse_click()) return false;
    const int row = ui::mouse().row;
    const ui::MenuBar& bar = menu_bar();
    if (const int item = ui::menu_item_clicked(bar); item >= 0)
        return command_for_key(bar.items[static_cast<size_t>(item)].hotkey, command);
    if (row >= kFirstLineRow && row < kFirstLineRow + rule_rows()) {
        Line* l = g_state.top;
        // Walks from the window's top line to the clicked row; a click below the rule's last line
        // changes nothing.
        for (int r = kFirstLineRow; r < row && l != nullptr; ++r) l = l->next;
        if (l == nullptr) return false;
        g_state.cursor = l;
        // The column is taken from the text start; clamp_column limits it later.
        g_state.column = std::max(0, ui::mouse().col - (left_col() + 13));
        return false;
    }
    // Clicks in the watch window count only unzoomed and when there are watches.
    if (!g_state.zoom && row > kSeparatorRow && row < kBottomRow && watch_count() > 0) {
        ui::mouse_again();
        switch_to_watch_window();
    }
    return false;
}

bool command_for_key(u16 key, DebugCommand& command) {
    // True only for keys that end the stop (trace, step, run, run to end, to here, animate) and
    // for menu choices made through leave_with. Every other key acts and returns false, so the key
    // loop redraws and waits again.
    switch (key) {
        case k::kF7:
        case k::kSpace: command = DebugCommand::Trace; return true;
        case k::kF8: command = DebugCommand::Step; return true;
        case k::kF9: command = DebugCommand::Run; return true;
        case k::kCtrlF9: command = DebugCommand::RunEnd; return true;
        case k::kF4:
            if (!to_here()) return false;
            command = DebugCommand::ToHere;
            return true;
        case k::kAltF4:
            runtime::executor_state().animate = true;
            command = DebugCommand::Trace;
            return true;
        case k::kCtrlF8: toggle_breakpoint(false); return false;
        case k::kF5: toggle_zoom(); return false;
        case k::kF6:
            if (watch_count() > 0) switch_to_watch_window();
            return false;
        case k::kCtrlF4:
        case k::kCtrlE: evaluate_window(word_under_cursor()); return false;
        case k::kCtrlF7:
        case k::kCtrlW: add_watch(word_under_cursor()); return false;
        case k::kAltF5: show_user_until_key(); return false;
        case k::kShiftF2:
        case k::kAltZ: show_rule_list(); return false;
        case k::kShiftF3:
        case k::kAltS: show_screen_list(); return false;
        case k::kShiftF4:
        case k::kAltU: show_unused_rule_list(); return false;
        case k::kShiftF5: show_unused_screen_list(); return false;
        case k::kShiftF6:
        case k::kAltV: variable_list(); return false;
        case k::kShiftF7:
        case k::kCtrlF: function_list(); return false;
        case k::kCtrlF3: show_call_stack(); return false;
        case ui::key::kTab: tab_into_call(); return false;
        case ui::key::kShiftTab: tab_back(); return false;
        case k::kCtrlO:
            if (g_state.stop_line != nullptr) show_line(*g_state.stop_line);
            return false;
        case ui::key::kUp: move_lines(-1); return false;
        case ui::key::kDown: move_lines(1); return false;
        case ui::key::kPgUp: page(-1); return false;
        case ui::key::kPgDn: page(1); return false;
        case ui::key::kCtrlHome: g_state.cursor = g_state.top; return false;
        case ui::key::kCtrlEnd: g_state.cursor = last_shown(); return false;
        case k::kCtrlPgUp:
            if (g_state.rule != nullptr)
                view(*g_state.rule, g_state.rule->lines, g_state.rule->lines);
            return false;
        case ui::key::kLeft: --g_state.column; return false;
        case ui::key::kRight: ++g_state.column; return false;
        case ui::key::kHome: g_state.column = 0; return false;
        case ui::key::kEnd: g_state.column = text_length(g_state.cursor); return false;
        case k::kAltF:
        case ui::key::kAltD:
        case k::kAltL:
        case k::kAltO:
            run_menu(key);
            if (g_pending.leave) {
                command = g_pending.command;
                g_pending = {};
                return true;
            }
            return false;
        // quit never returns.
        case ui::key::kAltX: quit(1);
        case ui::key::kMouse: return rule_window_mouse(command);
        default: return false;
    }
}

}  // namespace

DebuggerState& debugger_state() { return g_state; }

int rule_rows() {
    // With the bottom frame on row 24, zoomed gives 22 rows and unzoomed 13.
    return g_state.zoom ? kBottomRow - kFirstLineRow : kSeparatorRow - kFirstLineRow;
}

void show_line(Line& line) {
    g_state.cursor = &line;
    g_state.column = 0;
    // The view stack is rebuilt from the call path, so Shift-Tab walks back from the line toward
    // the main rule.
    g_state.view_stack.clear();
    listing::Listing& listing = runtime::runtime_listing();
    RuleNode* main = listing.find_main_rule();
    RuleNode* target = line.owner;
    if (target == nullptr) return;
    if (!listing.found(main) || target == main) {
        view(*target, target->lines, &line);
        return;
    }
    // Depth first from "Main Program" through the call lines in line order, each rule once, on an
    // explicit stack: call paths can be as deep as the rule stack.
    struct Frame {
        RuleNode* rule;
        Line* next;
        Line* via;
    };
    // The marks make each rule visited once, so recursive calls cannot loop forever.
    listing.rules.set_marks(0);
    std::vector<Frame> frames{{main, main->lines, nullptr}};
    main->mark = 1;
    bool found = false;
    while (!frames.empty() && !found) {
        Frame& f = frames.back();
        // Skips lines that are not calls or that call a rule already visited.
        while (f.next != nullptr) {
            RuleNode* callee = callee_of(*f.next);
            if (callee != nullptr && callee->mark == 0) break;
            f.next = f.next->next;
        }
        if (f.next == nullptr) {
            frames.pop_back();
            continue;
        }
        Line* call = f.next;
        f.next = call->next;
        RuleNode* callee = callee_of(*call);
        callee->mark = 1;
        frames.push_back({callee, callee->lines, call});
        // When found, frames holds the path from the main rule down to the target.
        found = callee == target;
    }
    if (found) {
        // frames[0] is the main rule with no call line, so the entries start at 1. Only the
        // deepest kViewStackSize entries are kept: with 10 frames and a limit of 4, first is 6 and
        // frames 6 to 9 are pushed.
        const size_t first =
            frames.size() > kViewStackSize + 1 ? frames.size() - kViewStackSize : 1;
        for (size_t i = first; i < frames.size(); ++i) {
            Line* call = frames[i].via;
            // Each entry's top is scrolled so the call line shows when Shift-Tab returns to it.
            Line* top = call->owner->lines;
            make_visible(*call->owner, top, call);
            g_state.view_stack.push_back({call, top});
        }
    }
    // A target not reachable from the main rule is shown with an empty view stack.
    view(*target, target->lines, &line);
}

bool swaps_to_user(const Line& line, DebugCommand command) {
    switch (g_state.options.swap) {
        case SwapMode::Always: return true;
        case SwapMode::None: return false;
        case SwapMode::Smart: break;
    }
    // Under Smart, run-like commands always show the user's screen. An empty line never does, and
    // Step does on any other line. Trace does only on lines that are not rule calls, and on code
    // lines only when a screen function is called.
    if (command == DebugCommand::Run || command == DebugCommand::RunEnd ||
        command == DebugCommand::ToHere)
        return true;
    if (line.empty()) return false;
    if (command != DebugCommand::Trace) return true;
    const uint8_t payload = listing::payload_kind(line.word);
    if (payload == listing::kPayloadRule) return false;
    if (listing::is_code_payload(payload)) return calls_screen_function(line.code_tokens());
    return true;
}

DebugCommand debugger_stop(Line& line) {
    // Called at each stop. The first stop copies the run options into the debugger's options and
    // applies them once.
    g_state.saved_cursor = ui::cursor_get_shape();
    if (!g_state.options_applied) {
        const runtime::RunOptions& o = runtime::run_options();
        g_state.options.beep = o.beep;
        g_state.options.function_case_upper = o.function_case_upper;
        g_state.options.exploding = o.exploding_windows;
        g_state.options_applied = true;
        apply_options();
        ui::apply_scheme(menu_bar(), ui::state().scheme);
        expr::set_list_capacity(o.dictionary_size);
    }
    // The toolkit's state is set up after the debugger is installed.
    ui::state().hooks.quit = quit_from_toolkit;
    // Swaps only when the user's screen is showing.
    if (!g_state.debugger_displayed) swap_images();
    g_state.stop_line = &line;
    show_line(line);
    // The first stop draws everything; later stops redraw only the header, since the loop below
    // redraws the rule and watch windows.
    if (!g_state.drawn) {
        draw_screen();
    } else {
        draw_header();
    }

    // Starts as the last command, so an animated stop repeats it without a key.
    DebugCommand command = g_state.last_command;
    for (;;) {
        draw_rule_window();
        if (!g_state.zoom) draw_watches();
        // During animation the stop pauses once and leaves without reading a key.
        if (runtime::executor_state().animate) {
            animate_pause();
            break;
        }
        place_cursor();
        ui::cursor_set_shape(ui::kCursorOverwrite);
        const u16 key = ui::get_key();
        ui::cursor_hide();
        if (command_for_key(key, command)) {
            g_state.last_key = key;
            break;
        }
    }
    // Remembered so the next animated stop repeats this command.
    g_state.last_command = command;
    if (swaps_to_user(line, command)) {
        show_user_screen();
    }
    ui::cursor_set_shape(g_state.saved_cursor);
    return command;
}

void debugger_run_end() {
    // Watches and view pointers are cleared, so the next run starts with no rule viewed.
    show_user_screen();
    clear_watches();
    g_state.rule = nullptr;
    g_state.top = nullptr;
    g_state.cursor = nullptr;
    g_state.stop_line = nullptr;
    g_state.view_stack.clear();
}

void install_debugger() {
    runtime::set_debugger_entry(debugger_stop);
    runtime::set_run_end_hook(debugger_run_end);
    runtime::set_editor_start(start_editor);
    // Reports false for a variable without storage; otherwise the string's text is copied into
    // text, or the number is read.
    expr::set_value_reader([](listing::Variable& v, double& number, std::string& text) {
        if (v.value == nullptr) return false;
        if (v.is_string()) {
            text = runtime::string_value(v);
        } else {
            number = *runtime::number_value(v);
        }
        return true;
    });
}

void repaint_screen() { draw_screen(); }

void toggle_zoom() {
    g_state.zoom = !g_state.zoom;
    // rule_rows changes with zoom, so the window is scrolled again to keep the cursor line
    // visible.
    if (g_state.rule != nullptr) make_visible(*g_state.rule, g_state.top, g_state.cursor);
    draw_screen();
}

void show_user_screen_until_key() { show_user_until_key(); }

void draw_memory_indicator() {
    // The memory figure lives on the separator, which is not drawn while zoomed.
    if (!g_state.zoom) draw_separator();
}

void quit_program(int code) { quit(code); }

void reset_debugger() {
    clear_watches();
    // g_pending is reset as well, so no command chosen before the reset leaves a later stop.
    g_state = DebuggerState{};
    g_pending = {};
}

}  // namespace zant::debugger
