// The PC speaker: a terminal bell at tone starts, or silence; every event is recorded.
#pragma once

#include <vector>

#include "platform/types.h"

namespace zant::plat::sound {

void tone_on(unsigned hz);
void tone_off();
// tone_on, sleep_ms(ms) on the layer clock, tone_off.
void beep(unsigned hz, u32 ms);

struct ToneEvent {
    u64 ms = 0;       // layer time of the event
    unsigned hz = 0;  // 0: tone off
};
const std::vector<ToneEvent>& events();

}  // namespace zant::plat::sound
