// Test harness: a fresh layer per test with headless display, scripted keys, a virtual clock,
// recorded sound and sleeps, C:\ in a private temporary directory (also the working directory),
// and programs recorded instead of run (proc::set_fake; proc::recorded() lists the calls).
#pragma once

#include <string>
#include <vector>

#include "platform/sound.h"
#include "platform/types.h"
#include "platform/video.h"

namespace zant::plat::testing {

enum class Video { Colour, Mono };

struct HarnessOptions {
    std::string keys;                           // key script (notation in platform/keys.h)
    std::string clock = "1990-12-25T10:00:00";  // virtual clock start
    Video video = Video::Colour;
    std::string country = "0/:";
};

class Harness {
  public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    std::string screen_text() const;  // 25 lines, trailing blanks removed, UTF-8
    std::string row(int y) const;     // one line, trailing blanks removed, UTF-8
    u8 attr(int x, int y) const;
    u8 ch(int x, int y) const;
    video::CursorPos cursor() const;
    std::vector<u32> sleeps() const;  // every sleep_ms duration, in order
    std::vector<sound::ToneEvent> tones() const;
    const std::string& dir() const;  // Linux directory that is C:\ (and the working directory)
    std::vector<std::string> dumps() const;  // every dump taken so far ({Dump} items), in order

  private:
    std::string dir_;
    std::string old_cwd_;
};

// The page as a dump body: 25 text lines, then with attrs the 25 lines of hex attributes.
std::string dump_text(bool attrs);

}  // namespace zant::plat::testing
