// The watch window, the Evaluate window and the debugger's lists.
#include "runtime/debugger/debugger_windows.h"

#include <algorithm>
#include <cstring>

#include "common/expr/code_block.h"
#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/expr/number_format.h"
#include "common/expr/render.h"
#include "common/ui/compile_error.h"
#include "common/ui/dialogs.h"
#include "common/ui/dos_shell.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/dos.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/debugger/debugger.h"
#include "runtime/program/startup.h"

namespace zant::debugger {

namespace {

using listing::Line;
using listing::RuleNode;
using ui::u16;
using ui::u8;

namespace k = ui::key;

constexpr u8 kLineAttr = 0x07;
constexpr u8 kSelectedAttr = 0x70;

// What the debugger shows (compiler errors, errors of an evaluation) is shown even where the
// knowledge base has switched its errors off, and is not the last error its ER functions read: both
// are put back when the guard ends.
class DebuggerErrors {
  public:
    DebuggerErrors()
        : display_(runtime::error_display()),
          text_(ui::state().last_error),
          number_(ui::state().last_error_number) {
        runtime::set_error_display(true);
    }
    ~DebuggerErrors() {
        runtime::set_error_display(display_);
        ui::state().last_error = text_;
        ui::state().last_error_number = number_;
    }
    DebuggerErrors(const DebuggerErrors&) = delete;
    DebuggerErrors& operator=(const DebuggerErrors&) = delete;

