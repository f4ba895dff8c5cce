// The screen designer. It paints on the display itself: what the author sees is the screen, and
// storing it copies the display into the screen file with the field table.
#include "editor/designer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/expr/render.h"
#include "common/screens/screen_file.h"
#include "common/ui/compile_error.h"
#include "common/ui/config_file.h"
#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "editor/editor.h"
#include "editor/lists.h"
#include "editor/main_menu.h"
#include "editor/messages.h"
#include "editor/outliner.h"
#include "platform/dos.h"
#include "platform/video.h"

namespace zant::editor {

namespace {

namespace key = ui::key;
using screens::FieldHead;
using screens::FieldType;
using screens::ScreenField;
using screens::ScreenKind;
using screens::ScreenRect;

using namespace key;

// The design area has the screen file's size; cursor positions, stretched areas and moved blocks
// are all clamped to these bounds.
constexpr int kCols = screens::kScreenCols;
constexpr int kRows = screens::kScreenRows;
// Width of the expression text box; compile_validator and edit_choices derive their screen columns
// from it, so they must change together with it.
constexpr int kExpressionWidth = 76;
// Row at which the designer's text boxes, yes/no boxes and choice boxes open.
constexpr int kDialogRow = 10;
// The character that fills the background of every screen kind except Print, and the canvas under
// a default screen.
constexpr uint8_t kShade = 0xB1;

// Help topics.
constexpr int kHelpDesigner = 162;
constexpr int kHelpDefineField = 135;
constexpr int kHelpShowExpression = 134;
constexpr int kHelpBlockMenu = 104;
constexpr int kHelpPaint = 154;
constexpr int kHelpBox = 120;
constexpr int kHelpFill = 103;
constexpr int kHelpSaveName = 130;
constexpr int kHelpLines = 121;
constexpr int kHelpStatus = 165;
constexpr int kHelpScreenKind = 131;
constexpr int kHelpOutputExpression = 127;
constexpr int kHelpInputExpression = 125;
constexpr int kHelpCheckExpression = 123;
constexpr int kHelpRadioExpression = 129;
constexpr int kHelpMenuExpression = 126;

// The fifteen characters of each box style: corners and edges, the fill, the tees and the inner
// lines.
enum BoxPart : int {
    kTL,
    kT,
    kTR,
    kL,
    kFill,
    kR,
    kBL,
    kB,
    kBR,
    kLTee,
    kMidH,
    kRTee,
    kTTee,
    kMidV,
    kBTee,
};
using BoxChars = std::array<uint8_t, 15>;
// Indexed by the style draw_box_style receives, which is the Box drawing item chosen minus one.
// Styles 0 to 3 are drawn through put_arms so they join lines already on the screen; only styles
// past 3 read characters here, and only the corner and edge entries.
constexpr std::array<BoxChars, 11> kBoxStyles = {{
    {0xDA, 0xC4, 0xBF, 0xB3, ' ', 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1},
    {0xD5, 0xCD, 0xB8, 0xB3, ' ', 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF},
    {0xD6, 0xC4, 0xB7, 0xBA, ' ', 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0},
    {0xC9, 0xCD, 0xBB, 0xBA, ' ', 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB},
    {'+', '-', '+', '|', ' ', '|', '+', '-', '+', '+', '+', '+', '+', '|', '+'},
    {'*', '*', '*', '*', ' ', '*', '*', '*', '*', '*', '*', '*', '*', '*', '*'},
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2},
}};

// Arm codes of 0xB3-0xDA: bits 7-6 up, 5-4 right, 3-2 down, 1-0 left; 1 single, 2 double.
constexpr std::array<uint8_t, 40> kArms = {
    0x44, 0x45, 0x46, 0x89, 0x09, 0x06, 0x8A, 0x88, 0x0A, 0x82,  // B3-BC
    0x81, 0x42, 0x05, 0x50, 0x51, 0x15, 0x54, 0x11, 0x55, 0x64,  // BD-C6
    0x98, 0xA0, 0x28, 0xA2, 0x2A, 0xA8, 0x22, 0xAA, 0x62, 0x91,  // C7-D0
    0x26, 0x19, 0x90, 0x60, 0x24, 0x18, 0x99, 0x66, 0x41, 0x14,  // D1-DA
};

// Numbered clockwise, so (d + 2) % 4 is the opposite side; line_drawing uses this to turn a step
// to the right into the left arm of the next cell.
enum Dir : int { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
// Gives the bit position of direction d in an arm code: up 6, right 4, down 2, left 0. A present
// arm is 1 (single) or 2 (double) shifted by this amount.
constexpr int arm_shift(int d) { return 6 - 2 * d; }

// The range kArms covers; arm_code looks a character up only inside it.
bool is_box_char(uint8_t c) { return c >= 0xB3 && c <= 0xDA; }
// Wider than is_box_char: run_end stops a text run at any character from the line range up to
// 0xDF, so inserting and deleting shift only the characters before such a stop.
bool is_run_stop(uint8_t c) { return c >= 0xB3 && c <= 0xDF; }

// The state of one design session. design_screen builds it on its stack and publishes it through
// g_designer. entry may be replaced by store_screen; loaded is the stored area, the full screen
// until open reads a stored one; area and area_marked hold the last marked block for Alt-R;
// last_was_ctrl_y makes a second Ctrl-Y in a row delete the row.
struct Designer {
    listing::ScreenEntry* entry = nullptr;
    std::string name;
    ScreenKind kind = ScreenKind::Dialog;
    bool changed = false;
    int x = 0, y = 0;
    ScreenRect loaded{0, 0, kCols - 1, kRows - 1};
    ScreenRect area{0, 0, 0, 0};
    bool area_marked = false;
    screens::FieldTable table;
    bool last_was_ctrl_y = false;
};

// Set only while design_screen runs; d() dereferences it without a check, so every helper here
// must run inside a session.
Designer* g_designer = nullptr;
Designer& d() { return *g_designer; }

// Line styles survive between visits.
bool g_horizontal_double = false;
bool g_vertical_double = false;
// The draw mode is the editor's insert switch: insert means Overwrite, else Overlay.
bool overlay() { return !ui::state().insert_mode; }
void switch_draw_mode() { ui::toggle_insert(false); }

EditorState& ed() { return editor_state(); }

uint8_t ch_at(int x, int y) { return ui::char_at(x, y); }
uint8_t at_attr(int x, int y) { return ui::attr_at(x, y); }

uint16_t read_key() { return ui::get_key(); }
void editor_message(uint16_t n) { show_editor_message(n); }
void shared_message(uint16_t n) { show_shared_message(n); }

// ---- Fields

bool is_shown(const ScreenField& f) {
    // Menu return fields have no place on the screen (open zeroes their rectangle), so they are
    // left out of hit tests, drawing, overlap checks and the status count.
    return f.head.type != FieldType::None && f.head.type != FieldType::MenuReturn;
}

// width_m1 and height_m1 are inclusive extents: a head with left 5 and width_m1 2 covers columns 5
// to 7.
bool contains(const FieldHead& h, int x, int y) {
    return x >= h.left && x <= h.left + h.width_m1 && y >= h.top && y <= h.top + h.height_m1;
}

// The field under a cell, -1 when none; a field inside a Menu field wins over it.
int field_at(int x, int y) {
    // Every slot is scanned, and a later match replaces an earlier one unless the later one is a
    // Menu. With an Output in slot 1 and an enclosing Menu in slot 4, slot 1 is returned; with the
    // Menu in slot 2 and the Output in slot 5, slot 5 is.
    int found = -1;
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        const ScreenField& f = d().table.fields[static_cast<size_t>(i)];
        if (!is_shown(f) || !contains(f.head, x, y)) continue;
        if (found < 0 || f.head.type != FieldType::Menu) found = i;
    }
    return found;
}

// count becomes one past the highest slot in use, not the number of fields: with only slot 7 used
// it is 8. Menu return fields count here, unlike in fields_in_use.
void update_count() {
    int n = 0;
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        if (d().table.fields[static_cast<size_t>(i)].head.type != FieldType::None) n = i + 1;
    }
    d().table.count = n;
}

int fields_in_use() {
    int n = 0;
    for (const ScreenField& f : d().table.fields) n += is_shown(f) ? 1 : 0;
    return n;
}

// Shows a placeholder in the field's inactive colour: a row of one marker character for Output,
// Input and Toggle, a fixed three-cell mark for Check, that mark on each row of a Radio followed
// by blanks, and for a Menu only its colours and a bar at each side, so the item's text stays
// visible.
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

// Menu fields are drawn first so that the fields lying inside them are painted on top.
void draw_fields() {
    for (const ScreenField& f : d().table.fields) {
        if (f.head.type == FieldType::Menu) draw_field(f);
    }
    for (const ScreenField& f : d().table.fields) {
        if (is_shown(f) && f.head.type != FieldType::Menu) draw_field(f);
    }
}

