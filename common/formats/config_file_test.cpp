/*
 * Tests the configuration encoder and decoder on a sample whose fields all differ from the
 * defaults, so a dropped or swapped field changes the bytes. The tests pin byte offsets to the
 * header's table and check that a round trip keeps every field. They also check that foreign and
 * truncated files leave the settings as they were, and that out-of-range fields fall back to the
 * value held before with `repaired` set. The last test checks the order of the nine descriptor
 * bytes.
 */
#include "common/formats/config_file.h"

#include <gtest/gtest.h>

#include "common/bytes.h"

namespace zant::ui {
namespace {

// The editor frame styles are i % 8, so they stay below eight. The shared columns run from 60 to
// 72 on row 24, so they stay on the screen and the round trip reports no repair.
Config sample() {
    Config c;
    c.help_window = {3, 4};
    c.colour_window = {5, 6};
    c.char_chart = {7, 8};
    c.reserved[0] = 0xAB;
    c.reserved[1] = 0xCD;
    c.function_case_upper = false;
    c.strip_unused_vars = true;
    c.emit_screen_codes = false;
    c.exploding_windows = false;
    c.beep = false;
    c.help_fast = false;
    c.bracket_match = false;
    c.dictionary_size = 1234;
    c.lcd = 1;
    c.rule_stack_size = 10922;
    c.menu_bar = {1, 2, 0x70, 0x17, 0x1F};
    for (size_t i = 0; i < c.editor_lists.size(); ++i) {
        c.editor_lists[i] = {static_cast<u8>(i), 1, 2, 3, 4, 5, 6, 7, static_cast<u8>(i % 8)};
    }
    for (size_t i = 0; i < c.shared_lists.size(); ++i) {
        c.shared_lists[i] = {static_cast<u8>(60 + i), 24, 9, 8, 7, 6, 5, 4, 3};
    }
    return c;
}

TEST(ConfigFile, ByteLayout) {
    const std::vector<u8> b = encode_config(sample());
    ASSERT_EQ(b.size(), kConfigFileSize);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 17), std::string("Zant config file\x1A"));
    EXPECT_EQ(get_u16le(&b[17]), 0x0B02);
    // These 15 bytes from offset 19 are six place bytes, the two reserved bytes, and seven flags
    // that are all off in the sample.
    const std::vector<u8> places = {3, 4, 5, 6, 7, 8, 0xAB, 0xCD, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<u8>(b.begin() + 19, b.begin() + 34), places);
    EXPECT_EQ(get_u16le(&b[34]), 1234);
    EXPECT_EQ(get_u16le(&b[36]), 1);
    EXPECT_EQ(get_u16le(&b[38]), 10922);
    EXPECT_EQ(std::vector<u8>(b.begin() + 40, b.begin() + 45),
              (std::vector<u8>{1, 2, 0x70, 0x17, 0x1F}));
    // The second editor descriptor, and the last shared one, which ends the file.
    EXPECT_EQ(b[45 + 9], 1);
    // Offset 45 + 9 + 8 is the frame style of the second editor descriptor, which is 1 % 8 = 1.
    EXPECT_EQ(b[45 + 9 + 8], 1);
    EXPECT_EQ(b[216], 60);
    // The last shared descriptor starts at 216 + 12 * 9 = 324, with column 60 + 12 = 72. Its frame
    // style at 324 + 8 = 332 is the file's final byte.
    EXPECT_EQ(b[216 + 12 * 9], 72);
    EXPECT_EQ(b[332], 3);

    // A file written from the defaults keeps the reserved bytes 0 and 1.
    const std::vector<u8> d = encode_config(Config{});
    EXPECT_EQ(d[25], 0);
    EXPECT_EQ(d[26], 1);
    EXPECT_EQ(get_u16le(&d[34]), 500);
}

TEST(ConfigFile, RoundTripKeepsEveryField) {
    const std::vector<u8> b = encode_config(sample());
    Config read;
    const ConfigDecode r = decode_config(b, read);
    EXPECT_EQ(r.status, ConfigStatus::Ok);
    EXPECT_FALSE(r.repaired);
    EXPECT_EQ(encode_config(read), b);
}

