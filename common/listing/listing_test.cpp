/*
 * Tests the in-memory listing pieces one at a time: the case-folding name order, the rule tree
 * with lazy deletion, marks and numbering, connectives derived from empty-line groups, the
 * one-based screen index, the variable table with its limits, and the zeroing node pool. Each test
 * builds its own objects, so no state is shared between them.
 */
#include "common/listing/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zant::listing {
namespace {

// Reduces a comparison result to -1, 0 or 1, so only its sign is checked.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(NameOrder, FoldsOnlyLettersAndSortsPrefixesFirst) {
    struct Case {
        std::string a, b;
        int expected;
    } cases[] = {
        {"main program", "MAIN PROGRAM", 0},
        {"Main Program", "mAIN pROGRAM", 0},
        {"ABC", "ABCD", -1},
        {"abcd", "ABC", 1},
        {"a", "B", -1},
        // '_' (0x5F) lies between 'Z' (0x5A) and 'a': only a-z fold, so "_" sorts after "z".
        {"_", "z", 1},
        {"[", "a", 1},  // 0x5B against 'A' (0x41) after folding
        // Bytes above 127 compare unsigned, and accented letters are not folded.
        {"\x82", "Z", 1},
        {"\x82", "\x90", -1},
    };
    // Each pair is checked both ways, so swapping the names must flip the expected sign.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " vs " + c.b);
        EXPECT_EQ(sign(compare_names(c.a, c.b)), c.expected);
        EXPECT_EQ(sign(compare_names(c.b, c.a)), -c.expected);
    }
}

// Collects names in walk order, which is name order; passing false also lists lazily deleted
// rules.
std::vector<std::string> rule_names(Listing& l, bool skip_deleted = true) {
    std::vector<std::string> out;
    l.rules.walk([&](RuleNode& r) { out.emplace_back(r.name_view()); }, skip_deleted);
    return out;
}

TEST(RuleTree, KeepsNameOrderWhateverTheInsertionOrder) {
    Listing l;
    // Enough names in a scrambled order to exercise every rebalancing case.
    std::vector<std::string> expected;
    for (int i = 0; i < 500; ++i) {
        // 7919 is prime and shares no factor with 500, so k runs through every value from 0 to 499
        // exactly once, e.g. i=1 gives 419 and i=2 gives 338.
        const int k = (i * 7919) % 500;
        ASSERT_NE(l.insert_rule("r" + std::to_string(k)), nullptr);
    }
    for (int i = 0; i < 500; ++i) expected.push_back("r" + std::to_string(i));
    // The expected order comes from compare_names itself, so prefixes sort first: r1, r10, r100
    // ... r109 come before r11.
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return compare_names(a, b) < 0; });
    EXPECT_EQ(rule_names(l), expected);
    for (const std::string& n : expected) EXPECT_TRUE(l.found(l.find_rule(n))) << n;
}

TEST(RuleTree, NamesDifferingInCaseAreOneRuleWithTheLatestSpelling) {
    Listing l;
    RuleNode* a = l.insert_rule("main program");
    // Inserting an existing name in another case returns the same node and takes the new spelling,
    // so the count stays at 1.
    RuleNode* b = l.insert_rule("MAIN PROGRAM");
    RuleNode* c = l.insert_rule("Main Program");
    EXPECT_EQ(a, b);
    EXPECT_EQ(b, c);
    EXPECT_EQ(c->name_view(), "Main Program");
    EXPECT_EQ(l.rule_count(), 1u);
    EXPECT_EQ(l.find_main_rule(), c);
}

