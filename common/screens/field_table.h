// Screen fields in memory: the 10-byte field head, the payload each field owns (expression block,
// and for Toggle fields the choice list), and the field table a loaded screen fills.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/screens/canvas.h"
#include "common/screens/screen_format.h"

namespace zant::screens {

// The field head, the same 10 bytes in memory and in the file:
//   0 left, 1 top, 2 width - 1, 3 height - 1 (absolute screen coordinates), 4 precision,
//   5 FieldType, 6 active colour, 7 inactive colour, 8-9 flags (little-endian).
struct FieldHead {
    uint8_t left = 0;
    uint8_t top = 0;
    uint8_t width_m1 = 0;
    uint8_t height_m1 = 0;
    uint8_t precision = 0;
    FieldType type = FieldType::None;
    uint8_t active = 0;
    uint8_t inactive = 0;
    uint16_t flags = 0;

    ScreenRect rect() const { return {left, top, width_m1, height_m1}; }
    void encode(ByteWriter& out) const;
    static FieldHead decode(ByteReader& in);
    bool operator==(const FieldHead&) const = default;
};

// Which payload a field type carries.
bool has_expression(FieldType type);  // Output, Input, Toggle, Check, Radio, Menu return
bool has_extra_byte(FieldType type);  // Output and Input: one byte 0 after the block
bool has_choices(FieldType type);     // Toggle

struct ScreenField {
    FieldHead head;
    // The expression block (16-bit byte count, then the compiled bytes), followed for Toggle fields
    // by the choice texts, each NUL-terminated, ended by an empty one. Empty for Menu fields and
    // for a field whose expression has not been entered yet.
    std::vector<uint8_t> payload;

    // The compiled expression (the bytes after the count word); empty when there is none.
    std::span<const uint8_t> code() const;
    // The expression block: count word and code.
    std::span<const uint8_t> block() const;
    std::vector<std::string> choices() const;
    bool operator==(const ScreenField&) const = default;
};

// Builds the payload of a field of the given type from a compiled expression (without its count
// word) and, for Toggle fields, the choice texts (which must not contain NUL). Types without an
// expression get an empty payload.
std::vector<uint8_t> make_payload(FieldType type, std::span<const uint8_t> code,
                                  std::span<const std::string> choices = {});

// The field record as stored in a screen file: head, payload by type, two zero bytes. A field
// that has no payload yet is stored with an empty expression (and an empty choice list).
void encode_field_record(const ScreenField& field, ByteWriter& out);
size_t field_record_size(const ScreenField& field);

struct FieldTable {
    std::array<ScreenField, kMaxScreenFields> fields{};
    int count = 0;
    // Editor only: the entries that belong to the screen being saved.
    std::array<bool, kMaxScreenFields> in_use{};

    // Releases every payload and zeroes the table.
    void clear();
};

}  // namespace zant::screens
