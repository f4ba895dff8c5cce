// zantrd run end to end on knowledge bases with screens and screen built-ins: zantlst imports the
// ASCII listings, the program runs headless with a key script, and the screen dumps, the printer
// output and the exit code are what a user would see.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/e2e.h"

namespace zant::runtime {
namespace {

std::string source_file(const std::string& path) {
    std::ifstream in(std::string(ZANT_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A rules-only ASCII listing: every line an expression line of Main Program, joined by And.
std::string rules_listing(const std::vector<std::string>& lines) {
    std::string out = "*[SCREENS] N,8\r\n\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n";
    bool first = true;
    for (const std::string& l : lines) {
        out += std::string("       ") + (first ? "If " : "And") + " [Expr ] " + l + "\r\n";
        first = false;
    }
    return out + "\r\n*[VARS]\r\n";
}

void import(const e2e::Sandbox& box, const std::string& lst) {
    ASSERT_EQ(e2e::import_lst(box, lst), "");
}

std::string row(const std::string& body, int y) {
    size_t start = 0;
    for (int i = 0; i < y; ++i) start = body.find('\n', start) + 1;
    return body.substr(start, body.find('\n', start) - start);
}

const e2e::Dump* dump_named(const e2e::RunResult& r, const std::string& label) {
    for (const e2e::Dump& d : r.dumps) {
        if (d.label == label) return &d;
    }
    return nullptr;
}

TEST(ScreensE2e, ScreenTourOrderPrintAndGoodbye) {
    e2e::Sandbox box;
    box.write_file("tour.lst", source_file("examples/screens_tour.lst"));
    import(box, "tour.lst");
    // The menu's first item opens the order form (the menu variable holds the 0-based ordinal):
    // a name, a quantity, a date, the toggle moved on, the gift box ticked, the last delivery
    // row; then the print-out, the goodbye screen, and Quit, which says goodbye once more.
    e2e::RunOptions o;
    o.args = {"tour"};
    o.keys =
        "{Enter}Ann{Tab}3{Tab}12/24/90{Tab}{Right}{Tab} {Tab}{Down}{Dump order}{Enter}"
        "{Down}{Enter}{Down}{Enter}{Dump goodbye}x{Down}{Enter}y";
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const e2e::Dump* order = dump_named(r, "order");
    ASSERT_NE(order, nullptr);
    EXPECT_NE(order->body.find("Customer name : Ann"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("Size          : Large"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("(•)  Collect in person"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("Total         :      40.00"), std::string::npos) << order->body;
    const e2e::Dump* goodbye = dump_named(r, "goodbye");
    ASSERT_NE(goodbye, nullptr);
    EXPECT_NE(goodbye->body.find("Orders taken:     1"), std::string::npos) << goodbye->body;
    const std::string printed = box.read_file("PRINTER.OUT");
    EXPECT_EQ(printed.substr(0, 7), "ORDER\r\n");
    EXPECT_NE(printed.find("Customer : Ann\r\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Total    :      40.00"), std::string::npos) << printed;
}

// The same order taken with the mouse: a click on the menu item, clicks into the fields (the
// quantity's first cell, the date, the toggle moved on, the gift box, the radio's last row), Enter.
TEST(ScreensE2e, ClicksChooseMenuItemsAndWorkTheFieldsOfADialog) {
    e2e::Sandbox box;
    box.write_file("tour.lst", source_file("examples/screens_tour.lst"));
    import(box, "tour.lst");
    e2e::RunOptions o;
    o.args = {"tour"};
    o.keys =
        "{Click 30,8}Ann{Click 27,7}3{Click 27,8}12/24/90{Click 30,9}{Click 12,11}{Click "
        "24,15}{Click 24,15}"
        "{Dump order}{Enter}{Click 2,2}{Click 30,11}y";
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const e2e::Dump* order = dump_named(r, "order");
    ASSERT_NE(order, nullptr) << r.err;
    EXPECT_NE(order->body.find("Customer name : Ann"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("Size          : Large"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("(•)  Collect in person"), std::string::npos) << order->body;
    EXPECT_NE(order->body.find("Total         :      40.00"), std::string::npos) << order->body;
}

// The tour's menu screen where the screen file puts it (from column 24, row 5) and its Menu fields
// (from column 26, 28 wide, rows 8 to 11): the selected item's rectangle in its Active color
// (70h), the others in their Inactive color (1Fh), moving with Down.
TEST(ScreensE2e, TheMenuShowsItsSelectedItemInItsActiveColour) {
    e2e::Sandbox box;
    box.write_file("tour.lst", source_file("examples/screens_tour.lst"));
    import(box, "tour.lst");
    e2e::RunOptions o;
    o.args = {"tour"};
    o.keys = "{Dump first}{Down}{Dump second}{Esc}{Esc}";
    o.attrs = true;
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    const std::string frame = "\u2551";
    EXPECT_EQ(row(r.dumps[0].body, 4), "");
    EXPECT_EQ(row(r.dumps[0].body, 8),
              std::string(24, ' ') + frame + "    Fill in an order          " + frame);
    const std::string selected =
        e2e::attr_runs({{0x07, 24}, {0x1F, 2}, {0x70, 28}, {0x1F, 2}, {0x07, 24}});
    const std::string other = e2e::attr_runs({{0x07, 24}, {0x1F, 32}, {0x07, 24}});
    EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, 8, 80), selected);
    EXPECT_EQ(e2e::attr_cells(r.dumps[0], 0, 9, 80), other);
    EXPECT_EQ(e2e::attr_cells(r.dumps[1], 0, 8, 80), other);
    EXPECT_EQ(e2e::attr_cells(r.dumps[1], 0, 9, 80), selected);
}

TEST(ScreensE2e, PokeShowsOnTheScreenAndLoadChainsThroughZant) {
    e2e::Sandbox box;
    std::filesystem::create_directory(box.dir() + "/LIB");
    box.write_file("LIB/second.lst",
                   rules_listing({"X := DISPLAY(\"second listing\")", "X := KBread()"}));
    import(box, "LIB\\second.lst");
    box.write_file("kb.lst", rules_listing({"X := CLS()", "X := POKE(47104, 160, 90)",
                                            "X := GOTOXY(0, 3)", "X := DISPLAY(\"first\")",
                                            "X := KBread()", "X := LOAD(\"C:\\ELSE\\second\")",
                                            "X := DISPLAY(\"not reached\")"}));
    import(box, "kb.lst");
    // second.znt is not where the name says nor in the current directory, but in a directory of
    // ZANT.
    e2e::RunOptions o;
    o.args = {"kb"};
    o.keys = "{Dump first}x{Dump second}y";
    o.env["ZANT"] = "C:\\NONE;C:\\LIB";
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const e2e::Dump* first = dump_named(r, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(row(first->body, 1), "Z");
    EXPECT_EQ(row(first->body, 3), "first");
    const e2e::Dump* second = dump_named(r, "second");
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->body.find("second listing"), std::string::npos) << second->body;
    EXPECT_EQ(second->body.find("not reached"), std::string::npos);
}

// A Dialog screen "Form" with one Input field for D$ (flags as given), then a Display screen
// "Done" that shows the dialog was left.
std::string date_form_listing(int flags) {
    char field[64];
    std::snprintf(field, sizeof field, "IA : [07,00,07,00,000,112,047,%03d] [D$]\r\n", flags);
    return std::string("*[SCREENS] N,8\r\n\r\n") +
           "NS : [00,00,19,00,00][Dialg] : Form\r\n"
           "Value:              \r\n" +
           field +
           "\r\nNS : [00,00,09,00,00][Dsply] : Done\r\n"
           "Done      \r\n"
           "\r\n*[RULES]\r\n\r\n[0000] Main Program\r\n"
           "       If  [Dialg] Form\r\n"
           "       And [Dsply] Done\r\n"
           "\r\n*[VARS]\r\nD$\r\n";
}

// Date and Time fields check what the user typed; a field left as it was, empty, is no trap, and
// a Necessary one refuses its empty value with the message that says so.
TEST(ScreensE2e, DateAndTimeFieldsCheckWhatWasTyped) {
    constexpr int kNecessary = 1, kDate = 1 << 3, kTime = 2 << 3;
    struct Case {
        const char* name;
        int flags;
        const char* keys;
        const char* shown;  // on the bottom row after the keys, or "Done" on the top row
    };
    const Case cases[] = {
        {"empty date", kDate, "{Enter}", "Done"},
        {"empty time", kTime, "{Enter}", "Done"},
        {"empty date left with Tab", kDate, "{Tab}{Enter}", "Done"},
        {"typed and taken back", kDate, "1{Backspace}{Enter}", "Done"},
        {"empty necessary date", kNecessary | kDate, "{Enter}",
         "Required field has not been filled"},
        {"typed date", kDate, "99/99/99{Enter}", "Invalid date"},
        {"typed time", kTime, "25:00{Enter}", "Invalid time"},
        {"good date", kDate, "12/24/90{Enter}", "Done"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Sandbox box;
        box.write_file("kb.lst", date_form_listing(c.flags));
        import(box, "kb.lst");
        e2e::RunOptions o;
        o.args = {"kb"};
        o.keys = std::string(c.keys) + "{Dump after}x";
        o.attrs = true;
        e2e::RunResult r = box.run("zantrd", o);
        const e2e::Dump* after = dump_named(r, "after");
        ASSERT_NE(after, nullptr) << r.err;
        if (std::string_view(c.shown) == "Done") {
            EXPECT_TRUE(row(after->body, 0).starts_with("Done")) << after->body;
            EXPECT_EQ(r.exit_code, 0) << r.err;
        } else {
            // The field filled with "X" in its Inactive color (2Fh) XOR 7Fh, the message centred on
            // the bottom row in 4Fh.
            const std::string shown = c.shown;
            EXPECT_EQ(row(after->body, 24), std::string(40 - shown.size() / 2, ' ') + shown);
            EXPECT_EQ(e2e::attr_cells(*after, 0, 24, 80), e2e::attr_runs({{0x4F, 80}}));
            EXPECT_EQ(row(after->body, 0), "Value: XXXXXXXX");
            EXPECT_EQ(e2e::attr_cells(*after, 0, 0, 20),
                      e2e::attr_runs({{0x07, 7}, {0x50, 8}, {0x07, 5}}));
        }
    }
}

// Clicks and wheel turns are no keys to a knowledge base reading them: KBread waits on for a key.
TEST(ScreensE2e, KBreadPassesOverClicks) {
    e2e::Sandbox box;
    box.write_file("kb.lst", rules_listing({"K := KBread()", "K = 120", "X := DISPLAY(\"got x\")",
                                            "X := KBread()"}));
    import(box, "kb.lst");
    e2e::RunOptions o;
    o.args = {"kb"};
    o.keys = "{Click 5,5}{Wheel up 5,5}x{Dump after}q";
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const e2e::Dump* after = dump_named(r, "after");
    ASSERT_NE(after, nullptr) << r.err;
    EXPECT_NE(after->body.find("got x"), std::string::npos) << after->body;
}

TEST(ScreensE2e, QuitEndsWithExitCodeOne) {
    e2e::Sandbox box;
    box.write_file("kb.lst", rules_listing({"X := QUIT()", "X := DISPLAY(\"after\")"}));
    import(box, "kb.lst");
    e2e::RunOptions o;
    o.args = {"kb"};
    e2e::RunResult r = box.run("zantrd", o);
    EXPECT_EQ(r.exit_code, 1) << r.err;
}

}  // namespace
}  // namespace zant::runtime
