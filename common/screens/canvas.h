// The screen canvas: 80 x 25 cells of character and attribute in the text-video layout, where
// screens and windows are composed off screen before they are copied to the display whole.
#pragma once

#include <array>
#include <cstdint>

#include "common/screens/screen_format.h"

namespace zant::screens {

struct Canvas {
    std::array<uint8_t, kCanvasBytes> cells{};

    static constexpr size_t index(int x, int y) {
        return (static_cast<size_t>(y) * kScreenCols + x) * 2;
    }
    static constexpr bool contains(int x, int y) {
        return x >= 0 && x < kScreenCols && y >= 0 && y < kScreenRows;
    }

    uint8_t ch(int x, int y) const { return cells[index(x, y)]; }
    uint8_t attr(int x, int y) const { return cells[index(x, y) + 1]; }
    void set_ch(int x, int y, uint8_t c) { cells[index(x, y)] = c; }
    void set_attr(int x, int y, uint8_t a) { cells[index(x, y) + 1] = a; }
    void set(int x, int y, uint8_t c, uint8_t a) {
        set_ch(x, y, c);
        set_attr(x, y, a);
    }
    // Every cell a blank in attribute a (the cleared text screen has 07h).
    void fill(uint8_t c = ' ', uint8_t a = 0x07) {
        for (size_t i = 0; i < kCanvasBytes; i += 2) {
            cells[i] = c;
            cells[i + 1] = a;
        }
    }
};

// A rectangle stored as left column, top row and the offsets of the right column and bottom row.
struct ScreenRect {
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t width_m1 = 0;
    uint8_t height_m1 = 0;

    int width() const { return width_m1 + 1; }
    int height() const { return height_m1 + 1; }
    int right() const { return left + width_m1; }
    int bottom() const { return top + height_m1; }
    // Wholly inside the 80 x 25 screen.
    bool fits() const { return right() < kScreenCols && bottom() < kScreenRows; }
};

}  // namespace zant::screens
