// The translation tables between code page 437 and the other code pages a table may be marked
// with, generated from Python's codecs by scripts/gen_codepage_tables.py; for codepage.cpp and
// its test.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zant::table::codepage_tables {

// A byte whose character has no place in the other code page.
constexpr uint16_t kNoPlace = 0x100;

struct Translation {
    std::array<uint16_t, 256> to_437;    // by byte of the table's code page
    std::array<uint16_t, 256> from_437;  // by byte of code page 437
};

// One per code page after 437, in the order of CodePage.
constexpr size_t kTranslatedCodePages = 6;
extern const std::array<Translation, kTranslatedCodePages> kTranslations;

}  // namespace zant::table::codepage_tables
