// The rule outliner: the lines of one rule at a time, each typed as text and turned at once into
// a call (with its modifier), a compiled expression or a screen; called rules are entered in place
// and left again along the expansion stack.
#pragma once

#include <cstdint>
#include <vector>

#include "common/listing/listing.h"

namespace zant::editor {

// The deepest the author may walk down the call tree.
inline constexpr size_t kMaxExpansionDepth = 99;
// Below this much free memory every editing step warns.
inline constexpr uint32_t kLowMemory = 2000;

// Runs the outliner until a key makes it leave: Esc or an Alt key of the menu bar (whose menu then
// opens), or 0 to show the Edit menu again.
uint16_t edit_listing();

// Forgets where the author was (another listing was loaded or a new one started): the next visit
// starts at "Main Program".
void reset_outliner();

// Before a save: every screen a line names but that was never stored (the designer left without
// storing it) is stored as a blank screen of the line's kind, so that the line and the numbering of
// the screens survive. False after reporting a failure.
bool store_named_screens();

// Every line of the listing and of the clipboard that shows screen `from` shows `to` instead.
void point_screen_lines(const listing::ScreenEntry* from, listing::ScreenEntry* to);

// What the rule window shows: the current rule ("Main Program" until the outliner ran), the line
// at the top of the window, and whether a line lies inside the block being marked.
listing::RuleNode* outliner_rule();
const listing::Line* outliner_top();
bool outliner_marked(const listing::Line* line);

// Shows `rule` entered through the call lines `path` (outermost first; only the innermost
// kMaxExpansionDepth are kept), with the cursor on `at` when it is a line of the rule.
void outliner_show(listing::RuleNode* rule, const std::vector<listing::Line*>& path,
                   listing::Line* at);

// What the unused lists must never offer: the current rule, the rules owning the expansion stack's
// call lines and the block anchor, and the clipboard's lines (its calls and screens).
std::vector<listing::RuleNode*> outliner_protected_rules();
std::vector<const listing::Line*> outliner_clipboard_lines();

// The editor's connectives: the first line If, a line after one with a payload And, a line after
// an empty one Or.
void outliner_connectives(listing::RuleNode& rule);

}  // namespace zant::editor