// Blanks the field's cells as a stored screen has them and forgets the field.
void delete_field(int i) {
    ScreenField& f = d().table.fields[static_cast<size_t>(i)];
    // The display is copied into a canvas so that clear_field_areas, which works on a stored
    // screen's cells, can blank this field; the one-entry table limits it to f. The remaining
    // fields are then redrawn over the result.
    screens::Canvas canvas;
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
    screens::FieldTable one;
    one.fields[0] = f;
    one.in_use[0] = true;
    screens::clear_field_areas(canvas, one);
    std::copy(canvas.cells.begin(), canvas.cells.end(), ui::target_cells().begin());
    f = ScreenField{};
    update_count();
    draw_fields();
    d().changed = true;
}

// Dialog screens take every type from Output through Radio in enum order, Menu screens take
// Output, Menu and Menu return, and every other kind takes only Output. create_field checks this,
// and open drops loaded fields that fail it.
bool allowed(FieldType t) {
    switch (d().kind) {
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

// Toggle and Menu have no expression topic here and get 0.
int expression_help(FieldType t) {
    switch (t) {
        case FieldType::Output: return kHelpOutputExpression;
        case FieldType::Input: return kHelpInputExpression;
        case FieldType::Check: return kHelpCheckExpression;
        case FieldType::Radio: return kHelpRadioExpression;
        case FieldType::MenuReturn: return kHelpMenuExpression;
        default: return 0;
    }
}

// A payload shorter than two bytes holds no code, so the text is empty; otherwise the code is
// rendered back to source using the listing's names.
std::string expression_text(const ScreenField& f) {
    if (f.payload.size() < 2) return {};
    expr::ListingScope scope(ed().listing);
    return expr::render_code(f.code(), &scope);
}

// Carries the field type into compile_validator through the text box's void pointer, and carries
// the compiled code back out.
struct CompileArg {
    int field_kind = 0;
    std::vector<uint8_t> code;
};

// The box stays open until the text compiles for the field's type.
int compile_validator(std::string_view text, void* arg) {
    auto* a = static_cast<CompileArg*>(arg);
    expr::ListingScope scope(ed().listing);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    std::string t(text);
    // A zero result means the text did not compile: the error is shown at the field's first column
    // and 0 keeps the box open. On an 80-column screen that column is (80 - 78) / 2 + 1 = 2.
    if (compiler.compile_field(t, a->field_kind) == 0) {
        // The box is centred: its field starts one column inside the frame.
        ui::set_error_field((kCols - (kExpressionWidth + 2)) / 2 + 1, kDialogRow + 1);
        (void)ui::show_compile_error(compiler);
        return 0;
    }
    // Only an accepted text leaves code in the argument; ask_expression moves it out from there.
    a->code.assign(compiler.stream().begin(), compiler.stream().end());
    return 1;
}

// Asks the expression of a field of type t; false when the box was left without one.
bool ask_expression(FieldType t, std::string& text, std::vector<uint8_t>& code,
                    std::string_view title) {
    ui::HelpScope help(expression_help(t));
    CompileArg arg{static_cast<int>(t), {}};
    // The box edits a copy, so text and code are replaced only when it is left with an accepted,
    // non-blank text; after Esc or a blank text the caller's values stay.
    std::string edited = text;
    if (!ui::text_box(-1, kDialogRow, kExpressionWidth, edited, title, compile_validator, &arg))
        return false;
    if (ui::trim(edited, true).empty()) return false;
    text = edited;
    code = std::move(arg.code);
    return true;
}

// Starts from the field's present expression rendered as text, so the author edits the old one; on
// success the payload is rebuilt from the type and the new code.
bool edit_expression(ScreenField& f, FieldType t) {
    std::string text = expression_text(f);
    std::vector<uint8_t> code;
    if (!ask_expression(t, text, code, std::string(type_name(t)) + " expression")) return false;
    f.payload = screens::make_payload(t, code);
    return true;
}

// ---- Menus and pickers

// One of the designer's menus, drawn as its own descriptor says (the configuration file keeps its
// colours, frame and place) and opened on the item chosen last. A descriptor still at the place
// 0, 0 it starts with has not been placed by the author: the menu opens at the designer's spot
// beside the middle of the screen, and only a move with Scroll Lock gives it a place of its own.
int menu(int which, const std::vector<std::string>& items, int help, std::string_view title) {
    constexpr uint8_t kCol = 30, kRow = 6;
    ui::ListDescriptor& desc = editor_list(which);
    const bool placed = desc.col != 0 || desc.row != 0;
    if (!placed) desc.col = kCol, desc.row = kRow;
    desc.help_context = help;
    desc.title = title;
    // Wide enough for the whole title.
    size_t longest = title.size();
    // The title counts too: the title Choose type (11 characters) with items of at most 7
    // characters gives width 11.
    for (const std::string& item : items) longest = std::max(longest, item.size());
    desc.width = static_cast<uint8_t>(longest);
    std::vector<std::string_view> views(items.begin(), items.end());
    const int chosen = ui::pick_list(views, desc);
    // An unplaced menu the author did not move goes back to 0, 0, so the default spot is not
    // written to the configuration file; one moved to 33, 7 keeps that place.
    if (!placed && desc.col == kCol && desc.row == kRow) desc.col = desc.row = 0;
    return chosen;
}

// The colour picker: the attribute follows every step, `apply` puts it on the screen.
template <typename Apply>
uint8_t pick_colour(uint8_t attr, Apply apply) {
    ui::HelpScope help(kHelpPaint);
    // Its place is kept in the configuration file.
    ui::Place& place = ui::window_config().colour_window;
    // The stored place is clamped so the 17 by 6 window fits: a column beyond kCols - 18 opens at
    // kCols - 18.
    int wx = std::min<int>(place.col, kCols - 18), wy = std::min<int>(place.row, kRows - 7);
    for (;;) {
        ui::SavedRect under(wx, wy, 17, 6);
        const int px = wx, py = wy;
        ui::draw_box(px, py, 17, 6, 0x70, 0);
        ui::draw_title("Colour", px, py, 17, 0x70, 0x70);
        for (int i = 0; i < 16; ++i) {
            const int gx = px + 2 + (i % 4) * 2, gy = py + 1 + i / 4;
            const uint8_t fg = static_cast<uint8_t>(i);
            // Left grid: the 16 foregrounds, the current one marked by a different character;
            // right grid at column +10: the 16 backgrounds, drawn with foreground 15 on
            // backgrounds 0 to 7 and 0 on the rest.
            ui::put_cell(gx, gy, fg, (attr & 0x0F) == i ? 0x04 : 0xFE);
            const int bx = px + 10 + (i % 4) * 2;
            ui::put_cell(bx, gy, static_cast<uint8_t>((i << 4) | (i < 8 ? 0x0F : 0x00)),
                         ((attr >> 4) & 0x0F) == i ? 0x04 : ' ');
        }
        // A sample row in the attribute being picked; apply then previews it on the target.
        ui::put_text(px + 1, py + 5, attr, std::string(16, 'x'));
        apply(attr);
        ui::cursor_hide();
        const uint16_t k = read_key();
        switch (k) {
            // Up and Down cycle the foreground nibble and keep the background: 0x10 with Up gives
            // 0x1F, and 0x1F with Down gives 0x10.
            case key::kUp: attr = static_cast<uint8_t>((attr & 0xF0) | ((attr - 1) & 0x0F)); break;
            case key::kDown:
                attr = static_cast<uint8_t>((attr & 0xF0) | ((attr + 1) & 0x0F));
                break;
            // PgUp wraps the background from 0 to 15, while PgDn stops at 15: 0x07 with PgUp gives
            // 0xF7.
            case key::kPgUp:
                attr = (attr & 0xF0) == 0 ? static_cast<uint8_t>(attr | 0xF0)
                                          : static_cast<uint8_t>(attr - 16);
                break;
            case key::kPgDn:
                if ((attr & 0xF0) != 0xF0) attr = static_cast<uint8_t>(attr + 16);
                break;
            case kAltT: plat::video::set_blink(!plat::video::blink()); break;
            // Scroll Lock lets the author move the window with move_window; the new corner is
            // written to the configuration's colour_window, so the next picker opens there.
            case key::kScrollLock:
                under.restore();
                {
                    ui::SavedRect again(wx, wy, 17, 6);
                    ui::draw_box(wx, wy, 17, 6, 0x70, 0);
                    ui::move_window(wx, wy, 17, 6, again.bytes());
                    again.move_to(wx, wy);
                    again.restore();
                    place = ui::Place{static_cast<uint8_t>(wx), static_cast<uint8_t>(wy)};
                }
                break;
            // Esc keeps the picked attribute just like Enter: both restore what was under the
            // window and apply the final value once more.
            case key::kEnter:
            case key::kEsc:
                under.restore();
                apply(attr);
                return attr;
            default: break;
        }
    }
}

// The character picker: 8 x 8 cells, four pages; -1 when left with Esc.
int pick_char() {
    ui::HelpScope help(kHelpFill);
    int c = 0;
    const ui::Place& place = ui::window_config().char_chart;
    const int px = std::min<int>(place.col, kCols - 18), py = std::min<int>(place.row, kRows - 10);
    ui::SavedRect under(px, py, 17, 9);
    for (;;) {
        // c runs over 0 to 255 and each page shows 64 of them, so the page follows the cursor: c =
        // 70 shows page 1, the values 64 to 127.
        const int page = c / 64;
        ui::draw_box(px, py, 17, 9, 0x70, 0);
        ui::draw_title("Character", px, py, 17, 0x70, 0x70);
        for (int i = 0; i < 64; ++i) {
            const int v = page * 64 + i;
            // Character 0 is drawn as a blank, and the current cell is drawn in attribute 0x07
            // instead of 0x70.
            ui::put_cell(px + 1 + (i % 8) * 2, py + 1 + i / 8, v == c ? 0x07 : 0x70,
                         v == 0 ? ' ' : static_cast<uint8_t>(v));
        }
        ui::cursor_hide();
        const uint16_t k = read_key();
        switch (k) {
            // Every move wraps modulo 256: Left from 0 lands on 255, on the last page.
            case key::kLeft: c = (c + 255) % 256; break;
            case key::kRight: c = (c + 1) % 256; break;
            case key::kUp: c = (c + 256 - 8) % 256; break;
            case key::kDown: c = (c + 8) % 256; break;
            case key::kPgUp: c = (c + 256 - 64) % 256; break;
            case key::kPgDn: c = (c + 64) % 256; break;
            case key::kEnter: return c;
            case key::kEsc: return -1;
            default: break;
        }
    }
}

bool edit_choices(ScreenField& f, int width);

// ---- Areas

// Lets the author stretch `r` from its top-left corner: arrows move the free corner. Returns the
// key that ended it (Enter, Esc, or for blocks one of the block keys).
uint16_t stretch(ScreenRect& r, bool wide, bool high, bool block) {
    // The anchor stays where r started, while the free corner starts at r's bottom-right. r is
    // rebuilt from the two each round, so dragging past the anchor flips it: anchor 10,5 with the
    // free corner at 7,5 gives left 7 and width_m1 3.
    const int ax = r.left, ay = r.top;
    int fx = r.right(), fy = r.bottom();
    for (;;) {
        const int l = std::min(ax, fx), t = std::min(ay, fy);
        r = ScreenRect{static_cast<uint8_t>(l), static_cast<uint8_t>(t),
                       static_cast<uint8_t>(std::abs(fx - ax)),
                       static_cast<uint8_t>(std::abs(fy - ay))};
        // The area is inverted while the key is read and inverted back at once, so the display is
        // unchanged whichever key ends it.
        ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        ui::cursor_set_pos(fx, fy);
        const uint16_t k = read_key();
        ui::invert_rect(r.left, r.top, r.width_m1, r.height_m1);
        int nx = fx, ny = fy;
        switch (k) {
            case key::kLeft: --nx; break;
            case key::kRight: ++nx; break;
            case key::kUp: --ny; break;
            case key::kDown: ++ny; break;
            case key::kTab: nx += 10; break;
            case key::kShiftTab: nx -= 10; break;
            case key::kHome: nx = 0; break;
            case key::kEnd: nx = kCols - 1; break;
            case key::kPgUp:
            case key::kCtrlHome: ny = 0; break;
            case key::kPgDn:
            case key::kCtrlEnd: ny = kRows - 1; break;
            case kCtrlPgUp: nx = 0, ny = 0; break;
            case key::kEnter:
            case key::kEsc: return k;
            // Keys that are not moves skip the clamp; in a block the listed keys end marking, and
            // mark_block decides what they do.
            default:
                if (block && (k == kAltB || k == kAltM || k == kF8 || k == key::kAltD ||
                              k == key::kDel || k == ctrl('Y'))) {
                    return k;
                }
                continue;
        }
        nx = std::clamp(nx, 0, kCols - 1);
        ny = std::clamp(ny, 0, kRows - 1);
        // wide and high limit the free corner to one axis: a one-row field cannot change its
        // height, and a Radio cannot change its width.
        if (wide) fx = nx;
        if (high) fy = ny;
    }
}

// Both tests count edges inclusively, as contains does.
bool overlaps(const FieldHead& h, ScreenRect r) {
    return h.left <= r.right() && h.left + h.width_m1 >= r.left && h.top <= r.bottom() &&
           h.top + h.height_m1 >= r.top;
}
bool inside(const FieldHead& h, ScreenRect r) {
    return h.left >= r.left && h.left + h.width_m1 <= r.right() && h.top >= r.top &&
           h.top + h.height_m1 <= r.bottom();
}

// 0 when the area may hold a field of type t (other than field `self`), else the message number.
uint16_t area_check(ScreenRect r, FieldType t, int self) {
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        const ScreenField& f = d().table.fields[static_cast<size_t>(i)];
        if (i == self || !is_shown(f) || !overlaps(f.head, r)) continue;
        // A shown field touching r must lie wholly inside it. Such an enclosed field is accepted
        // only when it or the new field is a Menu, so a Menu may hold fields and a field may be
        // drawn around a Menu.
        if (!inside(f.head, r)) return msg::kAreaCrossesFields;
        // A menu item may enclose fields; no other field may, nor lie inside another's area.
        if (t != FieldType::Menu && f.head.type != FieldType::Menu) return msg::kCannotNestFields;
    }
    return 0;
}

// ---- Text

int run_end(int x, int y) {
    // Any cell past x that lies in a field ends the run, a Menu field's own cells included, so
    // inside a Menu field the run is only the cell at x. The result is one past the run's last
    // cell.
    int e = x;
    while (e < kCols && !is_run_stop(ch_at(e, y)) && (e == x || field_at(e, y) < 0)) ++e;
    return e;  // one past the run
}

// In insert mode the run from the cursor shifts one cell right and the character at end - 1 is
// lost; in overwrite mode only the cursor cell changes. The cursor stops at the last column.
void insert_char(uint8_t c) {
    const int end = run_end(d().x, d().y);
    if (ui::state().insert_mode) {
        for (int i = end - 1; i > d().x; --i) ui::put_char(i, d().y, ch_at(i - 1, d().y));
    }
    ui::put_char(d().x, d().y, c);
    if (d().x < kCols - 1) ++d().x;
    d().changed = true;
}

// Pulls the run left by one and writes character 0 into its last cell.
void delete_at(int x) {
    const int end = run_end(x, d().y);
    for (int i = x; i < end - 1; ++i) ui::put_char(i, d().y, ch_at(i + 1, d().y));
    ui::put_char(end - 1, d().y, 0);
    d().changed = true;
}

// Blanks the stretch of the cursor's row between the nearest line characters on either side,
// sparing line characters and field cells.
void blank_run() {
    int l = d().x, r = d().x;
    while (l > 0 && !is_box_char(ch_at(l - 1, d().y))) --l;
    while (r < kCols - 1 && !is_box_char(ch_at(r + 1, d().y))) ++r;
    for (int i = l; i <= r; ++i) {
        if (field_at(i, d().y) < 0 && !is_box_char(ch_at(i, d().y))) ui::put_char(i, d().y, ' ');
    }
    d().changed = true;
}

// Refused when a field reaches this row from above or a multi-row field starts on it, since
// shifting rows would split that field.
void delete_row() {
    const int y = d().y;
    for (const ScreenField& f : d().table.fields) {
        if (is_shown(f) && f.head.top < y && f.head.top + f.head.height_m1 >= y) {
            editor_message(msg::kAreaCrossesFields);
            return;
        }
        if (is_shown(f) && f.head.height_m1 > 0 && f.head.top == y) {
            editor_message(msg::kAreaCrossesFields);
            return;
        }
    }
    // Rows below move up with their attributes, and the bottom row is blanked with attribute 0x07.
    // Every shown field starting at or below this row moves up one row, except one on row 0.
    for (int r = y; r < kRows - 1; ++r) {
        for (int c = 0; c < kCols; ++c) ui::put_cell(c, r, at_attr(c, r + 1), ch_at(c, r + 1));
    }
    for (int c = 0; c < kCols; ++c) ui::put_cell(c, kRows - 1, 0x07, ' ');
    for (ScreenField& f : d().table.fields) {
        if (is_shown(f) && f.head.top >= y && f.head.top > 0) --f.head.top;
    }
    draw_fields();
    d().changed = true;
}

// ---- Creating fields

void create_field(FieldType t) {
    // With the cursor on a field, that field is reshaped and retyped in its own slot; otherwise a
    // fresh field takes the first free slot, skipping slot 0 on Menu screens, and nothing happens
    // when no slot is free. The area is stretched and checked, and the expression or choices
    // asked, before the table changes, so Esc at any step leaves it as it was.
    Designer& s = d();
    const int on = field_at(s.x, s.y);
    int slot = on;
    if (on >= 0 && t == FieldType::Menu &&
        s.table.fields[static_cast<size_t>(on)].head.type != FieldType::Menu) {
        // A menu item is laid over the screen, never on another field.
        editor_message(msg::kCannotNestFields);
        return;
    }
    if (slot < 0) {
        for (int i = 0; i < screens::kMaxScreenFields; ++i) {
            // Field 0 of a Menu screen is its Menu return field.
            if (s.kind == ScreenKind::Menu && i == 0) continue;
            if (s.table.fields[static_cast<size_t>(i)].head.type == FieldType::None) {
                slot = i;
                break;
            }
        }
        if (slot < 0) return;
    }
    if (!allowed(t) || t == FieldType::MenuReturn) {
        editor_message(msg::kWrongFieldType);
        return;
    }
    ScreenField& f = s.table.fields[static_cast<size_t>(slot)];
    const bool fresh = on < 0;
    ScreenRect r = fresh ? ScreenRect{static_cast<uint8_t>(s.x), static_cast<uint8_t>(s.y), 0, 0}
                         : f.head.rect();
    // Check fields are always three cells on one row and are not stretched; Radio fields are three
    // columns wide and stretch only in height; Menu fields stretch both ways; the others keep one
    // row and stretch only in width.
    if (t == FieldType::Check) {
        r.width_m1 = 2;
        r.height_m1 = 0;
    } else if (t == FieldType::Radio) {
        r.width_m1 = 2;
        if (r.left + 2 >= kCols) return;
    } else if (t != FieldType::Menu) {
        r.height_m1 = 0;
    }
    if (t != FieldType::Check) {
        if (t == FieldType::Radio && r.left + 2 >= kCols) return;
        ScreenRect stretched = r;
        if (stretch(stretched, t != FieldType::Radio, t == FieldType::Radio || t == FieldType::Menu,
                    false) != key::kEnter)
            return;
        r = stretched;
        if (t == FieldType::Radio) r.width_m1 = 2;
    }
    if (!r.fits()) return;
    if (const uint16_t m = area_check(r, t, fresh ? -1 : slot); m != 0) {
        editor_message(m);
        return;
    }
    ScreenField made = fresh ? ScreenField{} : f;
    // A Toggle must be 6 to 76 columns wide (width_m1 5 to 75).
    if (t == FieldType::Toggle && (r.width_m1 < 5 || r.width_m1 > 75)) {
        editor_message(msg::kToggleWidth);
        return;
    }
    // A Toggle always opens the choices editor, starting with no choices when its type changed;
    // other types ask their expression only when new or retyped, so a resize keeps it; a Menu's
    // payload is always cleared.
    const bool retyped = fresh || made.head.type != t;
    if (t == FieldType::Toggle) {
        if (retyped) made.payload.clear();
        if (retyped || !fresh) {
            if (!edit_choices(made, r.width())) return;
        }
    } else if (t != FieldType::Menu && retyped) {
        if (!edit_expression(made, t)) return;
    } else if (t == FieldType::Menu) {
        made.payload.clear();
    }
    // The old field's cells are blanked before the new head is written, so a shrunk field leaves
    // no placeholder behind.
    if (!fresh) delete_field(slot);
    made.head.left = r.left;
    made.head.top = r.top;
    made.head.width_m1 = r.width_m1;
    made.head.height_m1 = (t == FieldType::Radio || t == FieldType::Menu) ? r.height_m1 : 0;
    made.head.type = t;
    if (fresh) {
        made.head.precision = 0;
        // A fresh field takes its colours from the screen cell at its top-left; a Menu's active
        // colour is the inactive one with the low seven bits flipped, so 0x17 gives 0x68.
        made.head.inactive = at_attr(r.left, r.top);
        made.head.active = t == FieldType::Menu ? static_cast<uint8_t>(made.head.inactive ^ 0x7F)
                                                : made.head.inactive;
        made.head.flags = 0;
    }
    // Precision is capped by the width and by kMaxPrecision, so narrowing a field lowers it.
    made.head.precision = static_cast<uint8_t>(
        std::min<int>(made.head.precision, std::min<int>(r.width_m1, screens::kMaxPrecision)));
    s.table.fields[static_cast<size_t>(slot)] = std::move(made);
    update_count();
    draw_fields();
    s.changed = true;
}

// The choices editor of a Toggle field: the variable is asked first, and its window stays while
// the choices are typed one per line in the window under it.
bool edit_choices(ScreenField& f, int width) {
    static constexpr std::string_view kVariableTitle = "Toggle variable";
    static constexpr std::string_view kChoicesTitle = "Choices";
    static constexpr std::string_view kKeys =
        " Down: next choice   Up: previous   Enter: store the choices   Esc: cancel ";
    std::string text = expression_text(f);
    std::vector<uint8_t> code;
    if (!ask_expression(FieldType::Toggle, text, code, kVariableTitle)) return false;
    std::vector<std::string> choices = f.choices();
    // Existing choices are cut to the field's width, and an empty list gets one empty line to type
    // on.
    for (auto& c : choices) c = c.substr(0, static_cast<size_t>(width));
    if (choices.empty()) choices.emplace_back();

    // The variable's window where its text box was, with the keys of the choices on its frame.
    const int vw = kExpressionWidth + 1, vx = (kCols - (vw + 1)) / 2, vy = kDialogRow;
    ui::SavedRect under_variable(vx, vy, vw, 2);
    ui::draw_box(vx, vy, vw, 2, ui::kBoxAttr, 0);
    ui::draw_title(kVariableTitle, vx, vy, vw - 1, ui::kBoxAttr, ui::kBoxTitleAttr);
    ui::put_text(vx + 1, vy + 1, ui::kBoxFieldAttr, text.substr(0, kExpressionWidth));
    ui::put_text(vx + (vw + 1 - static_cast<int>(kKeys.size())) / 2, vy + 2, ui::kBoxTitleAttr,
                 kKeys);

    // As wide as a choice with a blank column on each side, and never narrower than its title
    // between the tees, so that the frame keeps its corners.
    const int rows = 10;
    // The frame leaves a blank column on each side of a choice but is never narrower than the
    // title plus two; bx is clamped at column 0.
    const int inner = std::max(width + 2, static_cast<int>(kChoicesTitle.size()) + 2);
    const int bw = inner + 1, bx = std::max(0, (kCols - (bw + 1)) / 2), by = vy + 3;
    ui::SavedRect under(bx, by, bw, rows + 1);
    int cur = 0, top = 0;
    for (;;) {
        ui::draw_box(bx, by, bw, rows + 1, ui::kBoxAttr, 0);
        ui::draw_title(kChoicesTitle, bx, by, bw - 1, ui::kBoxAttr, ui::kBoxTitleAttr);
        // top scrolls to keep the current line within the ten visible rows: cur 12 with top 0
        // gives top 3.
        if (cur < top) top = cur;
        if (cur >= top + rows) top = cur - rows + 1;
        for (int i = 0; i < rows; ++i) {
            const size_t n = static_cast<size_t>(top + i);
            ui::put_text(bx + 2, by + 1 + i, ui::kBoxAttr,
                         std::string(static_cast<size_t>(width), ' '));
            if (n < choices.size()) ui::put_text(bx + 2, by + 1 + i, ui::kBoxAttr, choices[n]);
        }
        std::string& line = choices[static_cast<size_t>(cur)];
        // The edit position is shared by all lines, so it is clamped to the length of the line
        // being entered.
        ui::edit_pos() = std::min(ui::edit_pos(), static_cast<int>(line.size()));
        const uint16_t k =
            ui::edit_text(bx + 2, by + 1 + cur - top, width, width, ui::kBoxFieldAttr, line, 0);
        // Down past the last line adds a line only when that line is not empty and the list is
        // still below kMaxToggleChoices.
        if (k == key::kDown) {
            if (cur + 1 < static_cast<int>(choices.size())) {
                ++cur;
            } else if (!line.empty() &&
                       static_cast<int>(choices.size()) < screens::kMaxToggleChoices) {
                choices.emplace_back();
                ++cur;
            }
        } else if (k == key::kUp) {
            if (cur > 0) --cur;
        } else if (k == key::kEnter) {
            // Enter stores only the non-empty lines with the variable's code; Esc returns false
            // and leaves the field untouched.
            std::vector<std::string> kept;
            for (auto& c : choices) {
                if (!c.empty()) kept.push_back(c);
            }
            f.payload = screens::make_payload(FieldType::Toggle, code, kept);
            return true;
        } else if (k == key::kEsc) {
            return false;
        }
    }
}

// ---- Field options

// The options menu of each field type: its descriptor, help topic and title.
struct FieldMenu {
    int list;
    int help;
    std::string_view title;
};
// clang-format off
constexpr std::array<FieldMenu, 7> kFieldMenus = {{
    {},
    {kListOutputField, 153, "Output field"},
    {kListInputField,  141, "Input field"},
    {kListToggleField, 166, "Toggle field"},
    {kListCheckField,  109, "Check field"},
    {kListRadioField,  155, "Radio field"},
    {kListMenuField,   150, "Menu field"},
}};
// clang-format on

void field_options(int i) {
    // The menu is rebuilt on every pass so its items fit the type and show the current flag
    // states, padded so their width stays the same; codes maps each item's position back to its
    // action. It loops until Esc, Delete or Width ends it.
    for (;;) {
        ScreenField& f = d().table.fields[static_cast<size_t>(i)];
        FieldHead& h = f.head;
        const FieldType t = h.type;
        std::vector<std::string> items;
        std::vector<int> codes;  // what each item does
        auto add = [&](std::string text, int code) {
            items.push_back(std::move(text));
            codes.push_back(code);
        };
        const bool recalc_off = (h.flags & screens::kFlagRecalcOff) != 0;
        const bool right = (h.flags & screens::kFlagJustifyRight) != 0;
        add("Active color", 1);
        if (t != FieldType::Output) add("Inactive color", 2);
        add("Delete", 3);
        if (t == FieldType::Toggle)
            add("Choices", 4);
        else if (t != FieldType::Menu)
            add("Expression", 4);
        if (t != FieldType::Menu) add(std::string("Recalc ") + (recalc_off ? "off" : "on "), 5);
        if (t == FieldType::Output || t == FieldType::Input || t == FieldType::Toggle) {
            add(std::string("Justify ") + (right ? "right" : "left "), 6);
        }
        if (t != FieldType::Check && t != FieldType::Radio) add("Width", 7);
        if (t == FieldType::Input)
            add(std::string("Necessary ") + ((h.flags & screens::kFlagNecessary) ? "yes" : "no "),
                8);
        if (t == FieldType::Output || t == FieldType::Input) add("Precision", 9);
        if (t == FieldType::Input) {
            static const std::array<std::string_view, 3> kValidate = {"<none>", "Date  ", "Time  "};
            const int v = (h.flags & screens::kFlagValidateMask) >> screens::kFlagValidateShift;
            add("Validate as " + std::string(kValidate[static_cast<size_t>(std::min(v, 2))]), 10);
        }
        // Indexed by the FieldType value, entry 0 standing for None; field_at finds only shown
        // fields, so a Menu return never gets here.
        const FieldMenu& m = kFieldMenus[static_cast<size_t>(t)];
        const int chosen = menu(m.list, items, m.help, m.title);
        if (chosen < 0) return;
        switch (codes[static_cast<size_t>(chosen)]) {
            case 1:
                // An Output has one colour, so active follows inactive. For the other types the
                // preview is drawn through inactive, which draw_field paints with, and inactive is
                // put back afterwards, so the picked value lands only in active.
                if (t == FieldType::Output) {
                    h.inactive =
                        pick_colour(h.inactive, [&](uint8_t a) { h.inactive = a, draw_field(f); });
                    h.active = h.inactive;
                } else {
                    const uint8_t keep = h.inactive;
                    h.active =
                        pick_colour(h.active, [&](uint8_t a) { h.inactive = a, draw_field(f); });
                    h.inactive = keep;
                }
                draw_field(f);
                break;
            case 2:
                h.inactive =
                    pick_colour(h.inactive, [&](uint8_t a) { h.inactive = a, draw_field(f); });
                break;
            case 3: delete_field(i); return;
            case 4:
                if (t == FieldType::Toggle) {
                    (void)edit_choices(f, h.width_m1 + 1);
                } else {
                    (void)edit_expression(f, t);
                }
                break;
            case 5: h.flags ^= screens::kFlagRecalcOff; break;
            case 6: h.flags ^= screens::kFlagJustifyRight; break;
            // Width re-runs create_field with the cursor on the field's corner, so it reshapes
            // this field in place; the cursor is put back afterwards.
            case 7: {
                const int x = d().x, y = d().y;
                d().x = h.left, d().y = h.top;
                create_field(t);
                d().x = x, d().y = y;
                return;
            }
            case 8: h.flags ^= screens::kFlagNecessary; break;
            case 9: {
                // number_box returns a double, which is clamped to 0 and to the smaller of
                // width_m1 and kMaxPrecision.
                const double p =
                    ui::number_box(-1, kDialogRow, 2, 0, "Enter precision", h.precision);
                h.precision = static_cast<uint8_t>(
                    std::clamp<double>(p, 0, std::min<int>(h.width_m1, screens::kMaxPrecision)));
                break;
            }
            case 10: {
                // Validation cycles through none, Date and Time: value 2 plus one wraps to 0.
                const int v =
                    ((h.flags & screens::kFlagValidateMask) >> screens::kFlagValidateShift) + 1;
                h.flags = static_cast<uint16_t>((h.flags & ~screens::kFlagValidateMask) |
                                                ((v % 3) << screens::kFlagValidateShift));
                break;
            }
            default: break;
        }
        // Every action that keeps the menu open marks the screen changed, whether or not a value
        // moved.
        d().changed = true;
    }
}

// ---- Line drawing

// Puts the line character with `arms` at (x, y), merged with the arms already there when the mode
// overlays, each arm single or double as the current strokes say.
void put_arms(int x, int y, uint8_t arms) {
    const uint8_t all = static_cast<uint8_t>(arms | (overlay() ? arm_code(ch_at(x, y)) : 0));
    uint8_t styled = 0;
    // Every arm present, old or new, is restyled by the current strokes: a cell with single left
    // and right arms (0x11) that gets a down arm while vertical is double becomes 0x19, which
    // char_for_arms then looks up.
    for (int a = 0; a < 4; ++a) {
        if (((all >> arm_shift(a)) & 3) == 0) continue;
        const bool dbl = (a == kUp || a == kDown) ? g_vertical_double : g_horizontal_double;
        styled |= static_cast<uint8_t>((dbl ? 2 : 1) << arm_shift(a));
    }
    // When no character has these arms, the cell is left as it was.
    if (const uint8_t c = char_for_arms(styled); c != 0) ui::put_char(x, y, c);
}

// The cell left behind by a step in direction dir: its new arms, styled, merged as the mode says.
void draw_step(int x, int y, int dir, int entered_from, bool erase) {
    // Cells inside a field are never drawn over or erased.
    if (field_at(x, y) >= 0) return;
    if (erase) {
        ui::put_char(x, y, ' ');
        return;
    }
    // The cell gets the arm toward the step and the arm it was entered by: entered from the left
    // and stepping down, it gets left and down, which is a corner.
    uint8_t arms = 0;
    arms |= static_cast<uint8_t>(1 << arm_shift(dir));
    if (entered_from >= 0) arms |= static_cast<uint8_t>(1 << arm_shift(entered_from));
    put_arms(x, y, arms);
}

// First asks for the stroke style; the first item flips Overlay and Overwrite and reopens the
// menu, and Single clears both double flags. Then the arrows or Space leave a line behind in each
// cell stepped from, Alt-1 to Alt-4 change the strokes, Del toggles erasing, and Enter or Esc end
// it. The cell the cursor stops on is not drawn, and a step off the screen draws nothing.
void line_drawing() {
    {
        std::vector<std::string> items = {overlay() ? "Overlay" : "Overwrite", "Single",
                                          "Double horizontal", "Double vertical", "Double"};
        for (;;) {
            items[0] = overlay() ? "Overlay" : "Overwrite";
            const int c = menu(kListLineDrawing, items, kHelpLines, "Line drawing");
            if (c < 0) return;
            if (c == 0) {
                switch_draw_mode();
                continue;
            }
            g_horizontal_double = c == 2 || c == 4;
            g_vertical_double = c == 3 || c == 4;
            break;
        }
    }
    bool erase = false;
    int from = -1;  // the side the cursor's cell was entered from
    for (;;) {
        // The cursor shape tells erasing apart from the two draw modes.
        ui::cursor_set_shape(erase ? 0x0007 : overlay() ? ui::kCursorOverwrite : ui::kCursorInsert);
        ui::cursor_set_pos(d().x, d().y);
        const uint16_t k = read_key();
        int dir = -1;
        switch (k) {
            case key::kRight:
            case ' ': dir = kRight; break;
            case key::kLeft: dir = kLeft; break;
            case key::kUp: dir = kUp; break;
            case key::kDown: dir = kDown; break;
            case kAlt1: g_horizontal_double = false; break;
            case kAlt2: g_horizontal_double = true; break;
            case kAlt3: g_vertical_double = false; break;
            case kAlt4: g_vertical_double = true; break;
            case key::kDel: erase = !erase; break;
            case key::kEnter:
            case key::kEsc: ui::cursor_edit_shape(); return;
            default: break;
        }
        if (dir < 0) continue;
        const int nx = d().x + (dir == kRight) - (dir == kLeft);
        const int ny = d().y + (dir == kDown) - (dir == kUp);
        if (nx < 0 || nx >= kCols || ny < 0 || ny >= kRows) continue;
        // Going on in the same direction draws straight through; a turn keeps the arm entered by.
        draw_step(d().x, d().y, dir, from, erase);
        d().changed = true;
        d().x = nx, d().y = ny;
        from = (dir + 2) % 4;
    }
}

// A box in style `style` around r; line styles join what they meet as line drawing does.
void draw_box_style(ScreenRect r, int style) {
    const BoxChars& b = kBoxStyles[static_cast<size_t>(style)];
    const int l = r.left, t = r.top, rr = r.right(), bb = r.bottom();
    // Styles 0 to 3 borrow the stroke flags so put_arms draws and merges them as line drawing
    // does, then put the author's flags back. The edges go on first without their corners; each
    // corner then gets two arms: right and down (0x14) at top-left, down and left (0x05) at
    // top-right, up and right (0x50) and up and left (0x41) below.
    if (style <= 3) {
        const bool hd = g_horizontal_double, vd = g_vertical_double;
        g_horizontal_double = style == 1 || style == 3;
        g_vertical_double = style == 2 || style == 3;
        auto cell = [&](int x, int y, uint8_t arms) {
            if (field_at(x, y) < 0) put_arms(x, y, arms);
        };
        const uint8_t h = 0x11, v = 0x44;
        // A one-cell area gets no arms: in Overwrite nothing is drawn, and in Overlay the existing
        // arms are only restyled.
        if (r.width_m1 == 0 && r.height_m1 == 0) {
            cell(l, t, 0);
        }
        for (int x = l + 1; x < rr; ++x) {
            cell(x, t, h);
            cell(x, bb, h);
        }
        for (int y = t + 1; y < bb; ++y) {
            cell(l, y, v);
            cell(rr, y, v);
        }
        if (r.width_m1 > 0 && r.height_m1 > 0) {
            cell(l, t, 0x14);
            cell(rr, t, 0x05);
            cell(l, bb, 0x50);
            cell(rr, bb, 0x41);
        } else if (r.height_m1 == 0 && r.width_m1 > 0) {
            cell(l, t, h);
            cell(rr, t, h);
        } else if (r.width_m1 == 0 && r.height_m1 > 0) {
            cell(l, t, v);
            cell(l, bb, v);
        }
        g_horizontal_double = hd, g_vertical_double = vd;
    } else {
        // The other styles write table characters over the edges and then the corners, sparing
        // field cells.
        auto put = [&](int x, int y, uint8_t c) {
            if (field_at(x, y) < 0) ui::put_char(x, y, c);
        };
        for (int x = l; x <= rr; ++x) {
            put(x, t, b[kT]);
            put(x, bb, b[kB]);
        }
        for (int y = t; y <= bb; ++y) {
            put(l, y, b[kL]);
            put(rr, y, b[kR]);
        }
        put(l, t, b[kTL]);
        put(rr, t, b[kTR]);
        put(l, bb, b[kBL]);
        put(rr, bb, b[kBR]);
    }
    // Overwrite also blanks the inside, again sparing fields.
    if (!overlay()) {
        for (int y = t + 1; y < bb; ++y) {
            for (int x = l + 1; x < rr; ++x) {
                if (field_at(x, y) < 0) ui::put_char(x, y, ' ');
            }
        }
    }
    d().changed = true;
}

// Returns false when the box was not drawn.
bool box_menu(ScreenRect r) {
    std::vector<std::string> items = {
        "",      "Single", "Double horizontal", "Double vertical", "Double",
        "Solid", "ASCII",  "Asterisks"};
    for (;;) {
        // Item 0 flips the draw mode and reopens the menu; items 1 to 7 are styles 0 to 6.
        items[0] = overlay() ? "Overlay" : "Overwrite";
        const int c = menu(kListBoxDrawing, items, kHelpBox, "Box drawing");
        if (c < 0) return false;
        if (c == 0) {
            switch_draw_mode();
            continue;
        }
        draw_box_style(r, c - 1);
        return true;
    }
}

// ---- Blocks

void blank_block(ScreenRect r) {
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) {
            if (field_at(x, y) < 0) ui::put_char(x, y, ' ');
        }
    }
    d().changed = true;
}

