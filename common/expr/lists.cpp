// The function and variable lists: pick lists with a line on the bottom row about the highlighted
// entry and an entry printer for Ctrl-P.
#include "common/expr/lists.h"

#include <algorithm>
#include <vector>

#include "common/expr/functions.h"
#include "common/expr/number_format.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "platform/dos.h"

namespace zant::expr {

namespace {

constexpr ui::u8 kBottomLineAttr = 0x1E;
// Used until set_list_capacity is called; it caps both the function list and the variable list.
constexpr size_t kDefaultCapacity = 500;

ValueReader g_reader = nullptr;
size_t g_capacity = kDefaultCapacity;
// Set only while show_variable_list's pick list runs, so on_variable and print_variable can look
// names up. Outside that window they find nothing and do nothing.
listing::Listing* g_listing = nullptr;  // of the open variable list

// Maps one argument-type letter from function_arg_types to the label syntax_line prints, e.g. 'x'
// to "array1$". An unknown letter gives an empty label between its commas.
std::string_view type_label(char letter) {
    switch (letter) {
        case 'n': return "number";
        case 't': return "string";
        case 'v': return "variant";
        case 'a': return "arraynv";
        case 'b': return "array1v";
        case 'c': return "array2v";
        case 'd': return "array3v";
        case '0': return "arrayn";
        case '1': return "array1";
        case '2': return "array2";
        case '3': return "array3";
        case 'w': return "arrayn$";
        case 'x': return "array1$";
        case 'y': return "array2$";
        case 'z': return "array3$";
        default: return {};
    }
}

// The bottom row: the text from column 0, the rest blank, all in one attribute.
void bottom_line(std::string_view text) {
    // Padding to the full width makes a short line overwrite whatever a longer previous line left.
    std::string row(text.substr(0, ui::kScreenCols));
    row.resize(ui::kScreenCols, ' ');
    ui::put_text(0, ui::kMessageRow, kBottomLineAttr, row);
}

void on_function(std::string_view name) {
    if (std::optional<uint16_t> index = find_function(name)) bottom_line(syntax_line(*index));
}

// The list's print hook passes the stream untyped; it is read here as a plat::dos::Stream, and a
// failed write is ignored.
void print_function(void* stream, std::string_view name) {
    auto* out = static_cast<plat::dos::Stream*>(stream);
    (void)out->write(std::string(name) + "\n");
}

listing::Variable* variable_named(std::string_view name) {
    return g_listing != nullptr ? g_listing->find_variable(name) : nullptr;
}

void on_variable(std::string_view name) {
    listing::Variable* v = variable_named(name);
    if (g_reader == nullptr || v == nullptr) return;
    double number = 0.0;
    std::string text;
    // Arrays skip the reader. A scalar the reader cannot read leaves the bottom row as it was.
    if (!v->is_array() && !g_reader(*v, number, text)) return;
    bottom_line(value_line(*v, number, text));
}

void print_variable(void* stream, std::string_view name) {
    const listing::Variable* v = variable_named(name);
    if (v == nullptr) return;
    auto* out = static_cast<plat::dos::Stream*>(stream);
    (void)out->write(variable_description(name, *v) + "\n");
}

}  // namespace

void set_value_reader(ValueReader reader) { g_reader = reader; }

void set_list_capacity(size_t entries) { g_capacity = entries; }

std::string syntax_line(size_t index) {
    std::string line = " Syntax : " + std::string(function_name(index)) + "(";
    const std::string_view types = function_arg_types(index);
    for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0) line += ", ";
        line += type_label(types[i]);
    }
    return line + ")";
}

std::string value_line(const listing::Variable& variable, double number, std::string_view text) {
    if (variable.is_array()) return variable.is_string() ? "[ string array ]" : "[ numeric array ]";
    if (!variable.is_string()) return format_number(number);
    // Cutting the text two columns short of the row keeps both quotes on it: 80 characters become
    // 78 plus two quotes.
    std::string line = "\"" + std::string(text.substr(0, ui::kScreenCols - 2)) + "\"";
    return line;
}

std::string variable_description(std::string_view name, const listing::Variable& variable) {
    std::string out = std::string(name) + " : " + (variable.is_string() ? "string" : "numeric");
    if (variable.is_array()) {
        out += " array [" + std::to_string(variable.dim1);
        // Only nonzero later dimensions are shown, so dims 10, 5, 0 give "[10,5]".
        if (variable.dim2 != 0) out += "," + std::to_string(variable.dim2);
        if (variable.dim3 != 0) out += "," + std::to_string(variable.dim3);
        out += "]";
    }
    return out;
}

int show_function_list() {
    const std::string word = ui::word_at_cursor();
    // Entries beyond the capacity are left out. Because items follow table order from 0, the index
    // pick_list returns is also the function index.
    const size_t count = std::min(kFunctionCount, g_capacity);
    std::vector<std::string_view> items;
    items.reserve(count);
    uint16_t preselect = 0;
    bool matched = false;
    for (size_t i = 0; i < count; ++i) {
        items.push_back(function_name(i));
        // The first name that compare_names finds equal to the word under the cursor wins. With no
        // word, or no match, the list opens on entry 0.
        if (!matched && !word.empty() && compare_names(items.back(), word) == 0) {
            preselect = static_cast<uint16_t>(i);
            matched = true;
        }
    }
    // The shared descriptor's position is overwritten on each call, so the function list always
    // opens on the preselected entry.
    ui::ListDescriptor& d = ui::shared_list(ui::kListFunctions);
    d.current = preselect;
    d.on_move = on_function;
    d.printer = print_function;
    // Keeps the bottom row, so the syntax lines drawn while moving are taken away again once the
    // list closes.
    ui::SavedRect bottom(0, ui::kMessageRow, ui::kScreenCols - 1, 0);
    return ui::pick_list(items, d);
}

int show_variable_list(listing::Listing& listing, void (*highlight)(std::string_view name)) {
    std::vector<std::string_view> items;
    // The tree walk yields names in name order. Nodes with a negative number are deleted names and
    // are skipped.
    listing.vars.walk([&](listing::VarNode& n) {
        if (n.var >= 0 && items.size() < g_capacity) items.push_back(n.name_view());
    });
    if (items.empty()) {
        ui::show_message_number(ui::toolkit_messages(), ui::msg::kNoVariables);
        return -1;
    }
    ui::ListDescriptor& d = ui::shared_list(ui::kListVariables);
    // The shared descriptor keeps the last position between calls; it is pulled back to the last
    // entry when the list has shrunk.
    d.current = std::min<uint16_t>(d.current, static_cast<uint16_t>(items.size() - 1));
    d.on_move = highlight != nullptr ? highlight : on_variable;
    d.printer = print_variable;
    g_listing = &listing;
    ui::SavedRect bottom(0, ui::kMessageRow, ui::kScreenCols - 1, 0);
    const int chosen = ui::pick_list(items, d);
    g_listing = nullptr;
    if (chosen < 0) return -1;
    // The chosen index is a position in name order, not a variable number, so the name is looked
    // up again. In the tests, ARR is item 0 but ZED, created first, is number 0.
    listing::Variable* v = listing.find_variable(items[static_cast<size_t>(chosen)]);
    return v != nullptr ? v->number() : -1;
}

}  // namespace zant::expr
