// Feeds arbitrary bytes to the help file reader as a whole file: the index is checked or refused,
// and every topic it accepts lies inside the file and lays out without leaving its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/formats/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    zant::ui::HelpIndex index;
    if (zant::ui::read_help_index(bytes, size, index) != zant::ui::HelpIndexStatus::Ok) return 0;
    for (const auto& e : index.entries) {
        if (e.offset + uint64_t{e.text_bytes()} > size) std::abort();
        const auto page =
            zant::ui::layout_help_topic(bytes.subspan(e.offset, e.text_bytes()), index.key);
        for (const auto& link : page.links) {
            if (link.line >= page.line_starts.size() ||
                link.target.size() > zant::ui::kHelpLinkText)
                std::abort();
        }
    }
    return 0;
}