// The picker previews by painting the whole block, so the old attributes are kept first; picking
// the colour already at the cursor counts as no change and puts them back. Otherwise fields wholly
// inside take the colour, a Menu's active colour flipped by 0x7F as in create_field, and
// draw_fields repaints every field, so fields only partly inside show their own colours again.
void paint_block(ScreenRect r) {
    std::vector<uint8_t> old;
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) old.push_back(at_attr(x, y));
    }
    const uint8_t start = at_attr(d().x, d().y);
    const uint8_t chosen = pick_colour(
        start, [&](uint8_t a) { ui::fill_rect_attrs(r.left, r.top, r.width_m1, r.height_m1, a); });
    if (chosen == start) {
        size_t i = 0;
        for (int y = r.top; y <= r.bottom(); ++y) {
            for (int x = r.left; x <= r.right(); ++x) ui::put_attrs(x, y, old[i++], 1);
        }
        return;
    }
    for (ScreenField& f : d().table.fields) {
        if (!is_shown(f) || !inside(f.head, r)) continue;
        f.head.inactive = chosen;
        f.head.active =
            f.head.type == FieldType::Menu ? static_cast<uint8_t>(chosen ^ 0x7F) : chosen;
    }
    draw_fields();
    d().changed = true;
}

// Sets attribute 0x07, leaving characters as they are, on the two columns right of the block from
// its second row to one row below it, and on the row below it from its third column on.
void under_shadow(ScreenRect r) {
    // Cells past the screen's edges are left out.
    for (int y = r.top + 1; y <= r.bottom() + 1; ++y) {
        for (int x = r.right() + 1; x <= r.right() + 2; ++x) {
            if (screens::Canvas::contains(x, y)) ui::put_attrs(x, y, 0x07, 1);
        }
    }
    for (int x = r.left + 2; x <= r.right() + 2; ++x) {
        if (screens::Canvas::contains(x, r.bottom() + 1)) ui::put_attrs(x, r.bottom() + 1, 0x07, 1);
    }
    d().changed = true;
}

