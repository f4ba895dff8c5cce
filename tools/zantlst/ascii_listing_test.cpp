/*
 * Tests the ASCII listing conversion by importing text into a fresh in-memory listing and screen
 * file, then checking the rules, lines, variables and screens built, the text exported back, what
 * the UI was asked, and the status returned for damaged input. The fixture rebuilds the listing
 * and its screen file before every import, since read_ascii_listing needs a cleared listing and a
 * screen file on new, empty storage. RecordingUi keeps every compile problem and report, and
 * answers corrections from a queue in order, then as Esc. Most tests round-trip: the export must
 * equal the imported text byte for byte.
 */
#include "tools/zantlst/ascii_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zant::editor {
namespace {

// Ends every line with CR LF, the line end write_ascii_listing produces, so an expected export can
// be compared as one string; {"a", "b"} gives "a\r\nb\r\n".
std::string crlf(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (auto l : lines) {
        out.append(l);
        out.append("\r\n");
    }
    return out;
}

// A listing and its screen file in memory, with verbs to import and export.
class AsciiListingTest : public ::testing::Test {
  protected:
    void SetUp() override { fresh(); }

    // The screen file is built over kb->screens, so the listing must be made first; memory storage
    // keeps every test off the disk. The ASSERT only leaves fresh() on failure, not the calling
    // test.
    void fresh() {
        kb = std::make_unique<listing::Listing>();
        file = std::make_unique<screens::ScreenFile>(kb->screens);
        ASSERT_EQ(file->attach(std::make_unique<screens::MemoryStorage>()),
                  screens::ScreenStatus::Ok);
    }

    class RecordingUi : public AsciiListingUi {
      public:
        // Every problem is recorded before it is answered, so a corrected line and an abandoned
        // one both show in problems; once the queue is empty the answer is nullopt, which the
        // reader treats as Esc.
        std::optional<std::string> correct(const CompileProblem& p) override {
            problems.push_back(p);
            if (corrections.empty()) return std::nullopt;
            std::string c = corrections.front();
            corrections.erase(corrections.begin());
            return c;
        }
        void report(uint16_t message, int line) override { reports.push_back({message, line}); }
        std::vector<CompileProblem> problems;
        std::vector<std::string> corrections;
        std::vector<std::pair<uint16_t, int>> reports;
    };

    // Starts from a fresh listing and screen file each time, while options persist: a test can set
    // strip_unused_vars before the import and read emit_screen_codes, which the reader sets from
    // the screens header, after it.
    AsciiStatus import(std::string_view text) {
        fresh();
        return read_ascii_listing(text, *kb, *file, options, ui);
    }
    // Writes into a new string each call, so two calls give two independent exports; a failed
    // write is flagged without stopping the test.
    std::string exported() {
        std::string out;
        EXPECT_TRUE(write_ascii_listing(*kb, *file, options, ui, out).ok());
        return out;
    }
    // line() below follows next pointers n times from the rule's first line and yields nullptr
    // when the rule has n lines or fewer.
    listing::RuleNode* rule(std::string_view name) { return kb->find_rule(name); }
    // The n-th line (0-based) of a rule.
    listing::Line* line(std::string_view rule_name, int n) {
        listing::Line* l = rule(rule_name)->lines;
        while (l && n-- > 0) l = l->next;
        return l;
    }

