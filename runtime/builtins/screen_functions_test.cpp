// Screens and the screen, keyboard and system built-ins in whole runs: knowledge bases with
// screens are compiled, saved with their screen file and run by zantrd's start-up with a key
// script, as a user runs them; single built-ins are also called directly.
#include "runtime/builtins/screen_functions.h"

#include <gtest/gtest.h>
#include <unistd.h>  // access

#include <string>
#include <string_view>
#include <vector>

#include "common/expr/compiler.h"
#include "common/expr/functions.h"
#include "common/expr/listing_scope.h"
#include "common/listing/listing_file.h"
#include "common/screens/screen_file.h"
#include "common/ui/ui.h"
#include "platform/dos.h"
#include "platform/env.h"
#include "platform/mem.h"
#include "platform/testing.h"
#include "runtime/builtins/db_functions.h"
#include "runtime/builtins/library.h"
#include "runtime/core/builtin_handlers.h"
#include "runtime/core/executor.h"
#include "runtime/core/runtime_errors.h"
#include "runtime/core/value_stack.h"
#include "runtime/program/startup.h"
#include "runtime/screens/screen_runtime.h"
#include "runtime/table/engine.h"
#include "tests/support/builtins_test_support.h"
#include "tests/support/rule_text.h"

namespace zant::builtins {
namespace {

using screens::FieldType;

// Values the replaced SEED handler has received, in order; each SEED(x) in a rule appends x.
std::vector<double> g_seen;

// w and h are sizes in cells; write_kb stores them as w-1 and h-1.
struct FieldText {
    FieldType type;
    int x, y, w, h;
    std::string expr;  // empty for Menu fields
    std::vector<std::string> choices = {};
    uint16_t flags = 0;
    uint8_t precision = 0;
    std::vector<uint8_t> stored = {};  // when not empty: the code as stored, instead of expr's
};
struct Label {
    int x, y;
    std::string text;
};
// The default rect is the whole 80-by-25 screen.
struct ScreenText {
    std::string name;
    screens::ScreenKind kind;
    std::vector<Label> labels;
    std::vector<FieldText> fields;
    screens::ScreenRect rect = {0, 0, 79, 24};
};
using test::RuleText;  // with screen lines: "Dialog S", "Menu S", "Print S", "Help S", "Display S"

// Bits of a field's flags word, as write_kb stores it in the field head.
constexpr uint16_t kValidateTime = 2 << 3;
constexpr uint16_t kValidateDate = 1 << 3;
constexpr uint16_t kNecessary = 1;

// Writes name.znt and name.scr as the editor would save them.
void write_kb(const std::string& name, const std::vector<RuleText>& rules,
              const std::vector<ScreenText>& screen_texts = {}) {
    // Fields and rules are compiled with one scope, so a variable has the same number in both. The
    // table arrays are declared first, which makes N$, T$, L and D variables 0-3.
    listing::Listing l;
    expr::ListingScope scope(l);
    expr::Compiler compiler(expr::CompilerMode::Editor, scope);
    builtins::testing::declare_table_arrays(l);
    screens::ScreenFile file(l.screens);
    ASSERT_EQ(file.open_index(name + ".znt", true), screens::ScreenStatus::Ok);
    for (const ScreenText& s : screen_texts) {
        // The canvas is filled first, and the labels are then written into it character by
        // character.
        screens::Canvas canvas;
        canvas.fill();
        for (const Label& t : s.labels) {
            for (size_t i = 0; i < t.text.size(); ++i) {
                canvas.set_ch(t.x + static_cast<int>(i), t.y, static_cast<uint8_t>(t.text[i]));
            }
        }
        screens::FieldTable table;
        for (const FieldText& f : s.fields) {
            // Fields go into the table in list order, and the list order is also the order the
            // screen draws them.
            screens::ScreenField& sf = table.fields[static_cast<size_t>(table.count++)];
            sf.head = {static_cast<uint8_t>(f.x),
                       static_cast<uint8_t>(f.y),
                       static_cast<uint8_t>(f.w - 1),
                       static_cast<uint8_t>(f.h - 1),
                       f.precision,
                       f.type,
                       0x70,
                       0x1F,
                       f.flags};
            std::vector<uint8_t> code = f.stored;
            // Stored bytes take the place of compiled code; a field with an empty expression, such
            // as a Menu item, gets no code.
            if (code.empty() && !f.expr.empty()) {
                std::string text = f.expr;
                ASSERT_EQ(compiler.compile_field(text, static_cast<int>(f.type)), 1)
                    << f.expr << ": " << compiler.error().text;
                code.assign(compiler.stream().begin(), compiler.stream().end());
            }
            sf.payload = screens::make_payload(f.type, code, f.choices);
        }
        const screens::WriteResult w =
            file.write_screen(s.name, s.kind, s.rect, canvas, table, false);
        ASSERT_EQ(w.status, screens::ScreenStatus::Ok);
    }
    // Turns a rule line beginning with a screen keyword into a screen-payload line that points at
    // the named screen. Returning false leaves every other line to add_rules.
    const test::OtherLine screen_line = [&](listing::Line& line, const std::string& text) {
        static constexpr std::pair<std::string_view, uint8_t> kScreenLines[] = {
            {"Dialog ", listing::kLineDialog},
            {"Menu ", listing::kLineMenu},
            {"Print ", listing::kLinePrint},
            {"Help ", listing::kLineHelp},
            {"Display ", listing::kLineDisplay}};
        for (const auto& [prefix, kind] : kScreenLines) {
            if (!text.starts_with(prefix)) continue;
            line.word = listing::make_line_word(listing::kPayloadScreen, kind);
            line.screen = file.find(text.substr(prefix.size()));
            // A screen name that write_kb did not write fails here.
            EXPECT_NE(line.screen, nullptr) << text;
            return true;
        }
        return false;
    };
    // add_rules returns an empty text on success and an error text otherwise.
    ASSERT_EQ(test::add_rules(l, compiler, rules, screen_line), "");
    listing::Encoded e = listing::encode_listing(l);
    file.close(true);
    ASSERT_EQ(plat::dos::write_file_safely(name + ".znt", e.bytes), plat::dos::kOk);
}

class ScreenRun : public ::testing::Test {
  protected:
    // Starts each run from the library and table handlers only, with saved screens and settings
    // reset, then replaces SEED with the recording handler. MenuChoices calls this again for each
    // case.
    void SetUp() override {
        g_seen.clear();
        runtime::clear_builtin_handlers();
        runtime::reset_runtime_errors();
        ui::reset();
        install_library_handlers();
        table::install_table_handlers();
        table::engine_reset();
        reset_screen_functions();
        const std::optional<uint16_t> seed = expr::find_function("SEED");
        ASSERT_TRUE(seed.has_value());
        runtime::set_builtin_handler(*seed, [] {
            g_seen.push_back(runtime::pop_number());
            runtime::push_number(1);
        });
    }

