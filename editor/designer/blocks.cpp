// Blocks: an area marked with the arrow keys, then painted, boxed, blanked, moved, copied, filled,
// shadowed or saved as a screen of its own.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"

namespace zant::editor::designer {

namespace {

// Help topic number handed to the block menu.
constexpr int kHelpBlockMenu = 104;

// Writes a space into each cell of `r` that no shown field covers; field cells keep their
// characters and every attribute stays as it was.
void blank_block(Session& s, ScreenRect r) {
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) {
            if (field_at(s, x, y) < 0) ui::put_char(x, y, ' ');
        }
    }
    s.changed = true;
}

// The old attributes are saved first, because pick_colour previews each colour by painting it
// across the whole block.
void paint_block(Session& s, ScreenRect r) {
    std::vector<uint8_t> old;
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) old.push_back(at_attr(x, y));
    }
    const uint8_t start = at_attr(s.x, s.y);
    const uint8_t chosen = pick_colour(
        start, [&](uint8_t a) { ui::fill_rect_attrs(r.left, r.top, r.width_m1, r.height_m1, a); });
    // Keeping the colour already under the cursor counts as no change. The saved attributes go
    // back in the same row-major order they were read.
    if (chosen == start) {
        size_t i = 0;
        for (int y = r.top; y <= r.bottom(); ++y) {
            for (int x = r.left; x <= r.right(); ++x) ui::put_attrs(x, y, old[i++], 1);
        }
        return;
    }
    // Only fields lying wholly inside the block take the new colour. A Menu field's active colour
    // flips the low seven bits so its highlight stays visible: chosen 0x1F gives active 0x60.
    for (ScreenField& f : s.table.fields) {
        if (!is_shown(f) || !inside(f.head, r)) continue;
        f.head.inactive = chosen;
        f.head.active =
            f.head.type == FieldType::Menu ? static_cast<uint8_t>(chosen ^ 0x7F) : chosen;
    }
    // Fields are redrawn because the fill just painted over their cells.
    draw_fields(s);
    s.changed = true;
}

// Only attributes change, to 0x07; characters stay. For a block spanning columns 10..20 and rows
// 5..8, the right strip covers columns 21..22 on rows 6..9, and the bottom strip covers row 9 on
// columns 12..22.
void under_shadow(Session& s, ScreenRect r) {
    // Cells past the screen's edges are left out.
    for (int y = r.top + 1; y <= r.bottom() + 1; ++y) {
        for (int x = r.right() + 1; x <= r.right() + 2; ++x) {
            if (screens::Canvas::contains(x, y)) ui::put_attrs(x, y, 0x07, 1);
        }
    }
    for (int x = r.left + 2; x <= r.right() + 2; ++x) {
        if (screens::Canvas::contains(x, r.bottom() + 1)) ui::put_attrs(x, r.bottom() + 1, 0x07, 1);
    }
    s.changed = true;
}

// The fields a block dropped on `to` lays over (a moved block's own fields excepted).
std::vector<int> overlaid_fields(const Session& s, ScreenRect to, bool copy,
                                 const std::vector<int>& own) {
    std::vector<int> overlaid;
    for (int f = 0; f < screens::kMaxScreenFields; ++f) {
        const ScreenField& sf = s.table.fields[static_cast<size_t>(f)];
        if (!is_shown(sf) || !overlaps(sf.head, to)) continue;
        // A moved block's own fields travel with it, so they never count as overlaid. In a copy
        // the originals stay, so an own field under the drop area counts too.
        if (!copy && std::find(own.begin(), own.end(), f) != own.end()) continue;
        overlaid.push_back(f);
    }
    return overlaid;
}

