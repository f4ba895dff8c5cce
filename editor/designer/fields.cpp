// The field table of the screen being designed: finding, drawing, creating and deleting fields.
#include <algorithm>
#include <utility>

#include "common/ui/screen.h"
#include "editor/designer.h"
#include "editor/designer/designer_internal.h"

namespace zant::editor::designer {

namespace {

bool contains(const FieldHead& h, int x, int y) {
    return x >= h.left && x <= h.left + h.width_m1 && y >= h.top && y <= h.top + h.height_m1;
}

// 0 when the area may hold a field of type t (other than field `self`), else the message number.
uint16_t area_check(Session& s, ScreenRect r, FieldType t, int self) {
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        const ScreenField& f = s.table.fields[static_cast<size_t>(i)];
        if (i == self || !is_shown(f) || !overlaps(f.head, r)) continue;
        if (!inside(f.head, r)) return msg::kAreaCrossesFields;
        // A menu item may enclose fields; no other field may, nor lie inside another's area.
        if (t != FieldType::Menu && f.head.type != FieldType::Menu) return msg::kCannotNestFields;
    }
    return 0;
}

// The area of a field of type t, from `r`: a Check field is three cells, a Radio field three
// columns wide and stretched down, the others stretched right (and a Menu field also down). False
// when the author left with Esc or the area does not fit.
bool stretch_field_area(ScreenRect& r, FieldType t) {
    if (t == FieldType::Check) {
        r.width_m1 = 2;
        r.height_m1 = 0;
    } else if (t == FieldType::Radio) {
        r.width_m1 = 2;
        if (r.left + 2 >= kCols) return false;
    } else if (t != FieldType::Menu) {
        r.height_m1 = 0;
    }
    if (t != FieldType::Check) {
        if (t == FieldType::Radio && r.left + 2 >= kCols) return false;
        ScreenRect stretched = r;
        if (stretch(stretched, t != FieldType::Radio, t == FieldType::Radio || t == FieldType::Menu,
                    false) != key::kEnter)
            return false;
        r = stretched;
        if (t == FieldType::Radio) r.width_m1 = 2;
    }
    return r.fits();
}

// What a field made of type t holds: a Toggle field's choices are asked again, another field's
// expression when it is new or of another type; a Menu field holds nothing. False when cancelled.
bool ask_payload(ScreenField& made, FieldType t, bool fresh, int width) {
    const bool retyped = fresh || made.head.type != t;
    if (t == FieldType::Toggle) {
        if (retyped) made.payload.clear();
        if (retyped || !fresh) {
            if (!edit_choices(made, width)) return false;
        }
    } else if (t != FieldType::Menu && retyped) {
        if (!edit_expression(made, t)) return false;
    } else if (t == FieldType::Menu) {
        made.payload.clear();
    }
    return true;
}

// The head of a field placed on `r`; a new field takes its colour from the screen under it.
void place_head(FieldHead& h, ScreenRect r, FieldType t, bool fresh) {
    h.left = r.left;
    h.top = r.top;
    h.width_m1 = r.width_m1;
    h.height_m1 = (t == FieldType::Radio || t == FieldType::Menu) ? r.height_m1 : 0;
    h.type = t;
    if (fresh) {
        h.precision = 0;
        h.inactive = at_attr(r.left, r.top);
        h.active = t == FieldType::Menu ? static_cast<uint8_t>(h.inactive ^ 0x7F) : h.inactive;
        h.flags = 0;
    }
    h.precision = static_cast<uint8_t>(
        std::min<int>(h.precision, std::min<int>(r.width_m1, screens::kMaxPrecision)));
}

}  // namespace

bool is_shown(const ScreenField& f) {
    return f.head.type != FieldType::None && f.head.type != FieldType::MenuReturn;
}

// The field under a cell, -1 when none; a field inside a Menu field wins over it.
int field_at(Session& s, int x, int y) {
    int found = -1;
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        const ScreenField& f = s.table.fields[static_cast<size_t>(i)];
        if (!is_shown(f) || !contains(f.head, x, y)) continue;
        if (found < 0 || f.head.type != FieldType::Menu) found = i;
    }
    return found;
}

void update_count(Session& s) {
    int n = 0;
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        if (s.table.fields[static_cast<size_t>(i)].head.type != FieldType::None) n = i + 1;
    }
    s.table.count = n;
}

int fields_in_use(Session& s) {
    int n = 0;
    for (const ScreenField& f : s.table.fields) n += is_shown(f) ? 1 : 0;
    return n;
}

