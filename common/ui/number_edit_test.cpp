/*
 * Drives the number field and the number box with scripted keys, checking the value returned and
 * what stays on screen. Each NumberCase sets insert or overwrite mode and edits an eight-wide,
 * two-decimal field at column 10, row 3.
 */
#include "common/ui/dialogs.h"
#include "common/ui/line_edit.h"
#include "common/ui/test_support.h"

namespace zant::ui {
namespace {

using NumberEditTest = UiTest;

struct NumberCase {
    const char* keys;
    bool insert;
    double initial;
    double result;
    const char* shown;
};

TEST_F(NumberEditTest, NumberEdits) {
    // clang-format off
    const NumberCase cases[] = {
        {"3{Enter}",             true,  12.5,  3.0,    "    3.00"},
        {"4.7{Enter}",           true,  12.5,  4.7,    "    4.70"},
        {"4.7{Enter}",           false, 12.5,  4.7,    "    4.70"},
        {"{Enter}",              true,  12.5,  12.5,   "   12.50"},
        {"-12.25{Enter}",        false, 0.0,   -12.25, "  -12.25"},
        {"12{Right}{Right}9{Tab}", false, 0.0, 12.0,   "   12.00"},
        {"x{Esc}",               false, 7.0,   7.0,    "    7.00"},
        {"123.4{Bksp}5{Enter}",   false, 0.0,   123.5,  "  123.50"},
        {"123.4{Bksp}{Bksp}{Enter}", false, 0.0, 12.0,  "   12.00"},   // the point stays put
        {"{End}{Bksp}{Bksp}9{Enter}", false, 12.5, 9.0,  "    9.00"},   // first digit clears
        {"{Home}{Del}{Del}{Enter}", false, 12.5, 12.0,  "   12.00"},   // blanks end the number
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.keys);
        start(c.keys);
        state().insert_mode = c.insert;
        EXPECT_DOUBLE_EQ(edit_number(10, 3, 0x1E, 8, 2, c.initial), c.result);
        EXPECT_EQ(h().row(3), std::string(10, ' ') + c.shown);
    }
}

// With no decimals the field has no point, so the '.' key is skipped and "1.5" types the digits 1
// and 5, giving 15.
TEST_F(NumberEditTest, NumberWithoutDecimalsIgnoresThePoint) {
    start("1.5{Enter}");
    EXPECT_DOUBLE_EQ(edit_number(0, 0, 0x1E, 5, 0, 0.0), 15.0);
    EXPECT_EQ(h().row(0), "   15");
}

// The cursor starts on the first column, where Backspace has nothing to erase, so 7 is still the
// first digit and blanks the field. Closing puts back the whole screen and returns the dialog
// count to zero.
TEST_F(NumberEditTest, NumberBox) {
    start("{Bksp}{Bksp}{Bksp}{Bksp}7{Enter}");
    EXPECT_DOUBLE_EQ(number_box(-1, 5, 6, 1, "Delay", 12.5), 7.0);
    EXPECT_EQ(h().screen_text(), std::string(25, '\n'));
    EXPECT_EQ(state().dialog_count, 0);
}

}  // namespace
}  // namespace zant::ui
