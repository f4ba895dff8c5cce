/*
 * Unit tests of the debugger's decisions and helpers, run on listings built in memory. They cover
 * which command at which line swaps to the user's screen, the never-called-rule and
 * never-shown-screen analyses, the text a watch row shows, and the argument tail that starts the
 * editor. The fixtures build lines by hand from a line word and a payload, then pass them straight
 * to these functions. reset_debugger runs around each swap test so the shared debugger state
 * starts and ends at its defaults.
 */
#include "runtime/debugger/debugger.h"

#include <gtest/gtest.h>

#include "common/expr/compiler.h"
#include "common/expr/listing_scope.h"
#include "platform/process.h"
#include "runtime/debugger/debugger_windows.h"
#include "runtime/debugger/editor_return.h"

namespace zant::debugger {
namespace {

using runtime::DebugCommand;

// Which screen stays displayed when the run goes on: one line of each sort under each command.
class ScreenSwap : public ::testing::Test {
  protected:
    // Resetting first leaves options.swap at its default Smart, which the first table of cases
    // assumes.
    void SetUp() override {
        reset_debugger();
        rule_ = listing_.insert_rule("R");
    }
    // The tests change options.swap through the shared debugger_state(), so it is reset again for
    // whatever runs next.
    void TearDown() override { reset_debugger(); }

    // Compiles the text in editor mode against this listing; a kind of 0 means the text did not
    // compile. The returned kind goes into the line word and the compiled stream becomes the
    // line's code.
    listing::Line* code_line(const std::string& text) {
        expr::ListingScope scope(listing_);
        expr::Compiler compiler(expr::CompilerMode::Editor, scope);
        const int kind = compiler.compile_line(text, false);
        EXPECT_NE(kind, 0) << text;
        listing::Line* l = listing_.new_line(rule_);
        l->word = listing::make_line_word(listing::kPayloadCode, static_cast<uint8_t>(kind));
        l->code = listing_.make_code(compiler.stream());
        return l;
    }
    // Only the line's kind matters to the swap decision; the callee is a fresh rule "S".
    listing::Line* call_line() {
        listing::Line* l = listing_.new_line(rule_);
        l->word = listing::make_line_word(listing::kPayloadRule, listing::kLineCall);
        l->callee = listing_.insert_rule("S");
        return l;
    }
    // A dialog line on the fixture's own screen entry, the sort of line that writes to the screen.
    listing::Line* screen_line() {
        listing::Line* l = listing_.new_line(rule_);
        l->word = listing::make_line_word(listing::kPayloadScreen, listing::kLineDialog);
        l->screen = &screen_;
        return l;
    }

