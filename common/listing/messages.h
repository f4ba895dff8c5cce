// Message numbers that loading and saving a listing (and its screen file) report, with their texts.
// The message boxes that show them belong to the user interface.
#pragma once

#include <cstdint>
#include <string_view>

namespace zant::listing {

constexpr uint16_t kMsgCouldntOpenFile = 176;
constexpr uint16_t kMsgZeroAllocation = 181;
constexpr uint16_t kMsgOutOfMemory = 188;
constexpr uint16_t kMsgScreenFileCorrupt = 197;
constexpr uint16_t kMsgWrongSourceFormat = 201;
constexpr uint16_t kMsgWrongScreenFormat = 202;
constexpr uint16_t kMsgScreenFileOpen = 203;
constexpr uint16_t kMsgErrorSavingFile = 248;

// The text of one of the numbers above, or an empty view.
constexpr std::string_view message_text(uint16_t number) {
    switch (number) {
        case kMsgCouldntOpenFile: return "Couldn't open file";
        case kMsgZeroAllocation: return "Zero memory allocation request!";
        case kMsgOutOfMemory: return "--- Out of memory ---";
        case kMsgScreenFileCorrupt: return "Screen file is corrupt";
        case kMsgWrongSourceFormat: return "Wrong source file format";
        case kMsgWrongScreenFormat: return "Wrong screen file format";
        case kMsgScreenFileOpen: return "Error opening screen file";
        case kMsgErrorSavingFile: return "Error saving file";
        default: return {};
    }
}

}  // namespace zant::listing
