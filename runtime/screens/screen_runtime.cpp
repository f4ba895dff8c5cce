// Screens at run time. A screen is composed on a work canvas and copied to the display whole; its
// fields are drawn from the current values of their expressions and written back through the
// evaluator's assignment, so variables, array elements and table fields are stored one way.
#include "runtime/screens/screen_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "common/expr/code_block.h"
#include "common/expr/functions.h"
#include "common/expr/number_format.h"
#include "common/screens/field_table.h"
#include "common/screens/screen_file.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/screen.h"
#include "platform/dos.h"
#include "platform/keyboard.h"
#include "platform/sound.h"
#include "platform/video.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/evaluator.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/program/startup.h"

namespace zant::runtime {

namespace {

using screens::Canvas;
using screens::FieldType;
using screens::ScreenField;
namespace key = ui::key;

using plat::video::kScreenCols;
using plat::video::kScreenRows;
// choices_of cuts every Toggle choice list to this many entries.
constexpr size_t kMaxChoices = 100;
// Bits of a field's flags word: bit 0 requires a value, bit 1 aligns right, bit 2 skips the field
// on a partial repaint, and bits 3 to 6 hold the validation kind.
constexpr uint16_t kFlagNecessary = 0x01;
constexpr uint16_t kFlagRight = 0x02;
constexpr uint16_t kFlagRecalcOff = 0x04;
// For example, flags 0x09 give (0x09 >> 3) & 0x0F = 1, a date check, with the required bit also
// set.
constexpr int kValidateShift = 3;
constexpr uint16_t kValidateMask = 0x0F;
// Drawn between the brackets of a Check field that is on.
constexpr uint8_t kCheckMark = 0xFB;
// Drawn inside the parentheses of the chosen Radio row.
constexpr uint8_t kBullet = 0x07;

// Settings shared by every screen: help screen name and switches, print destination and the last
// key read.
ScreenSettings g_settings;

// One shown screen: its own field table and work canvas.
struct ScreenRun {
    screens::FieldTable table;
    // Painting, printing and most key handling draw here; copy_to_display shows it whole.
    Canvas work;
    int count() const { return table.count; }
    ScreenField& field(int i) { return table.fields[static_cast<size_t>(i)]; }
};

FieldType type_of(const ScreenField& f) { return f.head.type; }
bool is_stop(FieldType t) {
    return t == FieldType::Input || t == FieldType::Toggle || t == FieldType::Check ||
           t == FieldType::Radio;
}
int width_of(const ScreenField& f) { return f.head.width_m1 + 1; }
int height_of(const ScreenField& f) { return f.head.height_m1 + 1; }

// --- canvases ---

std::span<uint8_t, ui::kScreenBytes> display_cells() {
    // Clearing the target for a moment makes target_cells report the display; the caller's target
    // is put back at once.
    uint8_t* previous = ui::set_target(nullptr);
    auto cells = ui::target_cells();
    ui::set_target(previous);
    return cells;
}
void copy_display_to(Canvas& c) {
    auto d = display_cells();
    std::memcpy(c.cells.data(), d.data(), ui::kScreenBytes);
}
void copy_to_display(const Canvas& c) {
    auto d = display_cells();
    std::memcpy(d.data(), c.cells.data(), ui::kScreenBytes);
}

// --- values ---

uint8_t first_token(const ScreenField& f) {
    // Leading space tokens are skipped; an empty or all-space code reports TK_END, which is
    // neither a numeric nor a string target.
    auto code = f.code();
    size_t i = 0;
    while (i < code.size() && code[i] == expr::TK_SPACE) ++i;
    return i < code.size() ? code[i] : static_cast<uint8_t>(expr::TK_END);
}
bool is_numeric_target(uint8_t t) {
    return t == expr::TK_NUMVAR || t == expr::TK_NUMFIELD || t == expr::TK_NUMARRAY;
}
bool is_string_target(uint8_t t) {
    return t == expr::TK_STRVAR || t == expr::TK_STRFIELD || t == expr::TK_STRARRAY;
}
bool is_field_target(uint8_t t) { return t == expr::TK_NUMFIELD || t == expr::TK_STRFIELD; }

Value field_value(const ScreenField& f) {
    if (f.code().empty()) return Value{};
    return evaluate_value(f.code());
}

// Stores a value into the field's target through an assignment "target := constant", so arrays
// (507 on a type mismatch) and table fields (their work area honoured) take the evaluator's path.
// Anything that is not assignable is left alone.
void write_field(const ScreenField& f, const Value& v) {
    const uint8_t t = first_token(f);
    if (!is_numeric_target(t) && !is_string_target(t)) return;
    // The reference up to its end mark, then the assignment.
    const auto code = f.code();
    // end stops at the start of the end mark, so the copied reference ends there and the
    // assignment and constant follow it.
    size_t end = 0;
    expr::Token token;
    while (end < code.size() && expr::read_token(code, end, token) && token.code != expr::TK_END) {
        end = token.next;
    }
    std::vector<uint8_t> tokens(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(end));
    tokens.push_back(expr::TK_ASSIGN);
    if (v.tag == TAG_STRING) {
        std::string text = v.text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (text.size() > kMaxStringLength) text.resize(kMaxStringLength);
        tokens.push_back(expr::TK_STRING);
        tokens.insert(tokens.end(), text.begin(), text.end());
        tokens.push_back(0);
    } else {
        // The double's eight raw bytes follow the real-constant token.
        tokens.push_back(expr::TK_REAL);
        uint8_t bytes[8];
        std::memcpy(bytes, &v.number, sizeof bytes);
        tokens.insert(tokens.end(), bytes, bytes + 8);
        tokens.push_back('0');
        tokens.push_back(0);
    }
    // Running the built assignment stores the value by the same path a program statement would
    // take.
    execute_assignment(tokens);
}
Value number_value_of(double n) {
    Value v;
    v.number = n;
    return v;
}
Value text_value_of(std::string_view s) {
    Value v;
    v.tag = TAG_STRING;
    const size_t n = std::min(s.size(), kMaxStringLength);
    std::memcpy(v.text, s.data(), n);
    v.text[n] = '\0';
    return v;
}
// Values of different kinds never match; a NaN number never equals itself, so paint_write writes
// it back each time.
bool same_value(const Value& a, const Value& b) {
    if (a.tag != b.tag) return false;
    if (a.tag == TAG_STRING) return std::strcmp(a.text, b.text) == 0;
    return a.number == b.number;
}
// Painting writes a variable back only when the value changes and never writes a table field:
// a repaint must not rewrite (or, on an unpositioned table, append) records.
void paint_write(const ScreenField& f, const Value& old, const Value& now) {
    // Table-field targets are skipped even when the value differs.
    if (is_field_target(first_token(f)) || same_value(old, now)) return;
    write_field(f, now);
}

// STRING$ formats with the same function: a field and STRING$ show a number alike.
std::string format_number(double n, int width, int precision, bool right) {
    std::string s = expr::format_fixed(n, right ? width : -width, precision);
    // A number too wide for the field shows as stars: width 4 and text "12345" give "****".
    if (static_cast<int>(s.size()) > width) s.assign(static_cast<size_t>(width), '*');
    return s;
}
std::string format_text(std::string_view t, int width, bool right) {
    std::string s(t.substr(0, static_cast<size_t>(width)));
    // The text is cut to the width and padded on the aligned side: "ab" in width 5 gives "   ab"
    // right-aligned and "ab   " otherwise.
    const size_t pad = static_cast<size_t>(width) - s.size();
    return right ? std::string(pad, ' ') + s : s + std::string(pad, ' ');
}
std::string format_value(const ScreenField& f, const Value& v) {
    const bool right = (f.head.flags & kFlagRight) != 0;
    if (v.tag == TAG_STRING) return format_text(v.text, width_of(f), right);
    return format_number(v.number, width_of(f), f.head.precision, right);
}

int to_int(double d) {
    // NaN is the only value unequal to itself, so it maps to 0; other values are clamped to the
    // int range and truncated toward zero (3.9 gives 3, -3.9 gives -3).
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(d);
}

std::vector<std::string> choices_of(const ScreenField& f) {
    std::vector<std::string> c = f.choices();
    if (c.size() > kMaxChoices) c.resize(kMaxChoices);
    return c;
}
size_t toggle_index(const std::vector<std::string>& choices, const Value& v) {
    // A number is used as the index directly, and one out of range falls back to 0; a text selects
    // the last matching choice, so {"A","B","A"} with "A" gives 2, and no match gives 0.
    if (choices.empty()) return 0;
    if (v.tag != TAG_STRING) {
        const int i = to_int(v.number);
        return i >= 0 && static_cast<size_t>(i) < choices.size() ? static_cast<size_t>(i) : 0;
    }
    size_t found = 0;
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == v.text) found = i;
    }
    return found;
}
// The chosen entry is returned in the kind the target already held: its index for a number, its
// text for a string.
Value toggle_value(const std::vector<std::string>& choices, size_t i, bool text) {
    if (!text) return number_value_of(static_cast<double>(i));
    return text_value_of(i < choices.size() ? choices[i] : std::string());
}
bool check_state(const Value& v) {
    // Only texts starting with T, t, Y or y count as on; an empty text is off.
    if (v.tag != TAG_STRING) return v.number != 0.0;
    const char c = v.text[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}
Value check_value(bool on, bool text) {
    return text ? text_value_of(on ? "Y" : "N") : number_value_of(on ? 1.0 : 0.0);
}
int radio_row(const ScreenField& f, double n) {
    // A negative number becomes a large unsigned value and so clamps to the last row too: with
    // height 3, both -1 and 5 give row 2.
    const unsigned v = static_cast<unsigned>(to_int(n));
    const unsigned last = static_cast<unsigned>(height_of(f) - 1);
    return static_cast<int>(v > last ? last : v);
}

// --- painting ---

void paint_fields(ScreenRun& run, int focus, bool partial) {
    for (int i = 0; i < run.count(); ++i) {
        ScreenField& f = run.field(i);
        // focus -1 matches no field, so every field is drawn in its inactive colour; Output fields
        // always are.
        const uint8_t attr = i == focus ? f.head.active : f.head.inactive;
        // A partial repaint, used while a Toggle, Check or Radio field reads keys, leaves fields
        // marked recalculation-off as they are.
        if (partial && (f.head.flags & kFlagRecalcOff) != 0) continue;
        const int x = f.head.left;
        const int y = f.head.top;
        switch (type_of(f)) {
            case FieldType::Output:
            case FieldType::Input: {
                const Value v = field_value(f);
                const std::string shown = format_value(f, v);
                ui::put_text(x, y, type_of(f) == FieldType::Output ? f.head.inactive : attr, shown);
                // A string input is written back as it is shown, cut to the field width;
                // write_field then drops trailing padding, so only the cut and leading padding of
                // a right-aligned field change the stored text.
                if (type_of(f) == FieldType::Input && v.tag == TAG_STRING) {
                    paint_write(f, v, text_value_of(shown));
                }
                break;
            }
            case FieldType::Toggle: {
                const Value v = field_value(f);
                const auto choices = choices_of(f);
                const size_t c = toggle_index(choices, v);
                ui::put_text(x, y, attr,
                             format_text(c < choices.size() ? choices[c] : std::string(),
                                         width_of(f), (f.head.flags & kFlagRight) != 0));
                // Writing back normalises the target: an out-of-range index becomes 0 and an
                // unmatched text becomes the first choice.
                paint_write(f, v, toggle_value(choices, c, v.tag == TAG_STRING));
                break;
            }
            case FieldType::Check: {
                const Value v = field_value(f);
                const bool on = check_state(v);
                char box[4] = {'[', static_cast<char>(on ? kCheckMark : ' '), ']', 0};
                ui::put_text(x, y, attr, box);
                // A text value is stored as "Y" or "N" and a number as 1 or 0.
                paint_write(f, v, check_value(on, v.tag == TAG_STRING));
                break;
            }
            case FieldType::Radio: {
                const Value v = field_value(f);
                if (v.tag == TAG_STRING) {
                    // A string target cannot name a row, so the field is left undrawn and the
                    // error is reported.
                    raise_runtime_error(kErrRadioString);
                    break;
                }
                const int row = radio_row(f, v.number);
                for (int r = 0; r < height_of(f); ++r) {
                    std::string text =
                        "( )" + std::string(static_cast<size_t>(std::max(0, width_of(f) - 3)), ' ');
                    if (r == row) text[1] = static_cast<char>(kBullet);
                    ui::put_text(x, y + r, attr, text);
                }
                // An out-of-range row number is stored back as the row actually shown.
                paint_write(f, v, number_value_of(row));
                break;
            }
            case FieldType::Menu:
                // Menu items only have their colour changed; their text stays as loaded from the
                // screen file.
                for (int r = 0; r < height_of(f); ++r) ui::put_attrs(x, y + r, attr, width_of(f));
                break;
            default: break;
        }
    }
}

// --- keys ---

uint16_t read_key() { return ui::get_key(); }

// --- checks ---

// Digit groups of a text; true when it has at least one and all are 0 (a blank date).
bool is_blank_date(std::string_view t) {
    // Leading spaces are skipped and the first other character must be a digit: "00/00/00" is
    // blank, while "01/00" and "/00" are not.
    bool any = false;
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size() || t[i] < '0' || t[i] > '9') return false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9') {
            any = true;
            if (t[i] != '0') return false;
        }
    }
    return any;
}
// When the named function is not known or has no handler, 1.0 is returned, which both callers
// treat as a pass.
double call_text_function(std::string_view name, std::string_view text) {
    const auto index = expr::find_function(name);
    if (!index || builtin_handler(*index) == nullptr) return 1.0;  // cannot check: let it pass
    push_string(text);
    call_function(*index);
    return pop_number();
}
// A time text with every number in range (midnight included).
bool valid_time_text(std::string_view t) {
    // A nonzero time value settles it; otherwise the text is parsed here and accepted only as an
    // all-zero time.
    if (call_text_function("DTtimevalue", t) != 0.0) return true;
    int parts[3] = {0, 0, 0};
    int n = 0;
    bool digit = false;
    for (char c : t) {
        if (c >= '0' && c <= '9') {
            if (!digit) {
                // Spaces before the first digit are ignored, a fourth digit group fails, and each
                // group must stay below 100.
                if (n == 3) return false;
                ++n;
            }
            digit = true;
            parts[n - 1] = parts[n - 1] * 10 + (c - '0');
            if (parts[n - 1] > 99) return false;
        } else if (c == ' ' && n == 0) {
            continue;
        } else {
            digit = false;
        }
    }
    return n >= 1 && parts[0] <= 23 && parts[1] <= 59 && parts[2] <= 59 &&
           parts[0] + parts[1] + parts[2] == 0;
}