    std::unique_ptr<listing::Listing> kb;
    std::unique_ptr<screens::ScreenFile> file;
    AsciiOptions options;
    RecordingUi ui;
};

// Written exactly as the writer formats it, so it can serve as both input and expected output:
// screen codes on ("Y"), one dialog screen with an input field on NAME$, a condition, an
// assignment, a plain rule call, an empty line, an Or line with Single, and a two-dimensional
// array.
const std::string kSmall = crlf({
    "*[SCREENS] Y,8",
    "",
    "NS : [05,03,19,02,00][Dialg] : Ask Name",
    "+------------------+",
    "|Name:             |",
    "+------------------+",
    "BBBBBBBBBBBBBBBBBBBB",
    "BBBBBBBBBBBBBBBBBBBB",
    "BBBBBBBBBBBBBBBBBBBB",
    "wwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwww",
    "wwwwwwwwwwwwwwwwwwww",
    "IA : [12,04,09,00,000,112,031,000] [NAME$]",
    "",
    "*[RULES]",
    "",
    "[0800] Greet",
    "       If  [Expr ] LENGTH(GREETING$) > 0",
    "",
    "[0000] Main Program",
    "       If  [Dialg] Ask Name",
    "       And [Expr ] GREETING$ := \"Hello, \" + NAME$",
    "       And         Greet",
    "",
    "       Or  Single  Greet",
    "",
    "*[VARS]",
    "GREETING$",
    "NAME$",
    "TABLE[0010,0005]",
});

// Every part of kSmall must survive import and export unchanged, and none of its expressions may
// reach ui.correct.
TEST_F(AsciiListingTest, ASmallListingRoundTripsExactly) {
    auto st = import(kSmall);
    ASSERT_TRUE(st.ok()) << st.message << " at line " << st.line;
    EXPECT_TRUE(ui.problems.empty());
    EXPECT_EQ(exported(), kSmall);
}

// Main Program's lines by index: 0 the dialog, 1 the assignment, 2 the call to Greet, 3 the empty
// line, 4 the Or Single call.
TEST_F(AsciiListingTest, LinesReadBackWithTheirKinds) {
    ASSERT_TRUE(import(kSmall).ok());
    // An assignment is written under "[Expr ]" and read back as an assignment by its ":=".
    listing::Line* assign = line("Main Program", 1);
    EXPECT_EQ(listing::line_kind(assign->word), listing::kLineAssign);
    EXPECT_EQ(listing::payload_kind(assign->word), listing::kPayloadCode);
    EXPECT_EQ(listing::line_kind(line("Greet", 0)->word), listing::kLineCondition);
    // A Single line naming a rule is a rule call with the Single modifier.
    listing::Line* single = line("Main Program", 4);
    EXPECT_EQ(listing::line_kind(single->word), listing::kLineSingle);
    EXPECT_EQ(single->callee, rule("Greet"));
    EXPECT_EQ(listing::connective(single->word), listing::kConnOr);
    // The screen line refers to the screen stored from the screens section.
    listing::Line* screen = line("Main Program", 0);
    ASSERT_NE(screen->screen, nullptr);
    EXPECT_EQ(screen->screen->name, "Ask Name");
    EXPECT_TRUE(screen->screen->stored);
    // The rule called from a Single line carries kRuleSingle in its own flags after the import.
    EXPECT_EQ(rule("Greet")->flags & listing::kRuleSingle, listing::kRuleSingle);
    // Every rule read ends with one empty line.
    EXPECT_TRUE(line("Greet", 1)->empty());
    EXPECT_EQ(line("Greet", 2), nullptr);
}

// GRID is created by the rule's expression and then takes the sizes declared in the variables
// section (20 by 30); NAMES$ and UNUSED appear only in that section and still exist after a plain
// import.
TEST_F(AsciiListingTest, VariablesTakeTheirDeclaredDimensions) {
    const std::string text =
        crlf({"*[SCREENS] Y,8", "*[RULES]", "", "[0000] Main Program",
              "       If  [Expr ] GRID[1,2] := 5", "", "*[VARS]", "GRID[0020,0030]", "NAMES$[0007]",
              "UNUSED", "WRONG[0003,0004]"});
    ASSERT_TRUE(import(text).ok());
    auto* grid = kb->find_variable("GRID");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->dim1, 20);
    EXPECT_EQ(grid->dim2, 30);
    auto* names = kb->find_variable("NAMES$");
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->is_string());
    EXPECT_TRUE(names->is_array());
    EXPECT_EQ(names->dim1, 7);
    EXPECT_NE(kb->find_variable("UNUSED"), nullptr);

    // The second import reuses the options: with stripping on, the variables no rule or screen
    // uses (UNUSED, NAMES$) are gone, while GRID, used by the rule, keeps its declared 30.
    options.strip_unused_vars = true;
    ASSERT_TRUE(import(text).ok());
    EXPECT_EQ(kb->find_variable("UNUSED"), nullptr);
    EXPECT_EQ(kb->find_variable("NAMES$"), nullptr);
    EXPECT_EQ(kb->find_variable("GRID")->dim2, 30);
}

TEST_F(AsciiListingTest, DimensionsThatDoNotFitTheRulesAreReported) {
    const std::string text =
        crlf({"*[SCREENS] Y,8", "*[RULES]", "", "[0000] Main Program",
              "       If  [Expr ] GRID[1,2] := 5", "", "*[VARS]", "GRID[0020]"});
    ASSERT_TRUE(import(text).ok());
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0], (std::pair<uint16_t, int>{msg::kIllegalArrayDimension, 8}));
    EXPECT_EQ(kb->find_variable("GRID")->dim1, 10);  // as the compiler made it
}