void save_block(ScreenRect r);
void move_block(ScreenRect r, bool copy, int start_x, int start_y);

void block_menu(ScreenRect r) {
    static const std::vector<std::string> kItems = {"Paint", "Align", "Box",  "Delete",      "Move",
                                                    "Copy",  "Fill",  "Save", "Under shadow"};
    const int c = menu(kListBlock, kItems, kHelpBlockMenu, "Block");
    switch (c) {
        case 0: paint_block(r); break;
        // Align centres the block about column 39 and row 12 before letting it move: width_m1 19
        // starts at column 30. move_block then clamps that start so the block fits.
        case 1:
            move_block(r, false, std::max(0, 39 - r.width_m1 / 2),
                       std::max(0, 12 - r.height_m1 / 2));
            break;
        case 2: (void)box_menu(r); break;
        case 3: blank_block(r); break;
        case 4: move_block(r, false, r.left, r.top); break;
        case 5: move_block(r, true, r.left, r.top); break;
        // Fill puts the picked character into every cell of the block outside fields; Esc in the
        // picker (-1) changes nothing.
        case 6:
            if (const int ch = pick_char(); ch >= 0) {
                for (int y = r.top; y <= r.bottom(); ++y) {
                    for (int x = r.left; x <= r.right(); ++x) {
                        if (field_at(x, y) < 0) ui::put_char(x, y, static_cast<uint8_t>(ch));
                    }
                }
                d().changed = true;
            }
            break;
        case 7: save_block(r); break;
        case 8: under_shadow(r); break;
        default: break;
    }
}

