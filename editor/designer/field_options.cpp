// What a field holds and how it shows: its expression (or a Toggle field's variable and choices),
// asked in a box that stays until the text compiles, and the options menu of each field type.
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "common/expr/render.h"
#include "common/ui/compile_error.h"
#include "common/ui/dialogs.h"
#include "common/ui/line_edit.h"
#include "common/ui/screen.h"
#include "editor/designer/designer_internal.h"
#include "editor/editor.h"

namespace zant::editor::designer {

namespace {

constexpr int kHelpOutputExpression = 127;
constexpr int kHelpInputExpression = 125;
constexpr int kHelpCheckExpression = 123;
constexpr int kHelpRadioExpression = 129;
constexpr int kHelpMenuExpression = 126;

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

struct CompileArg {
    int field_kind = 0;
    std::vector<uint8_t> code;
};

// The box stays open until the text compiles for the field's type.
int compile_validator(std::string_view text, void* arg) {
    auto* a = static_cast<CompileArg*>(arg);
    expr::ListingScope scope(editor_state().listing);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    std::string t(text);
    if (compiler.compile_field(t, a->field_kind) == 0) {
        // The box is centred: its field starts one column inside the frame.
        ui::set_error_field((kCols - (kExpressionWidth + 2)) / 2 + 1, kDialogRow + 1);
        (void)ui::show_compile_error(compiler);
        return 0;
    }
    a->code.assign(compiler.stream().begin(), compiler.stream().end());
    return 1;
}

// Asks the expression of a field of type t; false when the box was left without one.
bool ask_expression(FieldType t, std::string& text, std::vector<uint8_t>& code,
                    std::string_view title) {
    ui::HelpScope help(expression_help(t));
    CompileArg arg{static_cast<int>(t), {}};
    std::string edited = text;
    if (!ui::text_box(-1, kDialogRow, kExpressionWidth, edited, title, compile_validator, &arg))
        return false;
    if (ui::trim(edited, true).empty()) return false;
    text = edited;
    code = std::move(arg.code);
    return true;
}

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

// What the items of a field's options menu do.
enum class Option {
    ActiveColour,
    InactiveColour,
    Delete,
    Expression,
    Recalc,
    Justify,
    Width,
    Necessary,
    Precision,
    Validate
};

// The items a field's type offers, with what each does; the switches show their setting.
struct OptionMenu {
    std::vector<std::string> items;
    std::vector<Option> codes;
    void add(std::string text, Option code) {
        items.push_back(std::move(text));
        codes.push_back(code);
    }
};

OptionMenu option_menu(const FieldHead& h) {
    const FieldType t = h.type;
    OptionMenu m;
    const bool recalc_off = (h.flags & screens::kFlagRecalcOff) != 0;
    const bool right = (h.flags & screens::kFlagJustifyRight) != 0;
    m.add("Active color", Option::ActiveColour);
    if (t != FieldType::Output) m.add("Inactive color", Option::InactiveColour);
    m.add("Delete", Option::Delete);
    if (t == FieldType::Toggle)
        m.add("Choices", Option::Expression);
    else if (t != FieldType::Menu)
        m.add("Expression", Option::Expression);
    if (t != FieldType::Menu)
        m.add(std::string("Recalc ") + (recalc_off ? "off" : "on "), Option::Recalc);
    if (t == FieldType::Output || t == FieldType::Input || t == FieldType::Toggle) {
        m.add(std::string("Justify ") + (right ? "right" : "left "), Option::Justify);
    }
    if (t != FieldType::Check && t != FieldType::Radio) m.add("Width", Option::Width);
    if (t == FieldType::Input)
        m.add(std::string("Necessary ") + ((h.flags & screens::kFlagNecessary) ? "yes" : "no "),
              Option::Necessary);
    if (t == FieldType::Output || t == FieldType::Input) m.add("Precision", Option::Precision);
    if (t == FieldType::Input) {
        static const std::array<std::string_view, 3> kValidate = {"<none>", "Date  ", "Time  "};
        const int v = (h.flags & screens::kFlagValidateMask) >> screens::kFlagValidateShift;
        m.add("Validate as " + std::string(kValidate[static_cast<size_t>(std::min(v, 2))]),
              Option::Validate);
    }
    return m;
}

// Does what the item chosen in field i's options menu says; false when the menu is to close (the
// field was deleted, or stretched anew).
bool apply_option(Session& s, int i, Option option) {
    ScreenField& f = s.table.fields[static_cast<size_t>(i)];
    FieldHead& h = f.head;
    const FieldType t = h.type;
    switch (option) {
        case Option::ActiveColour:
            if (t == FieldType::Output) {
                h.inactive =
                    pick_colour(h.inactive, [&](uint8_t a) { h.inactive = a, draw_field(f); });
                h.active = h.inactive;
            } else {
                const uint8_t keep = h.inactive;
                h.active = pick_colour(h.active, [&](uint8_t a) { h.inactive = a, draw_field(f); });
                h.inactive = keep;
            }
            draw_field(f);
            break;
        case Option::InactiveColour:
            h.inactive = pick_colour(h.inactive, [&](uint8_t a) { h.inactive = a, draw_field(f); });
            break;
        case Option::Delete: delete_field(s, i); return false;
        case Option::Expression:
            if (t == FieldType::Toggle) {
                (void)edit_choices(f, h.width_m1 + 1);
            } else {
                (void)edit_expression(f, t);
            }
            break;
        case Option::Recalc: h.flags ^= screens::kFlagRecalcOff; break;
        case Option::Justify: h.flags ^= screens::kFlagJustifyRight; break;
        case Option::Width: {
            const int x = s.x, y = s.y;
            s.x = h.left, s.y = h.top;
            create_field(s, t);
            s.x = x, s.y = y;
            return false;
        }
        case Option::Necessary: h.flags ^= screens::kFlagNecessary; break;
        case Option::Precision: {
            const double p = ui::number_box(-1, kDialogRow, 2, 0, "Enter precision", h.precision);
            h.precision = static_cast<uint8_t>(
                std::clamp<double>(p, 0, std::min<int>(h.width_m1, screens::kMaxPrecision)));
            break;
        }
        case Option::Validate: {
            const int v =
                ((h.flags & screens::kFlagValidateMask) >> screens::kFlagValidateShift) + 1;
            h.flags = static_cast<uint16_t>((h.flags & ~screens::kFlagValidateMask) |
                                            ((v % 3) << screens::kFlagValidateShift));
            break;
        }
    }
    return true;
}

}  // namespace

std::string expression_text(const ScreenField& f) {
    if (f.payload.size() < 2) return {};
    expr::ListingScope scope(editor_state().listing);
    return expr::render_code(f.code(), &scope);
}

bool edit_expression(ScreenField& f, FieldType t) {
    std::string text = expression_text(f);
    std::vector<uint8_t> code;
    if (!ask_expression(t, text, code, std::string(type_name(t)) + " expression")) return false;
    f.payload = screens::make_payload(t, code);
    return true;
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
    const int inner = std::max(width + 2, static_cast<int>(kChoicesTitle.size()) + 2);
    const int bw = inner + 1, bx = std::max(0, (kCols - (bw + 1)) / 2), by = vy + 3;
    ui::SavedRect under(bx, by, bw, rows + 1);
    int cur = 0, top = 0;
    for (;;) {
        ui::draw_box(bx, by, bw, rows + 1, ui::kBoxAttr, 0);
        ui::draw_title(kChoicesTitle, bx, by, bw - 1, ui::kBoxAttr, ui::kBoxTitleAttr);
        if (cur < top) top = cur;
        if (cur >= top + rows) top = cur - rows + 1;
        for (int i = 0; i < rows; ++i) {
            const size_t n = static_cast<size_t>(top + i);
            ui::put_text(bx + 2, by + 1 + i, ui::kBoxAttr,
                         std::string(static_cast<size_t>(width), ' '));
            if (n < choices.size()) ui::put_text(bx + 2, by + 1 + i, ui::kBoxAttr, choices[n]);
        }
        std::string& line = choices[static_cast<size_t>(cur)];
        ui::edit_pos() = std::min(ui::edit_pos(), static_cast<int>(line.size()));
        const uint16_t k =
            ui::edit_text(bx + 2, by + 1 + cur - top, width, width, ui::kBoxFieldAttr, line, 0);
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

void field_options(Session& s, int i) {
    for (;;) {
        const FieldHead& h = s.table.fields[static_cast<size_t>(i)].head;
        const OptionMenu options = option_menu(h);
        const FieldMenu& m = kFieldMenus[static_cast<size_t>(h.type)];
        const int chosen = menu(m.list, options.items, m.help, m.title);
        if (chosen < 0) return;
        if (!apply_option(s, i, options.codes[static_cast<size_t>(chosen)])) return;
        s.changed = true;
    }
}

}  // namespace zant::editor::designer
