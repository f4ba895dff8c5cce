// Storing the screen in the screen file: the whole screen or the area it was loaded from, and a
// block under a name of its own.
#include <array>
#include <string>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/line_edit.h"
#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"
#include "editor/editor.h"
#include "editor/main_menu.h"
#include "editor/outliner.h"
#include "platform/video.h"

namespace zant::editor::designer {

namespace {

constexpr int kHelpSaveName = 130;
constexpr int kHelpScreenKind = 131;

// Writes the current screen cells and field table under `name` and `kind` with area `r`. On
// failure it shows the status as an editor message or a shared one and returns false, leaving
// `out` untouched. On success it marks the listing altered when the numbering changed.
bool store(Session& s, ScreenRect r, const std::string& name, ScreenKind kind,
           screens::WriteResult* out = nullptr) {
    screens::Canvas canvas;
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
    // `in_use` is all false going into update_count and is left all false after the write, whether
    // or not it succeeded.
    s.table.in_use.fill(false);
    update_count(s);
    const screens::WriteResult w = editor_state().screen_file.write_screen(
        name, kind, r, canvas, s.table, plat::video::blink());
    s.table.in_use.fill(false);
    // A status of Ok with no entry also counts as failure.
    if (w.status != screens::ScreenStatus::Ok || w.entry == nullptr) {
        const auto n = static_cast<uint16_t>(w.status);
        if (is_editor_message(n)) {
            editor_message(n);
        } else {
            shared_message(n);
        }
        return false;
    }
    if (w.numbering_changed) set_altered();
    if (out) *out = w;
    return true;
}

// Left, top, width minus one and height minus one, so 0, 0, kCols - 1, kRows - 1 covers every
// cell.
ScreenRect whole() { return ScreenRect{0, 0, kCols - 1, kRows - 1}; }

// True for any stored area that is not the full screen at 0, 0. For example, a screen loaded as
// [15,06,49,07] gives true.
bool loaded_smaller(Session& s) {
    const ScreenRect& l = s.loaded;
    return l.left != 0 || l.top != 0 || l.width_m1 != kCols - 1 || l.height_m1 != kRows - 1;
}

// 0 Original area, 1 Full screen, 2 Return to editor, -1 Esc.
int ask_area() {
    static const std::array<std::string_view, 3> kItems = {"Original area", "Full screen",
                                                           "Return to editor"};
    return ui::choice_box("Screen was originally smaller. Save as :", kDialogRow, kItems);
}

// Only a successful write clears `changed`, so a failed store keeps the leave question coming.
bool store_screen(Session& s, ScreenRect r) {
    screens::WriteResult w;
    if (!store(s, r, s.name, s.kind, &w)) return false;
    // Lines (and clipboard lines) that showed the entry the designer was opened on follow the one
    // written.
    if (w.entry != s.entry) {
        point_screen_lines(s.entry, w.entry);
        s.entry = w.entry;
    }
    s.changed = false;
    return true;
}

}  // namespace

// Stores a block as a separate screen. It does not touch the session's name, entry or `changed`
// flag.
void save_block(Session& s, ScreenRect r) {
    std::string name;
    {
        ui::HelpScope help(kHelpSaveName);
        if (!ui::text_box(-1, kDialogRow, screens::kMaxScreenName, name, "Enter screen name :"))
            return;
    }
    name = ui::trim(name, true);
    if (name.empty()) return;
    static const std::vector<std::string> kKinds = {"Dialog", "Menu", "Print", "Help", "Display"};
    const int k = menu(kListChooseType, kKinds, kHelpScreenKind, "Choose type");
    // Menu index 0 (Dialog) becomes ScreenKind 1, so the kinds are numbered from 1.
    if (k < 0) return;
    if (const listing::ScreenEntry* there = editor_state().screen_file.find(name);
        there != nullptr && there->stored) {
        if (ui::yes_no_box("Screen already exists. Overwrite ?", kDialogRow) != ui::YesNo::Yes)
            return;
    }
    (void)store(s, r, name, static_cast<ScreenKind>(k + 1));
}

void save_command(Session& s) {
    if (!loaded_smaller(s)) {
        (void)store_screen(s, whole());
        return;
    }
    // Return to editor (2) and Esc (-1) store nothing.
    const int c = ask_area();
    if (c == 0) (void)store_screen(s, s.loaded);
    if (c == 1) (void)store_screen(s, whole());
}

// True when the designer is to end.
bool leave_command(Session& s) {
    if (!s.changed) return true;
    if (loaded_smaller(s)) {
        const int c = ask_area();
        if (c == 0) return store_screen(s, s.loaded);
        if (c == 1) return store_screen(s, whole());
        // Return to editor ends the designer without storing. Esc (-1) keeps it open.
        return c == 2;
    }
    switch (ui::yes_no_box("Do you want to save the screen ?", kDialogRow)) {
        case ui::YesNo::Yes: return store_screen(s, whole());
        case ui::YesNo::No: return true;
        // Esc keeps the designer open. A failed store above also returns false, so the author can
        // still choose No.
        default: return false;
    }
}

}  // namespace zant::editor::designer
