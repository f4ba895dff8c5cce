// Reachability through call lines.
#include "common/listing/call_graph.h"

namespace zant::listing {

// Only lines whose payload kind is a rule call have a callee. When the stored node is flagged
// deleted, the name is looked up again, and the result is null unless a rule that is not deleted
// has that name.
RuleNode* callee_of(Listing& listing, const Line& l) {
    if (payload_kind(l.word) != kPayloadRule || l.callee == nullptr) return nullptr;
    RuleNode* r = l.callee;
    if (!r->deleted()) return r;
    RuleNode* found = listing.find_rule(r->name_view());
    return listing.found(found) ? found : nullptr;
}

// Uses an explicit stack instead of recursion. Each rule is marked before it is pushed, so it is
// pushed at most once and a cycle ends.
void mark_reachable(Listing& listing, RuleNode& start) {
    std::vector<RuleNode*> stack{&start};
    start.mark = 1;
    while (!stack.empty()) {
        RuleNode* r = stack.back();
        stack.pop_back();
        for (Line* l = r->lines; l != nullptr; l = l->next) {
            RuleNode* callee = callee_of(listing, *l);
            if (callee != nullptr && callee->mark == 0) {
                callee->mark = 1;
                stack.push_back(callee);
            }
        }
    }
}

// The walk visits rules in name order. For an unmarked rule, only its callees are marked, never
// the rule itself. For example, if B calls C and neither is reachable from Main, B's turn marks C,
// C is then skipped, and B is left unmarked as the head. Rules already marked are skipped, so they
// never get the calls-itself flag here.
void mark_called_rules(Listing& listing) {
    listing.rules.set_marks(0);
    RuleNode* main = listing.find_main_rule();
    if (listing.found(main)) mark_reachable(listing, *main);
    listing.rules.walk([&](RuleNode& r) {
        if (r.mark != 0) return;
        for (Line* l = r.lines; l != nullptr; l = l->next) {
            RuleNode* callee = callee_of(listing, *l);
            if (callee == nullptr) continue;
            if (callee == &r) {
                r.flags |= kRuleCallsItself;
            } else if (callee->mark == 0) {
                mark_reachable(listing, *callee);
            }
        }
    });
}

// Collects rules in the tree's walk (name) order.
std::vector<RuleNode*> unmarked_rules(Listing& listing) {
    std::vector<RuleNode*> out;
    listing.rules.walk([&](RuleNode& r) {
        if (r.mark == 0) out.push_back(&r);
    });
    return out;
}

std::vector<RuleNode*> never_called_rules(Listing& listing) {
    mark_called_rules(listing);
    return unmarked_rules(listing);
}

// All use marks are cleared first, so a mark left by an earlier call cannot hide a screen. Screens
// with an empty name are never reported.
std::vector<ScreenEntry*> never_shown_screens(Listing& listing,
                                              const std::vector<const Line*>& extra) {
    for (ScreenEntry& e : listing.screens.entries()) e.use_mark = 0;
    auto mark = [](const Line& l) {
        if (payload_kind(l.word) == kPayloadScreen && l.screen != nullptr) l.screen->use_mark = 1;
    };
    listing.rules.walk([&](RuleNode& r) {
        for (const Line* l = r.lines; l != nullptr; l = l->next) mark(*l);
    });
    for (const Line* l : extra) mark(*l);
    std::vector<ScreenEntry*> out;
    for (ScreenEntry& e : listing.screens.entries()) {
        if (e.use_mark == 0 && !e.name.empty()) out.push_back(&e);
    }
    return out;
}

}  // namespace zant::listing
