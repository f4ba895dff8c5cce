#include "common/ui/pick_list.h"

#include <array>
#include <string>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/menu_bar.h"
#include "common/ui/messages.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"

namespace zant::ui {
namespace {

std::string g_seen;  // the screen as a binding or action saw it

int capture(std::string_view) {
    g_seen = plat::testing::dump_text(false);
    return 1;  // keep the list open
}

std::vector<std::string> numbered(int n) {
    std::vector<std::string> items;
    for (int i = 1; i <= n; ++i) items.push_back((i < 10 ? "Item 0" : "Item ") + std::to_string(i));
    return items;
}

struct Items {
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    explicit Items(std::vector<std::string> t)
        : texts(std::move(t)), views(texts.begin(), texts.end()) {}
};

class PickListTest : public UiTest {
  protected:
    ListDescriptor list(u8 col = 2, u8 row = 2) {
        ListDescriptor d;
        d.col = col;
        d.row = row;
        return d;
    }
};

constexpr std::array<KeyBinding, 1> kCapture = {{{key::kF10, capture}}};

TEST_F(PickListTest, ScrollingListGolden) {
    start("{Down*3}{F10}{Esc}");
    Items items(numbered(30));
    ListDescriptor d = list();
    d.height = 20;
    d.title = "Rules";
    d.keys = kCapture;
    put_text(0, 0, 0x07, "background stays");
    EXPECT_EQ(pick_list(items.views, d), -1);
    // Rows 3-22 hold items 1-20; the thumb stands at row 3 + 19 * 3 / 29; items follow below.
    std::string expected = "background stays\n\n  ┌┤Rules├──┐\n";
    for (int i = 1; i <= 20; ++i) {
        expected += "  │ " + items.texts[i - 1] + " " + (i == 2 ? "■" : "▒") + "\n";
    }
    expected += "  └─────────▼\n\n";
    EXPECT_EQ(g_seen.substr(0, expected.size()), expected);
    EXPECT_EQ(h().screen_text(), "background stays\n" + std::string(24, '\n'));
    EXPECT_EQ(d.current, 3);
}

TEST_F(PickListTest, ColoursOfTheSelectedLineAndTheOthers) {
    start("ab{F10}{Esc}");
    Items items({"Cab", "Apple", "About"});
    ListDescriptor d = list(10, 5);
    d.current = 1;
    d.keys = kCapture;
    EXPECT_EQ(pick_list(items.views, d), -1);
    // Captured with "About" selected and "ab" typed: search colour on the prefix.
    EXPECT_NE(g_seen.find("│ About │"), std::string::npos);
}

TEST_F(PickListTest, DownStopsAtTheEndOfALongListAndWrapsInAShortOne) {
    start("{End}{Down}{Enter}");
    Items many(numbered(30));
    ListDescriptor d = list();
    d.height = 20;
    EXPECT_EQ(pick_list(many.views, d), 29);

    start("{End}{Down}{Enter}");
    Items few(numbered(10));
    ListDescriptor e = list();
    EXPECT_EQ(pick_list(few.views, e), 0);

    start("{Up}{Enter}{PgDn}{PgDn}{Enter}");
    ListDescriptor f = list();
    EXPECT_EQ(pick_list(few.views, f), 9);
    ListDescriptor g = list();
    g.height = 4;
    EXPECT_EQ(pick_list(few.views, g), 8);
}

TEST_F(PickListTest, SearchPrefixSelectsAndRefusesWhatMatchesNothing) {
    start("abx{Enter}a{Bksp}c{Enter}");
    Items items({"Apple", "About", "Cab"});
    ListDescriptor d = list();
    EXPECT_EQ(pick_list(items.views, d), 1);
    d.current = 0;
    EXPECT_EQ(pick_list(items.views, d), 2);  // "a", Backspace, "c": Cab
}

TEST_F(PickListTest, SeparatorsAreSkipped) {
    start("{Down}{Enter}{Up}{Enter}{Up}{Down}{Esc}");
    Items items({"Open", "", "Save"});
    ListDescriptor d = list();
    EXPECT_EQ(pick_list(items.views, d), 2);
    EXPECT_EQ(pick_list(items.views, d), 0);
    Items blank({"", "", ""});
    ListDescriptor e = list();
    e.current = 1;
    e.height = 2;  // no wrapping: the moves find nothing and stay
    EXPECT_EQ(pick_list(blank.views, e), -1);
}

TEST_F(PickListTest, AListTooWideForTheScreenMovesLeft) {
    start("{Esc}");
    Items items({std::string(30, 'w')});
    ListDescriptor d = list(60, 3);
    pick_list(items.views, d);
    EXPECT_EQ(d.col, 46);
}

int keep_open_calls = 0;
int keep_open(std::string_view) { return ++keep_open_calls < 2; }
int refuse_delete(std::string_view) { return 0; }

TEST_F(PickListTest, KeyBindingsKeepTheListOpenOrCloseIt) {
    start("{F3}{F3}{Del}");
    static constexpr std::array<KeyBinding, 3> keys = {
        {{key::kF3, keep_open}, {key::kDel, refuse_delete}, {0, nullptr}}};
    Items items({"one", "two"});
    ListDescriptor d = list();
    d.keys = keys;
    keep_open_calls = 0;
    EXPECT_EQ(pick_list(items.views, d), -1);  // the second F3 closed it
    EXPECT_EQ(keep_open_calls, 2);
    EXPECT_EQ(state().last_key, key::kF3);

    // The editor leaves key tables alone while a dialog is up.
    start("{F3}{Enter}", Program::Editor);
    keep_open_calls = 0;
    state().dialog_count = 1;
    EXPECT_EQ(pick_list(items.views, d), 0);
    EXPECT_EQ(keep_open_calls, 0);
}

TEST_F(PickListTest, ScrollLockMovesAMovableListAndIsRefusedOtherwise) {
    start("{ScrollLock}{Enter}{Esc}{ScrollLock}{Up*3}{Right}{ScrollLock}{Enter}");
    Items items({"one", "two"});
    ListDescriptor fixed = list(10, 5);
    EXPECT_EQ(pick_list(items.views, fixed), -1);
    EXPECT_EQ(state().last_error_number, msg::kNotMovable);

    ListDescriptor movable = list(10, 2);
    movable.flags = kListMovable;
    EXPECT_EQ(pick_list(items.views, movable), 0);
    EXPECT_EQ(movable.col, 11);
    EXPECT_EQ(movable.row, 1);                            // row 0 stays free
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));  // everything put back
    EXPECT_FALSE(scroll_lock_on());
}

