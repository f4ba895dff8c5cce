// Pieces of the editor that are not built yet, each a named stand-in where the rest of the editor
// calls it. The commands say on the message line that they are not available yet (and wait for a
// key), so that choosing one never silently does nothing; the others do the neutral thing.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/listing/screen_index.h"

namespace zant::editor {

// Says that `item` is not available yet.
void not_available(std::string_view item);

}  // namespace zant::editor
