// The in-memory listing shared by both programs: rules (a name tree of RuleNodes, each with its
// lines), variables (a name tree of VarNodes over the variable table) and the screen index that
// lines refer to. The Listing owns every object; nothing is freed one by one, everything goes at
// reset().
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/listing/name_tree.h"
#include "common/listing/node_pool.h"
#include "common/listing/screen_index.h"

namespace zant::listing {

// Names typed into the editor's 68-column fields; longer names would overflow the display caches.
constexpr size_t kMaxNameLength = 68;
// Variable numbers sit in bits 1-15 of a 16-bit word; 32767 and above would wrap.
constexpr uint16_t kMaxVariables = 32767;
// Value storage of all variables together; larger dimensions are refused instead of wrapping.
constexpr uint64_t kMaxStorageBytes = uint64_t{256} << 20;
// A string variable's buffer: 80 characters and the NUL.
constexpr uint64_t kStringBytes = 81;

constexpr std::string_view kMainRuleName = "Main Program";

// Which program's loading rules apply (the runtime adds an empty line after every rule; the editor
// keeps rules exactly as stored and clears the run-time parts of variable records).
enum class Flavor : uint8_t { Runtime, Editor };

// ---- Rules -------------------------------------------------------------------------------------

// Rule flag bits. Bit 15 (the tree colour in the original layout) is never stored: the tree keeps
// its colour elsewhere, and the file holds 0 there. Bits 0-8 are carried unchanged.
constexpr uint16_t kRuleStopHere = 0x4000;       // debugger stops at the next line of this rule
constexpr uint16_t kRuleDeleted = kNodeDeleted;  // 0x2000: look-ups treat the rule as absent
constexpr uint16_t kRuleCallsItself = 0x1000;    // unreachable from "Main Program", calls itself
constexpr uint16_t kRuleSingle = 0x0800;         // remembers its result
constexpr uint16_t kRuleResultMask = 0x0600;     // remembered result: 0 none, 1 true, 2 false
constexpr int kRuleResultShift = 9;
constexpr uint16_t kRuleColourBit = 0x8000;

struct Line;

struct RuleNode : NameNode {
    Line* lines = nullptr;  // first line, or null when the rule has no line list
};

// ---- Lines -------------------------------------------------------------------------------------

// Line word: bits 0-4 payload kind, 5-9 line kind, 10 breakpoint, 11-12 status, 13-15 connective.
enum PayloadKind : uint8_t {
    kPayloadNone = 0,
    kPayloadScreen = 1,
    kPayloadCode = 6,  // 2-5 are read and stored like 6
    kPayloadRule = 7,
};

enum LineKind : uint8_t {
    kLineNul = 0,
    kLineDialog = 1,
    kLineMenu = 2,
    kLinePrint = 3,
    kLineHelp = 4,
    kLineDisplay = 5,
    kLineCondition = 6,
    kLineCall = 7,
    kLineAssign = 8,
    kLineWhile = 9,
    kLineBackTo = 10,
    kLineZap = 11,
    kLineNot = 12,
    kLineSingle = 13,
    kLineMulti = 14,
};
constexpr int kLineKindCount = 15;

enum Connective : uint8_t { kConnNone = 0, kConnIf = 1, kConnAnd = 2, kConnOr = 3 };

enum LineStatus : uint8_t { kStatusNotEvaluated = 0, kStatusTrue = 1, kStatusFalse = 2 };

// The seven-character labels under which both programs show line kinds, and the connective names.
inline constexpr std::array<std::string_view, kLineKindCount> kLineKindLabels = {
    "[ nul ]", "[Dialg]", "[Menu ]", "[Print]", "[Help ]", "[Dsply]", "[Expr ]", "       ",
    "[Expr ]", "While  ", "BackTo ", "Zap    ", "Not    ", "Single ", "Multi  ",
};
inline constexpr std::array<std::string_view, 4> kConnectiveLabels = {"[-]", "If ", "And", "Or "};

constexpr uint16_t kWordPayloadMask = 0x001F;
constexpr uint16_t kWordKindMask = 0x03E0;
constexpr uint16_t kWordBreakpoint = 0x0400;
constexpr uint16_t kWordStatusMask = 0x1800;
constexpr uint16_t kWordConnectiveMask = 0xE000;

constexpr uint8_t payload_kind(uint16_t word) {
    return static_cast<uint8_t>(word & kWordPayloadMask);
}
constexpr uint8_t line_kind(uint16_t word) {
    return static_cast<uint8_t>((word & kWordKindMask) >> 5);
}
constexpr bool breakpoint(uint16_t word) { return (word & kWordBreakpoint) != 0; }
constexpr uint8_t line_status(uint16_t word) {
    return static_cast<uint8_t>((word & kWordStatusMask) >> 11);
}
constexpr uint8_t connective(uint16_t word) {
    return static_cast<uint8_t>((word & kWordConnectiveMask) >> 13);
}
constexpr uint16_t make_line_word(uint8_t payload, uint8_t kind) {
    return static_cast<uint16_t>((payload & 0x1F) | ((kind & 0x1F) << 5));
}
constexpr uint16_t with_connective(uint16_t word, uint8_t conn) {
    return static_cast<uint16_t>((word & ~kWordConnectiveMask) | ((conn & 7) << 13));
}
constexpr uint16_t with_status(uint16_t word, uint8_t status) {
    return static_cast<uint16_t>((word & ~kWordStatusMask) | ((status & 3) << 11));
}
// Payload kinds 2-6 all carry compiled code.
constexpr bool is_code_payload(uint8_t payload) {
    return payload != kPayloadNone && payload != kPayloadScreen && payload != kPayloadRule;
}
// Whether a line with this payload kind may have this line kind (screen lines 1-5, expression
// lines 6 and 8, rule calls 7 and 9-14).
constexpr bool valid_kinds(uint8_t payload, uint8_t kind) {
    if (payload == kPayloadNone) return true;
    if (payload == kPayloadScreen) return kind >= kLineDialog && kind <= kLineDisplay;
    if (payload == kPayloadRule)
        return kind == kLineCall || (kind >= kLineWhile && kind <= kLineMulti);
    return kind == kLineCondition || kind == kLineAssign;
}

// One line of a rule. Exactly one payload pointer is set for a line with a payload, chosen by the
// payload kind of its word; a line with none is empty.
struct Line {
    uint16_t word = 0;
    // Screen lines: the screen number the line was read with. A line whose number lies past the end
    // of the screen index shows the placeholder but keeps this number, and saving writes it back.
    uint16_t screen_number = 0;
    ScreenEntry* screen = nullptr;  // payload kind 1
    RuleNode* callee = nullptr;     // payload kind 7: the called rule (found again by its name)
    // Payload kinds 2-6: a CodeBlock, a 16-bit little-endian byte count followed by that many bytes
    // of tokens. The bytes are owned by the listing (pool or a loaded file image).
    const uint8_t* code = nullptr;
    RuleNode* owner = nullptr;
    Line* prev = nullptr;
    Line* next = nullptr;