    // Runs kb with the key script; the harness stays for the assertions.
    int run(const std::vector<RuleText>& rules, const std::vector<ScreenText>& screens,
            const std::string& keys = "") {
        plat::testing::HarnessOptions o;
        o.keys = keys;
        // The old harness is destroyed before the new one is made, so two never exist together.
        harness_.reset();
        harness_ = std::make_unique<plat::testing::Harness>(o);
        write_kb("kb", rules, screens);
        runtime::StartupConsole console{[](std::string_view) {},
                                        [this](std::string_view t) { err_ += t; }};
        // Returns zantrd_main's exit code; error output collects in err_.
        return runtime::zantrd_main(std::vector<std::string>{"kb"}, console);
    }
    std::string file_text(const std::string& name) {
        auto f = plat::dos::read_file(name);
        // A missing file reads as "<missing>", so a comparison fails visibly.
        return f.ok() ? std::string(f.value.begin(), f.value.end()) : std::string("<missing>");
    }

    std::unique_ptr<plat::testing::Harness> harness_;
    std::string err_;
};

const ScreenText kAsk{
    "Ask",
    screens::ScreenKind::Dialog,
    {{2, 2, "Name:"}, {2, 3, "Age:"}},
    {{FieldType::Input, 10, 2, 10, 1, "NAME$"}, {FieldType::Input, 10, 3, 5, 1, "AGE"}}};
// AGE has precision 1, so 42 shows as 42.0.
const ScreenText kShow{"Show",
                       screens::ScreenKind::Display,
                       {{0, 10, "You are"}},
                       {{FieldType::Output, 8, 10, 10, 1, "NAME$"},
                        {FieldType::Output, 20, 10, 6, 1, "AGE", {}, 0, 1}}};

TEST_F(ScreenRun, DialogInputsReachVariablesAndALaterDisplay) {
    // Bob fills NAME$; Tab moves to AGE; 42 and Enter end the dialog. The q then ends the Display
    // and becomes KBlast, giving 'q' after 42 and len("Bob") = 3.
    EXPECT_EQ(run({{"Main Program",
                    {"Dialog Ask", "SEED(AGE)", "SEED(LENGTH(NAME$))", "Display Show",
                     "SEED(KBlast())"}}},
                  {kAsk, kShow}, "Bob{Tab}42{Enter}q"),
              0);
    EXPECT_EQ(g_seen, (std::vector<double>{42, 3, 'q'}));
    EXPECT_EQ(harness_->row(10), "You are Bob         42.0");
}

TEST_F(ScreenRun, EscLeavesAnInputWithItsOldValue) {
    // Esc in the field: the termination prompt; any other key goes on, the field keeps "Ann".
    run({{"Main Program", {"NAME$ := \"Ann\"", "Dialog Ask", "SEED(LENGTH(NAME$))"}}}, {kAsk},
        "Zed{Esc}x{Enter}{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{3}));
}

TEST_F(ScreenRun, TextLongerThanItsFieldIsCutToTheField) {
    // Typing B at the end of the full 10-wide field does not lengthen it, so NAME$ comes back 10
    // long.
    run({{"Main Program", {"NAME$ := REPEAT$(\"A\", 80)", "Dialog Ask", "SEED(LENGTH(NAME$))"}}},
        {kAsk}, "{End}B{Enter}{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{10}));
}

TEST_F(ScreenRun, EscTwiceEndsTheProgramWithExitCodeZero) {
    // The second Esc answers the termination prompt and ends the process, so the run is checked in
    // a child process by EXPECT_EXIT.
    EXPECT_EXIT(run({{"Main Program", {"Dialog Ask", "SEED(1)"}}}, {kAsk}, "{Esc}{Esc}"),
                ::testing::ExitedWithCode(0), "");
}

// The MenuReturn field binds CHOICE; the four Menu items are numbered from 0 in list order.
const ScreenText kMenu{"Fruit",
                       screens::ScreenKind::Menu,
                       {{5, 5, "Apple"}, {5, 6, "Banana"}, {5, 7, "Cherry"}, {5, 8, "Blueberry"}},
                       {{FieldType::MenuReturn, 0, 0, 1, 1, "CHOICE"},
                        {FieldType::Menu, 4, 5, 12, 1, ""},
                        {FieldType::Menu, 4, 6, 12, 1, ""},
                        {FieldType::Menu, 4, 7, 12, 1, ""},
                        {FieldType::Menu, 4, 8, 12, 1, ""}}};

TEST_F(ScreenRun, MenuChoices) {
    struct Case {
        const char* keys;
        double start;
        double chosen;
    } cases[] = {
        {"{Enter}", 0, 0},      {"{Down}{Down}{Enter}", 0, 2}, {"c{Enter}", 0, 2},
        {"bb{Enter}", 0, 3},  // the second "b" moves on to the next item starting with B
        {"{Enter}", 99, 3},   // past the last item: starts on the last
        {"{Up}{Enter}", -1, 2},
    };
    for (const Case& c : cases) {
        // Each case resets handlers and state before running its own listing.
        SetUp();
        run({{"Main Program",
              {"CHOICE := " + std::to_string(static_cast<int>(c.start)), "Menu Fruit",
               "SEED(CHOICE)"}}},
            {kMenu}, c.keys);
        EXPECT_EQ(g_seen, (std::vector<double>{c.chosen})) << c.keys;
    }
}

// The Radio field is three rows tall, one per label. The Toggle field cycles through red, green
// and blue.
const ScreenText kOptions{"Options",
                          screens::ScreenKind::Dialog,
                          {{14, 2, "Small"}, {14, 3, "Medium"}, {14, 4, "Large"}},
                          {{FieldType::Radio, 10, 2, 4, 3, "SIZE"},
                           {FieldType::Check, 10, 6, 3, 1, "GIFT"},
                           {FieldType::Toggle, 10, 8, 6, 1, "COLOUR$", {"red", "green", "blue"}},
                           {FieldType::Check, 10, 10, 3, 1, "N"}}};

TEST_F(ScreenRun, RadioCheckAndToggle) {
    // Down twice picks row 2 and space checks GIFT. Right twice from green wraps through blue to
    // red. N, set to 5, comes back as 1 from its check field.
    run({{"Main Program",
          {"GIFT := 0", "COLOUR$ := \"green\"", "N := 5", "Dialog Options", "SEED(SIZE)",
           "SEED(GIFT)", "SEED(COLOUR$ = \"red\")", "SEED(N)"}}},
        {kOptions}, "{Down}{Down}{Tab} {Tab}{Right}{Right}{Tab}{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{2, 1, 1, 1}));
    EXPECT_EQ(harness_->ch(11, 4), 0x07);  // the bullet on the chosen row
    EXPECT_EQ(harness_->ch(11, 6), 0xFB);  // the check mark
}

TEST_F(ScreenRun, RadioHotKeyAndOutOfRangeValue) {
    // -1 selects the last row; "s" finds "Small" (searching from the row after the current one).
    run({{"Main Program", {"SIZE := -1", "Dialog Options", "SEED(SIZE)"}}}, {kOptions},
        "m{Tab}{Tab}{Tab}{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{1}));
}

TEST_F(ScreenRun, ValidationOfDateTimeAndNecessaryFields) {
    const ScreenText form{"Form",
                          screens::ScreenKind::Dialog,
                          {},
                          {{FieldType::Input, 1, 1, 8, 1, "TM$", {}, kValidateTime},
                           {FieldType::Input, 1, 2, 8, 1, "DT$", {}, kValidateDate},
                           {FieldType::Input, 1, 3, 8, 1, "RQ$", {}, kNecessary}}};
    // Midnight is a time; 25:00 is not and is edited again; a blank date passes; the necessary
    // field refuses to finish until it has a value.
    run({{"Main Program",
          {"X := ERwatch(0)", "Dialog Form", "SEED(TM$ = \"0:00\")", "SEED(DT$ = \"00/00/00\")",
           "SEED(RQ$ = \"x\")"}}},
        {form}, "25:00{Enter}{Home}{Del*8}0:00{Enter}00/00/00{Enter}{Enter}x{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{1, 1, 1}));
}

TEST_F(ScreenRun, NumberTooWideForItsFieldShowsAsterisks) {
    // Nine digits cannot fit five cells, so the field shows five asterisks.
    run({{"Main Program", {"X := 123456789", "Display Wide"}}},
        {{"Wide", screens::ScreenKind::Display, {}, {{FieldType::Output, 0, 0, 5, 1, "X"}}}}, "q");
    EXPECT_EQ(harness_->row(0), "*****");
}

TEST_F(ScreenRun, PaintingNeverWritesToTableFields) {
    // An Input field bound to a field of a table without a current record: painting the screen
    // must not append records.
    const ScreenText rec{
        "Rec", screens::ScreenKind::Display, {}, {{FieldType::Input, 0, 0, 10, 1, "@$NAME"}}};
    // The three SEEDs record creating the table, opening it and a record count of 0 after two
    // paints.
    run({{"Main Program",
          {"X := ERwatch(0)", "N$[0] := \"NAME\"", "T$[0] := \"C\"", "L[0] := 10", "D[0] := 0",
           "SEED(DBmkdbf(\"t\", 1, N$[#], T$[#], L[#], D[#]))", "SEED(DBusedbf(\"t\") > 0)",
           "Display Rec", "Display Rec", "SEED(DBreccount())"}}},
        {rec}, "ab");
    EXPECT_EQ(g_seen, (std::vector<double>{1, 1, 0}));
}

// The field at column 7 overwrites the label's trailing spaces; precision 2 shows 1 as 1.00.
const ScreenText kReport{"Report",
                         screens::ScreenKind::Print,
                         {{0, 0, "Total:   "}, {3, 2, "end"}},
                         {{FieldType::Output, 7, 0, 6, 1, "X", {}, 0, 2}}};

TEST_F(ScreenRun, PrintScreensAppendToTheOutputFile) {
    run({{"Main Program",
          {"X := OUTPUT(\"out.txt\")", "X := 1", "Print Report", "X := 2", "Print Report"}}},
        {kReport});
    // Each Print appends every row of the screen, ending each row with CR LF, and keeps the empty
    // middle row as an empty line.
    EXPECT_EQ(file_text("out.txt"), "Total: 1.00\r\n\r\n   end\r\nTotal: 2.00\r\n\r\n   end\r\n");
}

TEST_F(ScreenRun, PrintToPrnGoesToThePrinterSink) {
    // With no OUTPUT call, the default destination PRN ends up in PRINTER.OUT under the harness.
    run({{"Main Program", {"X := 3", "Print Report"}}}, {kReport});
    EXPECT_EQ(file_text("PRINTER.OUT"), "Total: 3.00\r\n\r\n   end\r\n");
}

TEST_F(ScreenRun, PrintDestinationThatCannotBeOpenedIsError502) {
    // The directory nodir does not exist, so opening the destination fails with kErrPrinterOpen.
    run({{"Main Program", {"X := ERwatch(0)", "X := OUTPUT(\"nodir\\out.txt\")", "Print Report"}}},
        {kReport});
    EXPECT_EQ(runtime::last_error().number, runtime::kErrPrinterOpen);
}

// The print-out fits the stream's buffer, so a device that takes nothing fails when it is closed.
TEST_F(ScreenRun, PrintDeviceThatTakesNothingIsError504) {
    // Skipped where /dev/full cannot be written to.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    run({{"Main Program", {"X := ERwatch(0)", "X := OUTPUT(\"/dev/full\")", "Print Report"}}},
        {kReport});
    EXPECT_EQ(runtime::last_error().number, runtime::kErrPrinterClose);
}

TEST_F(ScreenRun, HelpScreenOnF1AndInsideInput) {
    const ScreenText help{"Helpful", screens::ScreenKind::Help, {{0, 20, "HELP TEXT"}}, {}};
    // F1 shows the help screen over the dialog; any key closes it; the dialog goes on.
    run({{"Main Program",
          {"Help Helpful", "Dialog Ask", "SEED(AGE)", "X := INPUT(0, 15, 5, 0, 7)", "SEED(X)"}}},
        {kAsk, help}, "{F1}{Dump}x{Tab}12{Enter}{F1}{Dump}y34{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{12, 34}));
    const auto dumps = harness_->dumps();
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_NE(dumps[0].find("HELP TEXT"), std::string::npos);
    EXPECT_NE(dumps[1].find("HELP TEXT"), std::string::npos);
    EXPECT_EQ(harness_->row(20), "");  // the help screen is gone again
}

TEST_F(ScreenRun, LoadscrInsideAnExpressionKeepsTheExpression) {
    const ScreenText shown{"Shown",
                           screens::ScreenKind::Dialog,
                           {{0, 0, "shown"}},
                           {{FieldType::Output, 0, 1, 3, 1, "Y"}},
                           {0, 0, 9, 1}};
    // The successful LOADSCR yields 1, so X is 6; a screen that does not exist yields 0. The
    // 10-wide screen drawn at 10, 5 shifts its rows 10 columns right.
    run({{"Main Program",
          {"Y := 7", "X := LOADSCR(\"Shown\", 10, 5) + 5", "SEED(X)",
           "X := LOADSCR(\"None\", -1, -1)", "SEED(X)"}}},
        {shown});
    EXPECT_EQ(g_seen, (std::vector<double>{6, 0}));
    EXPECT_EQ(harness_->row(5), "          shown");
    EXPECT_EQ(harness_->row(6), "          7");
}

TEST_F(ScreenRun, LoadscrInAFieldOfAnotherScreenLeavesItsFieldsAlone) {
    // The outer screen's second field is drawn after the first one ran a whole screen of its own.
    const ScreenText inner{
        "Inner", screens::ScreenKind::Dialog, {{0, 20, "inner"}}, {}, {0, 20, 9, 0}};
    const ScreenText outer{"Outer",
                           screens::ScreenKind::Display,
                           {},
                           {{FieldType::Output, 0, 0, 3, 1, "LOADSCR(\"Inner\", -1, -1) + 1"},
                            {FieldType::Output, 0, 1, 5, 1, "Y$"},
                            {FieldType::Input, 0, 2, 5, 1, "Z$"}}};
    run({{"Main Program", {"Y$ := \"outer\"", "Z$ := \"abc\"", "Display Outer"}}}, {inner, outer},
        "q");
    // The first field runs Inner, which returns 1, plus 1; Inner's label lands on its own rect row
    // 20.
    EXPECT_EQ(harness_->row(0), "2");
    EXPECT_EQ(harness_->row(1), "outer");
    EXPECT_EQ(harness_->row(2), "abc");
    EXPECT_EQ(harness_->row(20), "inner");
}

TEST_F(ScreenRun, AScreenWithADamagedFieldExpressionIsNotShownAndTheRunGoesOn) {
    // Stored field code the evaluator cannot run; the run must go on past the screen line, as it
    // does for a screen whose cells are damaged, instead of ending with "Corrupted listing!".
    using namespace expr;
    const struct {
        const char* what;
        std::vector<uint8_t> code;
    } cases[] = {
        {"function index past the table", {TK_FUNC, 200, 0, TK_LPAREN, TK_RPAREN, TK_END}},
        {"variable number past the table", {TK_NUMVAR, 0x34, 0x12, TK_END}},
        {"string array read as a number", {TK_NUMVAR, 0, 0, TK_END}},
        {"array without its subscripts", {TK_NUMARRAY, 2, 0, TK_END}},
        {"no end mark", {TK_NUMVAR, 4, 0, TK_ADD, TK_NUMVAR, 4, 0}},
        {"text constant running past the block", {TK_STRING, 'a', 'b'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        // The good field draws first, so only a check of every field keeps the bad one out.
        const ScreenText shown{"Shown",
                               screens::ScreenKind::Display,
                               {{0, 12, "shown"}},
                               {{FieldType::Output, 0, 13, 6, 1, "AGE"},
                                {FieldType::Output, 0, 14, 6, 1, "AGE", {}, 0, 0, c.code}}};
        const ScreenText asked{"Asked",
                               screens::ScreenKind::Dialog,
                               {{0, 15, "asked"}},
                               {{FieldType::Input, 0, 16, 6, 1, "AGE", {}, 0, 0, c.code}}};
        // Variables 0-3 are the arrays N$, T$, L and D; AGE is variable 4.
        EXPECT_EQ(run({{"Main Program",
                        {"AGE := 5", "Display Shown", "SEED(1)", "Dialog Asked",
                         "SEED(LOADSCR(\"Shown\", 0, 0))", "SEED(AGE)"}}},
                      {shown, asked}, "q"),
                  0);
        EXPECT_EQ(g_seen, (std::vector<double>{1, 0, 5}));
        EXPECT_EQ(harness_->row(12), "");
        EXPECT_EQ(harness_->row(15), "");
    }
}

TEST_F(ScreenRun, F1DoesNothingWithHelpSwitchedOff) {
    const ScreenText help{"Helpful", screens::ScreenKind::Help, {{0, 20, "HELP TEXT"}}, {}};
    // With help off, F1 is ignored, the dump holds no help text, and Tab with 5 still fills AGE.
    run({{"Main Program", {"Help Helpful", "X := HELP(0)", "Dialog Ask", "SEED(AGE)"}}},
        {kAsk, help}, "{F1}{Dump}{Tab}5{Enter}");
    EXPECT_EQ(g_seen, (std::vector<double>{5}));
    ASSERT_EQ(harness_->dumps().size(), 1u);
    EXPECT_EQ(harness_->dumps()[0].find("HELP TEXT"), std::string::npos);
}

TEST_F(ScreenRun, PokeIntoTheTextScreenAndPeekBack) {
    // The two POKEs put A and B in the first two cells of row 0, and PEEK and PEEKW read the same
    // values back.
    run({{"Main Program",
          {"X := CLS()", "X := POKE(47104, 0, 65)", "X := POKEW(47104, 2, 7*256+66)",
           "SEED(PEEK(47104, 0))", "SEED(PEEKW(47104, 2))", "SEED(PEEK(64, 73))"}}},
        {});
    EXPECT_EQ(g_seen, (std::vector<double>{65, 7 * 256 + 66, 3}));
    EXPECT_EQ(harness_->row(0), "AB");
}

TEST_F(ScreenRun, LoadChainsToAListingFoundThroughZant) {
    plat::testing::HarnessOptions o;
    harness_ = std::make_unique<plat::testing::Harness>(o);
    ASSERT_EQ(plat::dos::mkdir("LIB"), plat::dos::kOk);
    // second is written under LIB, and bad.znt is two bytes with no listing magic. ZANT lists a
    // missing directory before LIB.
    write_kb("LIB\\second", {{"Main Program", {"SEED(ERnum())", "SEED(3)"}}});
    ASSERT_EQ(plat::dos::write_file_safely("bad.znt", std::vector<uint8_t>{'n', 'o'}),
              plat::dos::kOk);
    plat::env::set("ZANT", "C:\\NONE;C:\\LIB");
    // LOAD("bad") yields 0. The second LOAD finds second.znt in C:\LIB through ZANT after its
    // extension is forced to .znt; from then on only the chained listing's SEEDs record, so
    // SEED(99) never runs.
    write_kb("kb", {{"Main Program",
                     {"X := ERwatch(0)", "X := OUTPUT(\"a\")", "X := 1 / 0", "SEED(LOAD(\"bad\"))",
                      "SEED(LOAD(\"C:\\ELSEWHERE\\second.lst\"))", "SEED(99)"}}});
    runtime::StartupConsole console{[](std::string_view) {}, [](std::string_view) {}};
    EXPECT_EQ(runtime::zantrd_main(std::vector<std::string>{"kb"}, console), 0);
    // The bad file is refused and the run goes on; the chained listing starts with no last error
    // and the print destination "PRN" again.
    EXPECT_EQ(g_seen, (std::vector<double>{0, 0, 3}));
    EXPECT_EQ(runtime::screen_settings().print_destination, "PRN");
}

TEST_F(ScreenRun, QuitEndsWithExitCodeOne) {
    // QUIT exits with code 1 before SEED(1); it runs in a child process.
    EXPECT_EXIT(run({{"Main Program", {"X := QUIT()", "SEED(1)"}}}, {}),
                ::testing::ExitedWithCode(1), "");
}

TEST_F(ScreenRun, InitResetsEveryVariable) {
    // INIT zeroes A, empties B$ and clears ARR's element, so every SEED gives 0.
    run({{"Main Program",
          {"A := 5", "B$ := \"x\"", "ARR[2] := 4", "X := INIT()", "SEED(A)", "SEED(LENGTH(B$))",
           "SEED(ARR[2])"}}},
        {});
    EXPECT_EQ(g_seen, (std::vector<double>{0, 0, 0}));
}

TEST_F(ScreenRun, KeyFunctions) {
    run({{"Main Program",
          {"SEED(KBwait(50))", "SEED(KBread())", "SEED(KBlast())", "SEED(KBwait(1000))",
           "X := KBclear()", "SEED(KBlast())"}}},
        {}, "a{Wait 300}bc");
    // KBwait(50) makes no step; "b" comes during the steps of KBwait(1000); KBclear drops "c"
    // if it is waiting.
    EXPECT_EQ(g_seen, (std::vector<double>{0, 'a', 'a', 'b', 0}));
}

// --- drawing, called directly ---

using testing::call;
using testing::N;
using testing::T;

// Handlers are called directly through a harness, with no listing or start-up.
class Drawing : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_screen_functions();
        ui::reset();
    }
    plat::testing::Harness harness_;
};

TEST_F(Drawing, DisplayEscapesScrollAndTrailingBackslash) {
    // "ab\" ends in a lone backslash, written as itself. \r returns to column 0 for X, and \t
    // moves from column 1 to 8 for Y.
    call(fn_cls, {});
    EXPECT_EQ(call(fn_display, {T("ab\\")}).number, 1);
    EXPECT_EQ(harness_.row(0), "ab\\");
    call(fn_display, {T("\\rX\\tY\\n")});
    EXPECT_EQ(harness_.row(0), "Xb\\     Y");
    EXPECT_EQ(output_position().x, 0);
    EXPECT_EQ(output_position().y, 1);
    // At 78, 24, "1" and "2" fill the last two cells; the wrap scrolls the screen up, so they end
    // on row 23 and "3" starts row 24.
    call(fn_gotoxy, {N(78), N(24)});
    call(fn_display, {T("123")});
    EXPECT_EQ(harness_.row(23), std::string(78, ' ') + "12");
    EXPECT_EQ(harness_.row(24), "3");
    EXPECT_EQ(harness_.row(0), "");  // the first row scrolled away
}

TEST_F(Drawing, PositionsOutsideTheScreen) {
    // Column 80 and row 25 are off the screen, and a zero-size FILL at 79, 24 reaches that one
    // corner cell.
    EXPECT_EQ(call(fn_gotoxy, {N(80), N(0)}).number, 0);
    EXPECT_EQ(call(fn_attrxy, {N(0), N(25)}).number, 0);
    EXPECT_EQ(call(fn_charxy_str, {N(80), N(0)}).text, "");
    call(fn_cls, {});
    call(fn_fill, {N(79), N(24), N(0), N(0), T("Z")});
    EXPECT_EQ(call(fn_charxy_str, {N(79), N(24)}).text, "Z");
    EXPECT_EQ(call(fn_attrxy, {N(79), N(24)}).number, 7);
}

TEST_F(Drawing, RectanglesAreCutAtTheEdges) {
    call(fn_cls, {});
    // A width of 65535 from column 10 is cut at column 79: 70 stars. The INVERSE covers columns
    // 0..1 of row 1 only.
    EXPECT_EQ(call(fn_fill, {N(10), N(0), N(65535), N(0), T("*")}).number, 1);
    EXPECT_EQ(harness_.row(0), std::string(10, ' ') + std::string(70, '*'));
    EXPECT_EQ(call(fn_fill, {N(0), N(0), N(79), N(24), T("")}).number, 0);
    call(fn_inverse, {N(0), N(1), N(1), N(0)});
    EXPECT_EQ(harness_.attr(0, 1), 0x07 ^ 0x7F);
    EXPECT_EQ(harness_.attr(2, 1), 0x07);
    // The arguments are x 5, y 2, w 0, h 0, attr 0x1E, mask 0x0F, so the cell becomes 0x07 kept
    // plus 0x10 from attr.
    call(fn_paint, {N(5), N(2), N(0), N(0), N(0x1E), N(0x0F)});
    EXPECT_EQ(harness_.attr(5, 2), 0x17);
}

TEST_F(Drawing, BoxAtTheCornerIsThreeByThree) {
    call(fn_cls, {});
    // The box asked for at 78, 23 is moved to 77, 22 and shrunk to 3 by 3; column 76 is untouched.
    call(fn_box, {N(78), N(23), N(10), N(10), N(7), N(0)});
    EXPECT_EQ(harness_.ch(77, 22), 0xDA);
    EXPECT_EQ(harness_.ch(79, 24), 0xD9);
    EXPECT_EQ(harness_.ch(76, 22), ' ');
    // The double frame at 0, 0 with w 4 and h 2 has its corners at (0, 0) and (4, 2).
    call(fn_box, {N(0), N(0), N(4), N(2), N(7), N(1)});
    EXPECT_EQ(harness_.ch(0, 0), 201);
    EXPECT_EQ(harness_.ch(4, 2), 188);
}

TEST_F(Drawing, SavedScreensAndZeroWidthInputs) {
    // Ten saves fill the stack and the eleventh returns 0; ten restores empty it and the next
    // returns 0.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(call(fn_pushscr, {}).number, 1);
    EXPECT_EQ(call(fn_pushscr, {}).number, 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(call(fn_popscr, {}).number, 1);
    EXPECT_EQ(call(fn_popscr, {}).number, 0);
    EXPECT_EQ(call(fn_input, {N(0), N(0), N(0), N(0), N(5)}).number, 0);
    // INPUT at x 77 and INPUT$ at x 79 are both left width 0, so they return 0 and an empty string
    // without editing.
    EXPECT_EQ(call(fn_input, {N(77), N(0), N(5), N(0), N(5)}).number, 0);
    EXPECT_EQ(call(fn_input_str, {N(0), N(0), N(0), T("x")}).text, "");
    EXPECT_EQ(call(fn_input_str, {N(79), N(0), N(5), T("x")}).text, "");
}

TEST_F(Drawing, OutputNameIsCutTo79Characters) {
    // 80 characters are cut to 79, and the following empty name leaves them in place.
    call(fn_output, {T(std::string(80, 'a'))});
    EXPECT_EQ(runtime::screen_settings().print_destination, std::string(79, 'a'));
    call(fn_output, {T("")});
    EXPECT_EQ(runtime::screen_settings().print_destination, std::string(79, 'a'));
}

TEST_F(Drawing, BeepAndPause) {
    call(fn_beep, {N(440), N(100)});
    call(fn_pause, {N(250)});
    // The harness records the beep's 100 ms and the pause's 250 ms as sleeps, in call order.
    EXPECT_EQ(harness_.sleeps(), (std::vector<uint32_t>{100, 250}));
}

}  // namespace
}  // namespace zant::builtins
