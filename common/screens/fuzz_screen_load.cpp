// Loads one screen whose record header is well formed and whose body is arbitrary, at a position
// taken from the first two bytes, then writes it back and loads it again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/screens/screen_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant::screens;
    if (size < 2 || size > 60000) return 0;
    int left = data[0] == 0xFF ? -1 : data[0] % 82;
    int top = data[1] == 0xFF ? -1 : data[1] % 27;
    std::vector<uint8_t> file_bytes(kRecordHeaderBytes, 0);
    std::copy(kScreenMagic.begin(), kScreenMagic.end(), file_bytes.begin());
    auto used = static_cast<uint16_t>(kRecordHeaderBytes + size - 2);
    zant::put_u16le(file_bytes.data() + kHdrUsedLength, used);
    zant::put_u16le(file_bytes.data() + kHdrCapacity, used);
    file_bytes[kHdrName] = 'S';
    file_bytes.insert(file_bytes.end(), data + 2, data + size);

    ScreenIndex index;
    ScreenFile file(index);
    if (file.attach(std::make_unique<MemoryStorage>(std::move(file_bytes))) != ScreenStatus::Ok) {
        return 0;
    }
    Canvas canvas;
    FieldTable table;
    LoadedScreen loaded;
    if (file.load_screen("S", left, top, canvas, table, &loaded) != ScreenStatus::Ok) return 0;
    // What loaded must store and load again.
    for (int i = 0; i < table.count; ++i) table.in_use[i] = true;
    auto r = file.write_screen("S", screen_kind(*loaded.entry), loaded.stored, canvas, table,
                               loaded.blink);
    if (r.status == ScreenStatus::Ok) {
        table.clear();
        (void)file.load_screen("S", -1, -1, canvas, table);
    }
    return 0;
}