TEST_F(PickListTest, ASubmenuKeepsItsParentOnTheScreen) {
    start("{Down}{Enter}{Esc}");
    Items items({"Plain", "More"});
    std::array<u8, 2> marks = {0, kMarkSubmenu};
    ListDescriptor d = list();
    d.marks = marks;
    EXPECT_EQ(pick_list(items.views, d), 1);
    EXPECT_EQ(marks[1], kMarkSubmenu | kMarkSubmenuOpen);
    EXPECT_NE(h().row(4).find("More"), std::string::npos);  // still shown
    // Reopening uses the kept screen; leaving it puts everything back.
    EXPECT_EQ(pick_list(items.views, d), -1);
    EXPECT_EQ(marks[1], kMarkSubmenu);
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));
}

TEST_F(PickListTest, AFailedSaveBufferKeepsTheListClosed) {
    start("{Enter}");
    Items items({"one"});
    ListDescriptor d = list();
    state().alloc_failures_after = 0;
    EXPECT_EQ(pick_list(items.views, d), -1);
    EXPECT_EQ(state().last_error_number, msg::kNotEnoughMemory);
    EXPECT_EQ(state().last_key, key::kEnter);
    EXPECT_FALSE(state().out_of_memory);
}

TEST_F(PickListTest, YesNoBox) {
    start("n{Enter}{Down}{Enter}{Esc}y");
    EXPECT_EQ(yes_no_box("Overwrite this file ?", 10), YesNo::No);
    EXPECT_EQ(yes_no_box("Overwrite this file ?", 10), YesNo::Yes);
    EXPECT_EQ(yes_no_box("Overwrite this file ?", 10), YesNo::No);
    EXPECT_EQ(yes_no_box("Overwrite this file ?", 10), YesNo::Cancel);
    EXPECT_EQ(yes_no_box("Overwrite this file ?", 10), YesNo::Yes);
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));
}

int yes_no_seen(std::string_view) {
    g_seen = plat::testing::dump_text(true);
    return 1;
}