// The field is filled with X in its inactive colour with the low seven bits flipped, on the
// current target and on the display, and the message is shown with no error number.
void field_error(const ScreenField& f, std::string_view message) {
    ui::put_text(f.head.left, f.head.top, static_cast<uint8_t>(f.head.inactive ^ 0x7F),
                 std::string(static_cast<size_t>(width_of(f)), 'X'));
    ui::put_text_screen(f.head.left, f.head.top, static_cast<uint8_t>(f.head.inactive ^ 0x7F),
                        std::string(static_cast<size_t>(width_of(f)), 'X'));
    show_runtime_message(message, kNoErrorNumber, kRuntimeErrorAttr);
}

int validate_kind(const ScreenField& f) { return (f.head.flags >> kValidateShift) & kValidateMask; }

// The validation of a text the user typed into a field.
bool validate_text(const ScreenField& f, std::string_view text) {
    switch (validate_kind(f)) {
        case 1:
            if (is_blank_date(text)) return true;
            if (call_text_function("DTdatevalue", text) == 0.0) {
                field_error(f, "Invalid date");
                return false;
            }
            return true;
        case 2:
            if (!valid_time_text(text)) {
                field_error(f, "Invalid time");
                return false;
            }
            return true;
        default: return true;
    }
}

// Only Input fields are checked. A required field counts as empty with an empty text, a blank date
// when it is a date field, or the number 0; any non-empty text then goes through validate_text.
bool check_field(ScreenField& f) {
    if (type_of(f) != FieldType::Input) return true;
    const Value v = field_value(f);
    if ((f.head.flags & kFlagNecessary) != 0) {
        const bool empty = v.tag == TAG_STRING ? (v.text[0] == '\0' ||
                                                  (validate_kind(f) == 1 && is_blank_date(v.text)))
                                               : v.number == 0.0;
        if (empty) {
            field_error(f, "Required field has not been filled");
            return false;
        }
    }
    if (v.tag == TAG_STRING && v.text[0] != '\0') return validate_text(f, v.text);
    return true;
}
// The first failing field, or -1.
int check_all(ScreenRun& run) {
    // check_all returning -1 is what navigate and the dialog take as leave to finish the screen.
    for (int i = 0; i < run.count(); ++i) {
        if (!check_field(run.field(i))) return i;
    }
    return -1;
}

