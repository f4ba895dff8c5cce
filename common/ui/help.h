// The editor's help system: the help file found at start-up, its index kept in memory (fast) or
// read from the file at every look-up (slow), and the help window that shows a topic and follows
// its links.
#pragma once

#include <string>

#include "common/formats/help_file.h"

namespace zant::ui {

// Start-up: looks for ZANT.HLP (directory of the program, then the directories in ZANT), checks
// it and reads its index. A file that is not there leaves help without a file (F1 then says so); a
// file that cannot be read reports 178, a damaged one 173.
void help_load_index(bool fast);

// F1: the topic of the current help context.
void help_topic();
// Ctrl-F1: the topic named by the word under the cursor.
void help_word();
// Alt-F1: the previous topic.
void help_previous();
// The keyboard's help hook: 0 F1, 1 Ctrl-F1, 2 Alt-F1.
void help_request(int request);

// What tests look at.
const std::string& help_path();
bool help_index_loaded();
// Forgets the file, the index and the topics shown (tests).
void help_reset();

}  // namespace zant::ui
