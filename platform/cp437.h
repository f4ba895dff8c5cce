// Code page 437: the character set of the video page, the files and the keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace zant::plat::cp437 {

char32_t to_unicode(u8 c);
std::optional<u8> from_unicode(char32_t c);
std::string to_utf8(std::string_view cp437_text);
// Characters without a CP437 form are dropped.
std::string from_utf8(std::string_view utf8_text);

}  // namespace zant::plat::cp437
