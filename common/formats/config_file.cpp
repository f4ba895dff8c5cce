// Reading and writing Zant.CFG. The reader trusts nothing: a file of the right signature may still
// hold places off the screen or sizes the editor cannot allocate, so every field is checked and a
// bad one keeps the value the caller had.
#include "common/formats/config_file.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/ui/screen.h"

namespace zant::ui {
namespace {

// Both coordinates are unsigned bytes, so the upper bounds are the only check needed.
bool place_ok(u8 col, u8 row) { return col < kScreenCols && row < kScreenRows; }

// Both bytes are read before the check, so the reader stays lined up with the next field even when
// the place is refused; on refusal `place` keeps the caller's value.
void read_place(ByteReader& r, Place& place, bool& repaired) {
    const u8 col = r.u8();
    const u8 row = r.u8();
    if (place_ok(col, row)) {
        place = {col, row};
    } else {
        repaired = true;
    }
}

// Any nonzero byte reads as on. The encoder writes 1, so a file holding 2 is saved back as 1.
void read_flag(ByteReader& r, bool& flag) { flag = r.u8() != 0; }

// The range is inclusive at both ends. For example, a dictionary size of 16383 is kept, while
// 16384 is refused and flagged as repaired.
void read_size(ByteReader& r, u16& size, u16 low, u16 high, bool& repaired) {
    const u16 v = r.u16();
    if (v >= low && v <= high) {
        size = v;
    } else {
        repaired = true;
    }
}

// The descriptor is assembled in a copy, so each bad field falls back separately to the bytes
// `image` already held. The six colour bytes, 2 to 7, are taken as read.
void read_descriptor(ByteReader& r, DescriptorImage& image, bool& repaired) {
    DescriptorImage read{};
    for (u8& b : read) b = r.u8();
    // Colours are any byte; the place must be on the screen and the frame style one that exists.
    if (!place_ok(read[0], read[1])) {
        read[0] = image[0];
        read[1] = image[1];
        repaired = true;
    }
    if (read[8] >= kFrameStyles) {
        read[8] = image[8];
        repaired = true;
    }
    image = read;
}

}  // namespace

// The field order must match the header's table and decode_config exactly. The parts total
// kConfigFileSize bytes.
std::vector<u8> encode_config(const Config& c) {
    ByteWriter w;
    w.text(kConfigSignature);
    w.u16(kConfigVersion);
    for (const Place& p : {c.help_window, c.colour_window, c.char_chart}) {
        w.u8(p.col);
        w.u8(p.row);
    }
    w.u8(c.reserved[0]);
    w.u8(c.reserved[1]);
    for (bool f : {c.function_case_upper, c.strip_unused_vars, c.emit_screen_codes,
                   c.exploding_windows, c.beep, c.help_fast, c.bracket_match}) {
        w.u8(f ? 1 : 0);
    }
    w.u16(c.dictionary_size);
    w.u16(c.lcd);
    w.u16(c.rule_stack_size);
    w.bytes(c.menu_bar);
    for (const DescriptorImage& d : c.editor_lists) w.bytes(d);
    for (const DescriptorImage& d : c.shared_lists) w.bytes(d);
    return std::move(w.data());
}

ConfigDecode decode_config(std::span<const u8> data, Config& config) {
    ByteReader r(data);
    const auto signature = r.bytes(kConfigSignature.size());
    // A file too short for the signature and version fails r.ok() here and counts as Foreign, as
    // the tests expect for any cut under 19 bytes.
    const u16 version = r.u16();
    if (!r.ok() || !std::equal(signature.begin(), signature.end(), kConfigSignature.begin()) ||
        version != kConfigVersion) {
        return {ConfigStatus::Foreign, false};
    }
    // Every field is read into a copy, so a Short file leaves `config` untouched; only the final
    // assignment commits.
    Config c = config;
    bool repaired = false;
    read_place(r, c.help_window, repaired);
    read_place(r, c.colour_window, repaired);
    read_place(r, c.char_chart, repaired);
    c.reserved[0] = r.u8();
    c.reserved[1] = r.u8();
    for (bool* f : {&c.function_case_upper, &c.strip_unused_vars, &c.emit_screen_codes,
                    &c.exploding_windows, &c.beep, &c.help_fast, &c.bracket_match}) {
        read_flag(r, *f);
    }
    read_size(r, c.dictionary_size, kMinDictionarySize, kMaxDictionarySize, repaired);
    // The LCD word is kept as read; no range is checked.
    c.lcd = r.u16();
    read_size(r, c.rule_stack_size, kMinRuleStackSize, kMaxRuleStackSize, repaired);
    {
        // Only the bar's column and row are checked; the three colour bytes take any value.
        std::array<u8, 5> bar{};
        for (u8& b : bar) b = r.u8();
        if (!place_ok(bar[0], bar[1])) {
            bar[0] = c.menu_bar[0];
            bar[1] = c.menu_bar[1];
            repaired = true;
        }
        c.menu_bar = bar;
    }
    for (DescriptorImage& d : c.editor_lists) read_descriptor(r, d, repaired);
    for (DescriptorImage& d : c.shared_lists) read_descriptor(r, d, repaired);
    // One ok() check after the last field catches a file cut anywhere in the body, before anything
    // has been written to `config`.
    if (!r.ok()) return {ConfigStatus::Short, false};
    config = c;
    return {ConfigStatus::Ok, repaired};
}

// The element order here must mirror set_descriptor_image index for index.
DescriptorImage descriptor_image(const ListDescriptor& d) {
    return {d.col,           d.row,          d.selected_colour, d.normal_colour, d.frame_colour,
            d.hotkey_colour, d.title_colour, d.search_colour,   d.frame_style};
}

void set_descriptor_image(ListDescriptor& d, const DescriptorImage& image) {
    d.col = image[0];
    d.row = image[1];
    d.selected_colour = image[2];
    d.normal_colour = image[3];
    d.frame_colour = image[4];
    d.hotkey_colour = image[5];
    d.title_colour = image[6];
    d.search_colour = image[7];
    d.frame_style = image[8];
}

// A function-local static holds the Config defaults from the first call, and every caller shares
// that one object.
Config& window_config() {
    static Config config;
    return config;
}

}  // namespace zant::ui
