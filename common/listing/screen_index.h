// The screen index as lines see it: screens by 1-based position in the screen file, and the
// "<<NULL SCREEN>>" placeholder that stands for a number past the end. The screen file code fills
// the index, keeps the entries' other fields and their order (entries keep their address when the
// order changes, so lines can point at them).
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace zant::listing {

inline constexpr std::string_view kNullScreenName = "<<NULL SCREEN>>";

struct ScreenEntry {
    std::string name;
    uint16_t number = 0;  // 1-based position in the index; renumbered when the listing is saved
    bool stored = false;  // the entry has a slot in the screen file
    // The slot's 87-byte record header as last read or written, in the screen file's layout.
    std::array<uint8_t, 87> header{};
    uint8_t use_mark = 0;  // scratch for the list of unused screens
};

class ScreenIndex {
  public:
    ScreenIndex() { placeholder_.name = std::string(kNullScreenName); }
    ScreenIndex(const ScreenIndex&) = delete;
    ScreenIndex& operator=(const ScreenIndex&) = delete;

    // Appends an entry (entries never move once added). Its number is its position.
    ScreenEntry& append(std::string_view name);
    // The n-th entry (1-based); 0 gives the first one; a number past the end, or 0 when the index
    // is empty, gives the placeholder.
    ScreenEntry* by_number(uint16_t n);
    // The first entry whose name equals `name` case-insensitively, or null.
    ScreenEntry* find(std::string_view name);
    bool is_placeholder(const ScreenEntry* e) const { return e == &placeholder_; }
    const ScreenEntry& placeholder() const { return placeholder_; }
    // Numbers the entries 1, 2, 3 ... in index order.
    void renumber();
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    std::list<ScreenEntry>& entries() { return entries_; }

  private:
    std::list<ScreenEntry> entries_;
    ScreenEntry placeholder_;
};

}  // namespace zant::listing