// Exporting without screen codes writes "N" in the header and no attribute rows; reading that back
// clears the option, and every cell of the screen's 20 by 3 box gets 0x07.
TEST_F(AsciiListingTest, WithoutScreenCodesEveryCellHasAttribute7) {
    ASSERT_TRUE(import(kSmall).ok());
    options.emit_screen_codes = false;
    std::string text = exported();
    EXPECT_EQ(text.substr(0, 16), "*[SCREENS] N,8\r\n");
    EXPECT_EQ(text.find("BBBB"), std::string::npos);
    ASSERT_TRUE(import(text).ok());
    EXPECT_FALSE(options.emit_screen_codes);
    screens::Canvas canvas;
    screens::FieldTable table;
    ASSERT_EQ(file->load_screen("Ask Name", -1, -1, canvas, table), screens::ScreenStatus::Ok);
    for (int y = 3; y <= 5; ++y) {
        for (int x = 5; x <= 24; ++x) {
            // Field areas take the field's inactive colour when stored.
            if (y == 4 && x >= 12 && x <= 21) continue;
            EXPECT_EQ(canvas.attr(x, y), 0x07) << x << "," << y;
        }
    }
}

// Brackets inside a subscript, inside a string literal and inside choices must neither end the
// expression early nor split choices wrongly: the TL field (index 2) keeps "a]b", " [two] " and
// "last", and the export, trailing space included, equals the input.
TEST_F(AsciiListingTest, BracketsInChoicesAndSubscriptsRoundTrip) {
    const std::string text = crlf({
        "*[SCREENS] N,8",
        "",
        "NS : [00,00,29,01,01][Menu ] : Pick",
        std::string(30, ' '),
        std::string(30, ' '),
        "MV : [00,00,00,00,000,000,000,000] [CHOICE]",
        "OA : [00,00,09,00,002,112,007,002] [A[1] + LENGTH(\"]x[\")]",
        "TL : [00,01,09,00,000,112,007,000] [T$][a]b] [ [two] ] [last] ",
        "MA : [12,01,05,00,000,112,007,000] ",
        "",
        "*[RULES]",
        "",
        "[0000] Main Program",
        "       If  [Menu ] Pick",
        "",
        "*[VARS]",
        "A[0010]",
        "CHOICE",
        "T$",
    });
    auto st = import(text);
    ASSERT_TRUE(st.ok()) << st.message << " at " << st.line;
    EXPECT_TRUE(ui.problems.empty()) << ui.problems[0].message;
    screens::Canvas canvas;
    screens::FieldTable table;
    ASSERT_EQ(file->load_screen("Pick", -1, -1, canvas, table), screens::ScreenStatus::Ok);
    EXPECT_EQ(table.fields[2].choices(), (std::vector<std::string>{"a]b", " [two] ", "last"}));
    EXPECT_EQ(exported(), text);
}

// The expression is 68 characters starting at the text column, so the line runs well past 80
// columns; it must be written whole and read back unchanged.
TEST_F(AsciiListingTest, ALongExpressionSurvivesExportAndImport) {
    const std::string name = "A_VARIABLE_NAMED_AT_SOME_LENGTH_TO_FILL_THE_OUTLINER_WHOLE_LINE";
    const std::string expr = name + " := 1";
    ASSERT_EQ(expr.size(), 68u);
    const std::string text = crlf({"*[SCREENS] Y,8", "", "*[RULES]", "", "[0000] Main Program",
                                   "       If  [Expr ] " + expr, "", "*[VARS]", name});
    ASSERT_TRUE(import(text).ok());
    EXPECT_EQ(exported(), text);
}

// Three empty lines added to the end of Greet are released when the export tidies the rules, so
// the text stays exactly kSmall.
TEST_F(AsciiListingTest, TrailingEmptyLinesAreNotWritten) {
    ASSERT_TRUE(import(kSmall).ok());
    listing::RuleNode* greet = rule("Greet");
    for (int i = 0; i < 3; ++i) {
        listing::Line* l = kb->new_line(greet);
        kb->link_line(l, listing::Listing::last_line(*greet));
    }
    EXPECT_EQ(exported(), kSmall);
}

