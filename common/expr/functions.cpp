// Look-up and display case of the built-in function names.
#include "common/expr/functions.h"

namespace zant::expr {
namespace {

// Compares each adjacent pair at compile time; a result of 0 or more fails, so both disorder and
// duplicate names stop the build.
constexpr bool table_sorted() {
    for (size_t i = 1; i < kFunctionCount; ++i)
        if (compare_names(kFunctionTable[i - 1].name, kFunctionTable[i].name) >= 0) return false;
    return true;
}
static_assert(table_sorted(), "find_function searches the table by binary search");

// Size of each stored display name. The check below requires every name to be shorter than this,
// so each array keeps at least one trailing zero.
constexpr size_t kMaxNameLength = 12;
using NameText = std::array<char, kMaxNameLength>;

// Only ASCII letters change; every other byte is returned as it is.
constexpr char to_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Matches the first two characters, in either case, against the family prefixes; names shorter
// than two characters never match.
constexpr bool has_family_prefix(std::string_view name) {
    constexpr std::string_view kPrefixes[] = {"AR", "BT", "DB", "DT", "ER", "KB", "OS"};
    if (name.size() < 2) return false;
    for (std::string_view p : kPrefixes)
        if (to_upper(name[0]) == p[0] && to_upper(name[1]) == p[1]) return true;
    return false;
}

// In Upper case, a family name keeps its two-letter prefix in capitals and lowers the rest
// ("DBappend"), and any other name is all capitals ("LEFT$"). Lower case lowers every letter.
// Positions past the name's length stay zero.
constexpr NameText display_form(std::string_view name, FunctionCase which) {
    NameText out{};
    bool prefix = which == FunctionCase::Upper && has_family_prefix(name);
    for (size_t i = 0; i < name.size(); ++i) {
        if (which == FunctionCase::Lower || (prefix && i >= 2))
            out[i] = to_lower(name[i]);
        else
            out[i] = to_upper(name[i]);
    }
    return out;
}

struct DisplayNames {
    std::array<NameText, kFunctionCount> upper{};
    std::array<NameText, kFunctionCount> lower{};
};

// Both display tables are filled once, during compilation, so no case conversion happens when a
// name is looked up.
constexpr DisplayNames make_display_names() {
    DisplayNames d;
    for (size_t i = 0; i < kFunctionCount; ++i) {
        d.upper[i] = display_form(kFunctionTable[i].name, FunctionCase::Upper);
        d.lower[i] = display_form(kFunctionTable[i].name, FunctionCase::Lower);
    }
    return d;
}

constexpr DisplayNames kDisplayNames = make_display_names();

// Fails the build if any name is too long, or if its Upper display form differs from the table
// spelling (a name stored as "Dbappend" would fail).
constexpr bool upper_case_is_table_spelling() {
    for (size_t i = 0; i < kFunctionCount; ++i) {
        std::string_view name = kFunctionTable[i].name;
        if (name.size() >= kMaxNameLength) return false;
        if (std::string_view(kDisplayNames.upper[i].data(), name.size()) != name) return false;
    }
    return true;
}
static_assert(upper_case_is_table_spelling());

// A single global choice: apply_function_case changes how every later function_name call renders.
FunctionCase g_function_case = FunctionCase::Upper;

}  // namespace

// Returns a view into the constant tables, cut to the table name's length; the index is not
// checked here.
std::string_view function_name(size_t index) {
    const NameText& text = g_function_case == FunctionCase::Upper ? kDisplayNames.upper[index]
                                                                  : kDisplayNames.lower[index];
    return std::string_view(text.data(), kFunctionTable[index].name.size());
}

std::string_view function_arg_types(size_t index) { return kFunctionTable[index].arg_types; }
uint8_t function_screen_flag(size_t index) { return kFunctionTable[index].screen_flag; }

void apply_function_case(FunctionCase which) { g_function_case = which; }
FunctionCase current_function_case() { return g_function_case; }

}  // namespace zant::expr
