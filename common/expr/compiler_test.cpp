/*
 * Tests the expression compiler through its public calls (compile_line, compile_field and
 * compile_value) and the error record they leave. Each test checks the token stream byte by byte,
 * the line kind returned, or the error number, text and column of a refusal. A fixture gives every
 * test the same eleven-variable VariableList and two Compilers built over it, one in Editor mode
 * and one in Runtime mode. The Editor compiler adds names to that shared list, and the tests check
 * that a failed compile removes them again. Round-trip cases pass the stream through render_code
 * and validate_code_block to show that compiling loses none of the source text.
 */
#include "common/expr/compiler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/expr/render.h"
#include "common/expr/validate.h"
#include "common/expr/variable_list.h"
#include "common/messages/toolkit.h"

namespace zant::expr {
namespace {

// Truncates each int to 8 bits, so an expected stream can be written as one brace list that mixes
// token constants, characters and hex bytes.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Copies the stream left by the most recent compile call into a vector, so that EXPECT_EQ can
// compare it and print both sides when they differ.
std::vector<uint8_t> stream_of(const Compiler& c) {
    auto s = c.stream();
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A listing with the variables most cases use: A numeric (3), B a one-dimensional numeric array
// (5), and a few more of each kind.
class CompilerTest : public ::testing::Test {
  protected:
    // The trailing numbers are the indices the list hands out in call order. Expected streams
    // depend on them: A is written TK_NUMVAR, 3, 0, low byte first, and the field qualifier Z is
    // written 10, 0. Inserting a variable here shifts those bytes.
    void SetUp() override {
        vars.add_number("X");                       // 0
        vars.add_number("Y");                       // 1
        vars.add_string("A$");                      // 2
        vars.add_number("A");                       // 3
        vars.add_string("B$");                      // 4
        // B has one dimension of 10, M is 4x4 and T is 3x3x3. These give the one-, two- and
        // three-dimensional arrays that the ARsum and dimension-count error cases need.
        vars.add_array("B", kTypeNumber, 10);       // 5
        vars.add_string("C$");                      // 6
        vars.add_array("M", kTypeNumber, 4, 4);     // 7
        vars.add_array("T", kTypeNumber, 3, 3, 3);  // 8
        vars.add_array("S$", kTypeString, 5);       // 9
        vars.add_number("Z");                       // 10
    }
    // Declared before the compilers, so the list exists before the two Compilers are constructed
    // from it.
    VariableList vars;
    // Editor mode adds unknown names to vars. Runtime mode refuses them with kErrUnknownSymbol and
    // leaves the list at 11 entries.
    Compiler editor{CompilerMode::Editor, vars};
    Compiler runtime{CompilerMode::Runtime, vars};
};

TEST_F(CompilerTest, AssignmentCompilesToTheDocumentedBytes) {
    // The ":=" makes this an assignment, and the byte count of code_block() must agree with the
    // 24-byte stream compared below.
    ASSERT_EQ(editor.compile_line("A:=2*ABS(B[1])", true), kLineAssign);
    EXPECT_EQ(editor.code_block().length(), 24);
    EXPECT_EQ(stream_of(editor),
              bytes({0x1C, 0x03, 0x00, 0x14, 0x1F, 0x02, 0x32, 0x00, 0x0C, 0x1A, 0x00, 0x00,
                     0x0A, 0x9C, 0x05, 0x00, 0x15, 0x1F, 0x01, 0x31, 0x00, 0x16, 0x0B, 0x00}));
}

// Each integer literal takes the narrowest integer token that holds it: 127 fits TK_INT8, 128 and
// 65535 need TK_INT16, 65536 needs TK_INT32, and 4294967296 (2^32) no longer fits 32 bits and
// becomes TK_REAL. "1e3" is 1000 and "2.0" is whole, so both are integers. The source text and a
// zero byte always follow, so render shows "007" as typed.
TEST_F(CompilerTest, NumbersTakeTheNarrowestFormAndKeepTheirText) {
    struct Case {
        const char* text;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"127", bytes({TK_INT8, 127, '1', '2', '7', 0, TK_END})},
        {"128", bytes({TK_INT16, 0x80, 0x00, '1', '2', '8', 0, TK_END})},
        {"65535", bytes({TK_INT16, 0xFF, 0xFF, '6', '5', '5', '3', '5', 0, TK_END})},
        {"65536", bytes({TK_INT32, 0x00, 0x00, 0x01, 0x00, '6', '5', '5', '3', '6', 0, TK_END})},
        {"1e3", bytes({TK_INT16, 0xE8, 0x03, '1', 'e', '3', 0, TK_END})},
        {"2.0", bytes({TK_INT8, 2, '2', '.', '0', 0, TK_END})},
        {"007", bytes({TK_INT8, 7, '0', '0', '7', 0, TK_END})},
        {".5", bytes({TK_REAL, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, '.', '5', 0, TK_END})},
        {"1.50", bytes({TK_REAL, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, '1', '.', '5', '0', 0, TK_END})},
        {"4294967296", bytes({TK_REAL, 0,   0,   0,   0,   0,   0,   0xF0, 0x41, '4',   '2',
                              '9',     '4', '9', '6', '7', '2', '9', '6',  0,    TK_END})},
        {"\"ab\"", bytes({TK_STRING, 'a', 'b', 0, TK_END})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A quoted literal needs a string on the left, so string cases compare against A$ rather
        // than X.
        std::string text = std::string("X = ") + c.text;
        if (c.text[0] == '"') text = std::string("A$ = ") + c.text;
        ASSERT_NE(runtime.compile_line(text, true), 0) << runtime.error().text;
        auto s = stream_of(runtime);
        // Only the tail is compared, because every case shares the same prefix. For example, "127"
        // expects seven bytes, so the last seven bytes of the stream are checked.
        std::vector<uint8_t> tail(s.end() - static_cast<long>(c.expected.size()), s.end());
        EXPECT_EQ(tail, c.expected);
    }
}

// A minus becomes TK_NEG at the start (even after leading spaces) or right after another operator,
// and TK_SUB after an operand. So "A--5" gives TK_SUB followed by TK_NEG.
TEST_F(CompilerTest, MinusIsUnaryAfterOperatorsAndAtTheStart) {
    struct Case {
        const char* text;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"-5", bytes({TK_NEG, TK_INT8, 5, '5', 0, TK_END})},
        {"  -5", bytes({TK_SPACE, TK_SPACE, TK_NEG, TK_INT8, 5, '5', 0, TK_END})},
        {"A-5", bytes({TK_NUMVAR, 3, 0, TK_SUB, TK_INT8, 5, '5', 0, TK_END})},
        {"A--5", bytes({TK_NUMVAR, 3, 0, TK_SUB, TK_NEG, TK_INT8, 5, '5', 0, TK_END})},
        {"A*-5", bytes({TK_NUMVAR, 3, 0, TK_MUL, TK_NEG, TK_INT8, 5, '5', 0, TK_END})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // None of these lines has ":=", so each compiles as a condition.
        ASSERT_EQ(runtime.compile_line(c.text, true), kLineCondition) << runtime.error().text;
        EXPECT_EQ(stream_of(runtime), c.expected);
    }
}

// "@$NAME" has no qualifying variable, so its index bytes are 0xFF, 0xFF. "@Z.AGE" stores Z's
// index 10. In both cases the field name follows as text ending in a zero byte.
TEST_F(CompilerTest, FieldReferences) {
    ASSERT_NE(runtime.compile_line("@$NAME = \"x\"", true), 0) << runtime.error().text;
    EXPECT_EQ(stream_of(runtime), bytes({TK_STRFIELD, 0xFF, 0xFF, 'N', 'A', 'M', 'E', 0, TK_EQ,
                                         TK_SPACE, TK_STRING, 'x', 0, TK_END}));
    ASSERT_NE(runtime.compile_line("@Z.AGE > 1", true), 0) << runtime.error().text;
    EXPECT_EQ(stream_of(runtime), bytes({TK_NUMFIELD, 10, 0, 'A', 'G', 'E', 0, TK_SPACE, TK_GT,
                                         TK_SPACE, TK_INT8, 1, '1', 0, TK_END}));
}

// Compiling then rendering gives the text back: spaces kept, names as the tables spell them.
TEST_F(CompilerTest, RenderGivesTheSourceBack) {
    // Each line must render back to exactly this text, including doubled spaces, odd number
    // spellings and the spacing inside "B [#]".
    const char* corpus[] = {
        "A:=2*ABS(B[1])",
        "X  +  1",
        "1.50 + 1e3 + 007 + .5",
        "LEFT$(A$, 2) = \"ab\"",
        "  -5",
        "A--5 ^ 2",
        "X = !Y",
        "X & !Y | Z <> 3",
        "!X",
        "A$ = B$",
        "X > 1 & (A$ = B$)",
        "LEFT$((A$) + B$, 2) = C$",
        "ARsum(B[#], 1, 2) >= ARavg(B [#],0,9)",
        "M[1, 2] := T[0,1,2] / 3",
        "S$[4] := UPPER$(S$[0]) + \"x\"",
        "DBseek(\"abc\")",
        "DBseek(X + 1)",
        "@$NAME$ = \"x\"",
        "@Z.AGE <= 30",
        "X := PI()",
        "OSwd$() = \"C:\\\"",
        "X := 5; anything after a semicolon",
    };
    for (const char* text : corpus) {
        SCOPED_TRACE(text);
        int kind = runtime.compile_line(text, true);
        // This entry stays in the corpus only to check that it is refused; a field name ending in
        // "$" has no round trip to test.
        if (std::string(text) == "@$NAME$ = \"x\"") {
            EXPECT_EQ(kind, 0);  // a field name may not end in "$"
            continue;
        }
        ASSERT_NE(kind, 0) << runtime.error().number << " " << runtime.error().text;
        std::string expected = text;
        // Text from ';' on is dropped by the compiler, so the expected render is cut there. When
        // there is no ';', find returns npos and substr keeps the whole string.
        expected = expected.substr(0, expected.find(';'));
        EXPECT_EQ(render_code(runtime.stream(), &vars), expected);
        // The stream must also pass the structural check against the current variable shapes, not
        // just render correctly.
        EXPECT_TRUE(validate_code_block(runtime.stream(), vars.shapes()));
    }
}

// Field expressions may be longer than an outliner line: rendering for editing or export gives
// the whole text, which compiles to the same stream again.
TEST_F(CompilerTest, LongFieldExpressionsSurviveRenderAndRecompile) {
    const std::string text =
        "LEFT$(A$ + B$ + C$, 10) + \"-\" + UPPER$(C$) + \"/\" + LEFT$(\"abcdefghijklm\", 3)";
    // The 76-character length is what makes this case longer than an outliner line.
    ASSERT_EQ(text.size(), 76u);
    std::string field = text;
    ASSERT_EQ(runtime.compile_field(field, kFieldOutput), 1) << runtime.error().text;
    CodeBlock first = runtime.code_block();
    std::string rendered = render_code(first, &vars);
    EXPECT_EQ(rendered, text);
    // The display form is shorter than the source, so only render_code gives text that can be
    // recompiled.
    EXPECT_LT(render_code_for_display(first.stream(), &vars).size(), text.size());
    ASSERT_EQ(runtime.compile_field(rendered, kFieldOutput), 1);
    // Recompiling the rendered text yields a CodeBlock equal to the first, so render followed by
    // compile is lossless here.
    EXPECT_EQ(runtime.code_block(), first);
}

// The case of the input letters is ignored for function names; the rendered name follows the
// current display case, while variables keep the listing's spelling.
TEST_F(CompilerTest, FunctionNamesRenderInTheDisplayCase) {
    ASSERT_NE(runtime.compile_line("dbappend() & aBs(x) > Length(Left$(a$, 1))", true), 0)
        << runtime.error().text;
    EXPECT_EQ(render_code(runtime.stream(), &vars), "DBappend() & ABS(X) > LENGTH(LEFT$(A$, 1))");
    apply_function_case(FunctionCase::Lower);
    EXPECT_EQ(render_code(runtime.stream(), &vars), "dbappend() & abs(X) > length(left$(A$, 1))");
    // The display case is process-wide state, so later tests would render lower case unless it is
    // set back here.
    apply_function_case(FunctionCase::Upper);
}

TEST_F(CompilerTest, SpacesAfterAFieldNameAreNotKept) {
    // The space after the field name is dropped from the stream, while the space after "=" is
    // kept.
    ASSERT_NE(runtime.compile_line("@AGE = 5", true), 0);
    EXPECT_EQ(render_code(runtime.stream(), &vars), "@AGE= 5");
}

TEST_F(CompilerTest, LineKinds) {
    EXPECT_EQ(runtime.compile_line("X = 1", true), kLineCondition);
    EXPECT_EQ(runtime.compile_line("X := 1", true), kLineAssign);
    // An empty line returns 0 without setting an error, so a caller needs has_error() to tell a
    // blank line from a refused one.
    EXPECT_EQ(runtime.compile_line("", true), 0);
    EXPECT_FALSE(runtime.has_error());
}

// column is the zero-based offset where the refusal is reported. For "X :=" it is 4, one past the
// last character, where a numeric expression was expected.
struct ErrorCase {
    const char* text;
    int number;
    size_t column;
};

// The compiler's messages, copied by hand: a refused line must show this text, not whatever the
// compiler's own table says.
const std::map<int, std::string_view> kCompilerMessages = {
    {204, "One dimensional array expected"},
    {205, "Two dimensional array expected"},
    {206, "Three dimensional array expected"},
    {207, "'[' expected"},
    {208, "')' expected"},
    {209, "')' not expected"},
    {210, "',' expected"},
    {211, "']' expected"},
    {212, "End of expression expected"},
    {213, "':=' expected"},
    {214, "':=' not expected"},
    {215, "Unknown function"},
    {216, "'#' expected"},
    {217, "Illegal LValue"},
    {218, "Illegal use of function"},
    {219, "Numeric array expected"},
    {220, "Numeric expression expected"},
    {221, "No closing quote"},
    {222, "'(' expected"},
    {223, "Operator expected"},
    {224, "Test operator expected"},
    {225, "Text array expected"},
    {226, "String expression expected"},
    {227, "String operator expected"},
    {228, "Token stack overflow"},
    {229, "Unknown character"},
    {230, "Variable expected"},
    {231, "Illegal number of dimensions"},
    {232, "Invalid database field"},
    {233, "Numeric variable required"},
    {234, "Illegal variable name"},
};

// Numbers 204 to 234 must each give their copied text, and 203 and 235 must give an empty string,
// which bounds the table on both sides.
TEST(CompilerMessages, EveryNumberHasItsText) {
    for (const auto& [number, text] : kCompilerMessages) {
        SCOPED_TRACE(number);
        EXPECT_EQ(compiler_message(number), text);
    }
    EXPECT_EQ(compiler_message(203), "");
    EXPECT_EQ(compiler_message(235), "");
}

// Each refused line must return 0 and report the same column through both error().column and
// error_column(). The ASSERT on contains() stops a case with an unlisted number before at() would
// throw.
void expect_errors(Compiler& c, std::initializer_list<ErrorCase> cases) {
    for (const ErrorCase& e : cases) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(c.compile_line(e.text, true), 0);
        EXPECT_EQ(c.error().number, e.number) << c.error().text;
        EXPECT_EQ(c.error().column, e.column);
        EXPECT_EQ(c.error_column(), e.column);
        ASSERT_TRUE(kCompilerMessages.contains(e.number)) << e.number;
        EXPECT_EQ(c.error().text, kCompilerMessages.at(e.number));
    }
}

TEST_F(CompilerTest, RejectsWithTheRightMessageAndColumn) {
    // Columns point at the first token that cannot continue the parse. In "X : = 1" a lone ':' at
    // 2 is not ":=" (213). In "A$ + B$ = C$" the '+' at 3 is not a test operator (224). "1.2.3"
    // fails at 0 because the whole token is rejected.
    expect_errors(runtime, {
                               {"X :=", 220, 4},
                               {"X : = 1", 213, 2},
                               {"X + 1 := 2", 213, 2},
                               {"1.2.3", 220, 0},
                               {".", 220, 0},
                               {"A$ + B$ = C$", 224, 3},
                               {"X > 1 & A$ = B$", 220, 8},
                               {"LEFT$(A$,1) + B$ = C$", 227, 17},
                               {"LEFT$(A$,1) - B$", 227, 12},
                               {"LEFT$ = A$", 222, 6},
                               {"&X", 220, 0},
                               {"X = &Y", 220, 4},
                               {"ABS()", 220, 4},
                               {"ABS(1,2)", 208, 5},
                               {"ABS + 1", 218, 4},
                               {"X(1)", 215, 1},
                               {"ARsum(B[#,#],1,2)", 231, 6},
                               {"ARsum(M[#,#],1,2)", 204, 12},
                               {"ARsum(S$[#],1,2)", 219, 11},
                               {"ARsum(M[#,#,#,#],1,2)", 231, 13},
                               {"ARsum(B[1],1,2)", 216, 8},
                               {"ARsum(B,1,2)", 207, 6},
                               {"ARsum(B(#),1,2)", 207, 6},
                               {"ARsum(X(#),1,2)", 230, 7},
                               {"ARsum(5,1,2)", 230, 6},
                               {"ARinit(B[#)", 211, 10},
                               {"OSstat(S$[#])", 219, 12},
                               {"T[1,2] = 1", 231, 0},
                               {"T[1,2,3,4] = 1", 211, 7},
                               {"X[1] = 1", 231, 0},
                               {"B = 1", 207, 0},
                               {"X ? 1", 229, 2},
                               {"X = 1 $", 229, 6},
                               {"X\t= 1", 229, 1},
                               {"_X = 1", 234, 0},
                               {"@X$ = 1", 233, 0},
                               {"@ = 1", 232, 0},
                               {"@$ NAME = \"\"", 232, 0},
                               {"@Z.NAME$ = \"\"", 232, 0},
                               {"@B.NAME = 1", 207, 1},
                               {"X >> 1", 224, 2},
                               {"A$ = \"abc", 221, 5},
                               {"(X = 1", 208, 6},
                               {"X = 1)", 209, 5},
                               {"X 1", 223, 2},
                               {"X = 1 X", 223, 6},
                               {"A$ := 1", 226, 6},
                               {"A$ := B$ = C$", 227, 9},
                               {"X := 1 := 2", 223, 7},
                               {"5 := 1", 230, 0},
                               {"ABS(1) := 1", 230, 0},
                               {"DBseek(\"abc\"", 208, 12},
                               {"DBseek(A$ + )", 226, 12},
                               {"MID$(A$, 1) = A$", 210, 10},
                           });
}

// The runtime compiler never creates variables. An unknown name, including a field qualifier such
// as NEW, is refused, its spelling is put in the message, and the list stays at 11.
TEST_F(CompilerTest, RuntimeNamesUnknownSymbols) {
    EXPECT_EQ(runtime.compile_line("X + FOO$ = 1", true), 0);
    EXPECT_EQ(runtime.error().number, kErrUnknownSymbol);
    EXPECT_EQ(runtime.error().text, "Unknown symbol : FOO$");
    EXPECT_EQ(runtime.error().column, 4u);
    EXPECT_EQ(runtime.compile_line("@NEW.AGE = 1", true), 0);
    EXPECT_EQ(runtime.error().text, "Unknown symbol : NEW");
    EXPECT_EQ(vars.size(), 11u);
}

// With show set to false the refusal is not shown and error_column keeps the column of the last
// shown error. The '?' in "X = ?" sits at 4, yet the column stays 2 from "X ? 1".
TEST_F(CompilerTest, HiddenErrorsLeaveTheColumn) {
    EXPECT_EQ(runtime.compile_line("X ? 1", true), 0);
    EXPECT_EQ(runtime.error_column(), 2u);
    EXPECT_EQ(runtime.compile_line("X = ?", false), 0);
    EXPECT_FALSE(runtime.error_shown());
    EXPECT_EQ(runtime.error().number, 229);
    EXPECT_EQ(runtime.error_column(), 2u);
    EXPECT_EQ(runtime.compile_line("X = 1", false), kLineCondition);
    EXPECT_TRUE(runtime.show_errors());
}

// A 'v' argument accepts a numeric or a string expression. When both fail, the error reported is
// the one from the string attempt.
TEST_F(CompilerTest, VariantArgumentsTakeNumbersOrStrings) {
    ASSERT_NE(runtime.compile_line("DBseek(X * 2)", true), 0);
    ASSERT_NE(runtime.compile_line("DBseek(A$ + \"x\")", true), 0);
    ASSERT_NE(runtime.compile_line("DBseek(A$ = B$)", true), 0);  // a comparison is a number
    ASSERT_NE(runtime.compile_line("DBrseek(1, LEFT$(A$, 2))", true), 0);
    EXPECT_EQ(runtime.compile_line("DBseek(1 +)", true), 0);
    EXPECT_EQ(runtime.error().number, kErrStringExprExpected);  // the string attempt's error
}

// The first line is refused, since LENGTH is missing and NEW$ + 0 mixes types, and the list stays
// at 11. On success, new names are appended in order of first mention: Q at 11, NEW$ at 12 and R
// at 13. R appears twice but gets one entry.
TEST_F(CompilerTest, EditorCreatesNewVariablesAndFixesUpTheirNumbers) {
    ASSERT_EQ(editor.compile_line("Q[1,2] := NEW$ + 0 = R", true), 0);  // string into a number
    EXPECT_EQ(vars.size(), 11u);
    ASSERT_EQ(editor.compile_line("Q[1,2] := LENGTH(NEW$) + R + R", true), kLineAssign)
        << editor.error().text;
    // The new array Q is given dimensions of 10 by 10 and a zero third dimension, whatever indices
    // the line used.
    ASSERT_EQ(vars.size(), 14u);
    EXPECT_EQ(vars[11].name, "Q");
    EXPECT_EQ(vars[11].shape.type, kTypeNumber | kTypeArrayBit);
    EXPECT_EQ(vars[11].shape.dim1, 10);
    EXPECT_EQ(vars[11].shape.dim2, 10);
    EXPECT_EQ(vars[11].shape.dim3, 0);
    EXPECT_EQ(vars[12].name, "NEW$");
    EXPECT_EQ(vars[12].shape.type, kTypeString);
    EXPECT_EQ(vars[13].name, "R");
    EXPECT_EQ(vars[13].shape.type, kTypeNumber);
    EXPECT_EQ(render_code(editor.stream(), &vars), "Q[1,2] := LENGTH(NEW$) + R + R");
    EXPECT_TRUE(validate_code_block(editor.stream(), vars.shapes()));

    // A field qualifier (SEL) and a whole array passed as W[#] are also created; W gets one
    // dimension of 10.
    ASSERT_NE(editor.compile_line("@SEL.AGE + ARsum(W[#], 0, 1) > 0", true), 0);
    EXPECT_EQ(vars[14].name, "SEL");
    EXPECT_EQ(vars[15].name, "W");
    EXPECT_EQ(vars[15].shape.dim1, 10);
    EXPECT_TRUE(validate_code_block(editor.stream(), vars.shapes()));
}

TEST_F(CompilerTest, EditorRefusesANewNameUsedWithTwoShapes) {
    // K is first used plain and then as K[1], so it is refused at column 4, the second mention,
    // and nothing is created.
    EXPECT_EQ(editor.compile_line("K + K[1] > 0", true), 0);
    EXPECT_EQ(editor.error().number, kErrIllegalDimensions);
    EXPECT_EQ(editor.error().column, 4u);
    EXPECT_EQ(vars.size(), 11u);
}

TEST_F(CompilerTest, FailedCreationTakesBackTheNewVariables) {
    // Creation is forced to fail partway through N1, N2 and N3. The names already made must be
    // taken back, leaving 11 entries.
    vars.fail_creation_after(2);
    EXPECT_EQ(editor.compile_line("N1 := N2 + N3 + X", true), 0);
    EXPECT_EQ(editor.error().number, ui::msg::kOutOfMemory);
    EXPECT_EQ(editor.error().text, "--- Out of memory ---");
    EXPECT_EQ(vars.size(), 11u);

    // With forced failure off, a limit of 12 leaves room for only one of the two new names. The
    // one that fit is removed again when the second fails.
    vars.fail_creation_after(-1);
    vars.set_limit(12);
    EXPECT_EQ(editor.compile_line("N1 := N2", true), 0);
    EXPECT_EQ(editor.error().number, ui::msg::kOutOfMemory);
    EXPECT_EQ(vars.size(), 11u);
}

TEST_F(CompilerTest, LimitsAreRefusedBeforeAnythingOverruns) {
    // 'X' followed by 79 spaces is 80 characters, and each space is its own TK_SPACE token, so the
    // stream overflows; one space fewer is accepted.
    std::string eighty(80, ' ');
    eighty[0] = 'X';
    EXPECT_EQ(runtime.compile_line(eighty, true), 0);
    EXPECT_EQ(runtime.error().number, kErrTokenStackOverflow);
    EXPECT_EQ(runtime.compile_line(eighty.substr(0, 79), true), kLineCondition);

    // The loop adds "1.5+" nineteen times (76 characters) and then "1", giving 77 characters. Each
    // 1.5 is a TK_REAL with its text, so the stream overflows while the source is still under 79
    // characters.
    std::string reals;
    while (reals.size() + 4 <= 79) reals += "1.5+";
    reals += "1";
    EXPECT_EQ(runtime.compile_line(reals, true), 0);
    EXPECT_EQ(runtime.error().number, kErrTokenStackOverflow);

    // A name of 68 characters is accepted and one of 69 is refused as an illegal name.
    EXPECT_EQ(editor.compile_line(std::string(68, 'L') + " = 1", true), kLineCondition);
    EXPECT_EQ(editor.compile_line(std::string(69, 'L') + " = 1", true), 0);
    EXPECT_EQ(editor.error().number, kErrIllegalVariableName);

    // Nineteen new names fit the reference table; the twentieth does not.
    std::string names;
    // Builds "Na+Nb+...+Ns", nineteen distinct new names joined by '+'.
    for (char c = 'a'; c < 'a' + 19; ++c) names += std::string(names.empty() ? "" : "+") + "N" + c;
    VariableList fresh;
    Compiler c19{CompilerMode::Editor, fresh};
    EXPECT_NE(c19.compile_line(names, true), 0) << c19.error().text;
    VariableList fresh2;
    Compiler c20{CompilerMode::Editor, fresh2};
    // A twentieth new name overflows the reference table, and the failed compile leaves fresh2
    // empty.
    EXPECT_EQ(c20.compile_line(names + "+NZ", true), 0);
    EXPECT_EQ(c20.error().number, kErrTokenStackOverflow);
    EXPECT_EQ(fresh2.size(), 0u);

    // Thirty mentions of new names fit the fix-up table.
    std::string mentions = "V";
    // Builds "V" followed by 29 copies of "+V": thirty mentions of a single new name, 59
    // characters long.
    for (int i = 1; i < 30; ++i) mentions += "+V";
    VariableList fresh3;
    Compiler c30{CompilerMode::Editor, fresh3};
    EXPECT_NE(c30.compile_line(mentions, true), 0) << c30.error().text;
    // c30 has already created V in fresh3, so only W counts as a new mention here.
    EXPECT_NE(c30.compile_line(mentions + "+W", true), 0);  // V exists now: one new mention
    VariableList fresh4;
    Compiler c31{CompilerMode::Editor, fresh4};
    EXPECT_EQ(c31.compile_line(mentions + "+V", true), 0);
    EXPECT_EQ(c31.error().number, kErrTokenStackOverflow);
    // Appending "+V" puts the thirty-first mention at offset 60 (the '+' is at 59), and that is
    // where the overflow is reported.
    EXPECT_EQ(c31.error().column, 60u);
}

TEST_F(CompilerTest, NestingBeyondTheOperatorStackIsRefused) {
    // nested(2) gives "-(-(1))". Each level adds a negation and an open bracket.
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += "-(";
        s += "1";
        s += std::string(static_cast<size_t>(depth), ')');
        return s;
    };
    // Twenty-five levels fit the operator stack and twenty-six do not.
    EXPECT_EQ(runtime.compile_line(nested(25), true), kLineCondition) << runtime.error().text;
    EXPECT_EQ(runtime.compile_line(nested(26), true), 0);
    EXPECT_EQ(runtime.error().number, kErrTokenStackOverflow);
    EXPECT_EQ(runtime.error().column, 50u);  // the "(" that needed the 51st entry
}

// compile_value checks the type of a bare expression: kValueString needs a string, kValueNumber a
// number and kValueAny either. An assignment is refused at the ":=" (column 2).
TEST_F(CompilerTest, ValueModes) {
    EXPECT_EQ(runtime.compile_value("\"abc\" + A$", kValueString), 1);
    EXPECT_EQ(runtime.compile_value("X + 1", kValueString), 0);
    EXPECT_EQ(runtime.error().number, kErrStringExprExpected);
    EXPECT_EQ(runtime.compile_value("X + 1", kValueNumber), 1);
    EXPECT_EQ(runtime.compile_value("A$ + B$", kValueAny), 1);
    EXPECT_EQ(runtime.compile_value("X := 1", kValueAny), 0);
    EXPECT_EQ(runtime.error().number, kErrAssignNotExpected);
    EXPECT_EQ(runtime.error().column, 2u);
    EXPECT_EQ(runtime.compile_value("(X + 1", kValueAny), 0);
    EXPECT_EQ(runtime.error().number, kErrRParenExpected);
}

// An output field takes any expression. Input, toggle and check fields need a single variable or
// element, and anything after it fails with kErrEndExpected. Radio and menu-return fields refuse
// the string A$.
TEST_F(CompilerTest, FieldKinds) {
    struct Case {
        const char* text;
        int kind;
        int result;
        int error;
    } cases[] = {
        {"  X + 1  ", kFieldOutput, 1, 0},
        {"A$ + \"!\"", kFieldOutput, 1, 0},
        {"X", kFieldInput, 1, 0},
        {"A$", kFieldInput, 1, 0},
        {"B[3]", kFieldToggle, 1, 0},
        {"@$NAME", kFieldInput, 1, 0},
        {"5", kFieldInput, 0, kErrIllegalLValue},
        {"X + 1", kFieldInput, 0, kErrEndExpected},
        {"X", kFieldCheck, 1, 0},
        {"A$", kFieldRadio, 0, kErrIllegalLValue},
        {"A$", kFieldMenuReturn, 0, kErrIllegalLValue},
        {"X := 1", kFieldOutput, 0, kErrAssignNotExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        EXPECT_EQ(runtime.compile_field(text, c.kind), c.result);
        if (c.result == 0) {
            EXPECT_EQ(runtime.error().number, c.error);
        }
    }
    std::string menu = "Any text at all";
    // A menu field is plain text and is not parsed, so the editor creates no variables from it.
    EXPECT_EQ(editor.compile_field(menu, kFieldMenu), 1);
    EXPECT_EQ(vars.size(), 11u);  // menu items name no variables
    std::string padded = "  X + 1  ";
    ASSERT_EQ(runtime.compile_field(padded, kFieldOutput), 1);
    // compile_field takes the text by reference and trims the surrounding spaces from it.
    EXPECT_EQ(padded, "X + 1");
}

}  // namespace
}  // namespace zant::expr
