// Stand-ins for the parts of the editor that are not built yet.
#include "editor/later_parts.h"

#include <string>

#include "common/ui/messages.h"
#include "common/ui/screen.h"

namespace zant::editor {

void not_available(std::string_view item) {
    ui::show_message(std::string(item) + " is not available yet", ui::kErrorAttr, false, 0);
}

}  // namespace zant::editor