// The same text with LF only, CR only and LF CR line ends must read alike; the export always uses
// CR LF, so each gives kSmall.
TEST_F(AsciiListingTest, AnyLineEndReads) {
    std::string lf, cr, lfcr;
    for (char c : kSmall) {
        if (c == '\r') continue;
        lf += c;
        cr += c == '\n' ? '\r' : c;
        lfcr += c;
        if (c == '\n') lfcr += '\r';
    }
    for (const std::string* t : {&lf, &cr, &lfcr}) {
        ASSERT_TRUE(import(*t).ok());
        EXPECT_EQ(exported(), kSmall);
    }
}

// Two copies of kSmall in one text read as one listing: the reader takes the first listing and the
// export shows no trace of the second.
TEST_F(AsciiListingTest, AnAppendedExportReadsAsItsFirstListing) {
    ASSERT_TRUE(import(kSmall + kSmall).ok());
    EXPECT_EQ(exported(), kSmall);
}

// The first line fails, is corrected once from the queue and compiles as an assignment; the second
// fails with the queue empty, so Esc empties it.
TEST_F(AsciiListingTest, ALineThatDoesNotCompileIsOfferedForCorrection) {
    const std::string text =
        crlf({"*[SCREENS] Y,8", "*[RULES]", "", "[0000] Main Program",
              "       If  [Expr ] X := (1 +", "       And [Expr ] Y := )", "", "*[VARS]"});
    ui.corrections = {"X := (1 + 2)"};
    ASSERT_TRUE(import(text).ok());
    ASSERT_EQ(ui.problems.size(), 2u);  // the first (then corrected) and the second
    EXPECT_EQ(ui.problems[0].line, 5);
    // The text begins at 0-based column kTextColumn, which is 1-based column kTextColumn + 1, so
    // an error inside it cannot be reported further left.
    EXPECT_GE(ui.problems[0].column, kTextColumn + 1);
    EXPECT_FALSE(ui.problems[0].message.empty());
    EXPECT_EQ(ui.problems[1].line, 6);
    EXPECT_EQ(listing::line_kind(line("Main Program", 0)->word), listing::kLineAssign);
    // Esc turned the second line into an empty one.
    EXPECT_TRUE(line("Main Program", 1)->empty());
}

// An expression longer than the compiler's 79 characters is a compile error like any other, in a
// rule line as in a field: the compiler's message where the text starts, and a correction offered.
TEST_F(AsciiListingTest, AnExpressionTooLongIsTheCompilersToReport) {
    // 89 characters in all (6 + 80 spaces + 3), past the compiler's 79; substr(5) gives the field
    // the same overflow without the assignment.
    const std::string too_long = "X := 1" + std::string(80, ' ') + "+ 1";
    const std::string text =
        crlf({"*[SCREENS] N,8", "", "NS : [00,00,04,00,00][Dsply] : S", "hello",
              "OA : [00,00,01,00,000,000,000,000] [" + too_long.substr(5) + "]", "*[RULES]", "",
              "[0000] Main Program", "       If  [Expr ] " + too_long, "       And [Expr ] Y := 2",
              "", "*[VARS]"});
    ui.corrections = {"7", "X := 1 + 1"};
    const AsciiStatus st = import(text);
    ASSERT_TRUE(st.ok()) << st.message << " at line " << st.line;
    ASSERT_EQ(ui.problems.size(), 2u);
    EXPECT_EQ(ui.problems[0].line, 5);
    // The field's expression follows "OA : [...] [", 36 characters, so it begins at 1-based column
    // 37; the rule's begins at kTextColumn + 1. Both errors are reported where the text starts.
    EXPECT_EQ(ui.problems[0].column, 37u);
    EXPECT_EQ(ui.problems[1].line, 9);
    EXPECT_EQ(ui.problems[1].column, kTextColumn + 1);
    for (const CompileProblem& p : ui.problems) {
        EXPECT_EQ(p.number, 228);
        EXPECT_EQ(p.message, "Token stack overflow");
    }
    EXPECT_EQ(ui.problems[1].text, too_long);
    EXPECT_EQ(listing::line_kind(line("Main Program", 0)->word), listing::kLineAssign);
    EXPECT_EQ(listing::line_kind(line("Main Program", 1)->word), listing::kLineAssign);
}

