// What the parts of the screen designer share: the screen open in it (its session), the cell
// helpers, and the functions one part calls in another. Only the designer's own files include this.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/screens/screen_file.h"
#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "editor/editor_state.h"
#include "editor/messages.h"

namespace zant::editor::designer {

namespace key = ui::key;
using screens::FieldHead;
using screens::FieldType;
using screens::ScreenField;
using screens::ScreenKind;
using screens::ScreenRect;

using namespace key;

constexpr int kCols = screens::kScreenCols;
constexpr int kRows = screens::kScreenRows;
constexpr int kExpressionWidth = 76;
constexpr int kDialogRow = 10;

// The screen open in the designer, from opening to leaving it.
struct Session {
    explicit Session(LineStyle& line_style) : style(line_style) {}
    LineStyle& style;  // kept from one visit to the next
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

// The draw mode is the editor's insert switch: insert means Overwrite, else Overlay.
inline bool overlay() { return !ui::state().insert_mode; }
inline void switch_draw_mode() { ui::toggle_insert(false); }

inline uint8_t ch_at(int x, int y) { return ui::char_at(x, y); }
inline uint8_t at_attr(int x, int y) { return ui::attr_at(x, y); }
inline bool is_box_char(uint8_t c) { return c >= 0xB3 && c <= 0xDA; }

inline uint16_t read_key() { return ui::get_key(); }
inline void editor_message(uint16_t n) { show_editor_message(n); }
inline void shared_message(uint16_t n) { show_shared_message(n); }

// ---- Fields (fields.cpp)

// A field that takes a place on the screen (not empty, not the Menu return field).
bool is_shown(const ScreenField& f);
// The field under a cell, -1 when none; a field inside a Menu field wins over it.
int field_at(Session& s, int x, int y);
void update_count(Session& s);
int fields_in_use(Session& s);
void draw_field(const ScreenField& f);
void draw_fields(Session& s);
// Blanks the field's cells as a stored screen has them and forgets the field.
void delete_field(Session& s, int i);
// Whether the screen's kind takes a field of type t.
bool allowed(Session& s, FieldType t);
std::string_view type_name(FieldType t);
bool overlaps(const FieldHead& h, ScreenRect r);
bool inside(const FieldHead& h, ScreenRect r);
// A free entry of the field table, -1 when all are taken (field 0 of a Menu screen is its Menu
// return field).
int free_slot(const Session& s);
// A new field of type t at the cursor, or the field under it made of type t and stretched again.
void create_field(Session& s, FieldType t);

// ---- Expressions and options (field_options.cpp)

std::string expression_text(const ScreenField& f);
bool edit_expression(ScreenField& f, FieldType t);
bool edit_choices(ScreenField& f, int width);
// The options menu of field i.
void field_options(Session& s, int i);

// ---- Menus and pickers (menus.cpp)

int menu(int which, const std::vector<std::string>& items, int help, std::string_view title);
uint8_t pick_colour(uint8_t attr, const std::function<void(uint8_t)>& apply);
int pick_char();

// ---- Lines and boxes (lines_and_boxes.cpp)

void line_drawing(Session& s);
// Returns false when the box was not drawn.
bool box_menu(Session& s, ScreenRect r);

// ---- Text and areas (canvas.cpp)

uint16_t stretch(ScreenRect& r, bool wide, bool high, bool block);
void insert_char(Session& s, uint8_t c);
void delete_at(Session& s, int x);
void blank_run(Session& s);
void delete_row(Session& s);
void word_right(Session& s);
void word_left(Session& s);
void enter_key(Session& s);

// ---- Blocks (blocks.cpp)

void block_menu(Session& s, ScreenRect r);
// Marks a block from the cursor; then the box menu (box) or the block menu.
void mark_block(Session& s, bool box);

// ---- Storing (storing.cpp)

void save_block(Session& s, ScreenRect r);
void save_command(Session& s);
// True when the designer is to end.
bool leave_command(Session& s);

}  // namespace zant::editor::designer
