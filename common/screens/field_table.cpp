// Field heads, payloads and the field table.
#include "common/screens/field_table.h"

namespace zant::screens {

// Writes the ten head bytes in the file's order, with the flags last as one 16-bit word.
void FieldHead::encode(ByteWriter& out) const {
    out.u8(left);
    out.u8(top);
    out.u8(width_m1);
    out.u8(height_m1);
    out.u8(precision);
    out.u8(static_cast<uint8_t>(type));
    out.u8(active);
    out.u8(inactive);
    out.u16(flags);
}

// Reads in exactly the order encode writes, byte for byte.
FieldHead FieldHead::decode(ByteReader& in) {
    FieldHead h;
    h.left = in.u8();
    h.top = in.u8();
    h.width_m1 = in.u8();
    h.height_m1 = in.u8();
    h.precision = in.u8();
    h.type = static_cast<FieldType>(in.u8());
    h.active = in.u8();
    h.inactive = in.u8();
    h.flags = in.u16();
    return h;
}

bool has_expression(FieldType type) {
    switch (type) {
        case FieldType::Output:
        case FieldType::Input:
        case FieldType::Toggle:
        case FieldType::Check:
        case FieldType::Radio:
        case FieldType::MenuReturn: return true;
        default: return false;
    }
}

bool has_extra_byte(FieldType type) {
    return type == FieldType::Output || type == FieldType::Input;
}

bool has_choices(FieldType type) { return type == FieldType::Toggle; }

// The count word is used only when it fits in the payload. A 5-byte payload with count 3 gives a
// 5-byte block; with count 4 it gives an empty one.
std::span<const uint8_t> ScreenField::block() const {
    if (payload.size() < 2) return {};
    size_t len = get_u16le(payload.data());
    if (len > payload.size() - 2) return {};
    return std::span<const uint8_t>(payload).first(2 + len);
}

std::span<const uint8_t> ScreenField::code() const {
    auto b = block();
    return b.empty() ? b : b.subspan(2);
}

// Choices start right after the block and stop at the first empty text. A last text with no NUL is
// still taken up to the payload's end.
std::vector<std::string> ScreenField::choices() const {
    std::vector<std::string> out;
    auto b = block();
    if (b.empty() || !has_choices(head.type)) return out;
    size_t pos = b.size();
    while (pos < payload.size()) {
        size_t end = pos;
        while (end < payload.size() && payload[end] != 0) ++end;
        if (end == pos) break;  // the empty text that ends the list
        out.emplace_back(reinterpret_cast<const char*>(payload.data() + pos), end - pos);
        pos = end + 1;
    }
    return out;
}

std::vector<uint8_t> make_payload(FieldType type, std::span<const uint8_t> code,
                                  std::span<const std::string> choices) {
    ByteWriter w;
    if (!has_expression(type)) return {};
    w.u16(static_cast<uint16_t>(code.size()));
    w.bytes(code);
    if (has_choices(type)) {
        for (const auto& c : choices) {
            w.text(c);
            w.u8(0);
        }
        // This extra 0 is the empty text that ends the list, so no choices gives just this byte.
        w.u8(0);
    }
    return std::move(w.data());
}

namespace {

// The payload bytes as stored: the field's own when they are well formed for its type, else an
// empty expression (and choice list).
std::span<const uint8_t> stored_payload(const ScreenField& field) {
    // Two zero bytes are an empty block (count 0). The third ends an empty choice list for Toggle
    // fields.
    static constexpr uint8_t kEmpty[3] = {0, 0, 0};
    FieldType t = field.head.type;
    if (!has_expression(t)) return {};
    auto b = field.block();
    if (b.empty()) return std::span<const uint8_t>(kEmpty, has_choices(t) ? 3 : 2);
    if (!has_choices(t)) return b;
    // A choice list must end in an empty text inside the payload.
    const auto& p = field.payload;
    size_t pos = b.size();
    while (pos < p.size()) {
        size_t end = pos;
        while (end < p.size() && p[end] != 0) ++end;
        // A text that reaches the payload's end without a NUL leaves the list unterminated.
        if (end == p.size()) break;
        // The list ends at this empty text. The span keeps the block, the choices and that NUL,
        // and drops any bytes after it.
        if (end == pos) return std::span<const uint8_t>(p).first(end + 1);
        pos = end + 1;
    }
    return {};  // unterminated list: written below as block plus an empty list
}

}  // namespace

void encode_field_record(const ScreenField& field, ByteWriter& out) {
    field.head.encode(out);
    FieldType t = field.head.type;
    auto p = stored_payload(field);
    // With an expression type, an empty span means a Toggle list that was unterminated or absent.
    // The block is written, and the single 0 stands for an empty list.
    if (has_expression(t) && p.empty()) {
        out.bytes(field.block());
        out.u8(0);
    } else {
        out.bytes(p);
    }
    if (has_extra_byte(t)) out.u8(0);
    out.u16(0);
}

// Encodes into a scratch writer, so the size always agrees with encode_field_record.
size_t field_record_size(const ScreenField& field) {
    ByteWriter w;
    encode_field_record(field, w);
    return w.size();
}

void FieldTable::clear() {
    // Every slot is reset, not only the first count, so payloads left beyond count are released
    // too.
    for (auto& f : fields) f = ScreenField{};
    in_use.fill(false);
    count = 0;
}

}  // namespace zant::screens