// Marking starts at the cursor. Esc leaves the previous block marked; any other ending stores the
// block for Alt-R, then Alt-D, Del or Ctrl-Y blank it, and every other key opens the box menu
// after Alt-B or the block menu otherwise.
void mark_block(bool box) {
    ScreenRect r{static_cast<uint8_t>(d().x), static_cast<uint8_t>(d().y), 0, 0};
    const uint16_t k = stretch(r, true, true, true);
    if (k == key::kEsc) return;
    d().area = r;
    d().area_marked = true;
    if (k == key::kAltD || k == key::kDel || k == ctrl('Y')) {
        blank_block(r);
        return;
    }
    if (box) {
        (void)box_menu(r);
    } else {
        block_menu(r);
    }
}

// The block floats with the arrow keys; Enter drops it, Esc abandons.
void move_block(ScreenRect r, bool copy, int start_x, int start_y) {
    // cells holds each character and attribute pair row by row; before holds the whole display, so
    // every step redraws from it and Esc restores it; own lists the shown fields wholly inside the
    // block, which travel with it.
    const int w = r.width(), h = r.height();
    std::vector<uint8_t> cells;
    for (int y = r.top; y <= r.bottom(); ++y) {
        for (int x = r.left; x <= r.right(); ++x) {
            cells.push_back(ch_at(x, y));
            cells.push_back(at_attr(x, y));
        }
    }
    std::array<uint8_t, screens::kCanvasBytes> before{};
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, before.begin());
    std::vector<int> own;
    for (int i = 0; i < screens::kMaxScreenFields; ++i) {
        if (is_shown(d().table.fields[static_cast<size_t>(i)]) &&
            inside(d().table.fields[static_cast<size_t>(i)].head, r))
            own.push_back(i);
    }
    // The start is clamped so the block fits: a 20-wide block asked for at column 70 on an
    // 80-column screen starts at 60.
    int nx = std::min(start_x, kCols - w), ny = std::min(start_y, kRows - h);
    for (;;) {
        std::copy(before.begin(), before.end(), ui::target_cells().begin());
        // A move blanks the source characters and leaves their attributes; a copy leaves the
        // source as it was.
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
        // Arrow moves stop where the block would leave the screen.
        if (k == key::kLeft && nx > 0) --nx;
        if (k == key::kRight && nx + w < kCols) ++nx;
        if (k == key::kUp && ny > 0) --ny;
        if (k == key::kDown && ny + h < kRows) ++ny;
        if (k != key::kEnter) continue;
        const ScreenRect to{static_cast<uint8_t>(nx), static_cast<uint8_t>(ny), r.width_m1,
                            r.height_m1};
        // On Enter, every other shown field touching the destination is highlighted and may be
        // deleted only with the author's Yes; anything else restores the display and ends the
        // move. When copying, the block's own fields count as well.
        std::vector<int> overlaid;
        for (int f = 0; f < screens::kMaxScreenFields; ++f) {
            const ScreenField& sf = d().table.fields[static_cast<size_t>(f)];
            if (!is_shown(sf) || !overlaps(sf.head, to)) continue;
            if (!copy && std::find(own.begin(), own.end(), f) != own.end()) continue;
            overlaid.push_back(f);
        }
        if (!overlaid.empty()) {
            for (int f : overlaid) {
                const FieldHead& fh = d().table.fields[static_cast<size_t>(f)].head;
                ui::invert_rect(fh.left, fh.top, fh.width_m1, fh.height_m1);
            }
            if (ui::yes_no_box("Delete overlaid fields ?", kDialogRow) != ui::YesNo::Yes) {
                std::copy(before.begin(), before.end(), ui::target_cells().begin());
                return;
            }
            for (int f : overlaid) {
                const FieldHead& fh = d().table.fields[static_cast<size_t>(f)].head;
                ui::invert_rect(fh.left, fh.top, fh.width_m1, fh.height_m1);
                d().table.fields[static_cast<size_t>(f)] = ScreenField{};
            }
        }
        // Own fields shift by the offset from the original corner. A moved field keeps its slot,
        // while a copied one takes the first free slot, never slot 0 on Menu screens. Fields
        // deleted as overlaid are skipped, and running out of slots shows kMaxFields and stops
        // copying the rest.
        const int dx = nx - r.left, dy = ny - r.top;
        for (int f : own) {
            if (std::find(overlaid.begin(), overlaid.end(), f) != overlaid.end()) continue;
            ScreenField moved = d().table.fields[static_cast<size_t>(f)];
            moved.head.left = static_cast<uint8_t>(moved.head.left + dx);
            moved.head.top = static_cast<uint8_t>(moved.head.top + dy);
            if (!copy) {
                d().table.fields[static_cast<size_t>(f)] = std::move(moved);
                continue;
            }
            int slot = -1;
            for (int e = 0; e < screens::kMaxScreenFields; ++e) {
                if (d().kind == ScreenKind::Menu && e == 0) continue;
                if (d().table.fields[static_cast<size_t>(e)].head.type == FieldType::None) {
                    slot = e;
                    break;
                }
            }
            if (slot < 0) {
                editor_message(msg::kMaxFields);
                break;
            }
            d().table.fields[static_cast<size_t>(slot)] = std::move(moved);
        }
        update_count();
        draw_fields();
        d().changed = true;
        return;
    }
}

