// The code-page marks of table headers and the translation of text between code page 437 and the
// code page of a table.
#include "runtime/table/codepage.h"

#include <utility>

#include "runtime/table/codepage_tables.h"

namespace zant::table {
namespace {

namespace tables = codepage_tables;

// The marks other xBase programs write for the code pages known here (dBASE's language driver
// ids, as python's dbf and dbfread read them). Several national drivers share one code page.
// clang-format off
constexpr std::pair<uint8_t, CodePage> kMarks[] = {
    {0x01, CodePage::Cp437},   // U.S. MS-DOS
    {0x02, CodePage::Cp850},   // International MS-DOS
    {0x03, CodePage::Cp1252},  // Windows ANSI
    {0x09, CodePage::Cp437},   // Dutch OEM
    {0x0A, CodePage::Cp850},   // Dutch OEM (secondary)
    {0x0B, CodePage::Cp437},   // Finnish OEM
    {0x0D, CodePage::Cp437},   // French OEM
    {0x0E, CodePage::Cp850},   // French OEM (secondary)
    {0x0F, CodePage::Cp437},   // German OEM
    {0x10, CodePage::Cp850},   // German OEM (secondary)
    {0x11, CodePage::Cp437},   // Italian OEM
    {0x12, CodePage::Cp850},   // Italian OEM (secondary)
    {0x14, CodePage::Cp850},   // Spanish OEM (secondary)
    {0x15, CodePage::Cp437},   // Swedish OEM
    {0x16, CodePage::Cp850},   // Swedish OEM (secondary)
    {0x18, CodePage::Cp437},   // Spanish OEM
    {0x19, CodePage::Cp437},   // English OEM (Britain)
    {0x1A, CodePage::Cp850},   // English OEM (Britain) (secondary)
    {0x1B, CodePage::Cp437},   // English OEM (U.S.)
    {0x1D, CodePage::Cp850},   // French OEM (secondary)
    {0x1F, CodePage::Cp852},   // Czech OEM
    {0x22, CodePage::Cp852},   // Hungarian OEM
    {0x23, CodePage::Cp852},   // Polish OEM
    {0x25, CodePage::Cp850},   // Portuguese OEM (secondary)
    {0x26, CodePage::Cp866},   // Russian OEM
    {0x37, CodePage::Cp850},   // English OEM (U.S.) (secondary)
    {0x40, CodePage::Cp852},   // Romanian OEM
    {0x57, CodePage::Cp1252},  // ANSI
    {0x58, CodePage::Cp1252},  // Western European ANSI
    {0x59, CodePage::Cp1252},  // Spanish ANSI
    {0x64, CodePage::Cp852},   // Eastern European MS-DOS
    {0x65, CodePage::Cp866},   // Russian MS-DOS
    {0xC8, CodePage::Cp1250},  // Eastern European Windows
    {0xC9, CodePage::Cp1251},  // Russian Windows
};
// clang-format on

constexpr int kNumbers[] = {437, 850, 852, 866, 1250, 1251, 1252};
static_assert(std::size(kNumbers) == tables::kTranslatedCodePages + 1);

const tables::Translation& translation(CodePage cp) {
    return tables::kTranslations[static_cast<size_t>(cp) - 1];
}

size_t apply(const std::array<uint16_t, 256>& table, uint8_t* text, size_t n) {
    size_t lost = 0;
    for (size_t i = 0; i < n; ++i) {
        uint16_t to = table[text[i]];
        if (to == tables::kNoPlace) {
            text[i] = '?';
            ++lost;
        } else {
            text[i] = static_cast<uint8_t>(to);
        }
    }
    return lost;
}

}  // namespace

CodePage codepage_of_mark(uint8_t mark) {
    for (auto [m, cp] : kMarks) {
        if (m == mark) return cp;
    }
    return CodePage::Cp437;
}

int codepage_number(CodePage cp) { return kNumbers[static_cast<size_t>(cp)]; }

void codepage_to_437(CodePage cp, uint8_t* text, size_t n) {
    if (cp != CodePage::Cp437) (void)apply(translation(cp).to_437, text, n);
}

size_t codepage_from_437(CodePage cp, uint8_t* text, size_t n) {
    return cp == CodePage::Cp437 ? 0 : apply(translation(cp).from_437, text, n);
}

size_t codepage_convert(CodePage from, CodePage to, uint8_t* text, size_t n) {
    if (from == to) return 0;
    size_t lost = 0;
    if (from != CodePage::Cp437) lost = apply(translation(from).to_437, text, n);
    return lost + codepage_from_437(to, text, n);
}

}  // namespace zant::table