// Each foreign file is decoded into a default Config, and it must encode afterwards exactly as the
// defaults do, which proves nothing was taken from it.
TEST(ConfigFile, ForeignAndShortFilesLeaveTheSettings) {
    std::vector<u8> old_version = encode_config(sample());
    put_u16le(&old_version[17], 0x0B01);
    std::vector<u8> bad_signature = encode_config(sample());
    bad_signature[0] = 'z';
    struct Case {
        const char* label;
        std::vector<u8> bytes;
        ConfigStatus status;
    } cases[] = {
        {"empty", {}, ConfigStatus::Foreign},
        {"version 0B01h", old_version, ConfigStatus::Foreign},
        {"signature", bad_signature, ConfigStatus::Foreign},
    };
    for (const Case& c : cases) {
        Config config;
        EXPECT_EQ(decode_config(c.bytes, config).status, c.status) << c.label;
        EXPECT_EQ(encode_config(config), encode_config(Config{})) << c.label;
    }
    // Cut at every length: a clean refusal, and nothing of the part that was read is taken.
    const std::vector<u8> whole = encode_config(sample());
    for (size_t n = 0; n < whole.size(); ++n) {
        Config config;
        const ConfigDecode r = decode_config(std::span(whole).first(n), config);
        // Below 19 bytes the signature and version cannot both be read, so the file is Foreign;
        // from 19 bytes up, only the body is cut, so the file is Short.
        EXPECT_EQ(r.status, n < 19 ? ConfigStatus::Foreign : ConfigStatus::Short) << n;
        EXPECT_EQ(encode_config(config), encode_config(Config{})) << n;
    }
}

// Each case patches one field of a file written from the defaults. The decode must still be Ok,
// flag a repair, and encode back to the defaults. Offset 152 = 45 + 11 * 9 + 8 is the twelfth
// editor descriptor's frame style. Offset 20 is the help window's row. The bytes AB 2A read
// little-endian as 0x2AAB = 10923, one above kMaxRuleStackSize, and 00 40 read as 0x4000 = 16384.
TEST(ConfigFile, ValuesNoSettingCanTakeKeepTheDefaults) {
    struct Case {
        const char* label;
        size_t offset;
        std::vector<u8> bytes;
    } cases[] = {
        {"frame style 9", 45 + 11 * 9 + 8, {9}},
        {"list off the screen", 216 + 2 * 9, {80, 25}},
        {"help window row 25", 20, {25}},
        {"menu bar column 200", 40, {200}},
        {"dictionary 0", 34, {0, 0}},
        {"dictionary 16384", 34, {0x00, 0x40}},
        {"rule stack 10923", 38, {0xAB, 0x2A}},
    };
    const Config defaults;
    for (const Case& c : cases) {
        std::vector<u8> b = encode_config(defaults);
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.offset));
        Config read;
        const ConfigDecode r = decode_config(b, read);
        EXPECT_EQ(r.status, ConfigStatus::Ok) << c.label;
        EXPECT_TRUE(r.repaired) << c.label;
        EXPECT_EQ(encode_config(read), encode_config(defaults)) << c.label;
    }
    // The limits themselves are fine.
    Config edge;
    edge.dictionary_size = kMaxDictionarySize;
    edge.rule_stack_size = kMinRuleStackSize;
    // Column 79 and row 24 are the last on-screen place, and 7 is a valid frame style, so none of
    // these trigger a repair.
    edge.shared_lists[0] = {79, 24, 0, 0, 0, 0, 0, 0, 7};
    Config read;
    EXPECT_FALSE(decode_config(encode_config(edge), read).repaired);
}

// Sets the descriptor from nine distinct bytes and reads them back, so any misplaced field shows
// up in both directions.
TEST(ConfigFile, DescriptorImageIsTheFirstNineFields) {
    ListDescriptor d;
    set_descriptor_image(d, {1, 2, 3, 4, 5, 6, 7, 8, 5});
    EXPECT_EQ(d.col, 1);
    EXPECT_EQ(d.search_colour, 8);
    EXPECT_EQ(d.frame_style, 5);
    EXPECT_EQ(descriptor_image(d), (DescriptorImage{1, 2, 3, 4, 5, 6, 7, 8, 5}));
}

}  // namespace
}  // namespace zant::ui
