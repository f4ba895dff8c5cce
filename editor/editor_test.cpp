/*
 * Tests of the editor's messages, its load/save questions, its state reset, its listing names, the
 * status-line context text and its critical-error handling. Each test runs a scripted session:
 * start() builds a fresh harness fed with the given keys, then initialises the toolkit and the
 * editor state. TearDown() takes the session down again. Tests that loop over cases call
 * TearDown() themselves after each case, so every case's start() begins from the editor's start
 * state.
 */
#include "editor/editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/ui/ui.h"
#include "editor/designer.h"
#include "editor/main_menu.h"
#include "editor/main_screen.h"
#include "editor/messages.h"
#include "platform/dos.h"
#include "platform/testing.h"

namespace zant::editor {
namespace {

class EditorTest : public ::testing::Test {
  protected:
    // The harness is built before ui::init and the editor reset. Beeping is turned off.
    // screen_ready is set last, so the editor may ask its questions on the screen during the test.
    void start(std::string keys) {
        plat::testing::HarnessOptions o;
        o.keys = std::move(keys);
        harness_ = std::make_unique<plat::testing::Harness>(o);
        ui::init(ui::Program::Editor, false);
        ui::state().beep_on = false;
        reset_editor_state();
        editor_state().screen_ready = true;
    }
    // Undoes start() in reverse: editor state, toolkit state, then the harness.
    void TearDown() override {
        reset_editor_state();
        ui::reset();
        harness_.reset();
    }
    plat::testing::Harness& h() { return *harness_; }