TEST(RuleTree, DeletionIsLazyAndReinsertionRevivesTheNode) {
    Listing l;
    RuleNode* r = l.insert_rule("Check Age");
    l.link_line(l.new_line(r), nullptr);
    l.insert_rule("Other");
    l.delete_rule("check age");

    // A miss is not null but a node that found() rejects, with no lines and an empty name.
    RuleNode* miss = l.find_rule("Check Age");
    EXPECT_FALSE(l.found(miss));
    EXPECT_EQ(miss->lines, nullptr);
    EXPECT_EQ(miss->name_view(), "");
    EXPECT_EQ(rule_names(l), std::vector<std::string>{"Other"});
    EXPECT_EQ(rule_names(l, false), (std::vector<std::string>{"Check Age", "Other"}));

    // Reinsertion reuses the deleted node, now undeleted and renamed, and its earlier line is
    // gone.
    RuleNode* again = l.insert_rule("CHECK age");
    EXPECT_EQ(again, r);
    EXPECT_FALSE(again->deleted());
    EXPECT_EQ(again->name_view(), "CHECK age");
    EXPECT_EQ(again->lines, nullptr);
}

TEST(RuleTree, MarksAndNumbers) {
    Listing l;
    for (const char* n : {"b", "a", "c"}) l.insert_rule(n);
    // All three marks become 1 and b is cleared, so inverting leaves only b marked while a and c
    // become 0.
    l.rules.set_marks(1);
    l.find_rule("b")->mark = 0;
    l.rules.invert_marks();
    EXPECT_EQ(l.find_rule("a")->mark, 0);
    EXPECT_EQ(l.find_rule("b")->mark, 1);
    uint16_t n = 0;
    // Numbers follow walk order a, b, c, so number 2 is c and 3 lies past the end.
    l.rules.walk([&](RuleNode& r) { r.number = n++; });
    EXPECT_EQ(l.rule_by_number(2)->name_view(), "c");
    EXPECT_FALSE(l.found(l.rule_by_number(3)));
}

