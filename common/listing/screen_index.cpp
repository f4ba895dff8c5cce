/*
 * Entries sit in a std::list so their addresses survive appends and reordering. Each number is a
 * position, set on append and reset by renumber after the order changes. Look-ups by number or by
 * name walk the list from its front.
 */
#include "common/listing/screen_index.h"

#include <iterator>

#include "common/listing/name_tree.h"

namespace zant::listing {

ScreenEntry& ScreenIndex::append(std::string_view name) {
    ScreenEntry& e = entries_.emplace_back();
    e.name = std::string(name);
    // This is the size after the emplace, so the first entry gets 1.
    e.number = static_cast<uint16_t>(entries_.size());
    return e;
}

ScreenEntry* ScreenIndex::by_number(uint16_t n) {
    if (entries_.empty()) return &placeholder_;
    if (n == 0) return &entries_.front();
    if (n > entries_.size()) return &placeholder_;
    auto it = entries_.begin();
    // A list has no indexing, so n = 3 steps forward twice from the first entry.
    std::advance(it, n - 1);
    return &*it;
}

ScreenEntry* ScreenIndex::find(std::string_view name) {
    for (ScreenEntry& e : entries_) {
        if (compare_names(e.name, name) == 0) return &e;
    }
    return nullptr;
}

void ScreenIndex::renumber() {
    uint16_t n = 0;
    for (ScreenEntry& e : entries_) e.number = ++n;
}

}  // namespace zant::listing
