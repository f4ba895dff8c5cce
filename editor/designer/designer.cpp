// The screen designer's entry: it paints on the display itself, so what the author sees is the
// screen; opening it, and the keys of the designer.
#include "editor/designer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/ui/keyboard.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"
#include "editor/editor.h"
#include "editor/lists.h"
#include "editor/main_menu.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace zant::editor::designer {

namespace {

constexpr uint8_t kShade = 0xB1;

constexpr int kHelpDesigner = 162;
constexpr int kHelpDefineField = 135;
constexpr int kHelpShowExpression = 134;
constexpr int kHelpStatus = 165;

void show_status(Session& s) {
    ui::HelpScope help(kHelpStatus);
    const int on = field_at(s, s.x, s.y);
    char buf[160];
    std::string text;
    std::snprintf(buf, sizeof buf, " Pos: (%d,%d) ", s.x, s.y);
    text += buf;
    text += '\xB3';
    std::snprintf(buf, sizeof buf, " Block: (%d,%d)->(%d,%d) ", s.area.left, s.area.top,
                  s.area.right(), s.area.bottom());
    text += buf;
    text += '\xB3';
    std::snprintf(
        buf, sizeof buf, " Field: %d/%d [%s] ", on < 0 ? 0 : on, fields_in_use(s),
        std::string(on < 0 ? "None" : type_name(s.table.fields[static_cast<size_t>(on)].head.type))
            .c_str());
    text += buf;
    text += '\xB3';
    std::snprintf(buf, sizeof buf, " Mem: %lu",
                  static_cast<unsigned long>(plat::dos::free_memory()));
    text += buf;
    ui::show_message(text, ui::kStatusAttr, true, 0);
}

void show_expression(Session& s, int i) {
    ui::HelpScope help(kHelpShowExpression);
    const std::string text = expression_text(s.table.fields[static_cast<size_t>(i)]);
    char buf[100];
    std::snprintf(buf, sizeof buf, "[Expr] %.72s", text.c_str());
    ui::show_message(buf, ui::kStatusAttr, true, 0);
}

void define_field_menu(Session& s) {
    static const std::vector<std::string> kItems = {"Output field", "Input field", "Toggle field",
                                                    "Check field",  "Radio field", "Menu field"};
    const int c = menu(kListDefineField, kItems, kHelpDefineField, "Define field");
    if (c >= 0) create_field(s, static_cast<FieldType>(c + 1));
}

// The background of a screen not stored yet: the default screen (with its fields) when the
// listing has one and this is not it, else shade (blanks for a Print screen).
void paint_background(Session& s, EditorState& e) {
    bool from_default = false;
    if (!s.entry->stored && !e.listing.default_screen.empty() &&
        !screens::names_equal(e.listing.default_screen, s.name)) {
        screens::Canvas canvas;
        std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
        canvas.fill(kShade, 0x07);
        if (e.screen_file.load_screen(e.listing.default_screen, -1, -1, canvas, s.table) ==
            screens::ScreenStatus::Ok) {
            std::copy(canvas.cells.begin(), canvas.cells.end(), ui::target_cells().begin());
            from_default = true;
        } else {
            s.table.clear();
        }
    }
    if (!from_default) {
        const uint8_t fill = s.kind == ScreenKind::Print ? ' ' : kShade;
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kCols; ++x) ui::put_cell(x, y, 0x07, fill);
        }
    }
}

// A stored screen over the background, with its fields, blink setting and the area it was stored
// from; a screen that cannot be read is reported and the background stays.
void load_stored(Session& s, EditorState& e) {
    screens::Canvas canvas;
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
    s.table.clear();
    screens::LoadedScreen loaded;
    const screens::ScreenStatus st =
        e.screen_file.load_screen(s.name, -1, -1, canvas, s.table, &loaded);
    if (st == screens::ScreenStatus::Ok) {
        std::copy(canvas.cells.begin(), canvas.cells.end(), ui::target_cells().begin());
        plat::video::set_blink(loaded.blink);
        s.loaded = loaded.stored;
    } else if (st != screens::ScreenStatus::NotFound) {
        const auto n = static_cast<uint16_t>(st);
        if (is_editor_message(n)) {
            editor_message(n);
        } else {
            shared_message(n);
        }
    }
}

// A Menu screen's field 0 is its Menu return field, whose expression is asked at once; false when
// the author gave none.
bool ask_menu_return(Session& s) {
    ScreenField& f0 = s.table.fields[0];
    if (f0.head.type != FieldType::MenuReturn) {
        // Field 0 belongs to the Menu return field: another field there moves to a free entry.
        if (f0.head.type != FieldType::None) {
            for (size_t i = 1; i < s.table.fields.size(); ++i) {
                if (s.table.fields[i].head.type == FieldType::None) {
                    s.table.fields[i] = std::move(f0);
                    break;
                }
            }
        }
        f0 = ScreenField{};
        f0.head.type = FieldType::MenuReturn;
    }
    return edit_expression(f0, FieldType::MenuReturn);
}

