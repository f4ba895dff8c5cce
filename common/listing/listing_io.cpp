// Loading and saving listing files through the DOS file layer.
#include "common/listing/listing_file.h"
#include "common/listing/listing_file_internal.h"
#include "platform/dos.h"

namespace zant::listing {

namespace dos = zant::plat::dos;

// The name is kept even when the open fails; the editor then gets a prepared empty listing, and
// finish_load still runs with kCannotOpenFile.
uint16_t load_listing(Listing& listing, std::string_view name, const LoadOptions& options) {
    listing.file_name = std::string(name);
    dos::Res<std::vector<uint8_t>> file = dos::read_file(name);
    if (!file.ok()) {
        if (options.flavor == Flavor::Editor) prepare_editor_listing(listing);
        finish_load(listing, options, ui::msg::kCannotOpenFile);
        return ui::msg::kCannotOpenFile;
    }
    return load_listing_image(listing, std::move(file.value), options);
}

// Encoding runs first, so an encoding error returns before the disk is touched; "kb.xyz" becomes
// the .znt, with the previous file kept as .bak.
uint16_t save_listing(Listing& listing, std::string_view name) {
    Encoded enc = encode_listing(listing);
    if (enc.message != 0) return enc.message;
    const std::string path = force_extension(name, ".znt");
    const std::string backup = force_extension(name, ".bak");
    if (dos::write_file_safely(path, enc.bytes, backup) != dos::kOk)
        return editor::msg::kErrorSavingFile;
    return 0;
}

}  // namespace zant::listing
