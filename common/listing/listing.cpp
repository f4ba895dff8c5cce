// Rules, lines and variables of the listing, and the name order both programs share.
#include "common/listing/listing.h"

#include <cstring>

#include "common/messages/toolkit.h"

namespace zant::listing {

// Compares names case-insensitively by folding ASCII lowercase to uppercase, and returns the
// difference of the first bytes that differ after folding. Equal 8-byte blocks are skipped whole.
// A block that differs falls through to the byte loop, which finds the exact byte. A byte pair
// that differs only in case continues the scan. For example, "abc" against "ABD" gives 'C' - 'D' =
// -1. Because letters fold upward, "A_" sorts after "AB", since '_' (95) is greater than 'B' (66).
int compare_names(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    for (;;) {
        // Bytes that are equal as they stand are equal folded too; skip them a word at a time.
        while (i + 8 <= n) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) break;
            i += 8;
        }
        while (i < n && a[i] == b[i]) ++i;
        if (i == n) break;
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
        if (x != y) return x - y;
        ++i;
    }
    // The shorter name ends with its NUL, which sorts before every other byte.
    if (a.size() == b.size()) return 0;
    // The shorter name is a folded prefix of the longer one, and the result is the longer name's
    // next byte, unfolded. For example, "AB" against "ABC" gives -67.
    return a.size() < b.size() ? -static_cast<unsigned char>(b[n])
                               : static_cast<unsigned char>(a[n]);
}

// For example, a rule whose lines are code, code, empty, code, empty gets If, And, none, Or, none.
// Empty lines before the first line with a payload do not open a gap, so the first such line is
// always If.
void recompute_connectives(RuleNode& rule) {
    bool seen_payload = false;
    bool gap = false;
    for (Line* l = rule.lines; l != nullptr; l = l->next) {
        if (l->empty()) {
            l->word = with_connective(l->word, kConnNone);
            if (seen_payload) gap = true;
            continue;
        }
        uint8_t conn = kConnAnd;
        if (!seen_payload) {
            conn = kConnIf;
        } else if (gap) {
            conn = kConnOr;
        }
        l->word = with_connective(l->word, conn);
        seen_payload = true;
        gap = false;
    }
}

// Absent dimensions (0) are left out of the product. It is computed in 64 bits, so even 65535
// cubed cannot overflow.
uint64_t Variable::element_count() const {
    if (!is_array()) return 1;
    uint64_t n = dim1;
    if (dim2 != 0) n *= dim2;
    if (dim3 != 0) n *= dim3;
    return n;
}

// An empty slot, or a record with only the array bit set, needs no storage. For example, a 10 by
// 20 string array takes 200 * 4 = 800 bytes.
uint64_t Variable::storage_bytes() const {
    if ((type & ~kVarArrayBit) == 0) return 0;
    if (!is_array()) return is_string() ? kStringBytes : 8;
    return element_count() * (is_string() ? 4 : 8);
}

Listing::Listing() { reset(); }

void Listing::reset() {
    clear_rules_and_variables();
    screens.clear();
    file_name.clear();
    default_screen.clear();
}

// `main_rule` is set to the tree's nil node, not null, so `found()` stays meaningful. The
// by-number cache is dropped because its nodes lived in the pool just cleared.
void Listing::clear_rules_and_variables() {
    rules.clear();
    vars.clear();
    variables.clear();
    pool.clear();
    images.clear();
    main_rule = rules.nil();
    current_line = nullptr;
    by_number_.clear();
    by_number_valid_ = false;
}

// `find_any` also returns deleted nodes, so re-inserting a deleted rule revives the same node.
// Lines that still point at it therefore find it again. The copy overwrites the stored name's case
// with the spelling given.
RuleNode* Listing::insert_rule(std::string_view name) {
    RuleNode* node = rules.find_any(name);
    if (node != rules.nil()) {
        // Equal names have equal lengths, so the new form fits where the old one was.
        std::memcpy(node->name, name.data(), name.size());
        node->flags &= static_cast<uint16_t>(~kRuleDeleted);
        return node;
    }
    node = pool.make<RuleNode>();
    char* copy = node ? pool.copy_string(name) : nullptr;
    if (copy == nullptr) return nullptr;
    node->name = copy;
    node->name_len = static_cast<uint16_t>(name.size());
    rules.link(node);
    return node;
}

// `find` skips deleted rules, so deleting twice does nothing. The dropped lines stay in the pool
// until reset.
void Listing::delete_rule(std::string_view name) {
    RuleNode* node = rules.find(name);
    if (node == rules.nil()) return;
    node->flags |= kRuleDeleted;
    node->lines = nullptr;
}

// Walks the whole tree on every call. The `const_cast` is needed only because `walk` is not const.
size_t Listing::rule_count() const {
    size_t n = 0;
    const_cast<NameTree<RuleNode>&>(rules).walk([&n](RuleNode&) { ++n; });
    return n;
}

// Keeps the first match in walk order; later rules with the same number are ignored.
RuleNode* Listing::rule_by_number(uint16_t number) {
    RuleNode* hit = rules.nil();
    rules.walk([&](RuleNode& r) {
        if (hit == rules.nil() && r.number == number) hit = &r;
    });
    return hit;
}

