/*
 * Reads and writes help files in which the index names and the topic texts are XORed with one key
 * byte. After the header comes an index of entries, each holding a text offset, a topic number, a
 * length and a masked name ended by the key byte itself, and after the index come the texts.
 * read_help_index reads the index size, then tries keys until the whole index parses with every
 * text inside the file. Lookup goes through find_help_topic, and layout_help_topic unmasks one
 * topic's raw bytes into lines and links. write_help_file produces the same layout.
 */
#include "common/formats/help_file.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"

namespace zant::ui {
namespace {

// Only ASCII lowercase is folded; other bytes, including those above 127, compare as they are.
u8 fold(u8 c) { return c >= 'a' && c <= 'z' ? static_cast<u8>(c - 32) : c; }

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(static_cast<u8>(a[i])) != fold(static_cast<u8>(b[i]))) return false;
    }
    return true;
}

// The entries as they read with `key`, or nothing when they do not fit the file. The texts may be
// stored in any order (a file ordered by topic number is as good as one in index order); with
// `ascending` set, only offsets that do not go down are taken.
std::optional<std::vector<HelpEntry>> walk_index(std::span<const u8> index, u64 file_size, u8 key,
                                                 bool ascending) {
    std::vector<HelpEntry> entries;
    const u64 text_start = kHelpHeaderBytes + index.size();
    u64 last_offset = text_start;
    size_t pos = 0;
    while (pos < index.size()) {
        // A leftover too short for an entry's fixed header means this key, or the index itself,
        // does not fit.
        if (index.size() - pos < kHelpEntryHeader) return std::nullopt;
        HelpEntry e;
        e.offset = get_u32le(index.data() + pos);
        e.number = get_u16le(index.data() + pos + 4);
        e.length = get_u16le(index.data() + pos + 6);
        pos += kHelpEntryHeader;
        const u8* name = index.data() + pos;
        // A name ends at the first byte equal to the key, which is a masked zero. The search is
        // bounded by the rest of the index, so a missing terminator fails this key.
        const u8* end = static_cast<const u8*>(std::memchr(name, key, index.size() - pos));
        if (end == nullptr) return std::nullopt;
        for (const u8* p = name; p != end; ++p) e.name.push_back(static_cast<char>(*p ^ key));
        pos += static_cast<size_t>(end - name) + 1;
        // A length under 3 cannot hold the 3 that the writer adds to every text size. Each text
        // must start after the index and end within the file. The sum is taken in u64 so that a
        // large offset cannot wrap past file_size.
        if (e.length < 3 || e.offset < text_start || e.offset + u64{e.text_bytes()} > file_size ||
            (ascending && e.offset < last_offset)) {
            return std::nullopt;
        }
        last_offset = e.offset;
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace

HelpIndexStatus read_help_index(std::span<const u8> head, u64 file_size, HelpIndex& index) {
    // The index is cleared first, so every failing return leaves it empty.
    index = HelpIndex{};
    if (head.size() < kHelpHeaderBytes ||
        std::memcmp(head.data(), kHelpSignature.data(), kHelpSignature.size()) != 0) {
        return HelpIndexStatus::BadSignature;
    }
    const u16 size = get_u16le(head.data() + kHelpSignature.size());
    // The whole index must lie both in the bytes at hand and in the file.
    if (head.size() < kHelpHeaderBytes + size || file_size < kHelpHeaderBytes + size) {
        return HelpIndexStatus::BadIndex;
    }
    const auto bytes = head.subspan(kHelpHeaderBytes, size);
    // More than one key can read as a whole index; texts in index order, as writers store them,
    // tell the right one. Only when no key gives that order does any order do.
    for (const bool ascending : {true, false}) {
        // Starting at -1 tries kHelpKey first, and the skip keeps it from being tried again. The
        // order is kHelpKey, then 0 to 255 without it.
        for (int i = -1; i < 256; ++i) {
            if (i == kHelpKey) continue;
            const u8 key = i < 0 ? kHelpKey : static_cast<u8>(i);
            if (auto entries = walk_index(bytes, file_size, key, ascending)) {
                index.key = key;
                index.size = size;
                index.entries = std::move(*entries);
                return HelpIndexStatus::Ok;
            }
        }
    }
    return HelpIndexStatus::BadIndex;
}

// The search is linear, so with duplicate numbers the first entry wins, and the same holds for
// names below.
const HelpEntry* find_help_topic(std::span<const HelpEntry> entries, u16 number) {
    for (const HelpEntry& e : entries) {
        if (e.number == number) return &e;
    }
    return nullptr;
}

const HelpEntry* find_help_topic(std::span<const HelpEntry> entries, std::string_view name) {
    for (const HelpEntry& e : entries) {
        if (same_name(e.name, name)) return &e;
    }
    return nullptr;
}

HelpPage layout_help_topic(std::span<const u8> raw, u8 key) {
    HelpPage page;
    page.text.reserve(raw.size());
    for (u8 b : raw) page.text.push_back(b ^ key);
    page.line_starts.push_back(0);
    size_t line = 0, column = 0;
    HelpLink* open = nullptr;
    auto close = [&] {
        if (open != nullptr) open->length = column - open->column;
        open = nullptr;
    };
    for (size_t i = 0; i < page.text.size(); ++i) {
        const u8 b = page.text[i];
        switch (b) {
            case 10:
                close();
                // A trailing LF records no line start, so a text ending in a newline gets no empty
                // last line.
                if (i + 1 < page.text.size()) page.line_starts.push_back(i + 1);
                ++line;
                column = 0;
                break;
            case 13: break;
            case 1:
            case 3:
            case 4:
            case 5: close(); break;
            case 2:
                if (open != nullptr) {
                    close();
                } else {
                    page.links.push_back(HelpLink{line, column, 0, {}});
                    // A link is pushed only while none is open, so `open` never points into a
                    // vector that a later push has moved.
                    open = &page.links.back();
                }
                break;
            default:
                if (open != nullptr && open->target.size() < kHelpLinkText)
                    open->target.push_back(static_cast<char>(b));
                ++column;
                break;
        }
    }
    close();
    return page;
}

// The first loop sizes the whole index, so the first text can start right after it. Texts are
// stored in topic order, which makes the offsets ascend, the order the reader's strict pass looks
// for. Each length field is the text size plus 3, matching the reader's minimum.
std::vector<u8> write_help_file(std::span<const HelpTopicSource> topics, u8 key) {
    std::vector<u8> index;
    size_t index_size = 0;
    for (const auto& t : topics) index_size += kHelpEntryHeader + t.name.size() + 1;
    u32 offset = static_cast<u32>(kHelpHeaderBytes + index_size);
    std::vector<u8> texts;
    for (const auto& t : topics) {
        u8 header[kHelpEntryHeader];
        put_u32le(header, offset);
        put_u16le(header + 4, t.number);
        put_u16le(header + 6, static_cast<u16>(t.text.size() + 3));
        index.insert(index.end(), header, header + kHelpEntryHeader);
        for (char c : t.name) index.push_back(static_cast<u8>(c) ^ key);
        index.push_back(key);
        for (char c : t.text) texts.push_back(static_cast<u8>(c) ^ key);
        // Each text's offset is the previous one plus the previous text's size.
        offset += static_cast<u32>(t.text.size());
    }
    std::vector<u8> out(kHelpSignature.begin(), kHelpSignature.end());
    u8 size[2];
    put_u16le(size, static_cast<u16>(index.size()));
    out.insert(out.end(), size, size + 2);
    out.insert(out.end(), index.begin(), index.end());
    out.insert(out.end(), texts.begin(), texts.end());
    return out;
}

}  // namespace zant::ui
