// The numbers and texts of the toolkit's messages (173-203), shared by both programs. Nothing
// here needs the toolkit itself: the listing and screen file readers, the compiler and zantlst,
// which sit below it or without it, report and print these numbers too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zant::ui {

struct Message {
    uint16_t number = 0;
    std::string_view text;
};
using MessageTable = std::span<const Message>;

// Numbers of the toolkit's own messages.
namespace msg {
// clang-format off
inline constexpr uint16_t kBadHelpFile        = 173;
inline constexpr uint16_t kCannotLocate       = 174;
inline constexpr uint16_t kCannotOpenPrint    = 175;
inline constexpr uint16_t kCannotOpenFile     = 176;
inline constexpr uint16_t kMacrosTooDeep      = 177;
inline constexpr uint16_t kHelpNotLoaded      = 178;
inline constexpr uint16_t kMacroRecursion     = 179;
inline constexpr uint16_t kConfigLoadError    = 180;
inline constexpr uint16_t kZeroAllocation     = 181;
inline constexpr uint16_t kNotEnoughMemory    = 182;
inline constexpr uint16_t kNotMovable         = 183;
inline constexpr uint16_t kNoDirectories      = 184;
inline constexpr uint16_t kNoFiles            = 185;
inline constexpr uint16_t kNoHelpFile         = 186;
inline constexpr uint16_t kNoMacros           = 187;
inline constexpr uint16_t kOutOfMemory        = 188;
inline constexpr uint16_t kNoScreens          = 189;
inline constexpr uint16_t kNoMemoryToLoad     = 190;
inline constexpr uint16_t kNoUnusedRules      = 191;
inline constexpr uint16_t kNoUnusedScreens    = 192;
inline constexpr uint16_t kNoVariables        = 193;
inline constexpr uint16_t kRuleNotUsed        = 194;
inline constexpr uint16_t kConfigSaveError    = 195;
inline constexpr uint16_t kScreenNotUsed      = 196;
inline constexpr uint16_t kScreenFileCorrupt  = 197;
inline constexpr uint16_t kTooManyFiles       = 198;
inline constexpr uint16_t kTooManyMacroKeys   = 199;
inline constexpr uint16_t kVariableNotUsed    = 200;
inline constexpr uint16_t kWrongSourceFormat  = 201;
inline constexpr uint16_t kWrongScreenFormat  = 202;
inline constexpr uint16_t kScreenFileOpen     = 203;
// clang-format on
}  // namespace msg

// clang-format off
inline constexpr std::array<Message, 31> kToolkitMessages = {{
    {msg::kBadHelpFile,       "Bad help file format"},
    {msg::kCannotLocate,      "Cannot locate system"},
    {msg::kCannotOpenPrint,   "Cannot open print file"},
    {msg::kCannotOpenFile,    "Couldn't open file"},
    {msg::kMacrosTooDeep,     "Macros nested too deep (20=max)"},
    {msg::kHelpNotLoaded,     "Help file index is not loaded"},
    {msg::kMacroRecursion,    "Macro recursion not allowed"},
    {msg::kConfigLoadError,   "Error loading configuration file"},
    {msg::kZeroAllocation,    "Zero memory allocation request!"},
    {msg::kNotEnoughMemory,   "Not enough memory to perform selected operation"},
    {msg::kNotMovable,        "This window is not movable"},
    {msg::kNoDirectories,     "No directories available"},
    {msg::kNoFiles,           "No files in directory"},
    {msg::kNoHelpFile,        "Unable to locate help file"},
    {msg::kNoMacros,          "No macros defined"},
    {msg::kOutOfMemory,       "--- Out of memory ---"},
    {msg::kNoScreens,         "No screens defined"},
    {msg::kNoMemoryToLoad,    "Not enough memory to load system"},
    {msg::kNoUnusedRules,     "No unused rules available"},
    {msg::kNoUnusedScreens,   "No unused screens available"},
    {msg::kNoVariables,       "No variables defined"},
    {msg::kRuleNotUsed,       "Rule is not used in current listing"},
    {msg::kConfigSaveError,   "Error saving configuration file"},
    {msg::kScreenNotUsed,     "Screen is not used in current listing"},
    {msg::kScreenFileCorrupt, "Screen file is corrupt"},
    {msg::kTooManyFiles,      "Too many files open"},
    {msg::kTooManyMacroKeys,  "Too many keys in macro (500=max)"},
    {msg::kVariableNotUsed,   "Variable is not used in current listing"},
    {msg::kWrongSourceFormat, "Wrong source file format"},
    {msg::kWrongScreenFormat, "Wrong screen file format"},
    {msg::kScreenFileOpen,    "Error opening screen file"},
}};
// clang-format on

// Whether the table's numbers run without a gap or repeat from its first: the tables are kept that
// way, and range checks such as the editor's rely on it.
constexpr bool numbered_in_sequence(MessageTable table) {
    for (size_t i = 1; i < table.size(); ++i) {
        if (table[i].number != table[0].number + i) return false;
    }
    return true;
}
static_assert(numbered_in_sequence(kToolkitMessages));

// The text of `number` in `table`, or an empty view.
constexpr std::string_view find_text(MessageTable table, int number) {
    for (const Message& m : table) {
        if (m.number == number) return m.text;
    }
    return {};
}

}  // namespace zant::ui
