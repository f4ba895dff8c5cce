// The editor's own message table (233-251), looked up only by the editor's calls: its 233 and 234
// are not the compiler's.
#pragma once

#include "common/messages/editor.h"
#include "common/ui/messages.h"

namespace zant::editor {

ui::MessageTable editor_messages();

// Shows a message of the editor's table.
void show_editor_message(uint16_t number);
// Shows a message of the table shared by both programs (173-203).
void show_shared_message(uint16_t number);
// Shows a message of whichever of the two tables holds `number`.
void show_any_message(uint16_t number);

}  // namespace zant::editor
