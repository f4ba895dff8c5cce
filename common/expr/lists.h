// The two reference lists of the expression language: the built-in functions with the argument
// types of the highlighted one, and the variables with (in the runtime) the highlighted one's
// value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/listing/listing.h"

namespace zant::expr {

// The runtime reads a variable's current value through this hook: a scalar's number or text.
// False when the variable has no value to show (no storage). The editor installs none, and its
// variable list then shows no value line.
using ValueReader = bool (*)(listing::Variable& variable, double& number, std::string& text);
void set_value_reader(ValueReader reader);

// Entries a list may hold (the program's list buffer; the runtime sizes it with -!D).
void set_list_capacity(size_t entries);

// " Syntax : MID$(string, number, number)" for the function at `index` in the current case.
std::string syntax_line(size_t index);

// The value line of a variable: a number as format_number shows it, a string between double
// quotes (cut to the 80-column row), "[ string array ]" or "[ numeric array ]".
std::string value_line(const listing::Variable& variable, double number, std::string_view text);

// The printed form: "NAMES$ : string array [10,5]" (without the newline).
std::string variable_description(std::string_view name, const listing::Variable& variable);

// "Functions": preselects the function named by the word under the text cursor and shows the
// highlighted function's syntax on the bottom row. Returns the chosen index, or -1.
int show_function_list();

// "Variable list": the listing's variables in name order. With none, message 193 instead.
// `highlight` replaces the value line for a program that shows something else of the highlighted
// variable (the editor its type). Returns the chosen variable's number, or -1.
int show_variable_list(listing::Listing& listing,
                       void (*highlight)(std::string_view name) = nullptr);

}  // namespace zant::expr
