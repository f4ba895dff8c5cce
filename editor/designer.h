// The screen designer: a full-screen paint program for one screen. The author types text anywhere,
// draws lines and boxes, colours areas, places fields and stores the result in the screen file.
#pragma once

#include <cstdint>

#include "common/listing/screen_index.h"

namespace zant::editor {

// Designs the screen `entry` names as a screen of `kind` (1 Dialog ... 5 Display). Returns the
// screen as stored in the screen file (it may be another entry than the one handed in), or null
// when the screen is not stored.
listing::ScreenEntry* design_screen(listing::ScreenEntry& entry, uint8_t kind);

// True while the designer owns the display (the outliner's status line stays away).
bool designer_active();

// The arm code of a box-drawing character 0xB3-0xDA (2 bits per arm: up, right, down, left; 1
// single, 2 double), 0 for any other character; and the character of an arm code, 0 when none.
uint8_t arm_code(uint8_t ch);
uint8_t char_for_arms(uint8_t arms);

}  // namespace zant::editor
