// The editor's configuration file Zant.CFG: 333 bytes, all numbers little-endian.
//
//   offset  size     meaning
//   0       17       "Zant config file" and 1Ah
//   17      2        version 0B02h
//   19      6        help window, designer colour window, character chart: column and row each
//   25      2        two reserved bytes, written back as read
//   27      7        function case, strip unused vars, emit screen codes, exploding windows, beep,
//                    help fast, bracket match (1 on)
//   34      2        dictionary size
//   36      2        LCD colour scheme (nonzero on)
//   38      2        rule stack size
//   40      5        main menu bar: column, row, selected, normal, hot-key colour
//   45      19 x 9   the editor's list descriptors
//   216     13 x 9   the shared list descriptors
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "common/ui/pick_list.h"
#include "common/ui/ui.h"

namespace zant::ui {

inline constexpr std::string_view kConfigFileName = "Zant.CFG";
inline constexpr std::string_view kConfigSignature = "Zant config file\x1A";
inline constexpr u16 kConfigVersion = 0x0B02;
inline constexpr size_t kConfigFileSize = 333;
inline constexpr int kConfigEditorLists = 19;
inline constexpr size_t kDescriptorBytes = 9;

// Limits a loaded value must keep; anything else takes the default.
inline constexpr u16 kMinDictionarySize = 10;
inline constexpr u16 kMaxDictionarySize = 16383;
inline constexpr u16 kMinRuleStackSize = 10;
inline constexpr u16 kMaxRuleStackSize = 10922;

struct Place {
    u8 col = 0;
    u8 row = 0;
};

using DescriptorImage = std::array<u8, kDescriptorBytes>;

struct Config {
    Place help_window{13, 4};
    Place colour_window{31, 9};
    Place char_chart{7, 3};
    u8 reserved[2] = {0, 1};
    bool function_case_upper = true;
    bool strip_unused_vars = false;
    bool emit_screen_codes = true;
    bool exploding_windows = true;
    bool beep = true;
    bool help_fast = true;
    bool bracket_match = true;
    u16 dictionary_size = 500;
    u16 lcd = 0;
    u16 rule_stack_size = 100;
    std::array<u8, 5> menu_bar{};
    std::array<DescriptorImage, kConfigEditorLists> editor_lists{};
    std::array<DescriptorImage, kSharedListCount> shared_lists{};
};

enum class ConfigStatus {
    Ok,       // every field read
    Foreign,  // another signature or version
    Short,    // the file ends before its last field
};

struct ConfigDecode {
    ConfigStatus status = ConfigStatus::Ok;
    // Some fields held values no setting can take (a place off the screen, a frame style that
    // does not exist, a size out of range); those kept the values `config` had before.
    bool repaired = false;
};

std::vector<u8> encode_config(const Config& config);
// Reads `data` into `config`. Unless the status is Ok, `config` is left as it was.
ConfigDecode decode_config(std::span<const u8> data, Config& config);

// The nine bytes a descriptor keeps in the file, and back.
DescriptorImage descriptor_image(const ListDescriptor& d);
void set_descriptor_image(ListDescriptor& d, const DescriptorImage& image);

// The places of the windows the configuration keeps besides the lists (help window, the screen
// designer's colour window and character chart) and the reserved bytes, as last loaded.
Config& window_config();

}  // namespace zant::ui
