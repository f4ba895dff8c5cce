/*
 * Tests the reference-list text builders directly, and the pick lists through the UiTest harness.
 * start() feeds a key script in which {Dump} captures the screen. The last line of a dump is the
 * bottom row, where the lists show syntax and value lines. The printer test installs a print_list
 * hook that sends every entry through the list's printer to LIST.PRN and then reads the file back.
 * The function-list tests set the global display case first, so expected names do not depend on
 * earlier tests.
 */
#include "common/expr/lists.h"

#include <gtest/gtest.h>

#include "common/expr/functions.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"
#include "platform/dos.h"

namespace zant::expr {
namespace {

// Returns the last non-empty line of a dump. For "a\nb\n\n", end is 2 and start is 1, giving "b".
// With no newline before end, start + 1 wraps to 0 and the text up to end is returned.
std::string last_line(const std::string& dump) {
    size_t end = dump.find_last_not_of('\n');
    size_t start = dump.rfind('\n', end);
    return dump.substr(start + 1, end - start);
}

TEST(SyntaxLine, LabelsEachArgumentTypeInTheCurrentCase) {
    struct Case {
        std::string_view name;
        FunctionCase fcase;
        std::string_view line;
    };
    // The case changes only the function's name; the labels come from its argument letters, so
    // DBmkdbf's six letters give six labels.
    const Case cases[] = {
        {"ABS", FunctionCase::Upper, " Syntax : ABS(number)"},
        {"MID$", FunctionCase::Upper, " Syntax : MID$(string, number, number)"},
        {"ARavg", FunctionCase::Upper, " Syntax : ARavg(array1, number, number)"},
        {"CLS", FunctionCase::Upper, " Syntax : CLS()"},
        {"ARinit", FunctionCase::Lower, " Syntax : arinit(arraynv)"},
        {"DBmkdbf", FunctionCase::Upper,
         " Syntax : DBmkdbf(string, number, array1$, array1$, array1, array1)"},
        {"DBlocate", FunctionCase::Upper, " Syntax : DBlocate(string, variant, number, number)"},
    };
    for (const Case& c : cases) {
        apply_function_case(c.fcase);
        EXPECT_EQ(syntax_line(*find_function(c.name)), c.line);
    }
    // Leaves the global case at Upper for the tests that follow.
    apply_function_case(FunctionCase::Upper);
}

TEST(VariableText, DescriptionAndValueLine) {
    listing::Variable count{listing::kVarNumber};
    listing::Variable name{listing::kVarString};
    listing::Variable names{listing::kVarString | listing::kVarArrayBit, 10, 5};
    listing::Variable grid{listing::kVarNumber | listing::kVarArrayBit, 2, 3, 4};
    EXPECT_EQ(variable_description("COUNT", count), "COUNT : numeric");
    EXPECT_EQ(variable_description("NAME$", name), "NAME$ : string");
    EXPECT_EQ(variable_description("NAMES$", names), "NAMES$ : string array [10,5]");
    EXPECT_EQ(variable_description("GRID", grid), "GRID : numeric array [2,3,4]");

    EXPECT_EQ(value_line(count, 2.5, ""), "2.5");
    // A third shows fifteen decimals, because format_number keeps fifteen places for values below
    // 10.
    EXPECT_EQ(value_line(count, 1.0 / 3.0, ""), "0.333333333333333");
    EXPECT_EQ(value_line(name, 0, "Smith"), "\"Smith\"");
    EXPECT_EQ(value_line(names, 0, ""), "[ string array ]");
    EXPECT_EQ(value_line(grid, 0, ""), "[ numeric array ]");
    // An 80-character string still fits the row with its quotes.
    EXPECT_EQ(value_line(name, 0, std::string(80, 'x')).size(), 80u);
}

class Lists : public ui::UiTest {};

TEST_F(Lists, FunctionListPreselectsTheWordUnderTheCursor) {
    struct Case {
        std::string_view text;
        int column;
        int chosen;
        std::string_view syntax;
    };
    // Columns count from the start of the text, which is drawn at x 2. Column 8 falls inside
    // "left$" and column 5 on its first letter, and both preselect LEFT$. With an unknown word, or
    // no name under the cursor, the list opens on ABS.
    const Case cases[] = {
        {"X := left$(N$, 2)", 8, 120, " Syntax : LEFT$(string, number)"},
        {"X := left$(N$, 2)", 5, 120, " Syntax : LEFT$(string, number)"},
        {"X := NOSUCH(1)", 7, 0, " Syntax : ABS(number)"},
        {"X := 1", 3, 0, " Syntax : ABS(number)"},
    };
    for (const Case& c : cases) {
        // Dumps the screen with the preselected entry highlighted, then Enter chooses it.
        start("{Dump}{Enter}");
        apply_function_case(FunctionCase::Upper);
        ui::put_text(2, 5, 0x07, c.text);
        ui::cursor_set_pos(2 + c.column, 5);
        EXPECT_EQ(show_function_list(), c.chosen) << c.text;
        ASSERT_EQ(h().dumps().size(), 1u);
        EXPECT_EQ(last_line(h().dumps()[0]), c.syntax) << c.text;
        // The bottom row is given back.
        EXPECT_EQ(h().row(24), "");
    }
}

TEST_F(Lists, VariableListWithoutVariablesShowsMessage193) {
    start("{Dump}{Esc}");
    listing::Listing l;
    EXPECT_EQ(show_variable_list(l), -1);
    ASSERT_EQ(h().dumps().size(), 1u);
    EXPECT_NE(last_line(h().dumps()[0]).find("No variables defined"), std::string::npos);
}

bool read_value(listing::Variable& v, double& number, std::string& text) {
    if (v.is_string()) {
        text = "Smith";
    } else {
        number = 42;
    }
    return true;
}

TEST_F(Lists, VariableListInNameOrderWithTheValueOfTheHighlightedOne) {
    // One dump per entry, in the order ARR, NAME$, ZED; Enter then chooses ZED.
    start("{Dump}{Down}{Dump}{Down}{Dump}{Enter}");
    listing::Listing l;
    (void)l.create_variable("ZED", listing::kVarNumber);
    (void)l.create_variable("NAME$", listing::kVarString);
    (void)l.create_variable("ARR", listing::kVarNumber | listing::kVarArrayBit, 4);
    set_value_reader(read_value);
    ui::shared_list(ui::kListVariables).current = 0;
    const int chosen = show_variable_list(l);
    set_value_reader(nullptr);
    EXPECT_EQ(chosen, 0);  // ZED, the first one created
    const auto dumps = h().dumps();
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_NE(dumps[0].find(" ARR "), std::string::npos);
    EXPECT_LT(dumps[0].find(" ARR "), dumps[0].find(" NAME$ "));
    EXPECT_LT(dumps[0].find(" NAME$ "), dumps[0].find(" ZED "));
    // ARR is an array, so its line comes without read_value being called. The other two lines show
    // what read_value returned.
    EXPECT_EQ(last_line(dumps[0]), "[ numeric array ]");
    EXPECT_EQ(last_line(dumps[1]), "\"Smith\"");
    EXPECT_EQ(last_line(dumps[2]), "42");
}

std::string file_text(std::string_view name) {
    plat::dos::Res<std::vector<uint8_t>> r = plat::dos::read_file(name);
    return std::string(r.value.begin(), r.value.end());
}

// Ctrl-P in the editor prints every entry through the list's entry printer.
void print_to_file(std::span<const std::string_view> items, ui::EntryPrinter printer) {
    // The expected file text shows each "\n" stored as "\r\n" by this text-mode stream.
    plat::dos::Stream out = plat::dos::open_stream("LIST.PRN", "wt");
    for (std::string_view item : items) printer(&out, item);
    EXPECT_EQ(out.close(), plat::dos::kOk);
}

TEST_F(Lists, EntryPrintersWriteNamesAndDescriptions) {
    // Each Ctrl-P prints the whole open list, and Esc then closes it, so both calls return -1. The
    // second print reopens LIST.PRN and replaces the first print's text.
    start("{Ctrl-P}{Esc}{Ctrl-P}{Esc}", ui::Program::Editor);
    ui::state().hooks.print_list = print_to_file;
    listing::Listing l;
    (void)l.create_variable("COUNT", listing::kVarNumber);
    (void)l.create_variable("NAMES$", listing::kVarString | listing::kVarArrayBit, 10, 5);
    EXPECT_EQ(show_variable_list(l), -1);
    EXPECT_EQ(file_text("LIST.PRN"), "COUNT : numeric\r\nNAMES$ : string array [10,5]\r\n");
    apply_function_case(FunctionCase::Upper);
    EXPECT_EQ(show_function_list(), -1);
    const std::string functions = file_text("LIST.PRN");
    EXPECT_TRUE(functions.starts_with("ABS\r\nACOS\r\nAND\r\nARavg\r\n"))
        << functions.substr(0, 40);
    // The table ends with VERSION and XOR, at indices 182 and 183.
    EXPECT_TRUE(functions.ends_with("VERSION\r\nXOR\r\n"));
}

}  // namespace
}  // namespace zant::expr