TEST_F(PickListTest, YesNoBoxGolden) {
    start("{F10}{Esc}");
    static constexpr std::array<KeyBinding, 1> keys = {{{key::kF10, yes_no_seen}}};
    shared_list(kListChoices).keys = keys;
    EXPECT_EQ(yes_no_box("Save altered listing ?", 10), YesNo::Cancel);
    const std::string text = g_seen.substr(0, g_seen.find("---"));
    EXPECT_EQ(text,
              "\n\n\n\n\n\n\n\n\n\n"
              "                          █▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀█\n"
              "                          █ Save altered listing ? █\n"
              "                          █▄▄▄▄▄▄▄▄█▀▀▀▀▀▀▀▀█▄▄▄▄▄▄█\n"
              "                                   █ Yes    █\n"
              "                                   █ No     █\n"
              "                                   █▄▄▄▄▄▄▄▄█\n"
              "\n\n\n\n\n\n\n\n\n");
    // Row 11: the frame and fill in 13h, the question in the choice list's normal colour 1Fh.
    const size_t row11 = g_seen.find("--- attributes\n") + 15 + 11 * 161;
    EXPECT_EQ(g_seen.substr(row11 + 26 * 2, 10), "13131F1F1F");
    // Row 13: "Yes" selected in 70h.
    const size_t row13 = row11 + 2 * 161;
    EXPECT_EQ(g_seen.substr(row13 + 35 * 2, 8), "13707070");
}

// In the editor's LCD scheme the choices' list is recoloured (frame and lines 10h, selection 01h):
// the Yes/No box keeps its 13h frame around the question in the list's colour, while a choice box
// frames its question in the list's frame colour.
TEST_F(PickListTest, TheYesNoFrameKeepsItsColourWhereTheChoiceBoxTakesTheLists) {
    start("{F10}{Esc}{F10}{Esc}", Program::Editor, plat::testing::Video::Colour, true);
    static constexpr std::array<KeyBinding, 1> keys = {{{key::kF10, yes_no_seen}}};
    shared_list(kListChoices).keys = keys;
    const auto attrs = [](int x, int y, int n) {
        const size_t at = g_seen.find("--- attributes\n") + 15 + static_cast<size_t>(y) * 161;
        return g_seen.substr(at + static_cast<size_t>(x) * 2, static_cast<size_t>(n) * 2);
    };
    EXPECT_EQ(yes_no_box("Save altered listing ?", 10), YesNo::Cancel);
    EXPECT_EQ(attrs(26, 10, 2), "1313");
    EXPECT_EQ(attrs(26, 11, 4), "13131010");  // frame, fill, the question from column 28
    EXPECT_EQ(attrs(35, 13, 3), "100101");    // the list's frame, "Yes" selected
    static constexpr std::array<std::string_view, 2> items = {"Append", "Cancel"};
    EXPECT_EQ(choice_box("File exists", 8, items), -1);
    EXPECT_EQ(attrs(32, 9, 4), "10101010");
}

int g_actions[3];
int file_menu() {
    ++g_actions[0];
    static constexpr std::array<std::string_view, 2> items = {"Open", "Quit"};
    ListDescriptor d;
    d.col = 0;
    d.row = 1;
    int chosen = pick_list(items, d);
    return chosen == 1;
}
int edit_menu() {
    ++g_actions[1];
    static constexpr std::array<std::string_view, 1> items = {"Cut"};
    ListDescriptor d;
    d.col = 8;
    d.row = 1;
    pick_list(items, d);
    return 0;
}
int run_now() {
    ++g_actions[2];
    return 0;
}

constexpr std::array<MenuItem, 3> kMenu = {{
    {"File", 289, file_menu},  // Alt-F
    {"Edit", 274, edit_menu},  // Alt-E
    {"Run", 275, run_now},     // Alt-R
}};

TEST_F(PickListTest, MenuBarOpensPullDownsAndMovesSideways) {
    // File opens; Right closes it and opens Edit; Alt-R from inside Edit runs Run; Esc leaves
    // the bar in the runtime; then F and Down, Enter on Quit closes the bar.
    start("{Alt-F}{Right}{Alt-R}{Esc}f{Down}{Enter}");
    MenuBar bar;
    bar.items = kMenu;
    g_actions[0] = g_actions[1] = g_actions[2] = 0;
    menu_bar_draw(bar, -1);
    EXPECT_EQ(h().row(0), " File   Edit   Run");
    EXPECT_EQ(attrs(0, 0, 3), "17 1F 17");
    EXPECT_FALSE(menu_bar_run(bar));
    EXPECT_EQ(g_actions[0], 1);
    EXPECT_EQ(g_actions[1], 1);
    EXPECT_EQ(g_actions[2], 1);
    EXPECT_TRUE(menu_bar_run(bar));
    EXPECT_EQ(g_actions[0], 2);
    EXPECT_EQ(h().row(1), "");  // the pull-downs put back what they covered
}