// ---- Storing

bool store(ScreenRect r, const std::string& name, ScreenKind kind,
           screens::WriteResult* out = nullptr) {
    // The screen is stored from the display itself within r, together with the field table and the
    // blink state; in_use is cleared before and after the write. A failure status doubles as a
    // message number, shown from the editor's table or the shared one, and gives false;
    // numbering_changed marks the listing altered.
    screens::Canvas canvas;
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
    d().table.in_use.fill(false);
    update_count();
    const screens::WriteResult w =
        ed().screen_file.write_screen(name, kind, r, canvas, d().table, plat::video::blink());
    d().table.in_use.fill(false);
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

// Stores only the block, under a new name and kind; the designer's own entry and changed flag stay
// as they were. A blank name or Esc in either box stores nothing, and an already stored screen of
// that name is overwritten only after a Yes.
void save_block(ScreenRect r) {
    std::string name;
    {
        ui::HelpScope help(kHelpSaveName);
        if (!ui::text_box(-1, kDialogRow, screens::kMaxScreenName, name, "Enter screen name :"))
            return;
    }
    name = ui::trim(name, true);
    if (name.empty()) return;
    static const std::vector<std::string> kKinds = {"Dialog", "Menu", "Print", "Help", "Display"};
    // The menu position plus one is the ScreenKind: Dialog at 0 becomes kind 1.
    const int k = menu(kListChooseType, kKinds, kHelpScreenKind, "Choose type");
    if (k < 0) return;
    if (const listing::ScreenEntry* there = ed().screen_file.find(name);
        there != nullptr && there->stored) {
        if (ui::yes_no_box("Screen already exists. Overwrite ?", kDialogRow) != ui::YesNo::Yes)
            return;
    }
    (void)store(r, name, static_cast<ScreenKind>(k + 1));
}

ScreenRect whole() { return ScreenRect{0, 0, kCols - 1, kRows - 1}; }
// True when open loaded a stored area other than the full screen.
bool loaded_smaller() {
    const ScreenRect& l = d().loaded;
    return l.left != 0 || l.top != 0 || l.width_m1 != kCols - 1 || l.height_m1 != kRows - 1;
}

// 0 Original area, 1 Full screen, 2 Return to editor, -1 Esc.
int ask_area() {
    static const std::array<std::string_view, 3> kItems = {"Original area", "Full screen",
                                                           "Return to editor"};
    return ui::choice_box("Screen was originally smaller. Save as :", kDialogRow, kItems);
}

// After a successful store the designer follows the written entry, pointing the screen's lines at
// it when it differs, and clears changed so that leaving asks nothing.
bool store_screen(ScreenRect r) {
    screens::WriteResult w;
    if (!store(r, d().name, d().kind, &w)) return false;
    // Lines (and clipboard lines) that showed the entry the designer was opened on follow the one
    // written.
    if (w.entry != d().entry) {
        point_screen_lines(d().entry, w.entry);
        d().entry = w.entry;
    }
    d().changed = false;
    return true;
}

// A full-screen design is stored at once; a smaller one asks which area to store, and Return to
// editor or Esc store nothing here.
void save_command() {
    if (!loaded_smaller()) {
        (void)store_screen(whole());
        return;
    }
    const int c = ask_area();
    if (c == 0) (void)store_screen(d().loaded);
    if (c == 1) (void)store_screen(whole());
}

// True when the designer is to end.
bool leave_command() {
    if (!d().changed) return true;
    // With a smaller stored area, Return to editor leaves without saving and Esc stays; a failed
    // store also keeps the designer open.
    if (loaded_smaller()) {
        const int c = ask_area();
        if (c == 0) return store_screen(d().loaded);
        if (c == 1) return store_screen(whole());
        return c == 2;
    }
    // Yes leaves only if the store succeeds, No leaves unsaved, and anything else stays.
    switch (ui::yes_no_box("Do you want to save the screen ?", kDialogRow)) {
        case ui::YesNo::Yes: return store_screen(whole());
        case ui::YesNo::No: return true;
        default: return false;
    }
}

// Shows the cursor position, the marked block, the field under the cursor (slot 0 when there is
// none) with the number of shown fields and its type, and the free memory on the status line.
void show_status() {
    ui::HelpScope help(kHelpStatus);
    const Designer& s = d();
    const int on = field_at(s.x, s.y);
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
        buf, sizeof buf, " Field: %d/%d [%s] ", on < 0 ? 0 : on, fields_in_use(),
        std::string(on < 0 ? "None" : type_name(s.table.fields[static_cast<size_t>(on)].head.type))
            .c_str());
    text += buf;
    text += '\xB3';
    std::snprintf(buf, sizeof buf, " Mem: %lu",
                  static_cast<unsigned long>(plat::dos::free_memory()));
    text += buf;
    ui::show_message(text, ui::kStatusAttr, true, 0);
}

