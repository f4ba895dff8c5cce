// Numbered runtime errors: the error table, the last error the ER functions read, the switch that
// hides errors from the screen, and the Esc termination prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/core/builtin_handlers.h"

namespace zant::runtime {

constexpr uint16_t kErrArrayBounds = 500;
constexpr uint16_t kErrNoBreakpointHere = 501;
constexpr uint16_t kErrPrinterOpen = 502;
constexpr uint16_t kErrPrinterWrite = 503;
constexpr uint16_t kErrPrinterClose = 504;
constexpr uint16_t kErrNoEditor = 505;
constexpr uint16_t kErrDivideByZero = 506;
constexpr uint16_t kErrStringNumeric = 507;
constexpr uint16_t kErrRadioString = 508;
constexpr uint16_t kErrStackUnderflow = 509;
constexpr uint16_t kErrStackOverflow = 510;
constexpr uint16_t kErrOutOfRange = 511;
constexpr uint16_t kErrRuleStackOverflow = 512;
constexpr uint16_t kErrBadDbHandle = 513;
constexpr uint16_t kErrNoRuleStack = 514;

// Attribute of runtime errors on the message line.
constexpr uint8_t kRuntimeErrorAttr = 0x4F;
// Number recorded with messages that have none of their own ("Unsupported line type %d", a
// built-in without a handler).
constexpr uint16_t kNoErrorNumber = 0xFFFF;

// The text of a runtime error, or an empty view for a number not in the table.
std::string_view runtime_error_text(uint16_t number);

// Records the error as the last error and shows its text centred on the bottom line (attribute
// 0x4F) unless the display switch is off; a number not in the table shows "Unknown error number :
// %d". Returns to the caller, which then supplies its substitute value.
void raise_runtime_error(uint16_t number);

// The shared table's "--- Out of memory ---" (188) in the runtime error attribute.
void show_out_of_memory();

// The message-line routine every runtime message goes through: records text (cut to 80
// characters) and number as the last error, then shows it unless the display switch is off.
void show_runtime_message(std::string_view text, uint16_t number, uint8_t attr);

// Where messages are shown. Until the text UI is wired in, messages are only recorded; the
// start-up installs the real message line, tests install a recorder.
using MessageLineHook = void (*)(std::string_view text, uint8_t attr);
void set_message_line_hook(MessageLineHook hook);

struct LastError {
    char text[81] = {};
    uint16_t number = 0;
};
LastError last_error();
void clear_last_error();

// The switch set by ERwatch; on at start and for the whole program otherwise.
bool error_display();
void set_error_display(bool on);

// Keyboard watching (off with -k or ESCWATCH(0)): without it Esc never reaches the prompt.
bool keyboard_watch();
void set_keyboard_watch(bool on);

// "Press <ESC> to terminate, any other key to continue": Esc ends the program with exit code 0
// through the exit routine; any other key removes the prompt. Does nothing while keyboard
// watching is off.
void escape_prompt();

// The ER built-ins (ERclear, ERmsg$, ERnum, ERok, ERwatch), in the handler shape.
void fn_erclear();
void fn_ermsg_str();
void fn_ernum();
void fn_erok();
void fn_erwatch();
// Their registration table.
HandlerTable error_handlers();

// Makes the runtime's error table the toolkit's runtime message table (start-up).
void register_runtime_messages();

// Resets the last error and both switches (tests, and the start of a chained listing clears the
// last error only).
void reset_runtime_errors();

}  // namespace zant::runtime