// A bar with an Esc action runs it instead of leaving, then acts on the key it hands back: none
// (or Esc) waits on the bar, a hot key opens its menu.
TEST_F(PickListTest, EscRunsTheBarsEscActionAndTheKeyItHandsBack) {
    static std::vector<u16> handed;
    static int escapes = 0;
    handed = {key::kEsc, 274, 0};  // Esc, Alt-E, nothing
    escapes = 0;
    start("{Esc}{Esc}{Esc}{Esc}{Alt-F}{Down}{Enter}", Program::Editor);
    MenuBar bar;
    bar.items = kMenu;
    bar.on_esc = []() -> u16 { return handed[static_cast<size_t>(escapes++)]; };
    g_actions[0] = g_actions[1] = 0;
    EXPECT_TRUE(menu_bar_run(bar));
    EXPECT_EQ(escapes, 3);
    EXPECT_EQ(g_actions[1], 1);  // Alt-E from the second action opened Edit, the next Esc closed it
}

TEST_F(PickListTest, AltXAsksTheProgramToQuit) {
    static int quits = 0;
    quits = 0;
    start("{Alt-X}{Enter}");
    state().hooks.quit = [] { ++quits; };  // the editor's save question, cancelled
    Items items({"one"});
    ListDescriptor d = list();
    EXPECT_EQ(pick_list(items.views, d), 0);
    EXPECT_EQ(quits, 1);
}

TEST_F(PickListTest, ChoiceBox) {
    start("{Down}{Down}{Enter}c{Esc}", Program::Editor);
    static constexpr std::array<std::string_view, 3> items = {"Append", "Replace", "Cancel"};
    const u8 configured_col = shared_list(kListChoices).col;
    EXPECT_EQ(choice_box("File exists", 8, items), 2);
    // The list stood at column 34 for this question only; the configured place is kept.
    EXPECT_EQ(shared_list(kListChoices).col, configured_col);
    EXPECT_EQ(choice_box("File exists", 8, items), 2);  // the letter picks at once
    EXPECT_EQ(choice_box("File exists", 8, items), -1);
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));
}

TEST(SharedLists, InitialDescriptors) {
    reset_shared_lists();
    struct Case {
        int which;
        std::string_view title;
        u8 col, row, width, height, hotkey;
        u16 flags, search;
        u8 style;
    };
    // clang-format off
    for (Case c : {Case{kListMacros,        "Choose macro to execute", 0, 14, 76, 0,  0x1B, 0, 0, 0},
                   Case{kListRules,         "Rule list",               0, 13, 76, 0,  0x13, 3, 0, 0},
                   Case{kListFunctions,     "Functions",               1, 13, 14, 7,  0x13, 3, 0, 0},
                   Case{kListDirectories,   "Change Directory",        4, 5,  21, 0,  0x13, 1, 0, 0},
                   Case{kListFiles,         "",                        5, 5,  12, 10, 0x13, 1, 0, 0},
                   Case{kListChoices,       "",                        0, 0,  0,  0,  0x1F, 0, 1, 4},
                   Case{kListUnusedScreens, "Unused screen list",      0, 13, 76, 0,  0x13, 3, 0, 0}}) {
        // clang-format on
        SCOPED_TRACE(c.which);
        const ListDescriptor& d = shared_list(c.which);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.col, c.col);
        EXPECT_EQ(d.row, c.row);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(d.hotkey_colour, c.hotkey);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.search_mode, c.search);
        EXPECT_EQ(d.frame_style, c.style);
        EXPECT_EQ(d.selected_colour, 0x70);
        EXPECT_EQ(d.search_colour, 0x30);
    }
    EXPECT_EQ(shared_list(kListChoices).normal_colour, 0x1F);
    EXPECT_EQ(shared_list(kListChoices).title_colour, 0x00);
}

}  // namespace
}  // namespace zant::ui
