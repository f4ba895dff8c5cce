// The editor's message table.
#include "editor/messages.h"

namespace zant::editor {

ui::MessageTable editor_messages() { return kEditorMessages; }

void show_editor_message(uint16_t number) { ui::show_message_number(editor_messages(), number); }

void show_shared_message(uint16_t number) {
    ui::show_message_number(ui::toolkit_messages(), number);
}

// Looks the number up in the editor's own table first; any number that table does not hold goes to
// the shared table, so the shared lookup decides what is shown for it.
void show_any_message(uint16_t number) {
    if (is_editor_message(number)) {
        show_editor_message(number);
    } else {
        show_shared_message(number);
    }
}

}  // namespace zant::editor