// Asks, with the fields shown inverted, whether the overlaid fields go; they are forgotten when
// they do. False when they stay (and the block is not dropped).
bool delete_overlaid(Session& s, const std::vector<int>& overlaid) {
    // With nothing overlaid, the drop goes ahead without asking.
    if (overlaid.empty()) return true;
    for (int f : overlaid) {
        const FieldHead& fh = s.table.fields[static_cast<size_t>(f)].head;
        ui::invert_rect(fh.left, fh.top, fh.width_m1, fh.height_m1);
    }
    // On No, the fields are left inverted; the caller then restores the whole display from its
    // snapshot, which removes the inversion.
    if (ui::yes_no_box("Delete overlaid fields ?", kDialogRow) != ui::YesNo::Yes) return false;
    for (int f : overlaid) {
        const FieldHead& fh = s.table.fields[static_cast<size_t>(f)].head;
        // Inverting a second time restores the field's look before its entry is reset.
        ui::invert_rect(fh.left, fh.top, fh.width_m1, fh.height_m1);
        s.table.fields[static_cast<size_t>(f)] = ScreenField{};
    }
    return true;
}

// The block's own fields follow it from `from` to `to`: moved, or copied into free entries.
void carry_fields(Session& s, ScreenRect from, ScreenRect to, bool copy,
                  const std::vector<int>& own, const std::vector<int>& overlaid) {
    // The offset is taken from the two top-left corners: moving from left 10 to left 25 gives dx
    // 15, and every carried field shifts by it.
    const int dx = to.left - from.left, dy = to.top - from.top;
    for (int f : own) {
        // A field deleted as overlaid is not carried. This can only happen in a copy whose drop
        // area overlaps the original.
        if (std::find(overlaid.begin(), overlaid.end(), f) != overlaid.end()) continue;
        ScreenField moved = s.table.fields[static_cast<size_t>(f)];
        moved.head.left = static_cast<uint8_t>(moved.head.left + dx);
        moved.head.top = static_cast<uint8_t>(moved.head.top + dy);
        // A move rewrites the entry in place, so the field keeps its index.
        if (!copy) {
            s.table.fields[static_cast<size_t>(f)] = std::move(moved);
            continue;
        }
        const int slot = free_slot(s);
        // When no entry is free, the remaining fields are not copied, but the copied cells stay on
        // the display.
        if (slot < 0) {
            editor_message(msg::kMaxFields);
            break;
        }
        s.table.fields[static_cast<size_t>(slot)] = std::move(moved);
    }
}

// The block floats with the arrow keys; Enter drops it, Esc abandons.
void move_block(Session& s, ScreenRect r, bool copy, int start_x, int start_y) {
    const int w = r.width(), h = r.height();
    // Each cell is stored as a character byte followed by an attribute byte, in row-major order;
    // the drawing loop reads cells[i] as the character and cells[i+1] as the attribute.
    std::vector<uint8_t> cells;
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) {
            cells.push_back(ch_at(x, y));
            cells.push_back(at_attr(x, y));
        }
    }
    // The display snapshot is redrawn at the start of every frame, so the last floating image
    // vanishes; it is also what Esc and a refusal restore.
    std::array<uint8_t, screens::kCanvasBytes> before{};
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, before.begin());
    std::vector<int> own;
    // The block's own fields are the shown fields lying wholly inside `r`.
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        if (is_shown(s.table.fields[static_cast<size_t>(i)]) &&
            inside(s.table.fields[static_cast<size_t>(i)].head, r))
            own.push_back(i);
    }
    // The starting corner is pulled left or up just enough that the block's far edge stays on
    // screen.
    int nx = std::min(start_x, kCols - w), ny = std::min(start_y, kRows - h);
    for (;;) {
        std::copy(before.begin(), before.end(), ui::target_cells().begin());
        // A move shows its source area blank under the floating block, field cells included.
        if (!copy) {
            for (int y = r.top; y <= r.bottom(); ++y) {
                for (int x = r.left; x <= r.right(); ++x) ui::put_char(x, y, ' ');
            }
        }
        size_t i = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x, i += 2)
                ui::put_cell(nx + x, ny + y, cells[i + 1], cells[i]);
        }
        ui::cursor_set_pos(nx, ny);
        const uint16_t k = read_key();
        if (k == key::kEsc) {
            std::copy(before.begin(), before.end(), ui::target_cells().begin());
            return;
        }
        // Each step is taken only while the block stays inside the screen: nx + w < kCols before
        // ++nx keeps the right edge at most kCols - 1.
        if (k == key::kLeft && nx > 0) --nx;
        if (k == key::kRight && nx + w < kCols) ++nx;
        if (k == key::kUp && ny > 0) --ny;
        if (k == key::kDown && ny + h < kRows) ++ny;
        // Any other key just redraws the block where it is.
        if (k != key::kEnter) continue;
        const ScreenRect to{static_cast<uint8_t>(nx), static_cast<uint8_t>(ny), r.width_m1,
                            r.height_m1};
        const std::vector<int> overlaid = overlaid_fields(s, to, copy, own);
        if (!delete_overlaid(s, overlaid)) {
            std::copy(before.begin(), before.end(), ui::target_cells().begin());
            return;
        }
        // The last frame already shows the block at its drop place, so only the fields still need
        // to follow.
        carry_fields(s, r, to, copy, own, overlaid);
        update_count(s);
        draw_fields(s);
        s.changed = true;
        return;
    }
}

}  // namespace

