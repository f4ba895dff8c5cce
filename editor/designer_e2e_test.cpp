// The screen designer run end to end: zant headless with a key script, what the design shows, and
// what the screen file holds afterwards (exported as text with zantlst).
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

using e2e::source_file;
constexpr auto row = e2e::screen_row;

void import_example(const e2e::Sandbox& box) {
    ASSERT_EQ(e2e::write_and_import(box, "kb.lst", source_file("examples/animals.lst")), "");
}

// The saved listing as its ASCII form, lines without carriage returns (screen rows in CP437).
std::vector<std::string> exported(const e2e::Sandbox& box, const std::string& name) {
    e2e::RunOptions o;
    o.args = {"export", "--force", name + ".znt"};
    e2e::RunResult r = box.run("zantlst", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream in(box.read_file(name + ".lst"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The lines of one screen: its "NS" header, its rows, its colour rows and its fields.
std::vector<std::string> screen_lines(const std::vector<std::string>& lst,
                                      const std::string& name) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : lst) {
        if (l.starts_with("NS : ")) in = l.ends_with("] : " + name);
        if (l.starts_with("*[RULES]")) in = false;
        if (in) out.push_back(l);
    }
    return out;
}

std::vector<std::string> field_lines(const std::vector<std::string>& screen) {
    std::vector<std::string> out;
    for (const std::string& l : screen) {
        if (l.size() > 5 && l[2] == ' ' && l[3] == ':' && !l.starts_with("NS")) out.push_back(l);
    }
    return out;
}

// A new listing with one line "Hello" shown as a Dialog: the designer opens on a new screen.
constexpr const char* kNewDialog = "{Alt-E}{Enter}Hello{F10}{Enter}";
std::string shades(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "▒";
    return s;
}

// Where a text shows on the screen of a dump: column and row of its first cell, or -1, -1.
struct Cell {
    int x = -1, y = -1;
};
Cell find_text(const e2e::Dump& d, const std::string& text) {
    for (int y = 0; y < 25; ++y) {
        const std::string r = row(d, y);
        const size_t at = r.find(text);
        if (at == std::string::npos) continue;
        int x = 0;
        for (size_t i = 0; i < at; ++i)
            x += (static_cast<unsigned char>(r[i]) & 0xC0) != 0x80 ? 1 : 0;
        return {x, y};
    }
    return {};
}

// The attribute of a cell of a dump taken with attributes.
int attr_at(const e2e::Dump& d, int x, int y) {
    return std::stoi(row(d, 26 + y).substr(2 * static_cast<size_t>(x), 2), nullptr, 16);
}

// Text typed anywhere, the moving keys, an Output field with its compiled expression: all stored
// under the screen's name, and the lock states the editor shows on row 0 never become text.
TEST(DesignerE2e, TextMovesAndAnOutputFieldAreStored) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kNewDialog) + "{Dump new}{Tab}Name{End}Z{PgDn}{Home}Bottom{Ctrl-PgUp}{Down*2}" +
            "{Ctrl-O}{Right*4}{Enter}X + 1{Enter}{Dump design}{F2}{Esc}{Dump back}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    // A new screen without a default screen starts as medium shade.
    EXPECT_EQ(row(r.dumps[0], 5), shades(80));
    EXPECT_EQ(row(r.dumps[1], 2), "#####" + shades(75));
    EXPECT_EQ(row(r.dumps[1], 24), "Bottom" + shades(74));
    EXPECT_EQ(row(r.dumps[2], 2), "If  [Dialg] Hello");

    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    ASSERT_GT(screen.size(), 26u);
    EXPECT_EQ(screen[0], "NS : [00,00,79,24,01][Dialg] : Hello");
    EXPECT_EQ(screen[1], std::string(10, '\xB1') + "Name" + std::string(65, '\xB1') + "Z");
    // The field's cells are stored blank; the field itself follows the colour rows.
    EXPECT_EQ(screen[3], std::string(5, ' ') + std::string(75, '\xB1'));
    EXPECT_EQ(screen[25], "Bottom" + std::string(74, '\xB1'));
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"OA : [00,02,04,00,000,007,007,000] [X + 1]"});
}

