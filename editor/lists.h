// The editor's lists: rules, screens, variables, functions, the rules and screens nothing uses, the
// references to a rule, screen or variable, and the graphic display of the calls under a rule;
// with printing of what a list window shows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/listing.h"
#include "common/ui/ui.h"

namespace zant::editor {

// Lists menu: the item chosen, in menu order (Rule list ... Graphic rule display).
void lists_command(int item, std::string_view text);

// The Edit menu's default screen: the screen list with "<<Clear default screen>>" first.
void default_screen_command();

// "Ref for rule": the rules that call `rule` (Ctrl-R in the outliner).
void rule_references(listing::RuleNode* rule);

// Writes a window's lines to a print destination the author names: the header with `title` and
// the time, the lines, the closing rule and the end mark.
void print_window(std::string_view title, std::span<const std::string> lines);

// Ctrl-P in a list window: prints the items through the list's entry printer.
void print_list_window(std::span<const std::string_view> items, ui::EntryPrinter printer);

}  // namespace zant::editor