void draw_field(const ScreenField& f) {
    const FieldHead& h = f.head;
    const uint8_t a = h.inactive;
    switch (h.type) {
        case FieldType::Output:
        case FieldType::Input:
        case FieldType::Toggle: {
            const uint8_t c = h.type == FieldType::Output  ? '#'
                              : h.type == FieldType::Input ? '?'
                                                           : '|';
            for (int x = h.left; x <= h.left + h.width_m1; ++x) ui::put_cell(x, h.top, a, c);
            break;
        }
        case FieldType::Check:
            ui::put_cell(h.left, h.top, a, '[');
            ui::put_cell(h.left + 1, h.top, a, 0xFB);
            ui::put_cell(h.left + 2, h.top, a, ']');
            break;
        case FieldType::Radio:
            for (int y = h.top; y <= h.top + h.height_m1; ++y) {
                ui::put_cell(h.left, y, a, '(');
                ui::put_cell(h.left + 1, y, a, 0x07);
                ui::put_cell(h.left + 2, y, a, ')');
                for (int x = h.left + 3; x <= h.left + h.width_m1; ++x) ui::put_cell(x, y, a, ' ');
            }
            break;
        case FieldType::Menu:
            ui::fill_rect_attrs(h.left, h.top, h.width_m1, h.height_m1, a);
            for (int y = h.top; y <= h.top + h.height_m1; ++y) {
                ui::put_char(h.left, y, '|');
                ui::put_char(h.left + h.width_m1, y, '|');
            }
            break;
        default: break;
    }
}

void draw_fields(Session& s) {
    for (const ScreenField& f : s.table.fields) {
        if (f.head.type == FieldType::Menu) draw_field(f);
    }
    for (const ScreenField& f : s.table.fields) {
        if (is_shown(f) && f.head.type != FieldType::Menu) draw_field(f);
    }
}

// Blanks the field's cells as a stored screen has them and forgets the field.
void delete_field(Session& s, int i) {
    ScreenField& f = s.table.fields[static_cast<size_t>(i)];
    screens::Canvas canvas;
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
    screens::FieldTable one;
    one.fields[0] = f;
    one.in_use[0] = true;
    screens::clear_field_areas(canvas, one);
    std::copy(canvas.cells.begin(), canvas.cells.end(), ui::target_cells().begin());
    f = ScreenField{};
    update_count(s);
    draw_fields(s);
    s.changed = true;
}

bool allowed(Session& s, FieldType t) {
    switch (s.kind) {
        case ScreenKind::Dialog: return t >= FieldType::Output && t <= FieldType::Radio;
        case ScreenKind::Menu:
            return t == FieldType::Output || t == FieldType::Menu || t == FieldType::MenuReturn;
        default: return t == FieldType::Output;
    }
}

std::string_view type_name(FieldType t) {
    switch (t) {
        case FieldType::Output: return "Output";
        case FieldType::Input: return "Input";
        case FieldType::Toggle: return "Toggle";
        case FieldType::Check: return "Check";
        case FieldType::Radio: return "Radio";
        case FieldType::Menu: return "Menu";
        case FieldType::MenuReturn: return "Menu return";
        default: return "None";
    }
}

bool overlaps(const FieldHead& h, ScreenRect r) {
    return h.left <= r.right() && h.left + h.width_m1 >= r.left && h.top <= r.bottom() &&
           h.top + h.height_m1 >= r.top;
}

bool inside(const FieldHead& h, ScreenRect r) {
    return h.left >= r.left && h.left + h.width_m1 <= r.right() && h.top >= r.top &&
           h.top + h.height_m1 <= r.bottom();
}

int free_slot(const Session& s) {
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        // Field 0 of a Menu screen is its Menu return field.
        if (s.kind == ScreenKind::Menu && i == 0) continue;
        if (s.table.fields[static_cast<size_t>(i)].head.type == FieldType::None) return i;
    }
    return -1;
}

void create_field(Session& s, FieldType t) {
    const int on = field_at(s, s.x, s.y);
    if (on >= 0 && t == FieldType::Menu &&
        s.table.fields[static_cast<size_t>(on)].head.type != FieldType::Menu) {
        // A menu item is laid over the screen, never on another field.
        editor_message(msg::kCannotNestFields);
        return;
    }
    const int slot = on >= 0 ? on : free_slot(s);
    if (slot < 0) return;
    if (!allowed(s, t) || t == FieldType::MenuReturn) {
        editor_message(msg::kWrongFieldType);
        return;
    }
    ScreenField& f = s.table.fields[static_cast<size_t>(slot)];
    const bool fresh = on < 0;
    ScreenRect r = fresh ? ScreenRect{static_cast<uint8_t>(s.x), static_cast<uint8_t>(s.y), 0, 0}
                         : f.head.rect();
    if (!stretch_field_area(r, t)) return;
    if (const uint16_t m = area_check(s, r, t, fresh ? -1 : slot); m != 0) {
        editor_message(m);
        return;
    }
    ScreenField made = fresh ? ScreenField{} : f;
    if (t == FieldType::Toggle && (r.width_m1 < 5 || r.width_m1 > 75)) {
        editor_message(msg::kToggleWidth);
        return;
    }
    if (!ask_payload(made, t, fresh, r.width())) return;
    if (!fresh) delete_field(s, slot);
    place_head(made.head, r, t, fresh);
    s.table.fields[static_cast<size_t>(slot)] = std::move(made);
    update_count(s);
    draw_fields(s);
    s.changed = true;
}

}  // namespace zant::editor::designer