// A click moves the cursor to the cell clicked; a drag marks the block between the press and the
// release and opens the block menu, whose Delete blanks it.
TEST(DesignerE2e, AClickMovesTheCursorAndADragMarksABlock) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kNewDialog) +
                               "{Click 10,5}X{Dump typed}{Drag 2,8 6,9}{Dump menu}d{Dump deleted}"
                               "{Drag 20,3 20,3}{Dump clicked}{Esc}n{Alt-X}n");
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 5), shades(10) + "X" + shades(69));
    EXPECT_NE(r.dumps[0].header.find("cursor=11,5"), std::string::npos) << r.dumps[0].header;
    EXPECT_NE(find_text(r.dumps[1], "Under shadow").x, -1) << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 8), shades(2) + "     " + shades(73));
    EXPECT_EQ(row(r.dumps[2], 9), shades(2) + "     " + shades(73));
    EXPECT_EQ(row(r.dumps[2], 10), shades(80));
    // A press and release on one cell only moves the cursor.
    EXPECT_NE(r.dumps[3].header.find("cursor=20,3"), std::string::npos) << r.dumps[3].header;
    EXPECT_EQ(find_text(r.dumps[3], "Under shadow").x, -1) << r.dumps[3].body;
}

// The designer's picture by its layout: a new Dialog screen all medium shade (177) in 07h; the
// field under the cursor inverted (07h XOR 7Fh = 78h) and back in its colour once the cursor
// leaves; Ctrl-S's status text on row 24 in 1Eh; and "Do you want to save the screen ?" (32
// characters) in a box of frame style 4 from column 37 - 16 = 21 on rows 10 to 12, 36 columns
// wide, the question from column 23 in 1Fh, "Yes" and "No" in a list box from column 35, row 12,
// 10 columns wide, "Yes" selected in 70h.
TEST(DesignerE2e, FieldsStatusAndQuestionsByTheLayout) {
    e2e::Sandbox box;
    e2e::RunOptions o;
    o.keys = std::string(kNewDialog) +
             "{Dump new}{Down*2}{Ctrl-O}{Right*4}{Enter}X + 1{Enter}{Dump on}{Right*6}{Dump off}"
             "{Ctrl-S}{Dump status}{Enter}{Esc}{Dump ask}N{Alt-X}N";
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 5u) << r.err;
    const e2e::Dump& fresh = r.dumps[0];
    for (int y = 0; y < 25; ++y) {
        EXPECT_EQ(row(fresh, y), shades(80)) << "row " << y;
        EXPECT_EQ(e2e::attr_cells(fresh, 0, y, 80), e2e::attr_runs({{0x07, 80}})) << "row " << y;
    }
    EXPECT_EQ(row(r.dumps[1], 2), "#####" + shades(75));
    EXPECT_EQ(e2e::attr_cells(r.dumps[1], 0, 2, 80), e2e::attr_runs({{0x78, 5}, {0x07, 75}}));
    EXPECT_EQ(e2e::attr_cells(r.dumps[2], 0, 2, 80), e2e::attr_runs({{0x07, 80}}));
    const e2e::Dump& status = r.dumps[3];
    EXPECT_EQ(row(status, 24),
              " Pos: (6,2) \u2502 Block: (0,0)->(0,0) \u2502 Field: 0/1 [None] \u2502 Mem: 327680");
    EXPECT_EQ(e2e::attr_cells(status, 0, 24, 80), e2e::attr_runs({{0x1E, 80}}));
    const auto repeat = [](const std::string& glyph, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += glyph;
        return out;
    };
    const std::string block = "\u2588", upper = "\u2580", lower = "\u2584";
    const e2e::Dump& ask = r.dumps[4];
    EXPECT_EQ(row(ask, 10), shades(21) + block + repeat(upper, 34) + block + shades(23));
    EXPECT_EQ(row(ask, 11),
              shades(21) + block + " Do you want to save the screen ? " + block + shades(23));
    EXPECT_EQ(row(ask, 12), shades(21) + block + repeat(lower, 13) + block + repeat(upper, 8) +
                                block + repeat(lower, 11) + block + shades(23));
    EXPECT_EQ(row(ask, 13), shades(35) + block + " Yes    " + block + shades(35));
    EXPECT_EQ(row(ask, 14), shades(35) + block + " No     " + block + shades(35));
    EXPECT_EQ(row(ask, 15), shades(35) + block + repeat(lower, 8) + block + shades(35));
    EXPECT_EQ(e2e::attr_cells(ask, 0, 11, 80),
              e2e::attr_runs({{0x07, 21}, {0x13, 2}, {0x1F, 32}, {0x13, 2}, {0x07, 23}}));
    EXPECT_EQ(e2e::attr_cells(ask, 0, 13, 80),
              e2e::attr_runs({{0x07, 35}, {0x13, 1}, {0x70, 8}, {0x13, 1}, {0x07, 35}}));
    EXPECT_EQ(e2e::attr_cells(ask, 0, 14, 80),
              e2e::attr_runs({{0x07, 35}, {0x13, 1}, {0x1F, 8}, {0x13, 1}, {0x07, 35}}));
}

