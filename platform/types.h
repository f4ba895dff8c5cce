// Fixed-width names used across the platform layer's interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zant::plat {
using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
}  // namespace zant::plat