TEST_F(AsciiListingTest, DamagedListingsGiveTheirMessageAndLine) {
    struct Case {
        const char* what;
        std::string text;
        uint16_t message;
        int line;
    };
    const std::string screen_head = "*[SCREENS] N,8\r\n\r\nNS : [00,00,04,00,00][Dsply] : S\r\n";
    const Case cases[] = {
        {"no screens marker", crlf({"*[RULES]"}), msg::kIncorrectFormat, 1},
        {"empty file", "", msg::kErrorLoadingFile, 0},
        {"no rules marker", crlf({"*[SCREENS] Y,8", "*[VARS]"}), msg::kIncorrectFormat, 2},
        {"ends in the screens", crlf({"*[SCREENS] Y,8"}), msg::kErrorLoadingFile, 1},
        {"ends in a screen's text", screen_head, msg::kErrorLoadingFile, 3},
        {"screen off the right edge", crlf({"*[SCREENS] N,8", "NS : [70,00,10,00,00][Dsply] : S"}),
         msg::kIncorrectFormat, 2},
        {"unknown screen kind", crlf({"*[SCREENS] N,8", "NS : [00,00,04,00,00][Dsplx] : S"}),
         msg::kIncorrectFormat, 2},
        {"unknown field code", screen_head + crlf({"hello", "XX : [00,00,00,00,000,000,000,000]"}),
         msg::kIncorrectFormat, 5},
        {"field off the screen",
         screen_head + crlf({"hello", "MA : [79,00,01,00,000,000,000,000]"}), msg::kIncorrectFormat,
         5},
        {"precision above 18",
         screen_head + crlf({"hello", "OA : [00,00,01,00,019,000,000,000] [1]"}),
         msg::kIncorrectFormat, 5},
        {"unclosed expression",
         screen_head + crlf({"hello", "OA : [00,00,01,00,000,000,000,000] [1"}),
         msg::kIncorrectFormat, 5},
        {"rule line short of its text",
         crlf({"*[SCREENS] N,8", "*[RULES]", "[0000] Main Program", "       If  [Expr ]"}),
         msg::kIncorrectFormat, 4},
        {"unknown line kind",
         crlf({"*[SCREENS] N,8", "*[RULES]", "[0000] Main Program", "       If  [Exps ] X := 1"}),
         msg::kIncorrectFormat, 4},
        {"called name too long",
         crlf({"*[SCREENS] N,8", "*[RULES]", "[0000] Main Program",
               "       If          " + std::string(listing::kMaxNameLength + 1, 'R')}),
         msg::kIncorrectFormat, 4},
        {"no vars marker", crlf({"*[SCREENS] N,8", "*[RULES]", "[0000] Main Program", "*[VAR]"}),
         msg::kIncorrectFormat, 4},
        {"dimension 0", crlf({"*[SCREENS] N,8", "*[RULES]", "*[VARS]", "A[0000]"}),
         msg::kIncorrectFormat, 4},
        {"storage beyond the cap",
         crlf({"*[SCREENS] N,8", "*[RULES]", "*[VARS]", "A[9999,9999,9999]"}),
         msg::kIncorrectFormat, 4},
        {"a line longer than any export", crlf({"*[SCREENS] N,8", std::string(5000, 'x')}),
         msg::kIncorrectFormat, 2},
        {"a NUL inside a name",
         crlf({"*[SCREENS] N,8", "*[RULES]", "[0000] Main Program",
               std::string("       If  [Expr ] AB\0C := 1", 29)}),
         msg::kIncorrectFormat, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto st = import(c.text);
        EXPECT_EQ(st.message, c.message);
        EXPECT_EQ(st.line, c.line);
    }
}

// A full-screen dialog with its 25 empty text rows (no attribute rows, since the header says N),
// then 129 fields; the failure is reported at the 129th field line, 3 + 25 + 129.
TEST_F(AsciiListingTest, MoreThan128FieldsAreRefused) {
    std::string text = "*[SCREENS] N,8\r\n\r\nNS : [00,00,79,24,00][Dialg] : Full\r\n";
    for (int i = 0; i < 25; ++i) text += "\r\n";
    for (int i = 0; i < 129; ++i) text += "MA : [00,00,00,00,000,000,000,000]\r\n";
    auto st = import(text);
    EXPECT_EQ(st.message, msg::kIncorrectFormat);
    EXPECT_EQ(st.line, 3 + 25 + 129);
}

}  // namespace
}  // namespace zant::editor
