// Little-endian byte helpers for every file format of the system. Readers fail closed: a read past
// the end marks the reader failed and yields zeros, so parse code reads straight through and checks
// ok() at each record boundary.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zant {

// Both bytes are promoted to int before the shift, so bytes {0x02, 0x0B} give 0x0B02.
inline uint16_t get_u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened to 32 bits before shifting, so the shift of the top byte by 24 stays in
// unsigned arithmetic.
inline uint32_t get_u32le(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline double get_f64le(const uint8_t* p) {
    uint64_t bits = 0;
    // Builds the 64-bit pattern from the last byte down, so p[0] ends up as the lowest byte;
    // memcpy then takes those bits as the double.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline void put_u16le(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32le(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Writes the double's bit pattern lowest byte first, the inverse of get_f64le, so a value such as
// -1.5 reads back exactly.
inline void put_f64le(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reads over a span it does not own, so the bytes must outlive the reader and every span it hands
// out. After one failed read, every later read also fails and returns zero or an empty span.
class ByteReader {
  public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    uint8_t u8() { return need(1) ? data_[pos_++] : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = get_u16le(data_.data() + pos_);
        pos_ += 2;
        return v;
    }
    // Takes the 16-bit pattern as signed, so bytes FF FF read as -1.
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32() {
        if (!need(4)) return 0;
        uint32_t v = get_u32le(data_.data() + pos_);
        pos_ += 4;
        return v;
    }
    double f64() {
        if (!need(8)) return 0.0;
        double v = get_f64le(data_.data() + pos_);
        pos_ += 8;
        return v;
    }
    // The next n bytes, or an empty span (and failure) when fewer remain.
    std::span<const uint8_t> bytes(size_t n) {
        // A zero-length request succeeds on a reader that has not failed and returns an empty
        // span. A returned span points into the reader's data.
        if (!need(n)) return {};
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    // Skipping past the end fails the reader just as a read would.
    void skip(size_t n) { (void)bytes(n); }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    size_t pos() const { return pos_; }
    // Reports nothing left after a failure, even though pos() has not moved past the end.
    size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    // Looks only at the position, so a failed reader may report false here.
    bool at_end() const { return pos_ >= data_.size(); }

  private:
    bool need(size_t n) {
        // Comparing n with the bytes left, rather than pos_ + n with the size, cannot overflow.
        // pos_ only advances after this check passes, so the subtraction never wraps.
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Appends to a buffer it owns; every multi-byte value goes out little-endian through the put
// helpers.
class ByteWriter {
  public:
    void u8(uint8_t v) { buf_.push_back(v); }
    void u16(uint16_t v) {
        uint8_t b[2];
        put_u16le(b, v);
        buf_.insert(buf_.end(), b, b + 2);
    }
    void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
    void u32(uint32_t v) {
        uint8_t b[4];
        put_u32le(b, v);
        buf_.insert(buf_.end(), b, b + 4);
    }
    void f64(double v) {
        uint8_t b[8];
        put_f64le(b, v);
        buf_.insert(buf_.end(), b, b + 8);
    }
    void bytes(std::span<const uint8_t> s) { buf_.insert(buf_.end(), s.begin(), s.end()); }
    void text(std::string_view s) { buf_.insert(buf_.end(), s.begin(), s.end()); }
    void fill(uint8_t v, size_t n) { buf_.insert(buf_.end(), n, v); }
    // Overwrites a 16-bit word written earlier (counts known only after their records).
    void patch_u16(size_t at, uint16_t v) { put_u16le(buf_.data() + at, v); }

    size_t size() const { return buf_.size(); }
    const std::vector<uint8_t>& data() const { return buf_; }
    // The mutable view lets a caller edit or take the buffer; later writes append after whatever
    // it then holds.
    std::vector<uint8_t>& data() { return buf_; }

  private:
    std::vector<uint8_t> buf_;
};

}  // namespace zant
