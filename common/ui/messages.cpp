// Messages, status lines and allocation.
#include "common/ui/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "platform/console.h"
#include "platform/sound.h"

namespace zant::ui {

namespace {

// Empty until set_runtime_messages registers the runtime's table.
MessageTable g_runtime_table;

using plat::video::kRowBytes;

}  // namespace

MessageTable toolkit_messages() { return kToolkitMessages; }
MessageTable runtime_messages() { return g_runtime_table; }
void set_runtime_messages(MessageTable table) { g_runtime_table = table; }

// An empty result from find_text means the number was not found. For example, 999 becomes "Unknown
// error number : 999", which fits the 48-byte buffer.
std::string message_text(MessageTable table, int number) {
    const std::string_view text = find_text(table, number);
    if (!text.empty()) return std::string(text);
    char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown error number : %d", number);
    return buf;
}

// Sets the count to 1 instead of adding one. The destructor restores the saved count, so scopes
// nest.
DialogScope::DialogScope() : saved_(state().dialog_count) { state().dialog_count = 1; }
DialogScope::~DialogScope() { state().dialog_count = saved_; }

// The error is recorded before the messages_on check, so it is kept even when nothing is shown.
void show_message(std::string_view text, u8 attr, bool left_align, int number) {
    auto& s = state();
    s.last_error.assign(text.substr(0, kLastErrorLength));
    s.last_error_number = number;
    if (!s.messages_on) return;

    DialogScope dialog;
    // The message always reaches the display, even while a picture is composed off screen.
    u8* previous = set_target(nullptr);
    cursor_push();
    cursor_hide();
    // One row of cells is saved from kMessageRow and put back after the key.
    std::array<u8, kRowBytes> row{};
    save_rect(row, 0, kMessageRow, kScreenCols - 1, 0);
    put_text(0, kMessageRow, attr, std::string(kScreenCols, ' '));
    // A 60-character text starts at 40 - 30 = 10; left_align uses column 0.
    const int col = left_align ? 0 : 40 - static_cast<int>(text.size()) / 2;
    put_text(col, kMessageRow, attr, text);
    set_target(previous);
    if (s.beep_on) {
        plat::sound::beep(500, 50);
        plat::sound::beep(1000, 50);
        plat::sound::beep(500, 50);
    }
    (void)get_key();
    // The restore also goes to the display, where the row was saved.
    previous = set_target(nullptr);
    restore_rect(row, 0, kMessageRow, kScreenCols - 1, 0);
    set_target(previous);
    cursor_pop();
}

void show_message_number(MessageTable table, int number) {
    HelpScope help(number);
    show_message(message_text(table, number), kErrorAttr, false, number);
}

void set_error_field(int x, int y) {
    state().error_x = x;
    state().error_y = y;
}

// The field's first character plus column gives the cell, so a field at 10 with column 7 marks
// cell 17.
void show_error_at(int number, int column, std::string_view text) {
    put_attrs(state().error_x + column, state().error_y, kErrorCellAttr, 1);
    HelpScope help(number);
    show_message(text, kErrorAttr, false, number);
}

void out_of_memory_message() {
    show_message_number(toolkit_messages(), msg::kNotEnoughMemory);
    state().last_key = key::kEnter;
    state().out_of_memory = false;
}

// alloc_failures_after counts the allocations still allowed. A value of 1 lets one through and
// drops to 0, after which every call fails without reaching calloc. A negative value never fails.
Buffer alloc_zeroed(size_t size) {
    auto& s = state();
    if (size == 0) {
        show_message_number(toolkit_messages(), msg::kZeroAllocation);
        std::exit(1);
    }
    if (s.alloc_failures_after == 0) {
        s.out_of_memory = true;
        return nullptr;
    }
    if (s.alloc_failures_after > 0) --s.alloc_failures_after;
    Buffer b(static_cast<u8*>(std::calloc(size, 1)));
    if (!b) s.out_of_memory = true;
    return b;
}

void status_push(std::string_view text, bool dots) {
    auto& s = state();
    // A push while five rows are saved already does nothing.
    if (s.status_depth >= kStatusDepth) return;
    Buffer row = alloc_zeroed(kRowBytes);
    if (!row) {
        // Without a place to keep the row the text still reaches the user.
        plat::con::tty(std::string(text) + (dots ? " . . .\r\n" : "\r\n"));
        // The flag is cleared because the failure has been handled here.
        s.out_of_memory = false;
        return;
    }
    save_rect({row.get(), kRowBytes}, 0, kMessageRow, kScreenCols - 1, 0);
    s.status_stack[s.status_depth++] = std::move(row);
    // Each pushed status counts as an open dialog until its pop.
    ++s.dialog_count;
    put_text(0, kMessageRow, kStatusAttr, std::string(kScreenCols, ' '));
    put_text(1, kMessageRow, kStatusAttr, text);
    // The text begins at column 1 and ends at column len, so the dots begin after one blank.
    if (dots) put_text(2 + static_cast<int>(text.size()), kMessageRow, kStatusAttr, ". . .");
}

void status_pop() {
    auto& s = state();
    if (s.status_depth == 0) return;
    Buffer row = std::move(s.status_stack[--s.status_depth]);
    restore_rect({row.get(), kRowBytes}, 0, kMessageRow, kScreenCols - 1, 0);
    // The count never goes below 0. The editor's status line is redrawn once no dialog remains or
    // the last status level is popped.
    if (s.dialog_count > 0) --s.dialog_count;
    if ((s.dialog_count == 0 || s.status_depth == 0) && s.program == Program::Editor &&
        s.hooks.status_line) {
        s.hooks.status_line();
    }
}

std::string set_extension(std::string_view path, std::string_view ext) {
    // The name is what follows the last separator (or drive colon); its extension starts at its
    // last dot.
    size_t name_start = path.find_last_of("\\/:");
    name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
    // A dot before the name start belongs to a directory. In C:\DIR.X\KEYS the dot at 5 lies
    // before the name at 9, so ".mac" is added to the whole path. In A:x.y.z only ".z" is
    // replaced.
    size_t dot = path.find_last_of('.');
    std::string out(
        path.substr(0, dot != std::string_view::npos && dot >= name_start ? dot : path.size()));
    out += ext;
    return out;
}

}  // namespace zant::ui
