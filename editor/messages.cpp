// The editor's message table.
#include "editor/messages.h"

#include <array>

namespace zant::editor {

namespace {

// clang-format off
constexpr std::array<ui::Message, 19> kEditorMessages = {{
    {233, "Incorrect format in listing file"},
    {234, "Cannot nest fields"},
    {235, "Can only delete recursed rule from first level of recursion"},
    {236, "Unable to locate runtime module"},
    {237, "Area crosses fields"},
    {238, "Can't have a field of this type in this screen"},
    {239, "Illegal array dimension"},
    {240, "Maximum number of fields reached"},
    {241, "Memory low, should save now!"},
    {242, "Not used in listing"},
    {243, "This is the main rule and is called to start the kbs"},
    {244, "Cannot change rule name to one already existing"},
    {245, "This screen already exists"},
    {246, "Toggle fields must be more than 5 and less than 75 characters wide"},
    {247, "Unable to create screen file"},
    {248, "Error saving file"},
    {249, "Error loading file"},
    {250, "Error loading screen file"},
    {251, "Cannot change name of \"Main Program\""},
}};
// clang-format on

}  // namespace

ui::MessageTable editor_messages() { return kEditorMessages; }

void show_editor_message(uint16_t number) { ui::show_message_number(editor_messages(), number); }

void show_shared_message(uint16_t number) {
    ui::show_message_number(ui::toolkit_messages(), number);
}

}  // namespace zant::editor
