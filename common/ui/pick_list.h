// The pick list: a boxed, scrollable list of texts with search, hot keys and key bindings (also the
// pull-down menu), the thirteen list descriptors both programs share, and the colour schemes.
#pragma once

#include <span>
#include <string_view>

#include "common/ui/ui.h"

namespace zant::ui {

// A key bound to a list: called with the selected text; nonzero keeps the list open (redrawn),
// zero closes it with this key as the last key (an Enter binding thereby chooses the item).
struct KeyBinding {
    u16 key = 0;
    int (*fn)(std::string_view selected) = nullptr;
};

// List flags.
constexpr u16 kListMovable = 0x01;   // Scroll Lock moves the box
constexpr u16 kListExplodes = 0x02;  // the box explodes when opening

// A list's box stays left of this column; a wider list moves left.
inline constexpr int kListRightLimit = 76;

// Search modes.
constexpr u16 kSearchPrefix = 0;  // typing builds a search prefix
constexpr u16 kSearchPick = 1;    // typing a letter picks the next item starting with it

// Item marks.
constexpr u8 kMarkSubmenu = 0x01;      // choosing the item opens a submenu: the list stays
constexpr u8 kMarkSubmenuOpen = 0x80;  // the item whose submenu is open

struct ListDescriptor {
    // The first nine bytes are those of the configuration file.
    u8 col = 0, row = 0;
    u8 selected_colour = 0x70;
    u8 normal_colour = 0x13;
    u8 frame_colour = 0x13;
    u8 hotkey_colour = 0x13;
    u8 title_colour = 0x1F;
    u8 search_colour = 0x30;
    u8 frame_style = 0;

    std::span<const KeyBinding> keys;
    void (*on_move)(std::string_view selected) = nullptr;  // e.g. a description on row 23
    EntryPrinter printer = nullptr;
    u16 search_mode = kSearchPrefix;
    u16 flags = 0;
    u8 width = 0;   // 0: the longest item
    u8 height = 0;  // 0: the number of items, at most 22 - row
    u16 current = 0;
    std::string_view title;
    Buffer kept;           // the screen under the list while one of its submenus is open
    std::span<u8> marks;   // one per item, or empty
    int help_context = 0;  // 0: keep the caller's
};

// Shows the list and lets the user choose. Returns the chosen index, or -1 when the list was left
// without choosing (the ending key stays the last key). An empty text is a separator.
int pick_list(std::span<const std::string_view> items, ListDescriptor& d);

// The shared descriptors, in the order of the configuration file.
enum SharedList : int {
    kListMacros,
    kListRules,
    kListScreens,
    kListUnusedRules,
    kListVariables,
    kListFunctions,
    kListReferences,
    kListSpare,
    kListDirectories,
    kListDrives,
    kListFiles,
    kListChoices,
    kListUnusedScreens,
    kSharedListCount,
};
ListDescriptor& shared_list(int which);
// Back to the initial values.
void reset_shared_lists();

// Overwrites the scheme's four colours of a list descriptor (selected, normal, frame, hot key) or
// three of a menu bar; nothing for the normal scheme.
void apply_scheme(ListDescriptor& d, Scheme scheme, Program program);
void apply_scheme(MenuBar& bar, Scheme scheme);

}  // namespace zant::ui