// Typing inside a framed box in insert mode shifts only the text up to the frame; a Toggle field
// must be more than 5 columns wide, and its choices are stored after its variable.
TEST(DesignerE2e, FramedTextAndToggleFields) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kNewDialog) +
            // A single-line box in Overwrite mode (insert on), which blanks its inside.
            "{Alt-B}{Right*11}{Down*2}{Enter}{Enter}{Down}{Enter}" +
            "{Down}{Right}abc{Home}{Right}X{Dump box}" +
            "{Right*20}{Ctrl-T}{Right*4}{Enter}{Dump narrow}{Enter}" +
            "{Ctrl-T}{Right*5}{Enter}T${Enter}Yes{Down}No{Enter}{Dump toggle}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 0).starts_with("┌──────────┐▒")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 1).starts_with("│Xabc      │▒")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 2).starts_with("└──────────┘▒")) << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24)
                  .find("Toggle fields must be more than 5 and less than 75 characters wide"),
              std::string::npos)
        << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 1), "│Xabc      │" + shades(10) + "||||||" + shades(52));
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"TL : [22,01,05,00,000,007,007,000] [T$][Yes] [No] "});
}

// With horizontal strokes double and vertical ones single, drawing across a vertical line in
// Overlay mode leaves the crossing character, in Overwrite mode the horizontal one; a painted
// block keeps its colour in the file.
TEST(DesignerE2e, LineDrawingCrossesAndPaintColours) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) +
                 "{Right*5}{Alt-L}{Down}{Enter}{Down*4}{Enter}" +        // Overlay (insert off),
                                                                         // single
                 "{Left*3}{Up*2}{Alt-L}{Down}{Enter}{Right*6}{Enter}" +  // the menu opens on
                                                                         // the last style
                 "{Down}{Left*6}{Alt-L}{Home}{Enter}{Down*2}{Enter}{Right*6}{Enter}{Dump "
                 "lines}" +  // Overwrite
                 "{Alt-M}{Right*3}{Down}{Enter}{Enter}{PgDn}{Enter}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 1).starts_with("▒▒▒▒▒│▒▒")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 2).starts_with("▒▒═══╪══▒")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 3).starts_with("▒▒══════▒")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 4).starts_with("▒▒▒▒▒▒▒▒")) << r.dumps[0].body;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    ASSERT_GT(screen.size(), 60u);
    EXPECT_EQ(screen[3].substr(0, 9), "\xB1\xB1\xCD\xCD\xCD\xD8\xCD\xCD\xB1");
    // Background nibbles follow the rows; the block (8,3)-(11,4) now has a blue background.
    EXPECT_EQ(screen[26 + 2].substr(0, 14), "00000000000000");
    EXPECT_EQ(screen[26 + 3].substr(0, 14), "00000000BBBB00");
    EXPECT_EQ(screen[26 + 4].substr(0, 14), "00000000BBBB00");
    EXPECT_EQ(screen[26 + 5].substr(0, 14), "00000000000000");
}

// Leaving a changed screen asks; No leaves it unstored, so the line calls a rule of that name.
TEST(DesignerE2e, LeavingWithoutSavingStoresNothing) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kNewDialog) + "abc{Esc}{Dump ask}N{Dump left}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 11).find("Do you want to save the screen ?"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 2), "If          Hello");
    EXPECT_TRUE(screen_lines(exported(box, "NONAME"), "Hello").empty());
}

