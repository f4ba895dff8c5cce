// Run-length coding of one row of a cell plane.
#include "common/screens/rle.h"

#include "common/screens/screen_format.h"

namespace zant::screens {

namespace {

// Calls emit(count, value) for each code of the row.
template <class Emit>
void for_each_run(std::span<const uint8_t> row, Emit emit) {
    size_t i = 0;
    while (i < row.size()) {
        size_t n = 1;
        while (i + n < row.size() && n < kMaxRun && row[i + n] == row[i]) ++n;
        emit(n, row[i]);
        i += n;
    }
}

}  // namespace

void encode_row(std::span<const uint8_t> row, ByteWriter& out) {
    for_each_run(row, [&](size_t n, uint8_t v) {
        // A lone byte at or above kRunBase takes the pair form, because a bare one above it would
        // be read back as a run count.
        if (n == 1 && v < kRunBase) {
            out.u8(v);
        } else {
            out.u8(static_cast<uint8_t>(kRunBase | n));
            out.u8(v);
        }
    });
}

size_t encoded_row_size(std::span<const uint8_t> row) {
    size_t size = 0;
    for_each_run(row, [&](size_t n, uint8_t v) { size += (n == 1 && v < kRunBase) ? 1 : 2; });
    return size;
}

bool decode_row(ByteReader& in, std::span<uint8_t> row) {
    size_t x = 0;
    while (x < row.size()) {
        uint8_t b = in.u8();
        if (!in.ok()) return false;
        // The writer never emits kRunBase bare, but the reader still takes it as one cell.
        if (b <= kRunBase) {
            row[x++] = b;
            continue;
        }
        size_t n = b - kRunBase;
        uint8_t v = in.u8();
        // The limit is written as a subtraction because x never exceeds row.size(), so it cannot
        // wrap.
        if (!in.ok() || n > row.size() - x) return false;
        for (size_t k = 0; k < n; ++k) row[x++] = v;
    }
    return true;
}

}  // namespace zant::screens