    bool empty() const { return screen == nullptr && callee == nullptr && code == nullptr; }
    uint16_t code_length() const { return code ? get_u16(code) : 0; }
    // The token bytes of a code line (empty for other lines).
    std::span<const uint8_t> code_tokens() const {
        return code ? std::span<const uint8_t>(code + 2, code_length())
                    : std::span<const uint8_t>();
    }

  private:
    static uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
};

// Recomputes the connectives of a rule's lines: the first line with a payload gets If, later ones
// And, and a line with a payload that follows empty lines (after the first one with a payload) Or.
// Empty lines get none.
void recompute_connectives(RuleNode& rule);

// ---- Variables ---------------------------------------------------------------------------------

constexpr uint8_t kVarString = 1;
constexpr uint8_t kVarNumber = 2;
constexpr uint8_t kVarArrayBit = 0x80;

// A record of the variable table, indexed by variable number.
struct Variable {
    uint8_t type = 0;  // kVarString or kVarNumber, plus kVarArrayBit for arrays; 0 = empty slot
    uint16_t dim1 = 0, dim2 = 0, dim3 = 0;  // 0 = dimension absent; an array exactly when dim1 != 0
    uint16_t extra = 0;                     // carried from file to memory and back unchanged
    uint16_t number_word = 0;  // bits 1-15 the number; bit 0 (editor) created since the load
    uint8_t* value = nullptr;  // run-time storage, owned by the runtime