// A stored screen smaller than the whole screen: saving asks which area to keep.
TEST(DesignerE2e, SmallerScreenKeepsItsArea) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunOptions o;
    o.keys = "{Alt-E}{Enter}{Tab}{Down*8}{Right*17}x{F2}{Dump smaller}{Enter}{Esc}{F2}{Alt-X}";
    o.args = {"kb"};
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // The question's box as the Yes/No box's, for 40 characters on row 10: from column 37 - 20,
    // the question from column 39 - 20 in the choices' normal colour; the items in a list from
    // column 39 - 16 / 2 (the longest item is 16 long), row 12, the first selected.
    const e2e::Dump& d = r.dumps[0];
    const Cell question = find_text(d, "Screen was originally smaller. Save as :");
    EXPECT_EQ(question.x, 19) << d.body;
    EXPECT_EQ(question.y, 11) << d.body;
    EXPECT_EQ(find_text(d, "\u2588 Screen was").x, 17) << d.body;
    EXPECT_EQ(attr_at(d, 17, 11), 0x13);
    EXPECT_EQ(attr_at(d, 19, 11), 0x1F);
    const char* items[] = {"\u2588 Original area    \u2588", "\u2588 Full screen      \u2588",
                           "\u2588 Return to editor \u2588"};
    for (int i = 0; i < 3; ++i) {
        const Cell at = find_text(d, items[i]);
        EXPECT_EQ(at.x, 31) << items[i];
        EXPECT_EQ(at.y, 13 + i) << items[i];
        EXPECT_EQ(attr_at(d, 32, 13 + i), i == 0 ? 0x70 : 0x1F) << items[i];
    }
    const std::vector<std::string> screen = screen_lines(exported(box, "kb"), "Welcome");
    ASSERT_GT(screen.size(), 3u);
    EXPECT_EQ(screen[0], "NS : [15,06,49,07,00][Dsply] : Welcome");
    EXPECT_EQ(screen[3], "\xBA x" + std::string(46, ' ') + "\xBA");
}

// Field types the kind does not allow are refused; an expression that does not compile keeps
// the box open with the compiler's message.
TEST(DesignerE2e, FieldTypesAndExpressionsAreChecked) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, "{Alt-E}{Enter}Pr{F10}{Down*2}{Enter}{Ctrl-I}{Dump refused}{Enter}" +
                 std::string("{Ctrl-O}{Right*2}{Enter}(1 +{Enter}{Dump error}{Esc}2){Enter}") +
                 "{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    // A Print screen starts blank.
    EXPECT_EQ(row(r.dumps[0], 5), "");
    EXPECT_NE(row(r.dumps[0], 24).find("Can't have a field of this type in this screen"),
              std::string::npos);
    EXPECT_NE(row(r.dumps[1], 24).find("Numeric expression expected"), std::string::npos)
        << r.dumps[1].body;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Pr");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"OA : [00,00,02,00,000,007,007,000] [(1 +2)]"});
}

// A Menu screen asks its Menu return variable at once, every time it is opened; Menu fields are
// stretched over their item's text and take the inverse colour when they have the focus.
TEST(DesignerE2e, MenuScreenAsksItsReturnVariable) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box,
        "{Alt-E}{Enter}Choose{F10}{Down}{Enter}{Dump asked}CHOICE{Enter}" +
            std::string(
                "{Down}{Right*2}{Ctrl-M}{Right*9}{Enter}{Right}Item one{Ctrl-S}{Dump status}") +
            "{Enter}{F2}{Esc}{Home}{Tab}{Dump again}{Esc}{Dump out}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 4u) << r.err;
    EXPECT_NE(row(r.dumps[0], 10).find("Menu return expression"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 1).starts_with("▒▒|Item one|▒")) << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[1], 24),
              " Pos: (11,1) │ Block: (0,0)->(0,0) │ Field: 1/1 [Menu] │ Mem: 327680");
    // Opened again, the box shows the variable; Esc there leaves without storing anything.
    EXPECT_TRUE(row(r.dumps[2], 11).starts_with("▒│CHOICE ")) << r.dumps[2].body;
    EXPECT_EQ(row(r.dumps[3], 2), "If  [Menu ] Choose");
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Choose");
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen[0], "NS : [00,00,79,24,01][Menu ] : Choose");
    EXPECT_EQ(field_lines(screen),
              (std::vector<std::string>{"MV : [00,00,00,00,000,000,000,000] [CHOICE]",
                                        "MA : [02,01,09,00,000,120,007,000] "}));
}

