// The help file ZANT.HLP. All numbers little-endian.
//
//   offset  size  meaning
//   0       15    "Zant Help File" and 1Ah
//   15      2     S, the byte size of the index
//   17      S     index entries, one after another:
//                   4  file offset of the topic's text
//                   2  topic number
//                   2  L, the topic length (the text takes L - 3 bytes)
//                   n  topic name and its NUL, scrambled
//   ...           topic texts, scrambled
//
// Scrambling combines every byte of the names and texts with one key byte by exclusive-or; the
// signature, S and the 8-byte entry headers are plain. Topic texts, once unscrambled: 10 ends a
// line, 13 is skipped, 1/3/4/5 switch the colour (and end an open link), 2 switches to colour 2 and
// opens a link or closes the open one; every other byte is a character. A link's text is the name
// of the topic it leads to.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui/ui.h"

namespace zant::ui {

using plat::u64;

constexpr std::string_view kHelpSignature = "Zant Help File\x1A";
constexpr size_t kHelpHeaderBytes = 17;
constexpr size_t kHelpEntryHeader = 8;
constexpr u8 kHelpKey = 0xA7;  // the key this system writes; readers detect the key a file uses
constexpr size_t kHelpLinkText = 39;
constexpr u16 kHelpNotFoundTopic = 142;
constexpr u16 kHelpOnHelpTopic = 148;

struct HelpEntry {
    u32 offset = 0;
    u16 number = 0;
    u16 length = 0;    // the text takes length - 3 bytes
    std::string name;  // unscrambled
    size_t text_bytes() const { return length - 3u; }
};

enum class HelpIndexStatus { Ok, BadSignature, BadIndex };

struct HelpIndex {
    u8 key = kHelpKey;
    u16 size = 0;  // S
    std::vector<HelpEntry> entries;
};

// Reads the header and index from `head` (the file's first bytes, at least 17 + S of them when the
// file has them) of a file of `file_size` bytes. The key is the one with which the entries fill
// exactly S bytes, every name ends inside the index, every length is at least 3, and every text
// lies after the index and inside the file, in any order. Where several keys qualify, the first
// whose texts lie in index order wins (kHelpKey is tried first). Anything else is BadIndex;
// `index` is then left empty.
HelpIndexStatus read_help_index(std::span<const u8> head, u64 file_size, HelpIndex& index);

// The first entry with topic number `number`, or with the name `name` compared case-insensitively.
const HelpEntry* find_help_topic(std::span<const HelpEntry> entries, u16 number);
const HelpEntry* find_help_topic(std::span<const HelpEntry> entries, std::string_view name);

struct HelpLink {
    size_t line = 0;
    size_t column = 0;   // characters before it on its line
    size_t length = 0;   // characters it covers (up to the end of its line)
    std::string target;  // the topic it leads to, at most 39 characters
};

// An unscrambled topic text cut into lines, with its links.
struct HelpPage {
    std::vector<u8> text;
    std::vector<size_t> line_starts;  // offset of every line in text; at least one line
    std::vector<HelpLink> links;
    size_t line_end(size_t line) const {
        if (line + 1 < line_starts.size()) return line_starts[line + 1] - 1;
        return !text.empty() && text.back() == 10 ? text.size() - 1 : text.size();
    }
};

// Unscrambles `raw` with `key` and lays it out.
HelpPage layout_help_topic(std::span<const u8> raw, u8 key);

// Help files for tests and for the help compiler.
struct HelpTopicSource {
    u16 number = 0;
    std::string name;
    std::string text;  // unscrambled, with the control bytes above
};
std::vector<u8> write_help_file(std::span<const HelpTopicSource> topics, u8 key = kHelpKey);

}  // namespace zant::ui
