// Code page 437: the character set of the video page, the files and the keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace zant::plat::cp437 {

// The glyph of a byte as the PC draws it (01h-1Fh are the pictures ☺☻♥…, 7Fh is ⌂).
char32_t to_unicode(u8 c);
// The byte for a character: glyphs and the control characters themselves map back.
std::optional<u8> from_unicode(char32_t c);
// Text conversion: CR, LF, TAB and the other control bytes pass through unchanged, so messages keep
// their line ends; everything else becomes its glyph.
std::string to_utf8(std::string_view cp437_text);
// Characters without a CP437 form, and malformed UTF-8, are dropped.
std::string from_utf8(std::string_view utf8_text);
// As from_utf8, but fails on malformed UTF-8 or a character without a CP437 form.
bool from_utf8_strict(std::string_view utf8_text, std::string& out);

// Appends the glyph of `c` as the screen shows it (NUL and FFh as a blank).
void append_glyph(std::string& out, u8 c);
// Appends a code point as UTF-8.
void append_utf8(std::string& out, char32_t c);
// Decodes one UTF-8 character at `pos`: returns its length (0 when more bytes are needed, -1 when
// malformed) and the code point.
int decode_utf8(std::string_view s, size_t pos, char32_t& out);

}  // namespace zant::plat::cp437