// A new screen starts as a copy of the default screen, stored whole under its own name.
TEST(DesignerE2e, NewScreenStartsFromTheDefaultScreen) {
    e2e::Sandbox box;
    import_example(box);
    e2e::RunResult r = e2e::run_zant(
        box,
        "{Alt-E}{Down}{Enter}{Down}{Enter}{Up}{Enter}{Down*4}NewOne{F10}{Enter}{Dump default}" +
            std::string("{F2}{Esc}{F2}{Alt-X}"),
        {"kb"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(row(r.dumps[0], 7),
              shades(15) + "║            Which animal is it?                 ║" + shades(15));
    const std::vector<std::string> screen = screen_lines(exported(box, "kb"), "NewOne");
    ASSERT_GT(screen.size(), 8u);
    EXPECT_EQ(screen[0], "NS : [00,00,79,24,01][Dialg] : NewOne");
    EXPECT_EQ(screen[8].substr(15, 32), "\xBA            Which animal is it?");
}

// Moving a block over a field asks before the field goes; No leaves everything as it was.
TEST(DesignerE2e, MovingOverAFieldAsksFirst) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) + "{Down}{Ctrl-C}C1{Enter}{Up}ab{Home}" +
                 "{Alt-M}{Right}{Enter}{Down*4}{Enter}{Down}{Enter}{Dump overlaid}N{Dump kept}" +
                 "{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_NE(row(r.dumps[0], 11).find("Delete overlaid fields ?"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 0).starts_with("ab" + shades(2))) << r.dumps[1].body;
    EXPECT_TRUE(row(r.dumps[1], 1).starts_with("[√]" + shades(1))) << r.dumps[1].body;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"CB : [00,01,02,00,000,007,007,000] [C1]"});
}

// Field options are stored as the field's flags; Ctrl-Y blanks a row's text, a second Ctrl-Y
// deletes the row and moves the fields below it up.
TEST(DesignerE2e, FieldOptionsAndDeletingARow) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box,
        std::string(kNewDialog) + "{Right*10}{Ctrl-O}{Right*5}{Enter}V{Enter}" +
            "{Ctrl-F}{Down*3}{Enter}{Down}{Enter}{Dump options}{Esc}" +  // Recalc off, Justify
                                                                         // right
            "{Home}Top{Enter}Mid{Enter}{Ctrl-O}{Right}{Enter}W{Enter}{Up}{Ctrl-Y}{Dump blank}" +
            "{Ctrl-Y}{Dump deleted}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(r.dumps[0].body.find("│ Recalc off    │"), std::string::npos) << r.dumps[0].body;
    EXPECT_NE(r.dumps[0].body.find("│ Justify right │"), std::string::npos) << r.dumps[0].body;
    EXPECT_EQ(row(r.dumps[1], 1), "");
    EXPECT_TRUE(row(r.dumps[1], 2).starts_with("##" + shades(1)));
    EXPECT_TRUE(row(r.dumps[2], 1).starts_with("##" + shades(1)));
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              (std::vector<std::string>{"OA : [10,00,05,00,000,007,007,006] [V]",
                                        "OA : [00,01,01,00,000,007,007,000] [W]"}));
}

// Fill writes the character chosen in the chart into the block; the colour window moved with
// Scroll Lock opens where it was left, in the next session too.
TEST(DesignerE2e, FillAndTheColourWindowsPlace) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) + "{Alt-M}{Right*3}{Enter}{Enter}{Dump picker}" +
                 "{ScrollLock}{Left*5}{Up*2}{ScrollLock}{Enter}" +
                 "{Alt-M}{Enter}{Down*6}{Enter}{Right}{Enter}{Dump filled}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 9).starts_with(shades(31) + "┌┤Colour├")) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 0).starts_with("☺" + shades(3))) << r.dumps[1].body;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    ASSERT_GT(screen.size(), 1u);
    EXPECT_EQ(screen[1].substr(0, 2), "\x01\xB1");

    r = e2e::run_zant(box, "{Alt-E}{Enter}{Tab}{Alt-M}{Enter}{Enter}{Dump again}{Esc}{Esc}{Alt-X}",
                      {"NONAME"});
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 7).starts_with(shades(26) + "┌┤Colour├")) << r.dumps[0].body;
}