// --- navigation ---

int next_of(ScreenRun& run, int current, bool (*accept)(FieldType)) {
    const int n = run.count();
    // Steps wrap around the table, and the last step reaches current itself, so with no other
    // acceptable field the focus stays put.
    for (int k = 1; k <= n; ++k) {
        const int i = (current + k) % n;
        if (accept(type_of(run.field(i)))) return i;
    }
    return current;
}
int previous_of(ScreenRun& run, int current, bool (*accept)(FieldType)) {
    const int n = run.count();
    for (int k = 1; k <= n; ++k) {
        // Adding n before the second modulo keeps the index non-negative: with 5 fields, from 0
        // one step back gives ((-1 % 5) + 5) % 5 = 4.
        const int i = ((current - k) % n + n) % n;
        if (accept(type_of(run.field(i)))) return i;
    }
    return current;
}
bool tab_stop(FieldType t) { return is_stop(t) || t == FieldType::Menu; }
// Going back accepts more types than tab_stop: every type except Output, MenuReturn and None.
bool back_stop(FieldType t) {
    return t != FieldType::Output && t != FieldType::MenuReturn && t != FieldType::None;
}
// The first field in table order that covers a column of row `row` between left and right.
int field_on_row(ScreenRun& run, int row, int left, int right) {
    // Columns are tried left to right and each column against every field, so the field covering
    // the leftmost column wins even if another comes earlier in the table.
    for (int x = left; x <= right; ++x) {
        for (int i = 0; i < run.count(); ++i) {
            const ScreenField& f = run.field(i);
            if (type_of(f) == FieldType::None) continue;
            if (x >= f.head.left && x <= f.head.left + f.head.width_m1 && row >= f.head.top &&
                row <= f.head.top + f.head.height_m1) {
                return i;
            }
        }
    }
    return -1;
}