RuleNode* Listing::find_main_rule() {
    main_rule = find_rule(kMainRuleName);
    return main_rule;
}

Line* Listing::new_line(RuleNode* owner) {
    Line* line = pool.make<Line>();
    if (line != nullptr) line->owner = owner;
    return line;
}

// `line->owner` must already be set (`new_line` does it), and `after` must be a line of that same
// rule.
void Listing::link_line(Line* line, Line* after) {
    RuleNode* rule = line->owner;
    if (after == nullptr) {
        line->prev = nullptr;
        line->next = rule->lines;
        if (rule->lines != nullptr) rule->lines->prev = line;
        rule->lines = line;
        return;
    }
    line->prev = after;
    line->next = after->next;
    if (after->next != nullptr) after->next->prev = line;
    after->next = line;
}

// A line without a predecessor replaces the rule's head only when it really is the head. Clearing
// `current_line` keeps the debugger or editor from pointing at a line that is no longer in any
// rule.
void Listing::unlink_line(Line* line) {
    if (line->prev != nullptr) {
        line->prev->next = line->next;
    } else if (line->owner != nullptr && line->owner->lines == line) {
        line->owner->lines = line->next;
    }
    if (line->next != nullptr) line->next->prev = line->prev;
    line->prev = line->next = nullptr;
    if (current_line == line) current_line = nullptr;
}

// The count is stored in 16 bits, little-endian, so more than 65535 tokens cannot be represented.
// For example, 300 tokens give the header bytes 2C 01.
const uint8_t* Listing::make_code(std::span<const uint8_t> tokens) {
    if (tokens.size() > 0xFFFF) return nullptr;
    auto* block = static_cast<uint8_t*>(pool.allocate(tokens.size() + 2));
    if (block == nullptr) return nullptr;
    block[0] = static_cast<uint8_t>(tokens.size());
    block[1] = static_cast<uint8_t>(tokens.size() >> 8);
    if (!tokens.empty()) std::memcpy(block + 2, tokens.data(), tokens.size());
    return block;
}

Line* Listing::last_line(const RuleNode& rule) {
    Line* l = rule.lines;
    while (l != nullptr && l->next != nullptr) l = l->next;
    return l;
}

// A negative index marks the not-found node or a deleted variable.
Variable* Listing::find_variable(std::string_view name) {
    VarNode* node = vars.find(name);
    if (node == vars.nil() || node->var < 0) return nullptr;
    return &variables[static_cast<size_t>(node->var)];
}

// The table limit is checked before any node is allocated, so a full table leaves the tree
// unchanged. A deleted node is revived with a fresh number at the end of the table. The array bit
// comes from `dim1` alone, whatever the caller's type says. Bit 0 of the number word marks the
// variable as created since the load; for example, number 5 is stored as 11.
CreateResult Listing::create_variable(std::string_view name, uint8_t type, uint16_t dim1,
                                      uint16_t dim2, uint16_t dim3) {
    VarNode* node = vars.find_any(name);
    if (node != vars.nil() && !node->deleted() && node->var >= 0) {
        return {0, &variables[static_cast<size_t>(node->var)], false};
    }
    if (variables.size() >= kMaxVariables) return {ui::msg::kOutOfMemory, nullptr, false};
    if (node == vars.nil()) {
        node = pool.make<VarNode>();
        char* copy = node ? pool.copy_string(name) : nullptr;
        if (copy == nullptr) return {ui::msg::kOutOfMemory, nullptr, false};
        node->name = copy;
        node->name_len = static_cast<uint16_t>(name.size());
        vars.link(node);
    } else {
        std::memcpy(node->name, name.data(), name.size());
        node->flags &= static_cast<uint16_t>(~kNodeDeleted);
    }
    const auto number = static_cast<uint16_t>(variables.size());
    Variable v;
    v.type = static_cast<uint8_t>((type & ~kVarArrayBit) | (dim1 != 0 ? kVarArrayBit : 0));
    v.dim1 = dim1;
    v.dim2 = dim2;
    v.dim3 = dim3;
    v.number_word = static_cast<uint16_t>((number << 1) | 1);
    variables.push_back(v);
    node->var = number;
    by_number_valid_ = false;
    return {0, &variables.back(), true};
}

// The cache is rebuilt when marked invalid or when the table size has changed. Numbers that no
// node claims stay null.
const std::vector<VarNode*>& Listing::var_nodes_by_number() const {
    if (!by_number_valid_ || by_number_.size() != variables.size()) {
        by_number_.assign(variables.size(), nullptr);
        const_cast<NameTree<VarNode>&>(vars).walk([this](VarNode& n) {
            if (n.var >= 0 && static_cast<size_t>(n.var) < by_number_.size())
                by_number_[n.var] = &n;
        });
        by_number_valid_ = true;
    }
    return by_number_;
}

// An empty view means that no node holds this number.
std::string_view Listing::variable_name(uint16_t number) const {
    const auto& nodes = var_nodes_by_number();
    if (number >= nodes.size() || nodes[number] == nullptr) return {};
    return nodes[number]->name_view();
}

}  // namespace zant::listing