// A field expression may use the whole 76 characters of its box: editing it again with F10 and
// exporting it keep every character; Alt-F shows its first 72.
TEST(DesignerE2e, LongExpressionSurvivesEditing) {
    const std::string text =
        "ALPHA_VALUE_ONE + BETA_VALUE_TWO + GAMMA_VALUE_THREE + DELTA_VALUE_FOUR + 12";
    ASSERT_EQ(text.size(), 76u);
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(box, std::string(kNewDialog) + "{Ctrl-O}{Right*9}{Enter}" +
                                              text + "{Enter}{F10}{Enter}" +
                                              "{Alt-F}{Dump shown}{Enter}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    // The dump drops the blank that ends the 72 characters.
    EXPECT_EQ(row(r.dumps[0], 24), "[Expr] " + text.substr(0, 71));
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"OA : [00,00,09,00,000,007,007,000] [" + text + "]"});
}

// Radio fields stretch only downwards (sideways keys are ignored), Check fields take three cells
// without asking; Alt-D deletes the field under the cursor and leaves its cells blank.
TEST(DesignerE2e, RadioAndCheckFieldsAndDeleting) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) + "{Ctrl-R}{Down*2}{Right*3}{Enter}R1{Enter}" +
                 "{Right*5}{Ctrl-C}C1{Enter}{Dump made}{Alt-D}{Dump deleted}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_TRUE(row(r.dumps[0], 0).starts_with("(•)" + shades(2) + "[√]" + shades(1)))
        << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 2).starts_with("(•)" + shades(1))) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[0], 3).starts_with(shades(3))) << r.dumps[0].body;
    EXPECT_TRUE(row(r.dumps[1], 0).starts_with("(•)" + shades(2) + "   " + shades(1)))
        << r.dumps[1].body;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"RB : [00,00,02,02,000,007,007,000] [R1]"});
}

// A block saved under a name becomes a screen of its own with the fields inside it; saving over
// an existing screen asks first.
TEST(DesignerE2e, BlockSavedAsAScreen) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) + "Hi{Ctrl-O}{Right*2}{Enter}X{Enter}{Home}" +
                 "{Alt-M}{Right*9}{Down*2}{Enter}{Down*7}{Enter}Part{Enter}{Enter}" +
                 "{Alt-M}{Enter}{Enter}part{Enter}{Enter}{Dump exists}N{Esc}N{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_NE(row(r.dumps[0], 11).find("Screen already exists. Overwrite ?"), std::string::npos)
        << r.dumps[0].body;
    const std::vector<std::string> lst = exported(box, "NONAME");
    const std::vector<std::string> part = screen_lines(lst, "Part");
    ASSERT_GT(part.size(), 3u);
    EXPECT_EQ(part[0], "NS : [00,00,09,02,01][Dialg] : Part");
    EXPECT_EQ(part[1], "Hi   " + std::string(5, '\xB1'));
    EXPECT_EQ(field_lines(part),
              std::vector<std::string>{"OA : [02,00,02,00,000,007,007,000] [X]"});
    // The screen being designed was left without storing.
    EXPECT_TRUE(screen_lines(lst, "Hello").empty());
}

// Under shadow on a block at the right edge shades only the cells that are on the screen.
TEST(DesignerE2e, ShadowAtTheEdgeIsClipped) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) +
                 "{Alt-M}{End}{PgDn}{Enter}{Enter}{PgDn}{Enter}" +  // all blue
                 "{End}{Alt-M}{Left*3}{Down}{Enter}{Down*8}{Enter}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    ASSERT_GT(screen.size(), 51u);
    EXPECT_EQ(screen[26 + 1], std::string(80, 'B'));
    EXPECT_EQ(screen[26 + 2], std::string(78, 'B') + "00");
    EXPECT_EQ(screen[26 + 3], std::string(80, 'B'));
}

