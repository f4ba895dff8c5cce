// DOS console output. Texts are code page 437.
#pragma once

#include <string_view>

namespace zant::plat::con {

// BIOS teletype at the cursor into the video page: CR, LF, BS, BEL, TAB to 8, scrolling in 07h.
void tty(std::string_view text);
// Standard output / error: at once while the terminal is not taken over, else after it is restored.
void out(std::string_view text);
void err(std::string_view text);

}  // namespace zant::plat::con