// Opening: background, the screen itself, the Menu return field, the fields the kind allows.
bool open(Session& s) {
    EditorState& e = editor_state();
    paint_background(s, e);
    if (s.entry->stored) load_stored(s, e);
    // A Menu return field has no place on the screen.
    for (ScreenField& f : s.table.fields) {
        if (f.head.type == FieldType::MenuReturn)
            f.head.left = f.head.top = f.head.width_m1 = f.head.height_m1 = 0;
    }
    if (s.kind == ScreenKind::Menu && !ask_menu_return(s)) return false;
    for (ScreenField& f : s.table.fields) {
        if (f.head.type != FieldType::None && !allowed(s, f.head.type)) f = ScreenField{};
    }
    update_count(s);
    draw_fields(s);
    return true;
}

// The next key, with the field under the cursor (`on`, -1 for none) shown inverted meanwhile.
uint16_t next_key(Session& s, int on) {
    std::vector<uint8_t> saved;
    ScreenRect hi{};
    if (on >= 0) {
        hi = s.table.fields[static_cast<size_t>(on)].head.rect();
        for (int y = hi.top; y <= hi.bottom(); ++y) {
            for (int x = hi.left; x <= hi.right(); ++x) saved.push_back(at_attr(x, y));
        }
        ui::invert_rect(hi.left, hi.top, hi.width_m1, hi.height_m1);
    }
    ui::cursor_edit_shape();
    ui::cursor_set_pos(s.x, s.y);
    uint16_t k = 0;
    {
        ui::HelpScope help(kHelpDesigner);
        k = read_key();
    }
    if (on >= 0) {
        size_t i = 0;
        for (int y = hi.top; y <= hi.bottom(); ++y) {
            for (int x = hi.left; x <= hi.right(); ++x) ui::put_attrs(x, y, saved[i++], 1);
        }
    }
    return k;
}

// The cursor keys; false for any other key.
bool move_cursor(Session& s, uint16_t k) {
    switch (k) {
        case key::kLeft: s.x = std::max(0, s.x - 1); break;
        case key::kRight: s.x = std::min(kCols - 1, s.x + 1); break;
        case key::kUp: s.y = std::max(0, s.y - 1); break;
        case key::kDown: s.y = std::min(kRows - 1, s.y + 1); break;
        case key::kHome: s.x = 0; break;
        case key::kEnd: s.x = kCols - 1; break;
        case key::kPgUp:
        case key::kCtrlHome: s.y = 0; break;
        case key::kPgDn:
        case key::kCtrlEnd: s.y = kRows - 1; break;
        case kCtrlPgUp: s.x = 0, s.y = 0; break;
        case key::kCtrlPgDn: s.x = kCols - 1, s.y = kRows - 1; break;
        case key::kTab: s.x = std::min(kCols - 1, s.x + 10); break;
        case key::kShiftTab: s.x = std::max(0, s.x - 10); break;
        case key::kCtrlRight: word_right(s); break;
        case key::kCtrlLeft: word_left(s); break;
        case key::kEnter: enter_key(s); break;
        default: return false;
    }
    return true;
}

// F10: the expression (or a Toggle field's choices) of field `on` edited again.
void edit_field_contents(Session& s, int on) {
    ScreenField& f = s.table.fields[static_cast<size_t>(on)];
    const bool done = f.head.type == FieldType::Toggle ? edit_choices(f, f.head.width_m1 + 1)
                      : f.head.type == FieldType::Menu ? false
                                                       : edit_expression(f, f.head.type);
    if (done) s.changed = true;
}