// Lines A, B, empty, C, D get If, And, none, Or, And; leading empty lines do not make Or.
TEST(Connectives, GroupsAreSeparatedByEmptyLines) {
    struct Case {
        std::string shape;  // x = line with a payload, . = empty line
        std::vector<uint8_t> expected;
    } cases[] = {
        {"xx.xx", {kConnIf, kConnAnd, kConnNone, kConnOr, kConnAnd}},
        {"..xx", {kConnNone, kConnNone, kConnIf, kConnAnd}},
        {"x..x.", {kConnIf, kConnNone, kConnNone, kConnOr, kConnNone}},
        {".", {kConnNone}},
    };
    static const uint8_t code[] = {1, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Listing l;
        RuleNode* r = l.insert_rule("R");
        Line* prev = nullptr;
        for (char ch : c.shape) {
            Line* line = l.new_line(r);
            if (ch == 'x') {
                line->code = code;
                line->word = make_line_word(kPayloadCode, kLineCondition);
            }
            // Connectives read from anywhere are not trusted.
            line->word = with_connective(line->word, kConnOr);
            l.link_line(line, prev);
            prev = line;
        }
        // In "x..x." the first payload line is If and the empty lines are None; the next payload
        // line follows a gap after an earlier group, so it is Or, and the trailing empty line is
        // None.
        recompute_connectives(*r);
        std::vector<uint8_t> got;
        for (Line* line = r->lines; line != nullptr; line = line->next) {
            got.push_back(connective(line->word));
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ScreenIndex, NumbersAreOneBasedWithZeroAsFirstAndAPlaceholderPastTheEnd) {
    ScreenIndex index;
    // An empty index answers even 0 and 1 with the placeholder rather than null.
    EXPECT_TRUE(index.is_placeholder(index.by_number(0)));
    EXPECT_TRUE(index.is_placeholder(index.by_number(1)));
    index.append("Start");
    index.append("Help");
    // Number 0 is read as the first screen, and any number past the last, up to 0xFFFF, yields the
    // placeholder.
    EXPECT_EQ(index.by_number(0)->name, "Start");
    EXPECT_EQ(index.by_number(1)->name, "Start");
    EXPECT_EQ(index.by_number(2)->name, "Help");
    EXPECT_EQ(index.by_number(3)->name, "<<NULL SCREEN>>");
    EXPECT_EQ(index.by_number(0xFFFF)->name, "<<NULL SCREEN>>");
    EXPECT_EQ(index.find("HELP"), index.by_number(2));
    EXPECT_EQ(index.find("nothing"), nullptr);
}

TEST(Variables, CreationNumbersInOrderAndFindsByAnyCase) {
    Listing l;
    CreateResult a = l.create_variable("AGE", kVarNumber);
    ASSERT_EQ(a.message, 0);
    EXPECT_TRUE(a.created);
    // Dimensions 10 and 3 make the string an array, with the array bit set and 10 x 3 = 30
    // elements.
    CreateResult n = l.create_variable("NAME$", kVarString, 10, 3);
    ASSERT_EQ(n.message, 0);
    EXPECT_EQ(n.variable->number(), 1);
    EXPECT_TRUE(n.variable->created_since_load());
    EXPECT_EQ(n.variable->type, kVarString | kVarArrayBit);
    EXPECT_EQ(n.variable->element_count(), 30u);

    // Creating again under another case returns the existing variable, keeps its number 0 and
    // reports created as false.
    CreateResult again = l.create_variable("age", kVarNumber);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.variable->number(), 0);
    EXPECT_EQ(l.find_variable("Name$"), &l.variables[1]);
    EXPECT_EQ(l.find_variable("missing"), nullptr);
    EXPECT_EQ(l.variable_name(1), "NAME$");
    EXPECT_EQ(l.variable_name(2), "");
}

TEST(Variables, TheTableStopsBeforeNumbersWrap) {
    Listing l;
    // Filling the table up to kMaxVariables succeeds, with numbers 0 to kMaxVariables - 1.
    for (uint32_t i = 0; i < kMaxVariables; ++i) {
        ASSERT_EQ(l.create_variable("V" + std::to_string(i), kVarNumber).message, 0) << i;
    }
    EXPECT_EQ(l.variables.back().number(), kMaxVariables - 1);
    // One more is refused with message 188 and no variable, and the count stays at the limit.
    CreateResult over = l.create_variable("ONE MORE", kVarNumber);
    EXPECT_EQ(over.message, 188);
    EXPECT_EQ(over.variable, nullptr);
    EXPECT_EQ(l.variable_count(), kMaxVariables);
}

TEST(Variables, StorageIsCountedWithoutWrapping) {
    Variable v;
    v.type = kVarNumber | kVarArrayBit;
    v.dim1 = 65535;
    v.dim2 = 65535;
    v.dim3 = 2;
    // 65535 x 65535 x 2 is about 8.6 billion, which is beyond 32 bits, so element_count must not
    // wrap and the storage exceeds kMaxStorageBytes.
    EXPECT_EQ(v.element_count(), uint64_t{65535} * 65535 * 2);
    EXPECT_GT(v.storage_bytes(), kMaxStorageBytes);
    v.dim2 = 0;  // absent dimensions are left out of the product
    EXPECT_EQ(v.element_count(), 65535u * 2);
    Variable s;
    s.type = kVarString;
    EXPECT_EQ(s.storage_bytes(), 81u);
}

TEST(NodePool, HandsOutZeroedMemoryAndGivesLargeRequestsBack) {
    NodePool pool;
    // A zero-size request returns null without counting as out of memory.
    EXPECT_EQ(pool.allocate(0), nullptr);
    EXPECT_FALSE(pool.out_of_memory());
    auto* small = static_cast<uint8_t*>(pool.allocate(100));
    ASSERT_NE(small, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(small[i], 0);
    auto* large = static_cast<uint8_t*>(pool.allocate(1 << 20));
    ASSERT_NE(large, nullptr);
    // The 1 MiB block counts toward bytes_in_use, and clear brings the total back to 0.
    EXPECT_GE(pool.bytes_in_use(), size_t{1} << 20);
    pool.clear();
    EXPECT_EQ(pool.bytes_in_use(), 0u);

    pool.set_limit(1000);
    EXPECT_NE(pool.allocate(512), nullptr);
    // With a limit of 1000, the first 512 bytes fit but a second 512 would reach 1024, so it fails
    // and sets the out-of-memory flag.
    EXPECT_EQ(pool.allocate(512), nullptr);
    EXPECT_TRUE(pool.out_of_memory());
}

}  // namespace
}  // namespace zant::listing
