// The four-character sound code of a text, shared by SOUNDEX$ and the table engine's key function
// SOUNDEX. Header-only so that the table engine can use it without linking the library.
#pragma once

#include <cstring>

namespace zant::builtins {

// Writes the code and its NUL into `out` (five bytes): the text's first character (upper-cased
// when a letter), then up to three digits from the letters that follow, up to the first character
// that is not a letter. A digit is kept when it is not 0 and differs from the digit of the
// character before it, so vowels, H, W and Y separate equal digits. Unused places stay "0"; an
// empty text gives the empty code.
inline void soundex(const char* text, char* out) {
    // Sound digits of the letters A to Z.
    constexpr char kDigits[] = "01230120022455012623010202";
    auto upper = [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
    };
    auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [&](char c) { return kDigits[upper(c) - 'A']; };
    std::memcpy(out, "0000", 5);
    out[0] = upper(text[0]);
    if (text[0] == '\0') return;
    char previous = is_letter(text[0]) ? digit(text[0]) : '0';
    int stored = 0;
    for (const char* p = text + 1; *p != '\0' && is_letter(*p) && stored < 3; ++p) {
        char d = digit(*p);
        if (d != '0' && d != previous) out[1 + stored++] = d;
        previous = d;
    }
}

}  // namespace zant::builtins
