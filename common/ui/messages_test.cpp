/*
 * Tests the message line, the status stack, allocation failures and set_extension against the UI
 * harness. Fixture tests call start() with a key script, and since each shown message waits for a
 * key, scripts carry an Enter for it. {Dump} captures the screen while a message is up. Help and
 * status-line hooks are captureless lambdas that report through globals. The death test runs
 * outside the fixture, so it builds its own harness and calls init itself.
 */
#include "common/ui/messages.h"

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/ui/keyboard.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"

namespace zant::ui {
namespace {

using MessagesTest = UiTest;

// The toolkit table must hold 31 distinct numbers, 173 to 203 inclusive, none with empty text.
// Number 500 lies outside it and gets the fallback text.
TEST(MessageTable, EveryToolkitNumberHasItsText) {
    MessageTable t = toolkit_messages();
    ASSERT_EQ(t.size(), 31u);
    std::set<int> numbers;
    for (const Message& m : t) {
        numbers.insert(m.number);
        EXPECT_FALSE(m.text.empty());
    }
    EXPECT_EQ(numbers.size(), 31u);
    EXPECT_EQ(*numbers.begin(), 173);
    EXPECT_EQ(*numbers.rbegin(), 203);
    EXPECT_EQ(message_text(t, 177), "Macros nested too deep (20=max)");
    EXPECT_EQ(message_text(t, 188), "--- Out of memory ---");
    EXPECT_EQ(message_text(t, 203), "Error opening screen file");
    EXPECT_EQ(message_text(t, 500), "Unknown error number : 500");
}

// The shared messages as the user reads them: each one shown by number on the bottom row,
// centred, and recorded as the last error.
TEST_F(MessagesTest, EveryToolkitMessageShowsItsText) {
    const struct {
        int number;
        const char* text;
    } messages[] = {
        {173, "Bad help file format"},
        {174, "Cannot locate system"},
        {175, "Cannot open print file"},
        {176, "Couldn't open file"},
        {177, "Macros nested too deep (20=max)"},
        {178, "Help file index is not loaded"},
        {179, "Macro recursion not allowed"},
        {180, "Error loading configuration file"},
        {181, "Zero memory allocation request!"},
        {182, "Not enough memory to perform selected operation"},
        {183, "This window is not movable"},
        {184, "No directories available"},
        {185, "No files in directory"},
        {186, "Unable to locate help file"},
        {187, "No macros defined"},
        {188, "--- Out of memory ---"},
        {189, "No screens defined"},
        {190, "Not enough memory to load system"},
        {191, "No unused rules available"},
        {192, "No unused screens available"},
        {193, "No variables defined"},
        {194, "Rule is not used in current listing"},
        {195, "Error saving configuration file"},
        {196, "Screen is not used in current listing"},
        {197, "Screen file is corrupt"},
        {198, "Too many files open"},
        {199, "Too many keys in macro (500=max)"},
        {200, "Variable is not used in current listing"},
        {201, "Wrong source file format"},
        {202, "Wrong screen file format"},
        {203, "Error opening screen file"},
    };
    std::string keys;
    // {Dump} records the screen while each message is shown and {Enter} dismisses it, giving one
    // dump per message.
    for (size_t i = 0; i < std::size(messages); ++i) keys += "{Dump}{Enter}";
    start(keys);
    for (const auto& m : messages) show_message_number(toolkit_messages(), m.number);
    const std::vector<std::string> dumps = h().dumps();
    ASSERT_EQ(dumps.size(), std::size(messages));
    for (size_t i = 0; i < std::size(messages); ++i) {
        const std::string text = messages[i].text;
        SCOPED_TRACE(messages[i].number);
        EXPECT_EQ(message_text(toolkit_messages(), messages[i].number), text);
        // The dump's header line, then rows 0 to 24.
        std::istringstream lines(dumps[i]);
        std::string row;
        // Twenty-six reads pass the header and rows 0 to 23 and end on row 24.
        for (int y = 0; y <= 25; ++y) std::getline(lines, row);
        // "Bad help file format" has 20 characters, so it starts at 40 - 10 = 30.
        EXPECT_EQ(row, std::string(40 - text.size() / 2, ' ') + text);
    }
    EXPECT_EQ(state().last_error, messages[std::size(messages) - 1].text);
    EXPECT_EQ(state().last_error_number, 203);
}

// The message reaches the display although the target is an off-screen buffer. Row 24 still reads
// "status" afterwards because the saved row is put back.
TEST_F(MessagesTest, MessageLineIsCentredRecordedAndPutBack) {
    start("{Enter}{Enter}");
    state().beep_on = true;
    put_text(0, 24, 0x07, "status");
    std::array<u8, kScreenBytes> off_screen{};
    set_target(off_screen.data());
    const std::string text(60, 'm');
    show_message(text, kErrorAttr, false, 42);
    set_target(nullptr);
    EXPECT_EQ(state().last_error, text);
    EXPECT_EQ(state().last_error_number, 42);
    EXPECT_EQ(h().row(24), "status");
    // Beeped 500, 1000, 500 Hz for 50 ms each.
    std::vector<unsigned> hz;
    for (const auto& e : h().tones()) {
        if (e.hz) hz.push_back(e.hz);
    }
    EXPECT_EQ(hz, (std::vector<unsigned>{500, 1000, 500}));

    // With messages off the text is still recorded as the last error.
    state().messages_on = false;
    show_message("quiet", kErrorAttr, false, 7);
    EXPECT_EQ(state().last_error, "quiet");
}

int g_help_seen = 0;

// Number 999 is not in the table, so its fallback text is shown. The help hook, reached by F1
// while the message waits, sees 999 as the context, and the earlier 5 comes back afterwards.
TEST_F(MessagesTest, UnknownNumbersAndTheHelpContextWhileShown) {
    start("{F1}{Enter}", Program::Editor);
    g_help_seen = 0;
    state().hooks.help = [](int) { g_help_seen = help_context(); };
    set_help_context(5);
    show_message_number(toolkit_messages(), 999);
    EXPECT_EQ(state().last_error, "Unknown error number : 999");
    EXPECT_EQ(state().last_error_number, 999);
    EXPECT_EQ(g_help_seen, 999);
    EXPECT_EQ(help_context(), 5);
}

// The field starts at column 10 and the error points 7 characters in, so cell 17 becomes 4Eh while
// cell 16 keeps 1Eh.
TEST_F(MessagesTest, CompileErrorMarksTheCellItPointsAt) {
    start("{Enter}");
    put_text(10, 5, 0x1E, "A := 1 +");
    set_error_field(10, 5);
    show_error_at(220, 7, "Numeric expression expected");
    EXPECT_EQ(attrs(16, 5, 2), "1E 4E");
    EXPECT_EQ(state().last_error_number, 220);
}

// The sixth push is ignored, so the top reads level 5. Only level 1 was pushed with dots. Popping
// the last level brings back the empty row saved first.
TEST_F(MessagesTest, StatusStackHoldsFiveRows) {
    start("");
    for (int i = 1; i <= 6; ++i) status_push("level " + std::to_string(i), i == 1);
    EXPECT_EQ(h().row(24), " level 5");
    EXPECT_EQ(h().attr(0, 24), kStatusAttr);
    status_pop();
    EXPECT_EQ(h().row(24), " level 4");
    for (int i = 0; i < 3; ++i) status_pop();
    EXPECT_EQ(h().row(24), " level 1 . . .");
    status_pop();
    EXPECT_EQ(h().row(24), "");
    status_pop();  // nothing left: nothing happens
    EXPECT_EQ(h().row(24), "");
}

int g_status_redraws = 0;

// After the first pop one status remains and the count is 1, so there is no redraw. The second pop
// brings both to 0 and redraws once.
TEST_F(MessagesTest, EditorCountsDialogsAndRedrawsItsStatusLine) {
    start("", Program::Editor);
    g_status_redraws = 0;
    state().hooks.status_line = [] { ++g_status_redraws; };
    status_push("one", false);
    status_push("two", false);
    EXPECT_EQ(state().dialog_count, 2);
    status_pop();
    EXPECT_EQ(g_status_redraws, 0);
    status_pop();
    EXPECT_EQ(state().dialog_count, 0);
    EXPECT_EQ(g_status_redraws, 1);
}

// One allocation is allowed, so the second fails and sets the flag. The counter is then 0, so
// status_push cannot get its save buffer. It writes the text to the console instead, leaving the
// depth at 0 and the flag cleared.
TEST_F(MessagesTest, OutOfMemoryPaths) {
    start("{Enter}");
    state().alloc_failures_after = 1;
    EXPECT_NE(alloc_zeroed(10), nullptr);
    EXPECT_EQ(alloc_zeroed(10), nullptr);
    EXPECT_TRUE(state().out_of_memory);
    out_of_memory_message();
    EXPECT_FALSE(state().out_of_memory);
    EXPECT_EQ(state().last_key, key::kEnter);
    EXPECT_EQ(state().last_error, "Not enough memory to perform selected operation");

    // Without a save buffer the status text still reaches the console.
    status_push("Loading", true);
    EXPECT_EQ(state().status_depth, 0);
    EXPECT_FALSE(state().out_of_memory);
    EXPECT_NE(h().screen_text().find("Loading . . ."), std::string::npos);
}

// Size 0 shows message 181, which the scripted Enter dismisses, and then the program exits with
// status 1. Beeping is switched off first.
TEST(MessagesDeath, ZeroSizeAllocationEndsTheProgram) {
    EXPECT_EXIT(
        {
            plat::testing::HarnessOptions options;
            options.keys = "{Enter}";
            plat::testing::Harness h(options);
            init(Program::Runtime, false);
            state().beep_on = false;
            (void)alloc_zeroed(0);
        },
        ::testing::ExitedWithCode(1), "");
}

// A dot counts only inside the last name. Directory dots are kept, and when the name has several
// dots only the last one starts the extension.
TEST(SetExtension, ReplacesOnlyTheNamesExtension) {
    struct Case {
        const char* path;
        const char* result;
    };
    for (Case c :
         {Case{"KEYS", "KEYS.mac"}, Case{"keys.txt", "keys.mac"},
          Case{"C:\\DIR.X\\KEYS", "C:\\DIR.X\\KEYS.mac"},
          Case{"C:\\DIR.X\\KEYS.OLD", "C:\\DIR.X\\KEYS.mac"}, Case{"A:x.y.z", "A:x.y.mac"}}) {
        EXPECT_EQ(set_extension(c.path, ".mac"), c.result);
    }
}

}  // namespace
}  // namespace zant::ui
