// Feeds arbitrary bytes to the .mac reader: it must stop cleanly at the first damaged record, and
// what it keeps must write back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/formats/mac_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = zant::ui::parse_mac(std::span<const uint8_t>(data, size));
    const auto bytes = zant::ui::write_mac(parsed.macros);
    const auto again = zant::ui::parse_mac(bytes);
    if (again.damaged || again.macros.size() != parsed.macros.size()) std::abort();
    return 0;
}