void show_expression(int i) {
    ui::HelpScope help(kHelpShowExpression);
    const std::string text = expression_text(d().table.fields[static_cast<size_t>(i)]);
    char buf[100];
    // Only the first 72 characters of the expression are shown after the prefix.
    std::snprintf(buf, sizeof buf, "[Expr] %.72s", text.c_str());
    ui::show_message(buf, ui::kStatusAttr, true, 0);
}

void define_field_menu() {
    static const std::vector<std::string> kItems = {"Output field", "Input field", "Toggle field",
                                                    "Check field",  "Radio field", "Menu field"};
    const int c = menu(kListDefineField, kItems, kHelpDefineField, "Define field");
    // The item position plus one is the FieldType, so Output at 0 becomes 1.
    if (c >= 0) create_field(static_cast<FieldType>(c + 1));
}

// Skips the rest of the current word, then the spaces after it; it stops at the last column.
void word_right() {
    int x = d().x;
    while (x < kCols - 1 && ch_at(x, d().y) != ' ') ++x;
    while (x < kCols - 1 && ch_at(x, d().y) == ' ') ++x;
    d().x = x;
}

// Steps back one cell, back over spaces, then to the start of that word.
void word_left() {
    int x = d().x;
    if (x > 0) --x;
    while (x > 0 && ch_at(x, d().y) == ' ') --x;
    while (x > 0 && ch_at(x - 1, d().y) != ' ') --x;
    d().x = x;
}

