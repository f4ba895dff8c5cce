// Who calls whom: the analyses both programs' lists share (rules nothing reaches, screens no line
// shows). Iterative throughout, as call chains can be as deep as the listing is long.
#pragma once

#include <vector>

#include "common/listing/listing.h"

namespace zant::listing {

// The rule a line calls (found again by name when the line's node was deleted and re-created), or
// null for a line that calls none.
RuleNode* callee_of(Listing& listing, const Line& line);

// Marks `start` and every rule reachable from it through rule-call lines.
void mark_reachable(Listing& listing, RuleNode& start);

// Clears every rule mark, then marks "Main Program" with what it reaches and, for each rule still
// unmarked in name order, what its calls reach (a rule calling itself gets its calls-itself flag).
// The rules left unmarked are the heads of the unreachable parts of the call graph.
void mark_called_rules(Listing& listing);

// The rules left unmarked, in name order.
std::vector<RuleNode*> unmarked_rules(Listing& listing);

// mark_called_rules, then the rules left unmarked.
std::vector<RuleNode*> never_called_rules(Listing& listing);

// Sets the use mark of every screen that a line of any rule (or of `extra`) shows, clearing the
// others, and returns the named screens left unmarked in index order.
std::vector<ScreenEntry*> never_shown_screens(Listing& listing,
                                              const std::vector<const Line*>& extra = {});

}  // namespace zant::listing
