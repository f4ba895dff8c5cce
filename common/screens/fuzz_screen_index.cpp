// Loads the index of an arbitrary screen file, then every screen in it.
#include <cstddef>
#include <cstdint>

#include "common/screens/screen_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant::screens;
    ScreenIndex index;
    ScreenFile file(index);
    auto storage = std::make_unique<MemoryStorage>(std::vector<uint8_t>(data, data + size));
    if (file.attach(std::move(storage)) != ScreenStatus::Ok) return 0;
    Canvas canvas;
    FieldTable table;
    for (const auto& e : index.entries()) {
        table.clear();
        (void)file.load_screen(e.name, -1, -1, canvas, table);
    }
    return 0;
}
