// The numbers and texts of the editor's own messages (233-251). Its 233 and 234 are not the
// compiler's, so the table is looked up only by the editor's calls. Nothing here needs the
// toolkit: the listing and screen file writers (248, 250) and zantlst report these numbers too.
#pragma once

#include <array>
#include <cstdint>

#include "common/messages/toolkit.h"

namespace zant::editor {

namespace msg {
// clang-format off
inline constexpr uint16_t kIncorrectFormat         = 233;
inline constexpr uint16_t kCannotNestFields        = 234;
inline constexpr uint16_t kRecursedRuleDelete      = 235;
inline constexpr uint16_t kNoRuntimeModule         = 236;
inline constexpr uint16_t kAreaCrossesFields       = 237;
inline constexpr uint16_t kWrongFieldType          = 238;
inline constexpr uint16_t kIllegalArrayDimension   = 239;
inline constexpr uint16_t kMaxFields               = 240;
inline constexpr uint16_t kMemoryLow               = 241;
inline constexpr uint16_t kNotUsedInListing        = 242;
inline constexpr uint16_t kMainRule                = 243;
inline constexpr uint16_t kRuleNameExists          = 244;
inline constexpr uint16_t kScreenExists            = 245;
inline constexpr uint16_t kToggleWidth             = 246;
inline constexpr uint16_t kCannotCreateScreenFile  = 247;
inline constexpr uint16_t kErrorSavingFile         = 248;
inline constexpr uint16_t kErrorLoadingFile        = 249;
inline constexpr uint16_t kErrorLoadingScreenFile  = 250;
inline constexpr uint16_t kMainProgramName         = 251;
// clang-format on
}  // namespace msg

// clang-format off
inline constexpr std::array<ui::Message, 19> kEditorMessages = {{
    {msg::kIncorrectFormat,        "Incorrect format in listing file"},
    {msg::kCannotNestFields,       "Cannot nest fields"},
    {msg::kRecursedRuleDelete,     "Can only delete recursed rule from first level of recursion"},
    {msg::kNoRuntimeModule,        "Unable to locate runtime module"},
    {msg::kAreaCrossesFields,      "Area crosses fields"},
    {msg::kWrongFieldType,         "Can't have a field of this type in this screen"},
    {msg::kIllegalArrayDimension,  "Illegal array dimension"},
    {msg::kMaxFields,              "Maximum number of fields reached"},
    {msg::kMemoryLow,              "Memory low, should save now!"},
    {msg::kNotUsedInListing,       "Not used in listing"},
    {msg::kMainRule,               "This is the main rule and is called to start the kbs"},
    {msg::kRuleNameExists,         "Cannot change rule name to one already existing"},
    {msg::kScreenExists,           "This screen already exists"},
    {msg::kToggleWidth,            "Toggle fields must be more than 5 and less than 75 characters wide"},
    {msg::kCannotCreateScreenFile, "Unable to create screen file"},
    {msg::kErrorSavingFile,        "Error saving file"},
    {msg::kErrorLoadingFile,       "Error loading file"},
    {msg::kErrorLoadingScreenFile, "Error loading screen file"},
    {msg::kMainProgramName,        "Cannot change name of \"Main Program\""},
}};
// clang-format on

static_assert(ui::numbered_in_sequence(kEditorMessages));

// Whether `number` is one of this table's: messages that may come from either table go to the
// one that holds them.
constexpr bool is_editor_message(uint16_t number) {
    return number >= kEditorMessages.front().number && number <= kEditorMessages.back().number;
}

}  // namespace zant::editor