  private:
    bool display_;
    std::string text_;
    int number_;
};

runtime::Value evaluate_shown(std::span<const uint8_t> tokens) {
    DebuggerErrors shown;
    return runtime::evaluate_value(tokens);
}

void show_compiler_error(const expr::Compiler& compiler, int field_x, int field_y) {
    DebuggerErrors shown;
    ui::set_error_field(field_x, field_y);
    (void)ui::show_compile_error(compiler);
}

// ---- Watches ----

// The watches live in the debugger's own memory, apart from the listing's pool: a LOAD or the end
// of the run discards the listing their code refers to, and clears them with it.
struct Watches {
    std::vector<std::vector<uint8_t>> codes;  // token streams, each ending with TK_END
    size_t selected = 0;
    size_t first_shown = 0;
    bool focus = false;
};
Watches g_watches;

int shown_rows() { return debugger_state().zoom ? kZoomedWatchRows : kWatchRows; }

// Scrolls so that the selected watch is shown, and so that no row stays blank while earlier
// watches are out of sight (after a delete, or when zooming gives the window more rows).
void keep_selected_visible() {
    const size_t rows = static_cast<size_t>(shown_rows());
    const size_t count = g_watches.codes.size();
    if (g_watches.selected < g_watches.first_shown) g_watches.first_shown = g_watches.selected;
    if (g_watches.selected >= g_watches.first_shown + rows)
        g_watches.first_shown = g_watches.selected + 1 - rows;
    if (g_watches.first_shown + rows > count)
        g_watches.first_shown = count > rows ? count - rows : 0;
}

std::string render(std::span<const uint8_t> tokens) {
    expr::ListingScope scope(runtime::runtime_listing());
    return expr::render_code(tokens, &scope);
}

// The value an expression has now, with errors reported as in a run.
runtime::Value value_of(std::span<const uint8_t> tokens) { return runtime::evaluate_value(tokens); }

void draw_watch_row(int x, int y, int width, size_t index) {
    const std::vector<uint8_t>& code = g_watches.codes[index];
    const runtime::Value v = value_of(code);
    const bool is_string = v.tag == runtime::TAG_STRING;
    const std::string text = watch_text(render(code), is_string, v.number, v.text, width);
    const bool selected = g_watches.focus && index == g_watches.selected;
    std::string row = text;
    row.resize(static_cast<size_t>(width), ' ');
    ui::put_text(x, y, selected ? kSelectedAttr : kLineAttr, row);
}

// The watch window with the focus, zoomed: it takes the whole screen below the menu bar.
void draw_focused() {
    if (debugger_state().zoom) {
        draw_watch_window(1, kZoomedWatchRows);
    } else {
        repaint_screen();
    }
}

// The token bytes of a compiled stream up to (without) its TK_END.
std::span<const uint8_t> without_end(std::span<const uint8_t> tokens) {
    size_t offset = 0;
    expr::Token t;
    while (offset < tokens.size() && expr::read_token(tokens, offset, t)) {
        if (t.code == expr::TK_END) break;
        offset = t.next;
    }
    return tokens.first(std::min(offset, tokens.size()));
}

std::vector<uint8_t> with_end(std::span<const uint8_t> tokens) {
    std::vector<uint8_t> out(tokens.begin(), tokens.end());
    const std::span<const uint8_t> body = without_end(out);
    out.resize(body.size());
    out.push_back(expr::TK_END);
    return out;
}

// Input-line column where the compiler's errors point (the box of text_box at column 4).
constexpr int kWatchInputX = 4;
constexpr int kWatchInputRow = 10;
constexpr int kWatchInputWidth = 70;

int compile_watch(std::string_view text, void* arg) {
    auto* compiler = static_cast<expr::Compiler*>(arg);
    if (compiler->compile_value(text, expr::kValueAny) != 0) return 1;
    show_compiler_error(*compiler, kWatchInputX + 1, kWatchInputRow + 1);
    return 0;
}

// ---- Lists ----

void print_name(void* stream, std::string_view name) {
    auto* out = static_cast<plat::dos::Stream*>(stream);
    (void)out->write(std::string(name) + "\n");
}

// A list of `names` in the shared descriptor `which`; choosing only closes it.
void show_names(int which, std::span<const std::string_view> names, std::string_view title = {}) {
    ui::ListDescriptor& d = ui::shared_list(which);
    if (!title.empty()) d.title = title;
    d.on_move = nullptr;
    d.printer = print_name;
    d.keys = {};
    d.current = std::min<u16>(d.current, static_cast<u16>(names.size() - 1));
    (void)ui::pick_list(names, d);
}

// Entries a list may hold: the list buffer's, less its end mark.
size_t list_room() {
    const size_t size = runtime::run_options().dictionary_size;
    return size > 0 ? size - 1 : 0;
}

void no_entries(u16 message) { ui::show_message_number(ui::toolkit_messages(), message); }

// ---- Evaluate window ----

constexpr int kEvalWidth = 56;
constexpr int kEvalHeight = 11;
constexpr u8 kEvalAttr = 0x1F;
constexpr u8 kEvalFieldAttr = 0x1E;
constexpr u8 kNewValueOn = 0x1B;
constexpr u8 kNewValueOff = 0x13;
constexpr int kEvalFieldWidth = 50;
constexpr size_t kResultTextWidth = 48;
// Field positions inside the frame: label row, then the field below it.
constexpr int kEvalRow = 2, kResultRow = 5, kNewRow = 8, kFieldCol = 3;

int g_eval_x = 7, g_eval_y = 3;

void draw_eval_field(int row, std::string_view text, u8 attr) {
    std::string cells(text.substr(0, kEvalFieldWidth));
    cells.resize(kEvalFieldWidth, ' ');
    ui::put_text(g_eval_x + kFieldCol, g_eval_y + row, attr, cells);
}

void draw_eval_window(bool new_value_on) {
    ui::draw_box(g_eval_x, g_eval_y, kEvalWidth - 1, kEvalHeight - 1, kEvalAttr, 0);
    ui::put_text(g_eval_x + kFieldCol, g_eval_y + kEvalRow - 1, kEvalAttr, "Evaluate");
    ui::put_text(g_eval_x + kFieldCol, g_eval_y + kResultRow - 1, kEvalAttr, "Result");
    ui::put_text(g_eval_x + kFieldCol, g_eval_y + kNewRow - 1,
                 new_value_on ? kNewValueOn : kNewValueOff, "New Value");
}

std::string result_text(const runtime::Value& v) {
    if (v.tag != runtime::TAG_STRING) return expr::format_number(v.number);
    return "\"" + std::string(std::string_view(v.text).substr(0, kResultTextWidth)) + "\"";
}

// Edits one of the window's fields; Scroll Lock moves the window meanwhile.
u16 edit_eval_field(int row, std::string& text, ui::SavedRect& under, unsigned flags = 0) {
    for (;;) {
        const u16 key = ui::edit_text(g_eval_x + kFieldCol, g_eval_y + row,
                                      static_cast<int>(expr::kMaxSourceLength), kEvalFieldWidth,
                                      kEvalFieldAttr, text, ui::kEditMovable | flags);
        if (key == ui::key::kMouse) {
            // Clicks beside the field leave it be; the top frame drags the window.
            if (ui::drag_window(g_eval_x, g_eval_y, kEvalWidth - 1, kEvalHeight - 1, under.bytes()))
                under.move_to(g_eval_x, g_eval_y);
            continue;
        }
        if (key != ui::key::kScrollLock) return key;
        ui::move_window(g_eval_x, g_eval_y, kEvalWidth - 1, kEvalHeight - 1, under.bytes());
        under.move_to(g_eval_x, g_eval_y);
    }
}

}  // namespace

// ---- Watch window ----

int watch_count() { return static_cast<int>(g_watches.codes.size()); }

std::string watch_text(std::string_view expression, bool is_string, double number,
                       std::string_view text, int width) {
    std::string out = std::string(expression) + ": ";
    if (!is_string)
        return (out + expr::format_number(number)).substr(0, static_cast<size_t>(width));
    const int room = width - static_cast<int>(out.size()) - 2;
    if (room < 0) return (out + "\"").substr(0, static_cast<size_t>(width));
    return out + "\"" + std::string(text.substr(0, static_cast<size_t>(room))) + "\"";
}

void draw_watch_window(int top_row, int rows) {
    const bool zoom = debugger_state().zoom;
    const int x = zoom ? 0 : 1;
    const int width = zoom ? ui::kScreenCols : ui::kScreenCols - 2;
    rows = std::min(rows, shown_rows());
    keep_selected_visible();
    for (int r = 0; r < rows; ++r) {
        const size_t index = g_watches.first_shown + static_cast<size_t>(r);
        if (index < g_watches.codes.size()) {
            draw_watch_row(x, top_row + r, width, index);
        } else {
            ui::put_text(x, top_row + r, kLineAttr, std::string(static_cast<size_t>(width), ' '));
        }
    }
}

void add_watch(std::string_view initial) {
    ui::cursor_hide();
    expr::ListingScope scope(runtime::runtime_listing());
    expr::Compiler compiler(expr::CompilerMode::Runtime, scope);
    std::string text(initial);
    if (!ui::text_box(kWatchInputX, kWatchInputRow, kWatchInputWidth, text,
                      "Enter watch expression", compile_watch, &compiler))
        return;
    if (text.empty()) return;
    std::vector<uint8_t> code = with_end(compiler.stream());
    if (g_watches.codes.empty()) {
        g_watches.codes.push_back(std::move(code));
        g_watches.selected = 0;
    } else {
        const size_t at = g_watches.selected + 1;
        g_watches.codes.insert(g_watches.codes.begin() + static_cast<long>(at), std::move(code));
        g_watches.selected = at;
    }
    keep_selected_visible();
    if (g_watches.focus) {
        draw_focused();
    } else if (!debugger_state().zoom) {
        repaint_screen();
    }
    draw_memory_indicator();
}

namespace {

// A click or wheel turn in the watch window with the focus: a click selects the watch on its
// row, the wheel moves the selection. True when a click elsewhere leaves the window (the window
// under it then takes the click).
bool watch_mouse() {
    const size_t count = g_watches.codes.size();
    if (const int turn = ui::mouse_wheel()) {
        if (turn < 0 && g_watches.selected > 0) --g_watches.selected;
        if (turn > 0 && g_watches.selected + 1 < count) ++g_watches.selected;
        return false;
    }
    const int top = debugger_state().zoom ? 1 : ui::kScreenRows - 1 - kWatchRows;
    if (ui::mouse_click_in(0, top, ui::kScreenCols, shown_rows())) {
        const size_t index = g_watches.first_shown + static_cast<size_t>(ui::mouse().row - top);
        if (index < count) g_watches.selected = index;
        return false;
    }
    if (!ui::mouse_click()) return false;
    ui::mouse_again();
    return true;
}

}  // namespace

void switch_to_watch_window() {
    if (g_watches.codes.empty()) return;
    g_watches.focus = true;
    g_watches.selected = std::min(g_watches.selected, g_watches.codes.size() - 1);
    ui::cursor_hide();
    for (;;) {
        draw_focused();
        const u16 key = ui::get_key();
        bool leave = false;
        switch (key) {
            case ui::key::kEsc:
            case k::kF6: leave = true; break;
            case ui::key::kUp:
                if (g_watches.selected > 0) --g_watches.selected;
                break;
            case ui::key::kDown:
                if (g_watches.selected + 1 < g_watches.codes.size()) ++g_watches.selected;
                break;
            case ui::key::kDel:
            case ui::key::kAltD:
            case k::kCtrlY:
                g_watches.codes.erase(g_watches.codes.begin() +
                                      static_cast<long>(g_watches.selected));
                if (g_watches.codes.empty()) {
                    g_watches.selected = 0;
                    g_watches.first_shown = 0;
                    leave = true;
                } else if (g_watches.selected >= g_watches.codes.size()) {
                    g_watches.selected = g_watches.codes.size() - 1;
                }
                break;
            case k::kCtrlF7:
            case k::kCtrlW: add_watch(render(g_watches.codes[g_watches.selected])); break;
            case k::kF5: toggle_zoom(); break;
            case k::kAltF5: show_user_screen_until_key(); break;
            case ui::key::kMouse: leave = watch_mouse(); break;
            case ui::key::kAltX: g_watches.focus = false; quit_program(1);
            default: break;
        }
        keep_selected_visible();
        if (leave) break;
    }
    g_watches.focus = false;
    repaint_screen();
}

void clear_watches() { g_watches = Watches{}; }

// ---- Evaluate window ----

void evaluate_window(std::string_view word) {
    if (plat::dos::free_memory() < kEvaluateMemory) {
        ui::show_message_number(ui::toolkit_messages(), ui::msg::kNotEnoughMemory);
        return;
    }
    ui::cursor_hide();
    ui::SavedRect under(g_eval_x, g_eval_y, kEvalWidth - 1, kEvalHeight - 1);
    if (!under.ok()) {
        ui::out_of_memory_message();
        return;
    }
    expr::ListingScope scope(runtime::runtime_listing());
    expr::Compiler compiler(expr::CompilerMode::Runtime, scope);
    std::string text(word);
    std::string result;
    std::string new_value;
    bool assignable = false;
    for (;;) {
        draw_eval_window(assignable);
        draw_eval_field(kResultRow, result, kEvalAttr);
        draw_eval_field(kNewRow, new_value, assignable ? kNewValueOn : kNewValueOff);
        ui::edit_pos() = static_cast<int>(text.size());
        const u16 key = edit_eval_field(kEvalRow, text, under);
        if (key == ui::key::kEsc) break;
        if ((key != ui::key::kEnter && key != ui::key::kTab) || text.empty()) continue;

        // An assignable reference first, quietly; else any expression, with its errors shown.
        std::string reference = text;
        compiler.set_show_errors(false);
        assignable = compiler.compile_field(reference, expr::kFieldInput) != 0;
        compiler.set_show_errors(true);
        if (!assignable && compiler.compile_value(text, expr::kValueAny) == 0) {
            show_compiler_error(compiler, g_eval_x + kFieldCol, g_eval_y + kEvalRow);
            continue;
        }
        const std::vector<uint8_t> code = with_end(compiler.stream());
        const runtime::Value v = evaluate_shown(code);
        result = result_text(v);
        new_value = assignable ? result : std::string();
        draw_eval_window(assignable);
        draw_eval_field(kEvalRow, text, kEvalAttr);
        draw_eval_field(kResultRow, result, kEvalAttr);
        draw_eval_field(kNewRow, new_value, assignable ? kNewValueOn : kNewValueOff);
        if (!assignable) continue;

        // A new value of the reference's type, stored as an Assign line stores it.
        const int mode = v.tag == runtime::TAG_STRING ? expr::kValueString : expr::kValueNumber;
        // The shown value is a display (a text cut to 48 characters with its quotes unescaped, a
        // number to 15 digits): stored back unchanged it would lose what the display left out.
        const std::string shown = new_value;
        for (;;) {
            ui::edit_pos() = static_cast<int>(new_value.size());
            // The shown value goes as soon as something is typed.
            const u16 vkey = edit_eval_field(kNewRow, new_value, under, ui::kEditReplaceOnType);
            if (vkey != ui::key::kEnter || new_value.empty() || new_value == shown) break;
            if (compiler.compile_value(new_value, mode) == 0) {
                show_compiler_error(compiler, g_eval_x + kFieldCol, g_eval_y + kNewRow);
                continue;
            }
            std::vector<uint8_t> assignment(without_end(code).begin(), without_end(code).end());
            assignment.push_back(expr::TK_ASSIGN);
            const std::vector<uint8_t> value = with_end(compiler.stream());
            assignment.insert(assignment.end(), value.begin(), value.end());
            runtime::execute_assignment(assignment);
            // What the reference holds now.
            result = result_text(evaluate_shown(code));
            new_value = result;
            break;
        }
    }
}

// ---- Lists ----

std::vector<std::string> call_stack_names() {
    std::vector<std::string> out{std::string(listing::kMainRuleName)};
    const runtime::ExecutorState& s = runtime::executor_state();
    for (size_t d = 1; d <= s.depth && d <= s.rule_stack.size(); ++d) {
        const Line* l = d < s.depth ? s.rule_stack[d] : s.current_line;
        if (l != nullptr && l->owner != nullptr) out.emplace_back(l->owner->name_view());
    }
    return out;
}

void show_rule_list() {
    std::vector<std::string_view> names;
    const size_t room = list_room();
    runtime::runtime_listing().rules.walk([&](RuleNode& r) {
        if (names.size() < room) names.push_back(r.name_view());
    });
    if (names.empty()) return;
    show_names(ui::kListRules, names);
}

void show_screen_list() {
    std::vector<std::string_view> names;
    const size_t room = list_room();
    for (const listing::ScreenEntry& e : runtime::runtime_listing().screens.entries()) {
        if (!e.name.empty() && names.size() < room) names.push_back(e.name);
    }
    if (names.empty()) return no_entries(ui::msg::kNoScreens);
    show_names(ui::kListScreens, names);
}

void show_unused_rule_list() {
    std::vector<std::string_view> names;
    const size_t room = list_room();
    for (RuleNode* r : never_called_rules(runtime::runtime_listing())) {
        if (names.size() < room) names.push_back(r->name_view());
    }
    if (names.empty()) return no_entries(ui::msg::kNoUnusedRules);
    show_names(ui::kListUnusedRules, names);
}

void show_unused_screen_list() {
    std::vector<std::string_view> names;
    const size_t room = list_room();
    for (listing::ScreenEntry* e : never_shown_screens(runtime::runtime_listing())) {
        if (names.size() < room) names.push_back(e->name);
    }
    if (names.empty()) return no_entries(ui::msg::kNoUnusedScreens);
    show_names(ui::kListUnusedScreens, names);
}

void show_call_stack() {
    const std::vector<std::string> stack = call_stack_names();
    std::vector<std::string_view> names;
    const size_t room = std::max<size_t>(list_room(), 1);
    for (const std::string& n : stack) {
        if (names.size() < room) names.push_back(n);
    }
    show_names(ui::kListSpare, names, "Call stack");
}

void os_shell() { ui::dos_shell(); }

}  // namespace zant::debugger
