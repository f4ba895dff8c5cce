// The code page 437 table and UTF-8 conversion at the Linux boundary.
#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zant::plat::cp437 {
namespace {

// clang-format off
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Characters that are commonly typed for a CP437 glyph with another code point.
constexpr std::pair<char32_t, u8> kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta for sharp s
    {0x03BC, 0xE6},  // Greek mu for micro sign
    {0x2211, 0xE4},  // n-ary sum for capital sigma
    {0x2126, 0xEA},  // ohm sign for omega
    {0x2208, 0xEE},  // element of for epsilon
    {0x00F0, 0xEB},  // eth for delta
    {0x2205, 0xED},  // empty set for phi
};

// All 256 glyphs plus the aliases as (code point, byte) pairs, sorted so from_unicode can
// binary-search them. Where a code point occurs twice, the pair with the lower byte sorts first.
struct Reverse {
    std::array<std::pair<char32_t, u8>, 256 + std::size(kAliases)> entries{};
    Reverse() {
        size_t n = 0;
        for (int c = 0; c < 256; ++c) entries[n++] = {kGlyphs[c], static_cast<u8>(c)};
        for (auto a : kAliases) entries[n++] = a;
        std::sort(entries.begin(), entries.end());
    }
};

const Reverse& reverse() {
    // Built once, on the first look-up, as a function-local static.
    static const Reverse r;
    return r;
}

}  // namespace

char32_t to_unicode(u8 c) { return kGlyphs[c]; }

std::optional<u8> from_unicode(char32_t c) {
    // Below 80h a character is its own byte, so ASCII and the control characters map to themselves
    // and skip the table.
    if (c < 0x80) return static_cast<u8>(c);
    const auto& e = reverse().entries;
    // The key {c, 0} sorts before every pair with code point c, so the search lands on the first
    // of them.
    auto it = std::lower_bound(e.begin(), e.end(), std::pair<char32_t, u8>{c, 0});
    if (it != e.end() && it->first == c) return it->second;
    return std::nullopt;
}

// One to four bytes by the size of the code point; 100h (below 800h) becomes C4h 80h.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_glyph(std::string& out, u8 c) {
    // NUL and FFh are drawn as blanks on screen.
    if (c == 0 || c == 0xFF) {
        out += ' ';
        return;
    }
    append_utf8(out, kGlyphs[c]);
}

std::string to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        u8 c = static_cast<u8>(ch);
        // Bytes below 20h and 7Fh pass through unchanged, keeping line ends and tabs; every other
        // byte becomes its glyph.
        if (c < 0x20 || c == 0x7F) {
            out += ch;
        } else {
            append_utf8(out, kGlyphs[c]);
        }
    }
    return out;
}

int decode_utf8(std::string_view s, size_t pos, char32_t& out) {
    // `pos` must lie inside `s`. The lead byte gives length and payload bits: 110xxxxx two bytes,
    // 1110xxxx three, 11110xxx four; a continuation byte or F8h and above as lead is malformed.
    u8 b = static_cast<u8>(s[pos]);
    if (b < 0x80) {
        out = b;
        return 1;
    }
    int len = 0;
    char32_t c = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        c = b & 0x07;
    } else {
        return -1;
    }
    for (int i = 1; i < len; ++i) {
        // Input that ends inside a character returns 0, so a caller expecting more bytes can wait
        // for them.
        if (pos + i >= s.size()) return 0;
        u8 cb = static_cast<u8>(s[pos + i]);
        if ((cb & 0xC0) != 0x80) return -1;
        c = (c << 6) | (cb & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0h 80h decodes to 0, below the two-byte minimum of 80h), values
    // past 10FFFFh and the surrogate range.
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    out = c;
    return len;
}

namespace {
bool convert(std::string_view in, std::string& out, bool strict) {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        char32_t c = 0;
        int n = decode_utf8(in, i, c);
        // Lenient mode skips one byte of bad input and goes on, and drops an unmappable character
        // whole; strict mode stops at the first of either, leaving a partial `out`.
        if (n <= 0) {
            if (strict) return false;
            ++i;
            continue;
        }
        i += static_cast<size_t>(n);
        auto b = from_unicode(c);
        if (!b) {
            if (strict) return false;
            continue;
        }
        out += static_cast<char>(*b);
    }
    return true;
}
}  // namespace

std::string from_utf8(std::string_view text) {
    std::string out;
    convert(text, out, false);
    return out;
}

bool from_utf8_strict(std::string_view text, std::string& out) { return convert(text, out, true); }

}  // namespace zant::plat::cp437
