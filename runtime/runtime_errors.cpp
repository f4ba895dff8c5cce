// Runtime error table, last error, display switch and the termination prompt.
#include "runtime/runtime_errors.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "runtime/value_stack.h"

namespace zant::runtime {

namespace {

// Pairs an error number with its message; runtime_error_text scans the table below in order and
// returns the text of the first entry whose number matches.
struct ErrorEntry {
    uint16_t number;
    const char* text;
};

// clang-format off
constexpr std::array<ErrorEntry, 15> kErrorTable{{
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

struct ErrorState {
    LastError last;
    // When false, show_runtime_message still records the error but does not pass it to the message
    // line; set_error_display changes it.
    bool display = true;
    bool keyboard_watch = true;
    // Receives each shown message; while it is null, messages are only recorded.
    MessageLineHook hook = nullptr;
};
ErrorState g_errors;

}  // namespace

std::string_view runtime_error_text(uint16_t number) {
    for (const ErrorEntry& e : kErrorTable) {
        if (e.number == number) return e.text;
    }
    // An unlisted number yields an empty view, which raise_runtime_error replaces with a generic
    // text.
    return {};
}

void raise_runtime_error(uint16_t number) {
    std::string_view text = runtime_error_text(number);
    // The generic message is built in this local buffer; show_runtime_message copies it into the
    // last error before returning, so the view never outlives the buffer.
    char unknown[40];
    if (text.empty()) {
        std::snprintf(unknown, sizeof unknown, "Unknown error number : %d", number);
        text = unknown;
    }
    show_runtime_message(text, number, kRuntimeErrorAttr);
}

void show_runtime_message(std::string_view text, uint16_t number, uint8_t attr) {
    // The stored text keeps at most 80 characters; a longer message is cut, and the hook is given
    // the cut text.
    size_t len = text.size() < 80 ? text.size() : 80;
    std::memcpy(g_errors.last.text, text.data(), len);
    g_errors.last.text[len] = '\0';
    g_errors.last.number = number;
    // The error is recorded before this check, so it stays readable through last_error even with
    // display off or no hook installed.
    if (!g_errors.display || g_errors.hook == nullptr) return;
    g_errors.hook(std::string_view(g_errors.last.text, len), attr);
}

void set_message_line_hook(MessageLineHook hook) { g_errors.hook = hook; }

const LastError& last_error() { return g_errors.last; }

void clear_last_error() { g_errors.last = LastError{}; }

bool error_display() { return g_errors.display; }
void set_error_display(bool on) { g_errors.display = on; }
bool keyboard_watch() { return g_errors.keyboard_watch; }
void set_keyboard_watch(bool on) { g_errors.keyboard_watch = on; }

void fn_erclear() {
    clear_last_error();
    push_number(1.0);
}

void fn_ermsg_str() { push_string(g_errors.last.text); }

void fn_ernum() { push_number(static_cast<double>(g_errors.last.number)); }

// Pushes 1 when the recorded number is 0, and 0 otherwise.
void fn_erok() { push_number(g_errors.last.number == 0 ? 1.0 : 0.0); }

// Pops one truth value as the new display switch and always pushes 1.
void fn_erwatch() {
    set_error_display(pop_truth() != 0);
    push_number(1.0);
}

// Restores every setting to its default but keeps the installed hook, so the message line stays
// connected after a reset.
void reset_runtime_errors() {
    MessageLineHook hook = g_errors.hook;
    g_errors = ErrorState{};
    g_errors.hook = hook;
}

}  // namespace zant::runtime
