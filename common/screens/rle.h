// The run-length code of the screen file's cell planes. Each row is coded on its own: a byte
// b <= 0x80 is one cell holding b; b > 0x80 is followed by a value v and stands for (b - 0x80)
// cells holding v. The writer codes a run of n >= 2 equal bytes as 0x80|n, v (split at 127), a
// single byte below 0x80 as itself and any other single byte as 0x81, v.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bytes.h"

namespace zant::screens {

void encode_row(std::span<const uint8_t> row, ByteWriter& out);
size_t encoded_row_size(std::span<const uint8_t> row);

// Decodes exactly row.size() cells. False when the code runs past the input or a run crosses the
// end of the row.
[[nodiscard]] bool decode_row(ByteReader& in, std::span<uint8_t> row);

}  // namespace zant::screens
