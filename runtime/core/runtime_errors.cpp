// Runtime error table, last error, display switch. The last error and the switch are the text
// toolkit's (every message on the bottom line records itself there); the runtime adds its table.
#include "runtime/core/runtime_errors.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "common/ui/messages.h"
#include "common/ui/ui.h"
#include "runtime/core/value_stack.h"

namespace zant::runtime {

namespace {

// clang-format off
constexpr std::array<ui::Message, 15> kErrorTable{{
    {kErrArrayBounds,       "Array bounds overflow"},
    {kErrNoBreakpointHere,  "Can't set a breakpoint here"},
    {kErrPrinterOpen,       "Cannot open printer for output"},
    {kErrPrinterWrite,      "Cannot write to print device"},
    {kErrPrinterClose,      "Cannot close print device"},
    {kErrNoEditor,          "Cannot find editor"},
    {kErrDivideByZero,      "Divide by zero"},
    {kErrStringNumeric,     "String-numeric collision"},
    {kErrRadioString,       "Can't have string for radio button parameter"},
    {kErrStackUnderflow,    "Stack underflow"},
    {kErrStackOverflow,     "Stack overflow"},
    {kErrOutOfRange,        "Numeric value out of range"},
    {kErrRuleStackOverflow, "Rule stack overflow"},
    {kErrBadDbHandle,       "Invalid database file handle"},
    {kErrNoRuleStack,       "Unable to allocate rule stack"},
}};
// clang-format on

MessageLineHook g_hook = nullptr;

}  // namespace

// A linear search of the 15 entries. An empty view means the number is unknown, and
// raise_runtime_error tests for exactly that.
std::string_view runtime_error_text(uint16_t number) {
    for (const ui::Message& e : kErrorTable) {
        if (e.number == number) return e.text;
    }
    return {};
}

// Hands the table to the toolkit, which then looks runtime numbers up there.
void register_runtime_messages() { ui::set_runtime_messages(kErrorTable); }

// For an unknown number the text is built in a local buffer, e.g. 515 gives "Unknown error number
// : 515". The view is only valid during this call; the recording below copies it with assign.
void raise_runtime_error(uint16_t number) {
    std::string_view text = runtime_error_text(number);
    char unknown[40];
    if (text.empty()) {
        std::snprintf(unknown, sizeof unknown, "Unknown error number : %d", number);
        text = unknown;
    }
    show_runtime_message(text, number, kRuntimeErrorAttr);
}

void show_out_of_memory() {
    show_runtime_message(ui::find_text(ui::kToolkitMessages, ui::msg::kOutOfMemory),
                         ui::msg::kOutOfMemory, kRuntimeErrorAttr);
}

// Without a hook, ui::show_message both records and shows the text. With a hook, the text is
// recorded here, cut to kLastErrorLength, with kNoErrorNumber stored as -1. The hook is called
// only while messages_on, so ERwatch(0) hides a message but still records it.
void show_runtime_message(std::string_view text, uint16_t number, uint8_t attr) {
    if (g_hook == nullptr) {
        ui::show_message(text, attr, false, number == kNoErrorNumber ? -1 : number);
        return;
    }
    ui::UiState& s = ui::state();
    s.last_error.assign(text.substr(0, ui::kLastErrorLength));
    s.last_error_number = number == kNoErrorNumber ? -1 : number;
    if (s.messages_on) g_hook(s.last_error, attr);
}

void set_message_line_hook(MessageLineHook hook) { g_hook = hook; }

// Copies at most 80 characters and adds the terminator into the 81-byte buffer. A stored -1
// converts back to 0xFFFF, which is kNoErrorNumber.
LastError last_error() {
    const ui::UiState& s = ui::state();
    LastError e;
    const size_t len = s.last_error.size() < 80 ? s.last_error.size() : 80;
    std::memcpy(e.text, s.last_error.data(), len);
    e.text[len] = '\0';
    e.number = static_cast<uint16_t>(s.last_error_number);
    return e;
}

// Number 0 means "no error"; ERok tests for exactly that.
void clear_last_error() {
    ui::state().last_error.clear();
    ui::state().last_error_number = 0;
}

bool error_display() { return ui::state().messages_on; }
void set_error_display(bool on) { ui::state().messages_on = on; }

namespace {
// Watching starts on, and reset_runtime_errors turns it back on.
bool g_keyboard_watch = true;
}
bool keyboard_watch() { return g_keyboard_watch; }
void set_keyboard_watch(bool on) { g_keyboard_watch = on; }

void fn_erclear() {
    clear_last_error();
    push_number(1.0);
}

// Pushes the whole recorded text; push_string cuts it to 80 characters.
void fn_ermsg_str() { push_string(ui::state().last_error); }

void fn_ernum() { push_number(static_cast<double>(ui::state().last_error_number)); }

void fn_erok() { push_number(ui::state().last_error_number == 0 ? 1.0 : 0.0); }

// Any nonzero argument turns the display on. Like ERclear, it always returns 1.
void fn_erwatch() {
    set_error_display(pop_truth() != 0);
    push_number(1.0);
}

// Static, so the table outlives the call and the returned view stays valid.
HandlerTable error_handlers() {
    static constexpr HandlerRegistration kHandlers[] = {
        {"ERclear", fn_erclear}, {"ERmsg$", fn_ermsg_str}, {"ERnum", fn_ernum},
        {"ERok", fn_erok},       {"ERwatch", fn_erwatch},
    };
    return kHandlers;
}

// Clears the record and turns both the display and keyboard watching back on.
void reset_runtime_errors() {
    clear_last_error();
    set_error_display(true);
    g_keyboard_watch = true;
}

}  // namespace zant::runtime