// The field a click landed on among those the focus may go to, or -1.
int field_clicked(ScreenRun& run) {
    if (!ui::mouse_click()) return -1;
    const int i = field_on_row(run, ui::mouse().row, ui::mouse().col, ui::mouse().col);
    // A click on an Output field or on empty screen gives -1.
    return i >= 0 && back_stop(type_of(run.field(i))) ? i : -1;
}

// A click on the field being edited: the row of a Radio field, or -1 when the click was elsewhere.
int clicked_row(const ScreenField& f) {
    if (!ui::mouse_click_in(f.head.left, f.head.top, width_of(f), height_of(f))) return -1;
    return ui::mouse().row - f.head.top;
}

// Returns the field to focus next, or -1 when every field passes check_all and the screen may
// finish. Help and Escape keep the focus; Ctrl+Enter checks the whole screen without checking the
// current field on its own.
int navigate(ScreenRun& run, int current, int last_stop, uint16_t k) {
    if (k == key::kF1) {
        show_help_screen();
        return current;
    }
    if (k == key::kEsc) {
        termination_prompt();
        return current;
    }
    if (k == key::kCtrlEnter) {
        return check_all(run);
    }
    ScreenField& f = run.field(current);
    // Every other key first checks the field being left; a failing field keeps the focus and shows
    // its error.
    if (!check_field(f)) return current;
    switch (k) {
        case key::kTab:
        case key::kRight: return next_of(run, current, tab_stop);
        case key::kShiftTab:
        case key::kLeft: return previous_of(run, current, back_stop);
        case key::kEnter:
            // Enter on a menu item returns the same field, and run_menu ends on the Enter itself.
            if (type_of(f) == FieldType::Menu) return current;
            // Enter on the last stop finishes the screen when all fields pass, or moves to the
            // first failing one.
            if (current == last_stop) {
                return check_all(run);
            }
            return next_of(run, current, tab_stop);
        case key::kUp: {
            if (f.head.top == 0) return previous_of(run, current, back_stop);
            // Looks on the row above across the field's own columns; with nothing there, focus
            // goes to the previous field.
            const int i =
                field_on_row(run, f.head.top - 1, f.head.left, f.head.left + f.head.width_m1);
            return i >= 0 ? i : previous_of(run, current, back_stop);
        }
        case key::kDown: {
            const int bottom = f.head.top + f.head.height_m1;
            if (bottom >= kScreenRows - 1) return next_of(run, current, tab_stop);
            const int i = field_on_row(run, bottom + 1, f.head.left, f.head.left + f.head.width_m1);
            return i >= 0 ? i : next_of(run, current, tab_stop);
        }
        case key::kMouse: {
            const int i = field_clicked(run);
            return i >= 0 ? i : current;
        }
        case key::kCtrlHome:
        case key::kCtrlEnd: {
            int found = current;
            for (int i = 0; i < run.count(); ++i) {
                const FieldType t = type_of(run.field(i));
                // This range test relies on the FieldType order: Ctrl+Home takes the first field
                // whose type lies from Input to Menu, Ctrl+End the last.
                if (t >= FieldType::Input && t <= FieldType::Menu) {
                    found = i;
                    if (k == key::kCtrlHome) break;
                }
            }
            return found;
        }
        default: return current;
    }
}

