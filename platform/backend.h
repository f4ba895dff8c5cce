// The display backends behind the video page: the terminal (raw ANSI over termios) and headless
// (the page in memory is the truth). Tests and tools may install their own.
#pragma once

#include <memory>
#include <span>

#include "platform/types.h"
#include "platform/video.h"

namespace zant::plat::backend {

struct VideoState {
    u8 mode = 3;  // 3 colour, 7 monochrome
    u8 col = 0, row = 0;
    u16 shape = 0x0607;
    bool blink = true;  // attribute bit 7 blinks (else bright background)
};

class Display {
  public:
    virtual ~Display() = default;
    // Shows the page (80 x 25 cells of character and attribute).
    virtual void paint(std::span<const u8, video::kScreenBytes> page, const VideoState& state) = 0;
    // Hands the screen to a child (normal mode, cursor shown) and takes it back.
    virtual void suspend() {}
    virtual void resume() {}
    // Leaves the display for good (terminal restored). Safe to call twice.
    virtual void close() {}
    virtual void bell() {}
    // True for a display a user sees (pacing of paints and sleeps).
    virtual bool is_terminal() const { return false; }
};

class HeadlessDisplay : public Display {
  public:
    void paint(std::span<const u8, video::kScreenBytes>, const VideoState&) override {}
};

}  // namespace zant::plat::backend