    uint16_t number() const { return number_word >> 1; }
    bool created_since_load() const { return (number_word & 1) != 0; }
    bool is_array() const { return dim1 != 0; }
    bool is_string() const { return (type & ~kVarArrayBit) == kVarString; }
    // Elements of an array (the product of the present dimensions); 1 for a scalar.
    uint64_t element_count() const;
    // Bytes of value storage: 81 per string, 8 per number, 8 per numeric array element and 4 per
    // string array element (a reference to a buffer taken on first use).
    uint64_t storage_bytes() const;
};

struct VarNode : NameNode {
    // Index of the variable's record in the variable table; -1 for the not-found node and deleted
    // variables.
    int32_t var = -1;
};

// ---- The listing -------------------------------------------------------------------------------

// Result of creating a variable from the compiler.
struct [[nodiscard]] CreateResult {
    uint16_t message = 0;  // 0, or 188 when memory ran out or the table is full
    Variable* variable = nullptr;
    bool created = false;  // false when the name was already a variable
};

class Listing {
  public:
    Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // Discards everything: trees, variable table, screen index, pool, file images and name.
    void reset();
    // Discards the rules and variables (with the pool and file images) but keeps the screen index,
    // which is loaded before the listing, and the file name.
    void clear_rules_and_variables();

    // ---- Rules
    // The rule of that name, or the not-found node (rules.nil()) when absent or deleted.
    RuleNode* find_rule(std::string_view name) { return rules.find(name); }
    bool found(const RuleNode* node) const { return node != rules.nil(); }
    // Inserts a rule under a copy of the name (or returns the existing one, undeleted and with the
    // name as given). Null when memory ran out.
    RuleNode* insert_rule(std::string_view name);
    // Deletes a rule lazily: it stays in the tree, flagged, with its lines dropped.
    void delete_rule(std::string_view name);
    // Counts the rules that are not deleted.
    size_t rule_count() const;
    // The rule whose number field equals `number` among the rules that are not deleted, or nil.
    RuleNode* rule_by_number(uint16_t number);
    // Looks up "Main Program" into main_rule.
    RuleNode* find_main_rule();

    // ---- Lines
    // A new empty line owned by `owner`, not linked yet. Null when memory ran out.
    Line* new_line(RuleNode* owner);
    // Links `line` after `after`, or first in its rule when `after` is null.
    void link_line(Line* line, Line* after);
    // Unlinks a line from its rule (its memory stays in the pool until reset).
    void unlink_line(Line* line);
    // Copies a token stream into a new CodeBlock. Null when memory ran out.
    const uint8_t* make_code(std::span<const uint8_t> tokens);
    // The last line of a rule, or null.
    static Line* last_line(const RuleNode& rule);

    // ---- Variables
    // The variable of that name, or null.
    Variable* find_variable(std::string_view name);
    VarNode* find_var_node(std::string_view name) { return vars.find(name); }
    Variable* variable(uint16_t number) {
        return number < variables.size() ? &variables[number] : nullptr;
    }
    size_t variable_count() const { return variables.size(); }
    // Creates a variable with the next free number (marked as created since the load), or returns
    // the existing one of that name. The name's validity is the caller's check. Pointers into the
    // variable table stay valid until the next variable is created.
    CreateResult create_variable(std::string_view name, uint8_t type, uint16_t dim1 = 0,
                                 uint16_t dim2 = 0, uint16_t dim3 = 0);
    // The name of the variable with that number, or empty when none has it.
    std::string_view variable_name(uint16_t number) const;
    // The variable tree node of each number, built lazily; rebuilt after creations.
    const std::vector<VarNode*>& var_nodes_by_number() const;

    NodePool pool;
    NameTree<RuleNode> rules;
    NameTree<VarNode> vars;
    std::vector<Variable> variables;  // the variable table
    ScreenIndex screens;
    std::string file_name;  // the listing file last loaded, as given
    RuleNode* main_rule = nullptr;
    Line* current_line = nullptr;  // of the debugger or the editor
    std::string default_screen;    // the editor's default screen (by name), empty for none
    // Loaded file images: names of rules and variables, and CodeBlocks read from a file, point into
    // them, so the bytes must stay where they are while the listing lives.
    std::vector<std::vector<uint8_t>> images;

  private:
    mutable std::vector<VarNode*> by_number_;
    mutable bool by_number_valid_ = false;
    friend class ListingLoader;
};

// Checks the token stream of one CodeBlock read from a file against the listing it belongs to
// (variable numbers and kinds, function indexes, constants ending inside the block, the closing
// TK_END). The expression code provides it; the loader calls it for every code line it reads, with
// the variable table already complete, and refuses the file when it returns false.
using CodeValidator = bool (*)(const Listing& listing, std::span<const uint8_t> tokens);

}  // namespace zant::listing