  private:
    std::unique_ptr<plat::testing::Harness> harness_;
};

// The editor's own messages as it shows them on the bottom row, centred, by number; its 233 and
// 234 are its own, not the compiler's texts of those numbers.
TEST_F(EditorTest, EveryEditorMessageShowsItsText) {
    const struct {
        uint16_t number;
        const char* text;
    } messages[] = {
        {233, "Incorrect format in listing file"},
        {234, "Cannot nest fields"},
        {235, "Can only delete recursed rule from first level of recursion"},
        {236, "Unable to locate runtime module"},
        {237, "Area crosses fields"},
        {238, "Can't have a field of this type in this screen"},
        {239, "Illegal array dimension"},
        {240, "Maximum number of fields reached"},
        {241, "Memory low, should save now!"},
        {242, "Not used in listing"},
        {243, "This is the main rule and is called to start the kbs"},
        {244, "Cannot change rule name to one already existing"},
        {245, "This screen already exists"},
        {246, "Toggle fields must be more than 5 and less than 75 characters wide"},
        {247, "Unable to create screen file"},
        {248, "Error saving file"},
        {249, "Error loading file"},
        {250, "Error loading screen file"},
        {251, "Cannot change name of \"Main Program\""},
    };
    std::string keys;
    // One pair of keys per message: {Dump} records the screen while the message is shown, and
    // {Enter} dismisses it. The dump count must therefore equal the table size.
    for (size_t i = 0; i < std::size(messages); ++i) keys += "{Dump}{Enter}";
    start(keys);
    for (const auto& m : messages) show_editor_message(m.number);
    const std::vector<std::string> dumps = h().dumps();
    ASSERT_EQ(dumps.size(), std::size(messages));
    for (size_t i = 0; i < std::size(messages); ++i) {
        const std::string text = messages[i].text;
        SCOPED_TRACE(messages[i].number);
        // The dump's header line, then rows 0 to 24.
        std::istringstream lines(dumps[i]);
        std::string row;
        // Reads 26 lines, the header and rows 0 to 24, so row is left holding row 24, the bottom
        // row.
        for (int y = 0; y <= 25; ++y) std::getline(lines, row);
        // Centred on column 40. For "Error saving file" (17 characters) the row is 40 - 8 = 32
        // spaces, then the text.
        EXPECT_EQ(row, std::string(40 - text.size() / 2, ' ') + text);
    }
    // Message 251 was shown last, so the toolkit's last error is its text and number.
    EXPECT_EQ(ui::state().last_error, "Cannot change name of \"Main Program\"");
    EXPECT_EQ(ui::state().last_error_number, 251);
    // A number past the editor's table gets the generic text with that number.
    EXPECT_EQ(ui::message_text(editor_messages(), 252), "Unknown error number : 252");
}

TEST_F(EditorTest, SaveAlteredListingAnswers) {
    struct Case {
        bool altered;
        const char* keys;
        int answer;
        bool saved;
    } cases[] = {
        {false, "", 1, false},  // nothing asked
        {true, "{Esc}", 0, false},
        {true, "n", 1, false},
        {true, "y", 1, true},
    };
    // new_listing() names the listing NONAME.ZNT, so a "y" answer saves to that file. The altered
    // flag survives only when no save happened.
    for (const Case& c : cases) {
        start(c.keys);
        new_listing();
        editor_state().altered = c.altered;
        EXPECT_EQ(save_altered_listing(), c.answer) << c.keys;
        EXPECT_EQ(plat::dos::exists("NONAME.ZNT"), c.saved) << c.keys;
        EXPECT_EQ(editor_state().altered, c.altered && !c.saved) << c.keys;
        TearDown();
    }
}

// A save that fails must not let the caller discard the edits.
TEST_F(EditorTest, FailedSaveStopsTheCallerAndKeepsTheAlteredMark) {
    // "y" answers the question and {Enter} dismisses the error that follows. The directory nodir
    // does not exist, so the save fails and the call returns 0 with the edits still marked
    // altered.
    start("y{Enter}");
    new_listing();
    EditorState& e = editor_state();
    e.listing_name = "nodir/kb.znt";
    set_altered();
    EXPECT_EQ(save_altered_listing(), 0);
    EXPECT_TRUE(e.altered);
    EXPECT_EQ(h().ch(79, 24), 0x0F);
    EXPECT_EQ(ui::state().last_error, "Error saving file");
}

// Tests run one session after another in one process: whatever a session left behind (a moved
// menu, a question it was asking, a list window it was in, the designer's line style, a critical
// error), the reset gives the next one the editor as it starts.
TEST_F(EditorTest, ResetReturnsTheEditorToItsStartState) {
    start("");
    {
        // Disturbs one piece of each part of the state: a list's place, the bar's column, the
        // critical-error flag, the pending question, the list depth, the pull-down flag, the line
        // style and the loaded configuration.
        EditorState& e = editor_state();
        editor_list(kListFileMenu).col = 40;
        main_menu_bar_for_config().col = 9;
        io_errors().io_error = true;
        e.asking_to_save = true;
        e.lists.depth = 2;
        e.menus.leave_pull_down = true;
        e.designer.line_style = {true, true};
        e.config_loaded = {1, 2, 3};
    }
    reset_editor_state();
    const EditorState& e = editor_state();
    EXPECT_EQ(editor_list(kListFileMenu).col, 2);
    EXPECT_EQ(editor_list(kListFileMenu).row, 1);
    EXPECT_EQ(main_menu_bar().col, 1);
    EXPECT_FALSE(io_errors().io_error);
    // asking_to_save was set before the reset. The call returns 1 and not 2, since nothing is
    // altered and no question is pending.
    EXPECT_EQ(save_altered_listing(), 1);  // not "already asking"
    EXPECT_EQ(e.lists.depth, 0);
    EXPECT_FALSE(e.menus.leave_pull_down);
    EXPECT_FALSE(e.designer.line_style.horizontal_double || e.designer.line_style.vertical_double);
    EXPECT_TRUE(e.config_loaded.empty());
    EXPECT_FALSE(designer_active());
}

TEST_F(EditorTest, NamesAsShownAndAsSaved) {
    start("");
    // The added extension follows the case of the name typed: "kb" gives ".znt", "KB" gives
    // ".ZNT". The dot in "dir.d" is not taken as an extension, while ".xyz" is kept.
    EXPECT_EQ(listing_file_for("kb"), "kb.znt");
    EXPECT_EQ(listing_file_for("KB"), "KB.ZNT");
    EXPECT_EQ(listing_file_for("dir.d/kb.xyz"), "dir.d/kb.xyz");
    EXPECT_EQ(listing_file_for("dir.d/kb"), "dir.d/kb.znt");
    EXPECT_EQ(save_name_for("dir.d/kb.xyz"), "dir.d/kb.znt");
    EXPECT_EQ(display_name("C:\\work\\kb.znt"), "KB.ZNT");
    EXPECT_EQ(display_name("a/b/noname.znt"), "NONAME.ZNT");
    EXPECT_TRUE(has_wildcards("k?.znt"));
    EXPECT_FALSE(has_wildcards("kb.znt"));
}

TEST_F(EditorTest, ContextTextIsShortenedInTheMiddle) {
    start("");
    EXPECT_EQ(context_display("Main Program   "), "Main Program");
    EXPECT_EQ(context_display(std::string(30, 'a')), std::string(30, 'a'));
    const std::string long_text = "0123456789abcdefghijklmnopqrstuvwxyz";
    // 36 characters become the first 10, " ... " and the last 15, 30 in all.
    EXPECT_EQ(context_display(long_text), "0123456789 ... lmnopqrstuvwxyz");
    EXPECT_EQ(context_display(long_text).size(), 30u);
}

// Every critical-error code with its text, copied by hand, as shown on the message line.
TEST_F(EditorTest, EveryCriticalErrorCodeShowsItsText) {
    const char* const texts[] = {
        "Write protect error",  "Unknown unit",       "Drive not ready",
        "Unknown command",      "CRC error",          "Bad request structure length",
        "Seek error",           "Unknown media type", "Sector not found",
        "Printer out of paper", "Write fault",        "Read fault",
        "General Failure",
    };
    // The code indexes the table directly, and each code runs in its own session with one dump of
    // the message it shows.
    for (uint8_t code = 0; code < std::size(texts); ++code) {
        SCOPED_TRACE(texts[code]);
        start("{Dump}{Enter}");
        critical_error_handler({code, static_cast<uint16_t>(19 + code), 11, 2});  // a disk
        EXPECT_EQ(ui::state().last_error, texts[code]);
        const std::vector<std::string> dumps = h().dumps();
        ASSERT_EQ(dumps.size(), 1u);
        std::istringstream lines(dumps[0]);
        std::string row;
        for (int y = 0; y <= 25; ++y) std::getline(lines, row);
        const std::string text = texts[code];
        EXPECT_EQ(row, std::string(40 - text.size() / 2, ' ') + text);
        TearDown();
    }
}

// Every case sets io_error. A printer error sets printer_fault and shows nothing, and code 40,
// past the table, shows no text either.
TEST_F(EditorTest, CriticalErrorsSetTheFlagsAndSaySoExceptForThePrinter) {
    struct Case {
        plat::dos::CriticalError error;
        const char* shown;  // "" for none
        bool printer;
    } cases[] = {
        {{0, 19, 11, 2}, "Write protect error", false},
        {{10, 29, 11, 2}, "Write fault", false},  // a disk
        {{10, 29, 5, 4}, "", true},               // the printer
        {{12, 31, 11, 2}, "General Failure", false},
        {{40, 31, 11, 2}, "", false},  // no text for the code
    };
    for (const Case& c : cases) {
        start("{Enter}");
        io_errors() = {};
        critical_error_handler(c.error);
        EXPECT_TRUE(io_errors().io_error);
        EXPECT_EQ(io_errors().printer_fault, c.printer) << c.shown;
        EXPECT_EQ(ui::state().last_error, c.shown);
        TearDown();
    }
}

}  // namespace
}  // namespace zant::editor
