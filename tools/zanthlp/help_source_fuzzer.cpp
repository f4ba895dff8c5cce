// Feeds arbitrary bytes to the help compiler as a source: it reports mistakes or gives topics, and
// what it gives always makes a help file the editor's reader accepts, every link leading to a
// topic and every line fitting the window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/formats/help_file.h"
#include "tools/zanthlp/help_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const editor::HelpCompileResult r = editor::compile_help_source(source);
    if (!r.errors.empty()) {
        if (!r.topics.empty()) std::abort();
        return 0;
    }
    const std::vector<uint8_t> file = ui::write_help_file(r.topics);
    ui::HelpIndex index;
    if (ui::read_help_index(file, file.size(), index) != ui::HelpIndexStatus::Ok) std::abort();
    if (index.entries.size() != r.topics.size()) std::abort();
    for (const auto& e : index.entries) {
        const auto page = ui::layout_help_topic(
            std::span<const uint8_t>(file).subspan(e.offset, e.text_bytes()), index.key);
        for (const auto& link : page.links) {
            if (ui::find_help_topic(index.entries, link.target) == nullptr) std::abort();
            if (link.column + link.length > editor::kHelpLineWidth) std::abort();
        }
    }
    return 0;
}
