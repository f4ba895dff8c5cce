// Reading and writing .mac files.
#include "common/formats/mac_file.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/ui/keyboard.h"

namespace zant::ui {

namespace {

// Linear search for the first macro whose key is `k`, or null; a key that carries no macro is a
// plain keystroke to `reaches`.
const Macro* find_in(std::span<const Macro> macros, u16 k) {
    for (const Macro& m : macros) {
        if (m.key == k) return &m;
    }
    return nullptr;
}

// Depth-first walk with a visited set, so that a cycle already present cannot loop forever.
bool reaches(std::span<const Macro> macros, u16 macro_key, u16 target, std::vector<u16>& seen) {
    // `seen` is shared by every branch of the walk, so each macro is expanded at most once. A
    // macro met again, whether on another branch or still in progress higher up, has its keys
    // checked (or being checked) by that first visit, so the answer stays the same and a cycle
    // cannot recurse forever.
    if (std::find(seen.begin(), seen.end(), macro_key) != seen.end()) return false;
    seen.push_back(macro_key);
    const Macro* m = find_in(macros, macro_key);
    // A starting key that carries no macro reaches nothing.
    if (!m) return false;
    for (u16 k : m->keys) {
        if (k == target) return true;
        if (find_in(macros, k) && reaches(macros, k, target, seen)) return true;
    }
    return false;
}

}  // namespace

bool macros_reach(std::span<const Macro> macros, u16 macro_key, u16 target) {
    std::vector<u16> seen;
    return reaches(macros, macro_key, target, seen);
}

// Each record is checked in two stages: first its 5-byte header, then the name and key bytes it
// announces. For example, a key-list length of 6 means 3 keys. A length of 7 is odd, and a name
// length of 0 leaves no room for the NUL; either marks the data damaged. Records already accepted
// are kept.
MacParse parse_mac(std::span<const u8> data) {
    MacParse out;
    ByteReader r(data);
    while (!r.at_end()) {
        const u16 bytes = r.u16();
        Macro m;
        m.key = r.u16();
        const u8 name_len = r.u8();
        if (!r.ok() || bytes % 2 != 0 || bytes / 2 > kMacroKeys || name_len == 0 ||
            name_len > kMacroNameLength + 1 || m.key < kLowestMacroKey) {
            out.damaged = true;
            break;
        }
        auto name = r.bytes(name_len);
        auto keys = r.bytes(bytes);
        if (!r.ok() || name[name_len - 1] != 0) {
            out.damaged = true;
            break;
        }
        auto end = std::find(name.begin(), name.end(), u8{0});
        m.name.assign(name.begin(), end);
        // `bytes` was checked to be even, so `keys[i + 1]` always lies inside the span.
        for (size_t i = 0; i < keys.size(); i += 2) m.keys.push_back(get_u16le(&keys[i]));

        // This record takes the place of an earlier one for the same key; undone when the result
        // would play itself.
        auto& list = out.macros;
        // The new record is put in place first, so `macros_reach` sees the list as it would be.
        // For example, suppose macro 300 plays 301 and a new record gives 301 the keys {300}. From
        // 301 the walk reaches 300, whose keys contain 301, so the new record is withdrawn.
        auto same =
            std::find_if(list.begin(), list.end(), [&](const Macro& o) { return o.key == m.key; });
        const bool replaced = same != list.end();
        Macro earlier;
        if (replaced) {
            earlier = std::move(*same);
            *same = std::move(m);
        } else {
            list.push_back(std::move(m));
        }
        // `m` has been moved from by now, so the key is read back from the list.
        const u16 k = replaced ? same->key : list.back().key;
        if (macros_reach(list, k, k)) {
            // A replaced record is restored in its own slot, so the list keeps its order. A new
            // record was the last one pushed, so popping it undoes it.
            if (replaced) {
                *same = std::move(earlier);
            } else {
                list.pop_back();
            }
            out.damaged = true;
            break;
        }
    }
    return out;
}

// Writes the same record layout `parse_mac` reads, in list order, with the name length stored as
// its size plus the NUL.
std::vector<u8> write_mac(std::span<const Macro> macros) {
    ByteWriter w;
    for (const Macro& m : macros) {
        w.u16(static_cast<u16>(m.keys.size() * 2));
        w.u16(m.key);
        w.u8(static_cast<u8>(m.name.size() + 1));
        w.text(m.name);
        w.u8(0);
        for (u16 k : m.keys) w.u16(k);
    }
    return std::move(w.data());
}

}  // namespace zant::ui
