// Test helper: a tiny assembler for token streams, so tests can write expressions as tokens.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/expr/code_block.h"

namespace zant::runtime::testing {

using namespace zant::expr;
using Bytes = std::vector<uint8_t>;

// ---- a tiny assembler for token streams ----

inline Bytes op(uint8_t code) { return {code}; }
// Picks the smallest token that holds the value. A whole number from 0 to 127 becomes TK_INT8 with
// one byte, up to 65535 becomes TK_INT16, and up to 4294967295 becomes TK_INT32, little-endian.
// Anything else, negatives and fractions included, becomes TK_REAL with 8 bytes. The
// std::to_string text and a zero byte follow. For example, n(300) gives TK_INT16, 0x2C, 0x01, then
// "300.000000" and 0.
inline Bytes n(double v) {
    std::string text = std::to_string(v);
    Bytes b;
    if (v == std::floor(v) && v >= 0 && v <= 127) {
        b = {TK_INT8, static_cast<uint8_t>(v)};
    } else if (v == std::floor(v) && v >= 0 && v <= 65535) {
        b = {TK_INT16, 0, 0};
        put_u16le(&b[1], static_cast<uint16_t>(v));
    } else if (v == std::floor(v) && v >= 0 && v <= 4294967295.0) {
        b = {TK_INT32, 0, 0, 0, 0};
        put_u32le(&b[1], static_cast<uint32_t>(v));
    } else {
        b = Bytes(9);
        b[0] = TK_REAL;
        put_f64le(&b[1], v);
    }
    for (char c : text) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
}
// A TK_STRING token followed by the text's bytes and a terminating zero byte.
inline Bytes s(const std::string& text) {
    Bytes b{TK_STRING};
    for (char c : text) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
}
// Low byte first: with16(c, 0x1234) gives c, 0x34, 0x12.
inline Bytes with16(uint8_t code, uint16_t v) {
    return {code, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}
inline Bytes fn(uint16_t index) { return with16(TK_FUNC, index); }
inline Bytes var(uint16_t v) { return with16(TK_NUMVAR, v); }
inline Bytes svar(uint16_t v) { return with16(TK_STRVAR, v); }
inline Bytes arr(uint16_t v) { return with16(TK_NUMARRAY, v); }
inline Bytes sarr(uint16_t v) { return with16(TK_STRARRAY, v); }
// The 16-bit value is followed by the field name, ended by a zero byte like a string token.
inline Bytes field(bool string, uint16_t v, const std::string& name) {
    Bytes b = with16(string ? TK_STRFIELD : TK_NUMFIELD, v);
    for (char c : name) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
}
// Joins the parts in order and closes the stream with TK_END, so callers never add it themselves.
inline Bytes code(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        for (uint8_t b : p) out.push_back(b);
    }
    out.push_back(TK_END);
    return out;
}

// Single-byte tokens, ready to drop into code({...}).
inline const Bytes LP = op(TK_LPAREN), RP = op(TK_RPAREN), LB = op(TK_LBRACKET),
                   RB = op(TK_RBRACKET), COMMA = op(TK_COMMA), SP = op(TK_SPACE),
                   ASSIGN = op(TK_ASSIGN), HASH = op(TK_HASH);

}  // namespace zant::runtime::testing