// --- field handlers ---

bool g_keep_column = false;

uint16_t handle_input(ScreenRun& run, int current, uint16_t entry_key) {
    ScreenField& f = run.field(current);
    const uint8_t t = first_token(f);
    const Value v = field_value(f);
    // Edited as a number only when the target is numeric and its value is a number; the shown
    // precision is kept below the width.
    if (is_numeric_target(t) && v.tag != TAG_STRING) {
        const int width = width_of(f);
        const double n =
            ui::edit_number(f.head.left, f.head.top, f.head.active, width,
                            std::min<int>(f.head.precision, std::max(0, width - 1)), v.number);
        const uint16_t k = ui::state().last_key;
        // Escape leaves the stored value unchanged; any other ending key stores the edited number.
        if (k != key::kEsc) write_field(f, number_value_of(n));
        return k;
    }
    if (is_string_target(t) && v.tag == TAG_STRING) {
        const int width = width_of(f);
        // The edit buffer is the field width: a longer value is cut to it first.
        std::string text(v.text);
        if (static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
        if (!g_keep_column) {
            std::string trimmed = ui::trim(text, false);
            ui::edit_pos() = static_cast<int>(trimmed.size());
        }
        // Only what the user typed is checked here: a field passed through unchanged, or left
        // empty, must not hold the user, as an optional Date field would when its empty text was
        // checked. Leaving the field checks it as a whole, so a Necessary field still refuses an
        // empty value with its own message.
        const std::string entered = ui::trim(text, false);  // as the line editor hands it back
        uint16_t k = 0;
        for (;;) {
            k = ui::edit_text(f.head.left, f.head.top, width, width, f.head.active, text, 0);
            // Editing repeats until the text is valid, unchanged, empty or the edit is abandoned
            // with Escape.
            if (k == key::kEsc || text == entered || text.empty() || validate_text(f, text)) break;
            // Fields are painted over the X marks before the text is edited again.
            paint_fields(run, current, false);
        }
        if (k != key::kEsc) write_field(f, text_value_of(text));
        return k;
    }
    (void)run;
    // A target of neither kind, or a value of the other kind, is not edited; the key that brought
    // the focus here is handed back, and 0 makes run_dialog read a fresh one.
    return entry_key;
}

uint16_t handle_toggle(ScreenRun& run, int current) {
    ScreenField& f = run.field(current);
    const auto choices = choices_of(f);
    for (;;) {
        const Value v = field_value(f);
        size_t i = toggle_index(choices, v);
        paint_fields(run, current, true);
        ui::put_text(f.head.left, f.head.top, f.head.active,
                     format_text(i < choices.size() ? choices[i] : std::string(), width_of(f),
                                 (f.head.flags & kFlagRight) != 0));
        copy_to_display(run.work);
        ui::cursor_set_pos(f.head.left, f.head.top);
        const uint16_t k = screen_key();
        // An empty choice list counts as one entry so the steps below stay in range.
        const size_t n = std::max<size_t>(1, choices.size());
        if (k == key::kLeft || k == key::kBackspace) {
            // Left and Backspace step back with wrap-around, so with 3 choices index 0 goes to 2;
            // Right, Space and a click on the field step forward.
            i = i == 0 ? n - 1 : i - 1;
        } else if (k == key::kRight || k == ' ' || (k == key::kMouse && clicked_row(f) >= 0)) {
            i = i + 1 >= n ? 0 : i + 1;
        } else {
            // Any other key ends the handler and goes to navigate.
            return k;
        }
        write_field(f, toggle_value(choices, i, v.tag == TAG_STRING));
    }
}

uint16_t handle_check(ScreenRun& run, int current) {
    ScreenField& f = run.field(current);
    for (;;) {
        const Value v = field_value(f);
        const bool on = check_state(v);
        ui::cursor_set_pos(f.head.left + 1, f.head.top);
        paint_fields(run, current, true);
        copy_to_display(run.work);
        const uint16_t k = screen_key();
        // Space or a click on the box flips the value; any other key is returned for navigation.
        if (k != ' ' && !(k == key::kMouse && clicked_row(f) >= 0)) return k;
        write_field(f, check_value(!on, v.tag == TAG_STRING));
    }
}

bool is_alnum(int c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

uint16_t handle_radio(ScreenRun& run, int current) {
    ScreenField& f = run.field(current);
    const int rows = height_of(f);
    for (;;) {
        const Value v = field_value(f);
        int r = v.tag == TAG_STRING ? 0 : radio_row(f, v.number);
        ui::cursor_set_pos(f.head.left + 1, f.head.top + r);
        paint_fields(run, current, true);
        copy_to_display(run.work);
        const uint16_t k = screen_key();
        if (k == key::kUp || k == key::kBackspace) {
            r = r == 0 ? rows - 1 : r - 1;
        } else if (k == key::kDown || k == ' ') {
            r = r == rows - 1 ? 0 : r + 1;
        } else if (k == key::kMouse && clicked_row(f) >= 0) {
            r = clicked_row(f);
        } else if (k < 256 && is_alnum(k)) {
            int found = -1;
            for (int step = 1; step < rows && found < 0; ++step) {
                const int row = (r + step) % rows;
                for (int x = f.head.left + 3; x <= 78; ++x) {
                    const int c = ui::char_at(x, f.head.top + row);
                    if (is_alnum(c)) {
                        if (upper(c) == upper(k)) found = row;
                        break;
                    }
                }
            }
            // With no match the key is returned for navigation.
            if (found < 0) return k;
            r = found;
        } else {
            return k;
        }
        write_field(f, number_value_of(r));
    }
}

// --- dialog, menu, print, display ---

void run_dialog(ScreenRun& run) {
    // last_stop is the last editable stop and first_stop the first field that is neither Output
    // nor None.
    int last_stop = -1;
    int first_stop = -1;
    for (int i = 0; i < run.count(); ++i) {
        const FieldType t = type_of(run.field(i));
        if (is_stop(t)) last_stop = i;
        if (first_stop < 0 && t != FieldType::Output && t != FieldType::None) first_stop = i;
    }
    uint8_t* previous = ui::set_target(run.work.cells.data());
    // A screen with nothing to edit is drawn once and left at once, without waiting for a key.
    if (last_stop < 0 || first_stop < 0) {
        paint_fields(run, -1, false);
        copy_to_display(run.work);
        ui::set_target(previous);
        return;
    }
    paint_fields(run, first_stop, false);
    copy_to_display(run.work);
    const uint16_t shape = ui::cursor_get_shape();
    ui::cursor_edit_shape();
    int current = first_stop;
    g_keep_column = false;
    bool first = true;
    uint16_t entry_key = 0;
    for (;;) {
        if (!first) paint_fields(run, current, false);
        first = false;
        copy_to_display(run.work);
        // The line editor and the key readers draw on the display itself.
        ui::set_target(nullptr);
        uint16_t k = 0;
        switch (type_of(run.field(current))) {
            case FieldType::Input: k = handle_input(run, current, entry_key); break;
            case FieldType::Toggle:
                ui::set_target(run.work.cells.data());
                k = handle_toggle(run, current);
                break;
            case FieldType::Check:
                ui::set_target(run.work.cells.data());
                k = handle_check(run, current);
                break;
            case FieldType::Radio:
                ui::set_target(run.work.cells.data());
                k = handle_radio(run, current);
                break;
            default: k = entry_key; break;
        }
        if (k == 0) k = screen_key();
        ui::set_target(run.work.cells.data());
        // The line editor and key readers drew on the display, so the work canvas takes its
        // content back before navigation repaints it.
        copy_display_to(run.work);
        g_settings.last_key = k;
        const int next = navigate(run, current, last_stop, k);
        g_keep_column = next != current && (k == key::kUp || k == key::kDown);
        // A key that leaves the focus where it was is used up; the field reads a new one.
        entry_key = next == current ? 0 : k;
        // A click that moved the focus acts on the field it landed on as well: it places the
        // cursor in an Input field and works a Check, Radio or Toggle field as Space does.
        if (k == key::kMouse && next != current && next >= 0) {
            ui::mouse_again();
            entry_key = 0;
        }
        if (next == -1) {
            // Checked again before leaving: the focus moves to the first failing field instead of
            // finishing.
            const int failing = check_all(run);
            if (failing >= 0) {
                current = failing;
                continue;
            }
            ui::cursor_set_shape(shape);
            ui::cursor_hide();
            paint_fields(run, -1, false);
            copy_to_display(run.work);
            break;
        }
        current = next;
    }
    ui::cursor_set_shape(shape);
    ui::set_target(previous);
}

void run_menu(ScreenRun& run) {
    std::vector<int> items;
    for (int i = 0; i < run.count(); ++i) {
        if (type_of(run.field(i)) == FieldType::Menu) items.push_back(i);
    }
    if (items.empty()) return;
    const uint16_t shape = ui::cursor_get_shape();
    ui::cursor_hide();
    // The first field holds the menu's result: the 0-based position of the chosen item among the
    // Menu fields.
    ScreenField& ret = run.field(0);
    const Value v = field_value(ret);
    unsigned s = static_cast<unsigned>(v.tag == TAG_STRING ? 0 : to_int(v.number));
    // A text or out-of-range value starts on the last item, and the corrected position is written
    // back at once.
    if (s >= items.size()) s = static_cast<unsigned>(items.size() - 1);
    write_field(ret, number_value_of(s));
    int current = items[s];
    uint8_t* previous = ui::set_target(run.work.cells.data());
    paint_fields(run, current, false);
    copy_to_display(run.work);
    auto ordinal = [&](int field) {
        return static_cast<double>(std::find(items.begin(), items.end(), field) - items.begin());
    };
    const int last_item = items.back();
    for (;;) {
        ui::set_target(nullptr);
        const uint16_t k = screen_key();
        ui::set_target(run.work.cells.data());
        bool finished = false;
        bool clicked = false;
        if (k == key::kMouse) {
            // A click on an item chooses it; elsewhere it does nothing.
            const int i = field_clicked(run);
            if (i < 0 || type_of(run.field(i)) != FieldType::Menu) continue;
            current = i;
            clicked = true;
        } else if (k < 256 && is_alnum(k)) {
            const size_t at = static_cast<size_t>(ordinal(current));
            for (size_t step = 1; step < items.size(); ++step) {
                const ScreenField& f = run.field(items[(at + step) % items.size()]);
                // For each item, the first alphanumeric character in reading order decides; items
                // with none are skipped.
                int found = 0;  // 1 match, -1 other letter
                for (int y = f.head.top; y <= f.head.top + f.head.height_m1 && found == 0; ++y) {
                    for (int x = f.head.left; x <= f.head.left + f.head.width_m1; ++x) {
                        const int c = ui::char_at(x, y);
                        if (is_alnum(c)) {
                            found = upper(c) == upper(k) ? 1 : -1;
                            break;
                        }
                    }
                }
                if (found == 1) {
                    current = items[(at + step) % items.size()];
                    break;
                }
            }
        } else {
            // The last item serves as the last stop, so Enter there first checks the screen
            // through check_all.
            const int next = navigate(run, current, last_item, k);
            if (next == -1) {
                finished = true;
            } else {
                current = next;
            }
        }
        if (finished) break;
        paint_fields(run, current, true);
        write_field(ret, number_value_of(ordinal(current)));
        // Painting again after the result is stored shows its new value in any field that displays
        // it.
        paint_fields(run, current, true);
        copy_to_display(run.work);
        if (clicked) g_settings.last_key = key::kEnter;  // what the knowledge base asks KBlast
        if (k == key::kEnter || clicked) break;
    }
    copy_to_display(run.work);
    ui::set_target(previous);
    ui::cursor_set_shape(shape);
}

void print_screen(ScreenRun& run) {
    uint8_t* previous = ui::set_target(run.work.cells.data());
    paint_fields(run, -1, false);
    // A nonzero result is one of the printer error numbers and is raised as a runtime error.
    const uint16_t error = print_canvas(run.work, g_settings.print_destination);
    if (error != 0) raise_runtime_error(error);
    ui::set_target(previous);
}

// The loaded canvas is shown first, then the fields are painted straight onto the display, and one
// key is awaited.
void display_screen(ScreenRun& run) {
    copy_to_display(run.work);
    uint8_t* previous = ui::set_target(nullptr);
    paint_fields(run, -1, false);
    ui::set_target(previous);
    screen_key();
}

// Loads a screen into a run's work canvas (a copy of the display) and field table.
bool load_into(ScreenRun& run, std::string_view name, int x, int y) {
    // Starting from a copy of the display lets the parts the screen does not cover keep what was
    // shown.
    copy_display_to(run.work);
    run.table.clear();
    screens::LoadedScreen loaded;
    screens::ScreenFile& file = runtime_screen_file();
    if (!file.is_open()) return false;
    if (file.load_screen(name, x, y, run.work, run.table, &loaded) != screens::ScreenStatus::Ok) {
        return false;
    }
    if (!plat::video::is_mono()) plat::video::set_blink(loaded.blink);
    // The file keeps absolute field positions; a screen placed elsewhere takes its fields along.
    const int dx = loaded.left - loaded.stored.left;
    const int dy = loaded.top - loaded.stored.top;
    for (int i = 0; i < run.count(); ++i) {
        screens::FieldHead& h = run.field(i).head;
        h.left = static_cast<uint8_t>(std::clamp(h.left + dx, 0, kScreenCols - 1));
        h.top = static_cast<uint8_t>(std::clamp(h.top + dy, 0, kScreenRows - 1));
    }
    return true;
}

void drain_type_ahead() {
    while (ui::key_ready() != 0) screen_key();
}

}  // namespace

ScreenSettings& screen_settings() { return g_settings; }

void reset_screen_settings() { g_settings = ScreenSettings{}; }

void reset_after_chain() {
    // Clears the help screen name and sets the print destination back to "PRN"; the other settings
    // are kept.
    g_settings.help_name.clear();
    g_settings.print_destination = "PRN";
}

void termination_prompt() {
    // The prompt is drawn on the display whatever the current target is.
    uint8_t* previous = ui::set_target(nullptr);
    escape_prompt();
    ui::set_target(previous);
}

uint16_t screen_key() {
    // Scroll Lock is ignored, and Escape and F1 are handled here without returning; only while
    // help is shown do they return 0, which ends the help screen's wait.
    for (;;) {
        const uint16_t k = read_key();
        if (k == key::kScrollLock) continue;
        if (k == key::kEsc) {
            if (g_settings.in_help) return 0;
            termination_prompt();
            continue;
        }
        if (k == key::kF1) {
            if (g_settings.in_help) return 0;
            show_help_screen();
            continue;
        }
        if (k == key::kAltD && keyboard_watch()) {
            // The toolkit's key reader has already passed the request on.
            if (ui::state().hooks.break_request == nullptr) break_request();
            continue;
        }
        g_settings.last_key = k;
        return k;
    }
}

void show_help_screen() {
    ScreenSettings& s = g_settings;
    // No help is shown without a name, while disabled, or while help is already shown, so help
    // screens never nest.
    if (s.help_name.empty() || !s.help_enabled || s.in_help) return;
    screens::ScreenFile& file = runtime_screen_file();
    if (!file.is_open() || file.find(s.help_name) == nullptr) return;
    auto run = std::make_unique<ScreenRun>();
    // Set before the help screen waits, so Escape or F1 pressed there close it through screen_key.
    s.in_help = true;
    Canvas before;
    // The display is saved here and restored after the key, so the screen under help comes back
    // unchanged.
    copy_display_to(before);
    if (load_into(*run, s.help_name, -1, -1)) {
        uint8_t* previous = ui::set_target(run->work.cells.data());
        paint_fields(*run, -1, false);
        copy_to_display(run->work);
        const uint16_t shape = ui::cursor_get_shape();
        ui::cursor_hide();
        ui::set_target(nullptr);
        screen_key();
        ui::cursor_set_shape(shape);
        copy_to_display(before);
        ui::set_target(previous);
    }
    run->table.clear();
    s.in_help = false;
}

uint16_t print_canvas(const Canvas& canvas, std::string_view destination) {
    plat::dos::Stream out = plat::dos::open_stream(destination, "ab");
    if (!out.is_open()) return kErrPrinterOpen;
    auto blank = [&](int x, int y) {
        const uint8_t c = canvas.ch(x, y);
        return c == ' ' || c == 0;
    };
    // Only rows up to the last one holding a non-blank cell are printed; an all-blank canvas
    // prints nothing, though the stream is still opened and closed.
    int last_row = -1;
    for (int y = 0; y < kScreenRows; ++y) {
        for (int x = 0; x < kScreenCols; ++x) {
            if (!blank(x, y)) last_row = y;
        }
    }
    bool write_ok = true;
    for (int y = 0; y <= last_row && write_ok; ++y) {
        int end = kScreenCols;
        while (end > 0 && blank(end - 1, y)) --end;
        std::string line;
        for (int x = 0; x < end; ++x) line.push_back(static_cast<char>(canvas.ch(x, y)));
        line += "\r\n";
        // Writing stops at the first failed line.
        write_ok = out.write(line);
    }
    const bool closed = out.close() == plat::dos::kOk;
    // A write failure is reported ahead of a close failure.
    if (!write_ok) return kErrPrinterWrite;
    if (!closed) return kErrPrinterClose;
    return 0;
}

void show_screen(listing::ScreenEntry& entry, uint8_t kind, int x, int y) {
    auto run = std::make_unique<ScreenRun>();
    load_into(*run, entry.name, x, y);
    drain_type_ahead();
    // Kinds 1 to 5 run a dialog, run a menu, print, record the help screen name (cut to 80
    // characters) or display the screen; other kinds do nothing.
    switch (kind) {
        case 1: run_dialog(*run); break;
        case 2: run_menu(*run); break;
        case 3: print_screen(*run); break;
        case 4: g_settings.help_name = entry.name.substr(0, 80); break;
        case 5: display_screen(*run); break;
        default: break;
    }
    run->table.clear();
}

bool run_screen_dialog(std::string_view name, int x, int y) {
    screens::ScreenFile& file = runtime_screen_file();
    // Returns false when the screen file is not open, has no screen of that name, or the screen
    // cannot be loaded; pending keyboard input is cleared before the dialog.
    if (!file.is_open() || file.find(name) == nullptr) return false;
    auto run = std::make_unique<ScreenRun>();
    if (!load_into(*run, name, x, y)) return false;
    plat::kbd::clear();
    run_dialog(*run);
    run->table.clear();
    return true;
}

void install_screen_runtime() {
    set_show_screen(&show_screen);
    ui::UiState& s = ui::state();
    // An existing break hook is kept; break_request is installed only when none is set.
    if (s.hooks.break_request == nullptr) s.hooks.break_request = &break_request;
}

}  // namespace zant::runtime