void block_menu(Session& s, ScreenRect r) {
    static const std::vector<std::string> kItems = {"Paint", "Align", "Box",  "Delete",      "Move",
                                                    "Copy",  "Fill",  "Save", "Under shadow"};
    // Items are numbered in kItems order, and the switch below follows that order.
    const int c = menu(kListBlock, kItems, kHelpBlockMenu, "Block");
    switch (c) {
        case 0: paint_block(s, r); break;
        case 1:
            // Align centres the block on column 39 and row 12 and floats it as a move. A block
            // with width_m1 19 starts at column 39 - 9 = 30; the start is clamped at 0.
            move_block(s, r, false, std::max(0, 39 - r.width_m1 / 2),
                       std::max(0, 12 - r.height_m1 / 2));
            break;
        case 2: (void)box_menu(s, r); break;
        case 3: blank_block(s, r); break;
        case 4: move_block(s, r, false, r.left, r.top); break;
        case 5: move_block(s, r, true, r.left, r.top); break;
        case 6:
            // A negative result means no character was chosen. Like Delete, the fill skips cells
            // that fields cover.
            if (const int ch = pick_char(); ch >= 0) {
                for (int y = r.top; y <= r.bottom(); ++y) {
                    for (int x = r.left; x <= r.right(); ++x) {
                        if (field_at(s, x, y) < 0) ui::put_char(x, y, static_cast<uint8_t>(ch));
                    }
                }
                s.changed = true;
            }
            break;
        case 7: save_block(s, r); break;
        case 8: under_shadow(s, r); break;
        default: break;
    }
}

void mark_block(Session& s, bool box) {
    // Marking starts as a one-cell area at the cursor and can grow both ways, with the block keys
    // allowed.
    ScreenRect r{static_cast<uint8_t>(s.x), static_cast<uint8_t>(s.y), 0, 0};
    const uint16_t k = stretch(r, true, true, true);
    // Esc leaves the earlier marked area as it was.
    if (k == key::kEsc) return;
    // The area is kept so Alt-R can reopen the block menu on it later.
    s.area = r;
    s.area_marked = true;
    if (k == key::kAltD || k == key::kDel || k == ctrl('Y')) {
        blank_block(s, r);
        return;
    }
    // Enter and the other block keys all lead to the menu chosen by `box`, whichever of them ended
    // the marking.
    if (box) {
        (void)box_menu(s, r);
    } else {
        block_menu(s, r);
    }
}

}  // namespace zant::editor::designer