// Without a screen file nothing can be stored: F2 and the Yes of the question say so and the
// designer stays, so the author can still leave with No.
TEST(DesignerE2e, NoScreenFileRefusesToStore) {
    e2e::Sandbox box;
    std::filesystem::create_directory(box.dir() +
                                      "/NONAME.scr");  // a screen file that cannot be opened
    e2e::RunResult r = e2e::run_zant(
        box, "{Enter}{Alt-E}{Enter}Hello{F10}{Enter}abc{F2}{Dump f2}{Enter}{Esc}{Enter}{Dump yes}" +
                 std::string("{Enter}{Esc}N{Dump out}{Alt-X}N"));
    ASSERT_EQ(r.dumps.size(), 3u) << r.err;
    EXPECT_NE(row(r.dumps[0], 24).find("Error opening screen file"), std::string::npos)
        << r.dumps[0].body;
    EXPECT_NE(row(r.dumps[1], 24).find("Error opening screen file"), std::string::npos)
        << r.dumps[1].body;
    EXPECT_TRUE(row(r.dumps[1], 0).starts_with("abc▒")) << r.dumps[1].body;
    EXPECT_EQ(row(r.dumps[2], 2), "If          Hello");
}

// Each of the designer's menus is drawn in the colours its own descriptor holds in Zant.CFG: its
// title, its frame, the selected item, and the hot key and text of the other items.
TEST(DesignerE2e, MenusTakeTheirColoursFromTheConfiguration) {
    struct Menu {
        const char* title;
        size_t descriptor;  // its place among the editor's descriptors in the file
        const char* keys;   // opens it; Esc closes it again
    };
    // The fields are made one row below the other, and Ctrl-F on each opens its options.
    const Menu dialog_menus[] = {
        {"Line drawing", 0, "{Alt-L}"},
        {"Box drawing", 1, "{Alt-B}{Enter}"},
        {"Block", 2, "{Alt-M}{Enter}"},
        {"Define field", 17, "{Ctrl-F}"},
        {"Input field", 5, "{Ctrl-I}{Enter}X${Enter}{Ctrl-F}"},
        {"Output field", 6, "{Down}{Ctrl-O}{Enter}X{Enter}{Ctrl-F}"},
        {"Toggle field", 7, "{Down}{Ctrl-T}{Right*5}{Enter}T${Enter}a{Enter}{Ctrl-F}"},
        {"Check field", 9, "{Down}{Ctrl-C}C{Enter}{Ctrl-F}"},
        {"Radio field", 10, "{Down}{Ctrl-R}{Enter}R{Enter}{Ctrl-F}"},
        {"Choose type", 3, "{Down*2}{Alt-M}{Enter}{Down*7}{Enter}Part{Enter}"},
    };
    const Menu menu_field = {"Menu field", 8, "{Down}{Ctrl-M}{Right*3}{Enter}{Ctrl-F}"};
    const int count = static_cast<int>(std::size(dialog_menus)) + 1;
    auto colours = [](int j) {
        return std::array<int, 5>{0x40 + j, 0x20 + j, 0x50 + j, 0x60 + j,
                                  0x30 + j};  // selected .. title
    };

    e2e::Sandbox box;
    ASSERT_EQ(e2e::run_zant(box, "{Alt-X}").exit_code, 0);
    std::string cfg = box.read_file("Zant.CFG");
    ASSERT_EQ(cfg.size(), 333u);
    for (int j = 0; j < count; ++j) {
        const Menu& m = j < count - 1 ? dialog_menus[j] : menu_field;
        const std::array<int, 5> c = colours(j);
        for (size_t k = 0; k < c.size(); ++k)
            cfg[45 + m.descriptor * 9 + 2 + k] = static_cast<char>(c[k]);
    }
    box.write_file("Zant.CFG", cfg);

    std::string keys = kNewDialog;
    for (const Menu& m : dialog_menus) keys += std::string(m.keys) + "{Dump " + m.title + "}{Esc}";
    e2e::RunOptions o;
    o.keys = keys + "{Esc}N{F2}{Alt-X}";
    o.attrs = true;
    e2e::RunResult r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<e2e::Dump> dumps = r.dumps;
    o.keys = "{Alt-E}{Enter}Choose{F10}{Down}{Enter}CHOICE{Enter}" + std::string(menu_field.keys) +
             "{Dump Menu field}{Esc}{Esc}N{Alt-X}N";
    r = box.run("zant", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    dumps.insert(dumps.end(), r.dumps.begin(), r.dumps.end());
    ASSERT_EQ(dumps.size(), static_cast<size_t>(count)) << r.err;
    for (int j = 0; j < count; ++j) {
        const e2e::Dump& d = dumps[static_cast<size_t>(j)];
        SCOPED_TRACE(d.label);
        const Cell t = find_text(d, "┤" + d.label + "├");
        ASSERT_GE(t.y, 0) << d.body;
        const int left = t.x - 1, title = t.x + 1;  // the frame's corner, the title's first cell
        const std::array<int, 5> c = colours(j);
        EXPECT_EQ(attr_at(d, title, t.y), c[4]) << "title";
        EXPECT_EQ(attr_at(d, left, t.y), c[2]) << "frame";
        EXPECT_EQ(attr_at(d, t.x, t.y), c[2]) << "frame";
        EXPECT_EQ(attr_at(d, left, t.y + 1), c[2]) << "frame";
        EXPECT_EQ(attr_at(d, left + 2, t.y + 1), c[0]) << "selected item";
        EXPECT_EQ(attr_at(d, left + 2, t.y + 2), c[3]) << "hot key";
        EXPECT_EQ(attr_at(d, left + 3, t.y + 2), c[1]) << "item";
    }
}

// The options menu of a field stays on the item chosen last, so the next choice is counted from
// there: Down Down Enter after Necessary reaches Validate as, not Delete.
TEST(DesignerE2e, FieldOptionsKeepTheirItem) {
    e2e::Sandbox box;
    e2e::RunResult r = e2e::run_zant(
        box, std::string(kNewDialog) + "{Ctrl-I}{Right*7}{Enter}D${Enter}" +
                 "{Ctrl-F}{Down*7}{Enter}{Down*2}{Enter}{Dump date}{Enter}{Dump time}" +
                 "{Esc}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    const char* shown[] = {"Validate as Date", "Validate as Time"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(r.dumps[i].body.find(shown[i]), std::string::npos) << r.dumps[i].body;
        EXPECT_NE(r.dumps[i].body.find("Necessary yes"), std::string::npos) << r.dumps[i].body;
    }
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(field_lines(screen),
              std::vector<std::string>{"IA : [00,00,07,00,000,007,007,017] [D$]"});
}

// Row 0 is part of the design: what the author types at its right end stays visible while the
// designer waits for keys, where the outliner shows the keyboard's lock states.
TEST(DesignerE2e, RowZeroShowsTheDesignToItsEnd) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kNewDialog) +
                               "{End}{Left*14}Right at the e{Dump typed}{Ins}{Dump insert}" +
                               "{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    for (const e2e::Dump& d : r.dumps)
        EXPECT_EQ(row(d, 0), shades(65) + "Right at the e▒") << d.label;
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    ASSERT_GT(screen.size(), 1u);
    EXPECT_EQ(screen[1].substr(65), "Right at the e\xB1");
}

