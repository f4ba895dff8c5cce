// Reading and writing the listing file (.znt): the format is in listing_format.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "common/messages/editor.h"
#include "common/messages/toolkit.h"

namespace zant::listing {

struct LoadOptions {
    Flavor flavor = Flavor::Runtime;
    // Checks every CodeBlock against the variable table; without one, code is only bounded by its
    // byte count (the program that runs code must install it).
    CodeValidator validate_code = nullptr;
};

// Loads a listing from a file image into `listing`, which keeps the image (names and code point
// into it). The screen index must already be loaded: screen lines are resolved against it.
//
// Runtime flavour: rules are inserted into the trees as they are (start-up has put "Main Program"
// there); the variables are replaced; every rule read gets one extra empty line after its stored
// lines. Editor flavour: the listing is cleared first (an empty "Main Program" inserted), rules
// keep exactly their stored lines, and the default screen is taken from the file.
//
// Returns 0, 201 for a file that is not a listing or is damaged anywhere (every count, number and
// length is bounded before use), or 188 when memory runs out. A failure keeps what was read up
// to the damage, consistent in itself (in the runtime flavour every rule has its line list); the
// editor flavour then names the listing NONAME.ZNT so that a save cannot overwrite the file.
// Either way main_rule and current_line are set afterwards.
[[nodiscard]] uint16_t load_listing_image(Listing& listing, std::vector<uint8_t> image,
                                          const LoadOptions& options);

// Loads the file `name` (taken as it is; the listing's file_name becomes it). 176 when the file
// cannot be read, otherwise as load_listing_image.
[[nodiscard]] uint16_t load_listing(Listing& listing, std::string_view name,
                                    const LoadOptions& options);

struct [[nodiscard]] Encoded {
    uint16_t message = 0;  // 0, or 248 when the listing does not fit the format
    std::vector<uint8_t> bytes;
};

// The bytes of the listing file. Like saving, this changes the listing: trailing empty lines are
// unlinked, the rules are numbered in name order, the screens 1, 2, 3 ... in index order, and a
// rule that is called but was deleted comes back (empty) so that the call keeps its callee.
Encoded encode_listing(Listing& listing);

// Saves under `name` with the extension forced to .znt. The previous file becomes the .bak backup
// only once the new one is completely written; on failure (248) the old file is untouched.
[[nodiscard]] uint16_t save_listing(Listing& listing, std::string_view name);

// `name` with its extension (if any) replaced by `ext` (".znt"): the extension is what follows
// the last dot of the last path element.
std::string force_extension(std::string_view name, std::string_view ext);

// The name the editor gives a listing that must not be saved over the file it came from.
inline constexpr std::string_view kNoName = "NONAME.ZNT";

}  // namespace zant::listing
