// The message line (row 24) with the numbered message tables and the last error, the status-line
// stack, and the allocation routine with its out-of-memory report.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/messages/toolkit.h"
#include "common/ui/ui.h"

namespace zant::ui {

// The toolkit's table (173-203), shared by both programs.
MessageTable toolkit_messages();

// The runtime's error table (500-514), registered by the runtime at start-up; empty until then.
MessageTable runtime_messages();
void set_runtime_messages(MessageTable table);

// The text of `number` in `table`, or "Unknown error number : <number>".
std::string message_text(MessageTable table, int number);

// Records text (cut to 80 characters) and number as the last error; unless messages are switched
// off, shows the text on row 24 of the video memory (centred, or from column 0 with left_align) in
// `attr`, beeps when the beep option is on, waits for a key and puts the row back.
void show_message(std::string_view text, u8 attr, bool left_align, int number);
// The numbered message in attribute 4Fh, with the help context set to its number meanwhile.
void show_message_number(MessageTable table, int number);
// A compiler error: the cell `column` characters into the input field set by set_error_field gets
// attribute 4Eh, then the text is shown as message `number`.
void show_error_at(int number, int column, std::string_view text);
// Where the text being compiled stands on the screen (its first character).
void set_error_field(int x, int y);

// Shows message 182, sets the last key to Enter (so waiting callers end) and clears the flag.
void out_of_memory_message();

// Zero-filled memory, or null with the out-of-memory flag set (nothing shown). A size of 0 is a
// programming error: message 181, then the program ends with status 1.
Buffer alloc_zeroed(size_t size);

// Saves row 24 (nothing happens when five are saved already) and writes the text from column 1 in
// attribute 1Eh, followed by ". . ." when dots is set.
void status_push(std::string_view text, bool dots);
// Puts back the row saved by the last status_push.
void status_pop();

// The path with its extension replaced by `ext` (".mac"); drive and directory stay.
std::string set_extension(std::string_view path, std::string_view ext);

// Editor: counts a status text or dialog as active while it lives (list key tables wait meanwhile).
class DialogScope {
  public:
    DialogScope();
    ~DialogScope();
    DialogScope(const DialogScope&) = delete;
    DialogScope& operator=(const DialogScope&) = delete;

  private:
    int saved_;
};

}  // namespace zant::ui