// The choices of a Toggle field are typed in a window under the one that still shows the field's
// variable; the keys that move between the choices and store them are shown; a field of the
// narrowest width keeps the corner of its window beside the title.
TEST(DesignerE2e, ToggleChoicesShowTheirVariableAndKeys) {
    e2e::Sandbox box;
    e2e::RunResult r =
        e2e::run_zant(box, std::string(kNewDialog) +
                               "{Ctrl-T}{Right*5}{Enter}SIZE${Enter}Small{Down}{Dump choices}" +
                               "Large{Enter}{F2}{Esc}{F2}{Alt-X}");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    const e2e::Dump& d = r.dumps[0];
    const Cell variable = find_text(d, "┤Toggle variable├");
    ASSERT_GE(variable.y, 0) << d.body;
    EXPECT_NE(row(d, variable.y + 1).find("SIZE$"), std::string::npos) << d.body;
    const Cell choices = find_text(d, "┤Choices├┐");
    ASSERT_GT(choices.y, variable.y) << d.body;
    EXPECT_NE(row(d, choices.y + 1).find("Small"), std::string::npos) << d.body;
    for (const char* k : {"Down: next choice", "Enter: store the choices", "Esc: cancel"}) {
        EXPECT_NE(row(d, variable.y + 2).find(k), std::string::npos) << d.body;
    }
    const std::vector<std::string> screen = screen_lines(exported(box, "NONAME"), "Hello");
    EXPECT_EQ(
        field_lines(screen),
        std::vector<std::string>{"TL : [00,00,05,00,000,007,007,000] [SIZE$][Small] [Large] "});
}

}  // namespace
}  // namespace zant::editor