// Moves down a row and to the column after the nearest line character at or left of the cursor on
// the new row, or to column 0 when there is none: a line character at column 4 with the cursor at
// 20 gives column 5. On the last row it does nothing.
void enter_key() {
    if (d().y >= kRows - 1) return;
    ++d().y;
    int x = d().x;
    while (x >= 0 && !is_box_char(ch_at(x, d().y))) --x;
    d().x = x < 0 ? 0 : std::min(x + 1, kCols - 1);
}

// Opening: background, the screen itself, the Menu return field, the fields the kind allows.
bool open(Designer& s) {
    // Builds the starting display in layers. An unstored screen of a listing whose default screen
    // is another one starts from that default over a shaded canvas; otherwise the kind's
    // background is filled in with attribute 0x07. A stored screen is then loaded on top,
    // restoring its blink state and remembering its area. Returns false only when a Menu screen's
    // return expression is refused, which ends the session before run.
    EditorState& e = ed();
    const bool stored = s.entry->stored;
    bool from_default = false;
    if (!stored && !e.listing.default_screen.empty() &&
        !screens::names_equal(e.listing.default_screen, s.name)) {
        screens::Canvas canvas;
        std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, canvas.cells.begin());
        canvas.fill(kShade, 0x07);
        // A default screen that fails to load leaves no fields, and the plain background is filled
        // in instead.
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
    if (stored) {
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
    // A Menu return field has no place on the screen.
    for (ScreenField& f : s.table.fields) {
        if (f.head.type == FieldType::MenuReturn)
            f.head.left = f.head.top = f.head.width_m1 = f.head.height_m1 = 0;
    }
    if (s.kind == ScreenKind::Menu) {
        ScreenField& f0 = s.table.fields[0];
        // Another field in slot 0 moves to the first free slot; when none is free it is dropped as
        // slot 0 is reset.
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
        if (!edit_expression(f0, FieldType::MenuReturn)) return false;
    }
    // Fields the kind does not allow, such as an Input on a Print screen, are removed.
    for (ScreenField& f : s.table.fields) {
        if (f.head.type != FieldType::None && !allowed(f.head.type)) f = ScreenField{};
    }
    update_count();
    draw_fields();
    return true;
}

// Each round highlights the field under the cursor, reads a key under the designer's help topic,
// and restores that field's attributes before acting, so every command sees the real colours. It
// returns only when leave_command agrees.
void run(Designer& s) {
    for (;;) {
        const int on = field_at(s.x, s.y);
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
        // Ctrl-Y blanks the current run, and a second Ctrl-Y straight after it deletes the whole
        // row; any other key in between resets the pairing.
        const bool ctrl_y_again = s.last_was_ctrl_y;
        s.last_was_ctrl_y = false;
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
            case key::kCtrlRight: word_right(); break;
            case key::kCtrlLeft: word_left(); break;
            case key::kEnter: enter_key(); break;
            // Backspace and Del do nothing on a field, and Backspace will not step into one.
            case key::kBackspace:
                if (on < 0 && s.x > 0 && field_at(s.x - 1, s.y) < 0) {
                    --s.x;
                    delete_at(s.x);
                }
                break;
            case key::kDel:
                if (on < 0) delete_at(s.x);
                break;
            case ctrl('Y'):
                if (ctrl_y_again) {
                    delete_row();
                } else {
                    blank_run();
                    s.last_was_ctrl_y = true;
                }
                break;
            case ctrl('F'):
                if (on >= 0) {
                    field_options(on);
                } else {
                    define_field_menu();
                }
                break;
            case ctrl('O'): create_field(FieldType::Output); break;
            case ctrl('I'): create_field(FieldType::Input); break;
            case ctrl('T'): create_field(FieldType::Toggle); break;
            case ctrl('C'): create_field(FieldType::Check); break;
            case ctrl('R'): create_field(FieldType::Radio); break;
            case ctrl('M'): create_field(FieldType::Menu); break;
            // F10 edits the field's choices or expression; a Menu field has neither, so nothing
            // changes.
            case key::kF10:
                if (on >= 0) {
                    ScreenField& f = s.table.fields[static_cast<size_t>(on)];
                    const bool done =
                        f.head.type == FieldType::Toggle ? edit_choices(f, f.head.width_m1 + 1)
                        : f.head.type == FieldType::Menu ? false
                                                         : edit_expression(f, f.head.type);
                    if (done) s.changed = true;
                }
                break;
            case kAltF:
                if (on >= 0) show_expression(on);
                break;
            case key::kAltD:
                if (on >= 0) delete_field(on);
                break;
            case kAltM:
            case kF7: mark_block(false); break;
            case kAltB: mark_block(true); break;
            case kAltL: line_drawing(); break;
            case kAltT: plat::video::set_blink(!plat::video::blink()); break;
            case kAltR:
                if (s.area_marked) block_menu(s.area);
                break;
            case ctrl('S'): show_status(); break;
            case key::kF2: save_command(); break;
            case key::kEsc:
            case key::kAltX:
                if (leave_command()) return;
                break;
            case kAltZ:
            case kShiftF2: lists_command(0, "Rule list"); break;
            case kAltS:
            case kShiftF3: lists_command(1, "Screen list"); break;
            case kAltV:
            case kShiftF6: lists_command(4, "Variable list"); break;
            default:
                // Characters 32 to 255 are typed only outside fields and inside Menu fields.
                if (k >= 32 && k <= 255 &&
                    (on < 0 ||
                     s.table.fields[static_cast<size_t>(on)].head.type == FieldType::Menu)) {
                    insert_char(static_cast<uint8_t>(k));
                }
                break;
        }
    }
}

}  // namespace

// Gives 0 for any character outside the line range, so put_arms treats such a cell as having no
// arms.
uint8_t arm_code(uint8_t ch) { return is_box_char(ch) ? kArms[static_cast<size_t>(ch - 0xB3)] : 0; }

// An exact arm code gives its character from kArms. Otherwise arms on only one axis fall back to
// that axis's straight line, in the double form when either arm on it is double (mask 0x88
// vertically, 0x22 horizontally); arms on both axes without a match, and no arms at all, give 0.
uint8_t char_for_arms(uint8_t arms) {
    for (size_t i = 0; i < kArms.size(); ++i) {
        if (kArms[i] == arms) return static_cast<uint8_t>(0xB3 + i);
    }
    // A lone arm is drawn as the straight line of its axis.
    const bool vertical = (arms & 0xCC) != 0, horizontal = (arms & 0x33) != 0;
    if (vertical && !horizontal) return (arms & 0x88) ? 0xBA : 0xB3;
    if (horizontal && !vertical) return (arms & 0x22) ? 0xCD : 0xC4;
    return 0;
}

// True only while design_screen is running a session.
bool designer_active() { return g_designer != nullptr; }

// Runs one design session for entry with the given kind, then restores what it changed: the
// display contents, the blink state, the cursor shape, whether lock states are shown, and the
// drawing target. Returns the entry the session ended on when that entry is stored, which after a
// save may differ from the one passed; otherwise nullptr.
listing::ScreenEntry* design_screen(listing::ScreenEntry& entry, uint8_t kind) {
    ui::u8* previous = ui::set_target(nullptr);
    // Row 0 is part of the design, so the lock states the editor shows there stay hidden; the
    // cursor's shape still tells the insert mode.
    const bool lock_states = std::exchange(ui::state().lock_states_shown, false);
    std::array<uint8_t, screens::kCanvasBytes> editor_display{};
    std::copy_n(ui::target_cells().begin(), screens::kCanvasBytes, editor_display.begin());
    const bool blink = plat::video::blink();
    const uint16_t shape = ui::cursor_get_shape();

    Designer s;
    s.entry = &entry;
    s.name = entry.name;
    s.kind = static_cast<ScreenKind>(kind);
    // g_designer points at this stack object only for the session and is reset before returning.
    g_designer = &s;
    if (open(s)) run(s);

    listing::ScreenEntry* result = s.entry->stored ? s.entry : nullptr;
    s.table.clear();
    g_designer = nullptr;
    std::copy(editor_display.begin(), editor_display.end(), ui::target_cells().begin());
    plat::video::set_blink(blink);
    ui::cursor_set_shape(shape);
    ui::state().lock_states_shown = lock_states;
    (void)ui::set_target(previous);
    return result;
}

}  // namespace zant::editor
