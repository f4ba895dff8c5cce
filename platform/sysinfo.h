// Fixed machine facts of the emulated PC.
#pragma once

#include "platform/types.h"

namespace zant::plat::sys {

u8 cpu_code();    // 8
u8 fpu_code();    // 3
u16 equipment();  // the BIOS equipment word
// BIOS disk service (int 13h) for diskette probes: function fn on drive; returns the status byte
// (0 after reset, 80h time-out for reads and writes: there are no diskette drives).
u8 disk_service(u8 fn, u8 drive);

}  // namespace zant::plat::sys
