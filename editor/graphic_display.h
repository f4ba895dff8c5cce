// The graphic rule display: the tree of calls under the outliner's current rule.
#pragma once

namespace zant::editor {

void graphic_rule_display();

}  // namespace zant::editor