// Acts on a key other than a cursor key, with field `on` under the cursor (-1 for none); true when
// the designer is to end.
bool act_on_key(Session& s, uint16_t k, int on, bool ctrl_y_again) {
    switch (k) {
        case key::kBackspace:
            if (on < 0 && s.x > 0 && field_at(s, s.x - 1, s.y) < 0) {
                --s.x;
                delete_at(s, s.x);
            }
            break;
        case key::kDel:
            if (on < 0) delete_at(s, s.x);
            break;
        case ctrl('Y'):
            if (ctrl_y_again) {
                delete_row(s);
            } else {
                blank_run(s);
                s.last_was_ctrl_y = true;
            }
            break;
        case ctrl('F'):
            if (on >= 0) {
                field_options(s, on);
            } else {
                define_field_menu(s);
            }
            break;
        case ctrl('O'): create_field(s, FieldType::Output); break;
        case ctrl('I'): create_field(s, FieldType::Input); break;
        case ctrl('T'): create_field(s, FieldType::Toggle); break;
        case ctrl('C'): create_field(s, FieldType::Check); break;
        case ctrl('R'): create_field(s, FieldType::Radio); break;
        case ctrl('M'): create_field(s, FieldType::Menu); break;
        case key::kF10:
            if (on >= 0) edit_field_contents(s, on);
            break;
        case kAltF:
            if (on >= 0) show_expression(s, on);
            break;
        case key::kAltD:
            if (on >= 0) delete_field(s, on);
            break;
        case kAltM:
        case kF7: mark_block(s, false); break;
        case kAltB: mark_block(s, true); break;
        case kAltL: line_drawing(s); break;
        case kAltT: plat::video::set_blink(!plat::video::blink()); break;
        case kAltR:
            if (s.area_marked) block_menu(s, s.area);
            break;
        case ctrl('S'): show_status(s); break;
        case key::kF2: save_command(s); break;
        case key::kEsc:
        case key::kAltX: return leave_command(s);
        case kAltZ:
        case kShiftF2: lists_command(0, "Rule list"); break;
        case kAltS:
        case kShiftF3: lists_command(1, "Screen list"); break;
        case kAltV:
        case kShiftF6: lists_command(4, "Variable list"); break;
        default:
            if (k >= 32 && k <= 255 &&
                (on < 0 || s.table.fields[static_cast<size_t>(on)].head.type == FieldType::Menu)) {
                insert_char(s, static_cast<uint8_t>(k));
            }
            break;
    }
    return false;
}

// A click moves the cursor to its cell; a drag from there marks the block up to where the button
// is let go, shown as Alt-M shows it, and the block menu follows as after Alt-M and Enter.
void design_mouse(Session& s) {
    if (!ui::mouse_click()) return;
    s.x = ui::mouse().col;
    s.y = ui::mouse().row;
    ScreenRect r{static_cast<uint8_t>(s.x), static_cast<uint8_t>(s.y), 0, 0};
    bool shown = false;  // r is inverted on the screen
    bool released = false;
    plat::kbd::Mouse m;
    while (!released && ui::next_drag(m)) {
        if (shown) ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        r = ScreenRect{static_cast<uint8_t>(std::min<int>(s.x, m.col)),
                       static_cast<uint8_t>(std::min<int>(s.y, m.row)),
                       static_cast<uint8_t>(std::abs(m.col - s.x)),
                       static_cast<uint8_t>(std::abs(m.row - s.y))};
        released = m.action == plat::kbd::Mouse::Action::Release;
        shown = !released;
        if (shown) ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        ui::cursor_set_pos(m.col, m.row);
    }
    if (shown) ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
    const bool marked = r.width_m1 != 0 || r.height_m1 != 0;
    if (!marked) return;
    s.area = r;
    s.area_marked = true;
    block_menu(s, r);
}

void run(Session& s) {
    for (;;) {
        const int on = field_at(s, s.x, s.y);
        const uint16_t k = next_key(s, on);
        if (k == key::kMouse) {
            design_mouse(s);
            continue;
        }
        const bool ctrl_y_again = s.last_was_ctrl_y;
        s.last_was_ctrl_y = false;
        if (move_cursor(s, k)) continue;
        if (act_on_key(s, k, on, ctrl_y_again)) return;
    }
}

}  // namespace

}  // namespace zant::editor::designer

namespace zant::editor {

bool designer_active() { return editor_state().designer.session != nullptr; }

listing::ScreenEntry* design_screen(listing::ScreenEntry& entry, uint8_t kind) {
    using designer::Session;
    ui::u8* previous = ui::set_target(nullptr);
    // Row 0 is part of the design, so the lock states the editor shows there stay hidden; the
    // cursor's shape still tells the insert mode.
    const bool lock_states = std::exchange(ui::state().lock_states_shown, false);
    std::array<uint8_t, screens::kCanvasBytes> editor_display{};
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, editor_display.begin());
    const bool blink = plat::video::blink();
    const uint16_t shape = ui::cursor_get_shape();

    Session s(editor_state().designer.line_style);
    s.entry = &entry;
    s.name = entry.name;
    s.kind = static_cast<screens::ScreenKind>(kind);
    editor_state().designer.session = &s;
    if (designer::open(s)) designer::run(s);

    listing::ScreenEntry* result = s.entry->stored ? s.entry : nullptr;
    s.table.clear();
    editor_state().designer.session = nullptr;
    std::copy(editor_display.begin(), editor_display.end(), ui::target_cells().begin());
    plat::video::set_blink(blink);
    ui::cursor_set_shape(shape);
    ui::state().lock_states_shown = lock_states;
    (void)ui::set_target(previous);
    return result;
}

}  // namespace zant::editor
