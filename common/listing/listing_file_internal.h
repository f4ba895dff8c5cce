// Steps of loading shared by the image reader and the file loader.
#pragma once

#include <cstdint>

#include "common/listing/listing_file.h"

namespace zant::listing {

// Editor flavour: clears the listing (keeping its file name) and inserts an empty "Main Program".
void prepare_editor_listing(Listing& listing);
// Sets main_rule and current_line after a load that ended with `status`.
void finish_load(Listing& listing, const LoadOptions& options, uint16_t status);

}  // namespace zant::listing