    listing::Listing listing_;
    listing::RuleNode* rule_ = nullptr;
    listing::ScreenEntry screen_;
};

// Under Smart, Trace keeps the debugger for lines that leave the screen alone (plain code, a table
// field, a call, an empty line). Step swaps for any non-empty line, and Run, RunEnd and ToHere
// swap even at an empty line.
TEST_F(ScreenSwap, SmartKeepsTheDebuggerOnlyWhenTracingLinesThatLeaveTheScreenAlone) {
    listing::Line* empty = listing_.new_line(rule_);
    listing::Line* plain = code_line("X := ABS(-1) + LENGTH(\"ab\")");
    listing::Line* table_field = code_line("X := @AMOUNT");
    listing::Line* screen_fn = code_line("X := INPUT(1, 1, 3, 0, 0)");
    listing::Line* call = call_line();
    listing::Line* dialog = screen_line();
    struct Case {
        listing::Line* line;
        DebugCommand command;
        bool swaps;
    } cases[] = {
        {plain, DebugCommand::Trace, false}, {table_field, DebugCommand::Trace, false},
        {call, DebugCommand::Trace, false},  {empty, DebugCommand::Trace, false},
        {empty, DebugCommand::Step, false},  {screen_fn, DebugCommand::Trace, true},
        {dialog, DebugCommand::Trace, true}, {plain, DebugCommand::Step, true},
        {call, DebugCommand::Step, true},    {dialog, DebugCommand::Step, true},
        {empty, DebugCommand::Run, true},    {plain, DebugCommand::RunEnd, true},
        {plain, DebugCommand::ToHere, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(swaps_to_user(*c.line, c.command), c.swaps)
            << static_cast<int>(c.command) << " " << listing::line_kind(c.line->word);
    }
    // Always swaps even where Smart would keep the debugger, and None keeps it even for a dialog
    // under Step or for Run.
    debugger_state().options.swap = SwapMode::Always;
    EXPECT_TRUE(swaps_to_user(*plain, DebugCommand::Trace));
    EXPECT_TRUE(swaps_to_user(*empty, DebugCommand::Trace));
    debugger_state().options.swap = SwapMode::None;
    EXPECT_FALSE(swaps_to_user(*dialog, DebugCommand::Step));
    EXPECT_FALSE(swaps_to_user(*empty, DebugCommand::Run));
}

// The analyses behind the unused rule and unused screen lists, on a listing built in memory.
class UnusedAnalyses : public ::testing::Test {
  protected:
    listing::RuleNode* rule(const std::string& name) { return listing_.insert_rule(name); }
    // Linking after the rule's current last line appends the call, so the rule's lines keep the
    // order in which the test adds them.
    void call(listing::RuleNode* from, listing::RuleNode* to) {
        listing::Line* l = listing_.new_line(from);
        l->word = listing::make_line_word(listing::kPayloadRule, listing::kLineCall);
        l->callee = to;
        listing_.link_line(l, listing::Listing::last_line(*from));
    }
    void show(listing::RuleNode* from, listing::ScreenEntry& screen) {
        listing::Line* l = listing_.new_line(from);
        l->word = listing::make_line_word(listing::kPayloadScreen, listing::kLineDisplay);
        l->screen = &screen;
        listing_.link_line(l, listing::Listing::last_line(*from));
    }
    std::vector<std::string> unused_rules() {
        std::vector<std::string> out;
        for (listing::RuleNode* r : never_called_rules(listing_)) out.emplace_back(r->name_view());
        return out;
    }

    listing::Listing listing_;
};

// Used is reached from Main Program, and A and B each have a caller besides themselves, so none of
// the three is listed. Self is called only by itself, so it is listed while Below, which Self
// calls, is not. Alone has no caller, and the deleted Gone is skipped. The self-call flag ends up
// on Self but not on Used, although Used also calls itself.
TEST_F(UnusedAnalyses, RulesCalledOnlyByThemselvesAreListedCirclesAndTheirCalleesAreNot) {
    listing::RuleNode* main = rule("Main Program");
    listing::RuleNode* used = rule("Used");
    call(main, used);
    call(used, used);
    listing::RuleNode* a = rule("A");
    listing::RuleNode* b = rule("B");
    call(a, b);
    call(b, a);
    listing::RuleNode* self = rule("Self");
    call(self, self);
    listing::RuleNode* below = rule("Below");
    call(self, below);
    rule("Alone");
    listing::RuleNode* gone = rule("Gone");
    gone->flags |= listing::kRuleDeleted;
    EXPECT_EQ(unused_rules(), (std::vector<std::string>{"Alone", "Self"}));
    EXPECT_NE(self->flags & listing::kRuleCallsItself, 0);
    EXPECT_EQ(used->flags & listing::kRuleCallsItself, 0);
}

// Each of the 20000 chained rules is reached from Main Program, so only Unused is listed; a walk
// taking one machine frame per call could run out of stack on this chain.
TEST_F(UnusedAnalyses, AChainLongerThanTheMachineStackIsFollowed) {
    listing::RuleNode* prev = rule("Main Program");
    for (int i = 0; i < 20000; ++i) {
        listing::RuleNode* next = rule("R" + std::to_string(i));
        call(prev, next);
        prev = next;
    }
    rule("Unused");
    EXPECT_EQ(unused_rules(), (std::vector<std::string>{"Unused"}));
}

// Later is listed before First because they follow the screen index order. The empty-named slot is
// not a screen, and ByOther counts as shown even though its rule Other is never called.
TEST_F(UnusedAnalyses, ScreensNoLineShowsAreListedInIndexOrder) {
    listing::RuleNode* main = rule("Main Program");
    listing::RuleNode* other = rule("Other");  // never called: its screen lines still count
    listing::ScreenEntry& shown = listing_.screens.append("Shown");
    listing::ScreenEntry& later = listing_.screens.append("Later");
    listing_.screens.append("");  // a free slot is no screen
    listing::ScreenEntry& by_other = listing_.screens.append("ByOther");
    listing_.screens.append("First");
    show(main, shown);
    show(other, by_other);
    (void)later;
    std::vector<std::string> names;
    for (listing::ScreenEntry* e : never_shown_screens(listing_)) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Later", "First"}));
}

// The width caps the whole row. At width 10, "S$: " and the two quotes leave 4 characters, giving
// "abcd"; at width 6 nothing of the string fits. A name longer than the width is cut to the width,
// so LONGNAME$ at width 8 shows "LONGNAME".
TEST(WatchText, NumbersAndStringsCutToTheRow) {
    struct Case {
        std::string expression;
        bool is_string;
        double number;
        std::string text;
        int width;
        std::string shown;
    } cases[] = {
        {"X", false, 2.5, "", 78, "X: 2.5"},           {"S$", true, 0, "abc", 78, "S$: \"abc\""},
        {"S$", true, 0, "abcdef", 10, "S$: \"abcd\""}, {"S$", true, 0, "abcdef", 6, "S$: \"\""},
        {"LONGNAME$", true, 0, "abc", 8, "LONGNAME"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(watch_text(c.expression, c.is_string, c.number, c.text, c.width), c.shown)
            << c.shown;
}

// split_tail parses the tail back into arguments. With the lcd flag, "-l" comes before the name,
// and a name holding spaces and quotes comes back as a single argument.
TEST(EditorTail, TheListingNameAfterTheLcdOptionAsSeparateArguments) {
    struct Case {
        std::string name;
        bool lcd;
        std::vector<std::string> argv;
    } cases[] = {
        {"KB.znt", false, {"KB.znt"}},
        {"KB.znt", true, {"-l", "KB.znt"}},
        {"C:\\MY KBS\\a \"b\".znt", true, {"-l", "C:\\MY KBS\\a \"b\".znt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::proc::split_tail(editor_tail(c.name, c.lcd)), c.argv) << c.name;
}

}  // namespace
}  // namespace zant::debugger
