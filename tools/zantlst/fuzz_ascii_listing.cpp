// Reads arbitrary text as an ASCII listing into a fresh listing and screen file, then writes it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/zantlst/ascii_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zant;
    if (size > 200000) return 0;
    listing::Listing kb;
    screens::ScreenFile file(kb.screens);
    if (file.attach(std::make_unique<screens::MemoryStorage>()) != screens::ScreenStatus::Ok)
        return 0;
    editor::AsciiOptions options;
    options.strip_unused_vars = size % 2 == 1;
    editor::AsciiListingUi ui;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!editor::read_ascii_listing(text, kb, file, options, ui).ok()) return 0;
    std::string out;
    (void)editor::write_ascii_listing(kb, file, options, ui, out);
    return 0;
}
