// Clicks, drags and the wheel in the toolkit's components. Keys keep their meaning throughout; the
// cases check what a click adds.
#include <array>
#include <string>
#include <vector>

#include "common/ui/dialogs.h"
#include "common/ui/keyboard.h"
#include "common/ui/line_edit.h"
#include "common/ui/menu_bar.h"
#include "common/ui/messages.h"
#include "common/ui/pick_list.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"

namespace zant::ui {
namespace {

using MouseTest = UiTest;

struct Items {
    std::vector<std::string> texts;
    std::vector<std::string_view> views;
    explicit Items(int n) {
        for (int i = 1; i <= n; ++i)
            texts.push_back((i < 10 ? "Item 0" : "Item ") + std::to_string(i));
        views.assign(texts.begin(), texts.end());
    }
};

TEST_F(MouseTest, PickListClicksSelectChooseAndScroll) {
    // A list of 30 at column 2, row 2, ten rows high: item i (from 0) on row 3 + i - top, its
    // text from column 4; the scroll bar on column 12 with its arrows on rows 2 and 13.
    struct Case {
        const char* keys;
        bool pick_by_letter;
        int chosen;
        u16 last_key;
    };
    // clang-format off
    const Case cases[] = {
        {"{Click 4,5}{Enter}",             false, 2,  key::kEnter},  // a click selects
        {"{Click 4,5}{Click 5,5}",         false, 2,  key::kEnter},  // a second click chooses
        {"{DoubleClick 4,6}",              false, 3,  key::kEnter},
        {"{Click 4,3}",                    false, 0,  key::kEnter},  // the selected one at once
        {"{Click 4,5}",                    true,  2,  key::kEnter},  // a menu chooses at once
        {"{Click 2,5}{Click 12,2}{Enter}", false, 0,  key::kEnter},  // frame; the up arrow at top
        {"{Click 12,13}{Enter}",           false, 1,  key::kEnter},  // the down arrow steps
        {"{Click 12,10}{Enter}",           false, 10, key::kEnter},  // the track pages
        {"{Wheel down 4,5}{Enter}",        false, 3,  key::kEnter},  // the view moves, the
        {"{Wheel down 4,5*9}{Enter}",      false, 20, key::kEnter},  //   selection stays in it
        {"{Wheel down 4,5}{Wheel up 4,5}{Enter}", false, 3, key::kEnter},
        {"{Click 40,20}",                  false, -1, key::kMouse},  // outside: closed
        {"{RightClick 4,5}{Enter}",        false, 0,  key::kEnter},  // other buttons do nothing
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        Items items(30);
        ListDescriptor d;
        d.col = 2;
        d.row = 2;
        d.height = 10;
        if (c.pick_by_letter) d.search_mode = kSearchPick;
        EXPECT_EQ(pick_list(items.views, d), c.chosen);
        EXPECT_EQ(state().last_key, c.last_key);
    }
}

int g_chosen[3];

int open_menu(int which) {
    static constexpr std::array<std::string_view, 2> kItems = {"First", "Second"};
    ListDescriptor d;
    d.col = static_cast<u8>(which * 7);
    d.row = 1;
    d.search_mode = kSearchPick;
    const int chosen = pick_list(kItems, d);
    if (chosen >= 0) g_chosen[which] = chosen + 1;
    return 0;
}

constexpr std::array<MenuItem, 3> kMenu = {{
    {"File", 289, [] { return open_menu(0); }},
    {"Edit", 274, [] { return open_menu(1); }},
    {"Quit", 272, [] { return 1; }},
}};

TEST_F(MouseTest, MenuBarClicksOpenItemsAndPullDownsRunThem) {
    // " File   Edit   Quit": File at 1-4, Edit at 8-11, Quit at 15-18. A pull-down's items are on
    // rows 2 and 3 under its bar item.
    struct Case {
        const char* keys;
        std::array<int, 2> chosen;  // the item each pull-down ran (1, 2), 0 none
    };
    // clang-format off
    const Case cases[] = {
        {"{Click 2,0}{Click 2,3}{Click 16,0}", {2, 0}},
        {"{Click 9,0}{Click 9,2}{Click 16,0}", {0, 1}},
        // A click on the bar while a pull-down is open closes it and opens the item clicked.
        {"{Click 2,0}{Click 9,0}{Click 9,3}{Click 16,0}", {0, 2}},
        // A click elsewhere closes the pull-down and leaves the bar as it was.
        {"{Click 2,0}{Click 60,20}{Click 60,20}{Alt-Q}", {0, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        g_chosen[0] = g_chosen[1] = 0;
        MenuBar bar;
        bar.items = kMenu;
        EXPECT_TRUE(menu_bar_run(bar));
        EXPECT_EQ(g_chosen[0], c.chosen[0]);
        EXPECT_EQ(g_chosen[1], c.chosen[1]);
        EXPECT_EQ(h().row(2), "");  // the pull-downs put back what they covered
    }
}

TEST_F(MouseTest, ABarWithAnEscActionHandsAClickBelowItThere) {
    static u16 taken = 0;
    start("{Click 30,12}{Alt-Q}", Program::Editor);
    MenuBar bar;
    bar.items = kMenu;
    bar.on_esc = []() -> u16 {
        taken = get_key();
        return 0;
    };
    EXPECT_TRUE(menu_bar_run(bar));
    EXPECT_EQ(taken, key::kMouse);
    EXPECT_EQ(mouse().col, 30);
    EXPECT_EQ(mouse().row, 12);
}

TEST_F(MouseTest, LineEditorClicksPlaceTheCursor) {
    // The field is at column 5, row 5, ten wide, holding "hello".
    struct Case {
        const char* keys;
        const char* result;
        int pos;
        u16 ending;
    };
    // clang-format off
    const Case cases[] = {
        {"{Click 8,5}x{Enter}",  "helxo",  4, key::kEnter},
        {"{Click 14,5}!{Enter}", "hello    !", 9, key::kEnter},
        {"{Click 5,5}{Del}{Enter}", "ello", 0, key::kEnter},
        {"{Click 4,5}",          "hello",  0, key::kMouse},  // outside: the caller's
        {"{Click 8,6}",          "hello",  0, key::kMouse},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        state().insert_mode = false;
        std::string text = "hello";
        edit_pos() = 0;
        EXPECT_EQ(edit_text(5, 5, 10, 0, 0x1E, text, 0), c.ending);
        EXPECT_EQ(text, c.result);
        EXPECT_EQ(edit_pos(), c.pos);
    }
}

TEST_F(MouseTest, QuestionBoxesTakeAClickOnAChoice) {
    // Asked on row 10, the choices stand on rows 13 and 14 from column 37.
    struct Case {
        const char* keys;
        YesNo answer;
    };
    const Case cases[] = {
        {"{Click 37,13}", YesNo::Yes},
        {"{Click 37,14}", YesNo::No},
        {"{Click 5,5}", YesNo::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        EXPECT_EQ(yes_no_box("Leave now ?", 10), c.answer);
    }
    start("{Click 36,14}");
    static constexpr std::array<std::string_view, 3> kChoices = {"Red", "Green", "Blue"};
    EXPECT_EQ(choice_box("Colour ?", 10, kChoices), 1);
}

TEST_F(MouseTest, AClickDismissesAMessageAndLeavesNoKeyBehind) {
    start("{Click 5,5}x");
    show_message("Something happened", kErrorAttr, false, 0);
    EXPECT_EQ(get_key(), 'x');
}

TEST_F(MouseTest, AMovableBoxFollowsADragOfItsTopFrame) {
    start("{Drag 3,2 13,6}{Enter}");
    Items items(3);
    ListDescriptor d;
    d.col = 2;
    d.row = 2;
    d.flags = kListMovable;
    put_text(0, 3, 0x07, "under");
    EXPECT_EQ(pick_list(items.views, d), 0);
    EXPECT_EQ(d.col, 12);
    EXPECT_EQ(d.row, 6);
    EXPECT_EQ(h().row(3), "under");  // uncovered where it stood, and put back where it went
    EXPECT_EQ(h().row(7), "");
    // A box that Scroll Lock cannot move stays where it is.
    start("{Drag 3,2 13,6}{Enter}");
    ListDescriptor fixed;
    fixed.col = 2;
    fixed.row = 2;
    EXPECT_EQ(pick_list(items.views, fixed), 0);
    EXPECT_EQ(fixed.col, 2);
    EXPECT_EQ(fixed.row, 2);
}

TEST_F(MouseTest, ClicksAreNoTypeAheadAndNoPartOfAMacro) {
    // key_ready, which a running program polls, drops waiting mouse events instead of stopping at
    // them.
    start("{Wait 1}{Wheel up 1,1}{Wait 1}q");
    for (int i = 0; i < 3; ++i) (void)key_ready();
    EXPECT_EQ(key_ready(), 'q');
    // Recorded: Alt-= names the macro, F5 is its key; the click goes through but is not kept.
    start("{Alt-=}m{Enter}{F5}a{Click 3,3}b{F5}{F5}");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), key::kMouse);
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(get_key(), 'a');
    EXPECT_EQ(get_key(), 'b');
}

}  // namespace
}  // namespace zant::ui
