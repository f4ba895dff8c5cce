/*
 * Tests the help system at two levels. The HelpFile tests build help files in memory with
 * write_help_file from a fixed topic list. They check that read_help_index accepts good files and
 * refuses damaged ones, that find_help_topic finds entries by number and by name, and that
 * layout_help_topic splits a topic into lines and links. The HelpTest fixture writes the file to
 * HELP\ZANT.HLP, points ZANT at it, loads the index and drives the help window with scripted keys
 * whose {Dump} steps capture the screen. TearDown resets help and the saved window place so each
 * test starts with no file, index, history or moved window.
 */
#include "common/ui/help.h"

#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/formats/config_file.h"
#include "common/ui/screen.h"
#include "common/ui/test_support.h"
#include "platform/dos.h"
#include "platform/env.h"

namespace zant::ui {
namespace {

namespace dos = plat::dos;

std::string lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

// The list is not in topic-number order (142 and 148 come before 20 and 21). Start links to
// Second, which exists, and to Nowhere, which does not. The window tests expect 142 for an unknown
// context, word or link, and 148 for F1 pressed inside the window.
std::vector<HelpTopicSource> sample_topics() {
    return {
        {7, "Start", "\x05Welcome\nSee \x02Second\x02 or \x02Nowhere\x02.\n"},
        {8, "Second", "The second topic\n"},
        {142, "Not found", "No help on this\n"},
        {148, "Using help", "How help works\n"},
        {20, "Short", lines(10)},
        {21, "Long", lines(40)},
    };
}

// Round-trips the sample through three keys. The index must report the key it was written with,
// the name look-up must ignore case (sECOND finds topic 8), an absent number must give null, and
// the text at an entry's offset must decode back to what was written.
TEST(HelpFile, WrittenFileReadsBackAndIsFoundByNumberAndName) {
    for (u8 key : {kHelpKey, u8{0x33}, u8{0}}) {
        const auto topics = sample_topics();
        const auto bytes = write_help_file(topics, key);
        HelpIndex index;
        ASSERT_EQ(read_help_index(bytes, bytes.size(), index), HelpIndexStatus::Ok) << int(key);
        EXPECT_EQ(index.key, key);
        ASSERT_EQ(index.entries.size(), topics.size());
        const HelpEntry* e = find_help_topic(index.entries, std::string_view("sECOND"));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->number, 8);
        EXPECT_EQ(find_help_topic(index.entries, u16{21})->name, "Long");
        EXPECT_EQ(find_help_topic(index.entries, u16{99}), nullptr);
        const auto text = std::span<const u8>(bytes).subspan(e->offset, e->text_bytes());
        const HelpPage page = layout_help_topic(text, key);
        EXPECT_EQ(std::string(page.text.begin(), page.text.end()), "The second topic\n");
    }
}

// Each case changes one byte of a good file or cuts it short, and expects the given refusal and an
// empty entry list, so a refused read leaves no partial index behind.
TEST(HelpFile, DamagedFilesAreRefused) {
    const auto good = write_help_file(sample_topics());
    struct Case {
        const char* what;
        size_t pos;  // byte changed (or the size cut to, when cut)
        int value;   // -1: cut the file at pos
        HelpIndexStatus want;
    };
    // Positions counted from here fall inside the first entry's header; each case's name tells
    // which check the changed byte trips.
    const size_t first = kHelpHeaderBytes;  // first entry header
    const Case cases[] = {
        {"signature", 3, 'x', HelpIndexStatus::BadSignature},
        {"shorter than the header", 10, -1, HelpIndexStatus::BadSignature},
        {"index past the end", 16, 0x7F, HelpIndexStatus::BadIndex},
        {"length below 3", first + 6, 2, HelpIndexStatus::BadIndex},
        {"text past the end", first + 3, 0x10, HelpIndexStatus::BadIndex},
        {"offset inside the index", first, 3, HelpIndexStatus::BadIndex},
        {"index ends inside an entry", 15, 0x5, HelpIndexStatus::BadIndex},
        {"text cut off", good.size() - 1, -1, HelpIndexStatus::BadIndex},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes = good;
        if (c.value < 0) {
            // A negative value means truncation: the copy is cut to pos bytes instead of having a
            // byte changed.
            bytes.resize(c.pos);
        } else {
            bytes[c.pos] = static_cast<u8>(c.value);
        }
        HelpIndex index;
        EXPECT_EQ(read_help_index(bytes, bytes.size(), index), c.want) << c.what;
        EXPECT_TRUE(index.entries.empty()) << c.what;
    }
    // Every truncation reads cleanly or is refused.
    HelpIndex index;
    // Reads every prefix of the good file, from empty to one byte short, with its own length. The
    // status is ignored; the only requirement is that no length makes the reader fail outright.
    for (size_t n = 0; n < good.size(); ++n) {
        (void)read_help_index(std::span<const u8>(good).first(n), n, index);
    }
}

// The file of `topics` with the topic texts stored in the order of `order` (indexes into topics)
// instead of the index order; the index gives each text's offset.
std::vector<u8> stored_in_order(const std::vector<HelpTopicSource>& topics,
                                const std::vector<size_t>& order) {
    // The written file stores the texts in index order. Its index gives each text's offset and
    // length, which the copy below reuses.
    std::vector<u8> bytes = write_help_file(topics);
    HelpIndex index;
    EXPECT_EQ(read_help_index(bytes, bytes.size(), index), HelpIndexStatus::Ok);
    std::vector<size_t> entry_pos;  // of each entry header
    // Walks the entry headers to find where each starts and where the index ends. Each entry takes
    // kHelpEntryHeader bytes plus its name and one more byte, so the entry for Second takes
    // kHelpEntryHeader + 7.
    size_t pos = kHelpHeaderBytes;
    for (const HelpTopicSource& t : topics) {
        entry_pos.push_back(pos);
        pos += kHelpEntryHeader + t.name.size() + 1;
    }
    // Keeps the header and index as written, then appends each text in the requested order. It
    // rewrites the entry's leading 32-bit little-endian field with the text's new offset, so only
    // the offsets differ from the written file.
    std::vector<u8> out(bytes.begin(), bytes.begin() + static_cast<long>(pos));
    for (size_t i : order) {
        const HelpEntry& e = index.entries[i];
        put_u32le(out.data() + entry_pos[i], static_cast<u32>(out.size()));
        out.insert(out.end(), bytes.begin() + e.offset, bytes.begin() + e.offset + e.text_bytes());
    }
    return out;
}

// With the order {5,4,3,2,1,0}, the text of Long comes right after the index and Start's text
// comes last. Every topic must still decode to its own text through its entry's offset.
TEST(HelpFile, TextsMayBeStoredInAnyOrder) {
    const auto topics = sample_topics();
    // By topic number (7, 8, 20, 21, 142, 148), and backwards.
    for (const std::vector<size_t>& order :
         {std::vector<size_t>{0, 1, 4, 5, 2, 3}, {5, 4, 3, 2, 1, 0}}) {
        const std::vector<u8> bytes = stored_in_order(topics, order);
        HelpIndex index;
        ASSERT_EQ(read_help_index(bytes, bytes.size(), index), HelpIndexStatus::Ok);
        EXPECT_EQ(index.key, kHelpKey);
        ASSERT_EQ(index.entries.size(), topics.size());
        for (size_t i = 0; i < topics.size(); ++i) {
            const HelpEntry& e = index.entries[i];
            const HelpPage page = layout_help_topic(
                std::span<const u8>(bytes).subspan(e.offset, e.text_bytes()), index.key);
            EXPECT_EQ(std::string(page.text.begin(), page.text.end()), topics[i].text)
                << topics[i].name;
        }
    }
}

// The topic is built in the clear, then every byte is XORed with 0x5A, the key passed to
// layout_help_topic. The CR LF ends the first line like a plain LF, giving three lines. The second
// link sits at column 11: the 8 cells of "Go there" plus " x "; link marks take no cell. That link
// is ended by the colour byte, not a closing mark, so it spans 45 cells while its target is cut to
// kHelpLinkText. The last link is never closed and runs to the end of the text.
TEST(HelpFile, TopicsAreCutIntoLinesAndLinks) {
    const std::string long_name(45, 'n');
    const std::string text =
        "ab\r\n\x02Go there\x02 x \x02" + long_name + "\x04 y\n\x02open at end";
    std::vector<u8> raw;
    for (char c : text) raw.push_back(static_cast<u8>(c) ^ 0x5A);
    const HelpPage page = layout_help_topic(raw, 0x5A);
    ASSERT_EQ(page.line_starts.size(), 3u);
    ASSERT_EQ(page.links.size(), 3u);
    EXPECT_EQ(page.links[0].line, 1u);
    EXPECT_EQ(page.links[0].column, 0u);
    EXPECT_EQ(page.links[0].length, 8u);
    EXPECT_EQ(page.links[0].target, "Go there");
    EXPECT_EQ(page.links[1].column, 11u);
    EXPECT_EQ(page.links[1].length, 45u);  // a colour byte ends it
    EXPECT_EQ(page.links[1].target.size(), kHelpLinkText);
    EXPECT_EQ(page.links[2].target, "open at end");
    // Empty text still gives one line, so an empty topic has a first line to show.
    EXPECT_EQ(layout_help_topic({}, 0).line_starts.size(), 1u);
}

class HelpTest : public UiTest {
  protected:
    // ZANT names C:\HELP, the second place the loader searches after the program's own directory.
    void install(const std::vector<u8>& bytes) {
        ASSERT_EQ(dos::mkdir("HELP"), dos::kOk);
        ASSERT_EQ(dos::write_file_safely("HELP\\ZANT.HLP", bytes), dos::kOk);
        plat::env::set("ZANT", "C:\\HELP");
    }
    // The keys are queued before help opens, and the help window consumes them as it runs. The
    // test stops at once if the index did not load.
    void start_with(std::string keys, bool fast = true) {
        start(std::move(keys), Program::Editor);
        install(write_help_file(sample_topics()));
        help_load_index(fast);
        ASSERT_TRUE(help_index_loaded());
    }
    // Restoring the default window place stops a window moved by one test from opening elsewhere
    // in the next.
    void TearDown() override {
        help_reset();
        window_config().help_window = Config{}.help_window;
        UiTest::TearDown();
    }
    std::vector<std::string> dumps() { return h().dumps(); }
};

// The window's text rows (row 5-19 at the default place 13, 4) in one dump.
bool shows(const std::string& dump, const std::string& text) {
    // Searches the whole dump, so a match may come from any row, not only the window's rows.
    return dump.find(text) != std::string::npos;
}

// Runs the same script with the index held in memory and with the index read from the file at each
// look-up. Enter follows the selected first link to Second, and Alt-F1 returns to Start. Tab then
// selects Nowhere, which has no topic, so 142 is shown. F1 inside the window shows 148, and a
// second F1 stays there. help_reset and TearDown end each pass so the next pass can call
// start_with again.
TEST_F(HelpTest, F1ShowsTheTopicOfTheContextAndFollowsLinks) {
    for (bool fast : {true, false}) {
        start_with("{Dump}{Enter}{Dump}{Alt-F1}{Dump}{Tab}{Enter}{Dump}{F1}{Dump}{F1}{Dump}{Esc}",
                   fast);
        set_help_context(7);
        help_topic();
        const auto d = dumps();
        ASSERT_EQ(d.size(), 6u);
        EXPECT_TRUE(shows(d[0], "Zant help system"));
        EXPECT_TRUE(shows(d[0], "Welcome"));
        EXPECT_TRUE(shows(d[1], "The second topic"))
            << "the first link is selected, Enter follows it";
        EXPECT_TRUE(shows(d[2], "Welcome")) << "Alt-F1 goes back";
        EXPECT_TRUE(shows(d[3], "No help on this")) << "an unknown link shows 142";
        EXPECT_TRUE(shows(d[4], "How help works"));
        EXPECT_TRUE(shows(d[5], "How help works"));
        EXPECT_FALSE(shows(h().screen_text(), "Zant help system")) << "Esc puts the screen back";
        help_reset();
        TearDown();
    }
}

TEST_F(HelpTest, WindowLayout) {
    start_with("{Dump}{Esc}");
    set_help_context(7);
    help_topic();
    const auto d = dumps();
    ASSERT_EQ(d.size(), 1u);
    // Box at 13, 4 (54 x 17 cells), text from column 15, row 5.
    const std::string left(13, ' ');
    EXPECT_TRUE(shows(d[0], "\n" + left + "┌┤Zant help system├")) << d[0];
    // A row inside the frame is 52 cells: one space of margin, then Welcome's 7 letters and 44
    // padding spaces. The link marks in the next row leave no trace on screen.
    EXPECT_TRUE(shows(d[0], "\n" + left + "│ Welcome" + std::string(44, ' ') + "│\n"));
    EXPECT_TRUE(shows(d[0], "\n" + left + "│ See Second or Nowhere. "));
    std::string bottom = "\n" + left + "└";
    for (int i = 0; i < 52; ++i) bottom += "─";
    EXPECT_TRUE(shows(d[0], bottom + "┘\n"));
}

TEST_F(HelpTest, ScrollMarksAndEnd) {
    start_with("{End}{Dump}{Esc}{Dump}{End}{Dump}{Home}{Dump}{Esc}");
    set_help_context(20);  // 10 lines
    help_topic();
    set_help_context(21);  // 40 lines
    help_topic();
    const auto d = dumps();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_TRUE(shows(d[0], "line 1 ")) << "End on a short topic keeps the first line";
    EXPECT_EQ(d[0].find("▼"), std::string::npos);
    EXPECT_NE(d[1].find("▼"), std::string::npos);
    EXPECT_EQ(d[1].find("▲"), std::string::npos);
    EXPECT_TRUE(shows(d[2], "line 26 "));
    EXPECT_TRUE(shows(d[2], "line 40 "));
    EXPECT_EQ(d[2].find("▼"), std::string::npos);
    EXPECT_NE(d[2].find("▲"), std::string::npos);
    EXPECT_TRUE(shows(d[3], "line 1 "));
}

TEST_F(HelpTest, UnknownContextAndWordShowTopic142) {
    start_with("{Dump}{Esc}{Dump}{Esc}{Dump}{Esc}");
    // Context 999 has no topic, so 142 is shown.
    set_help_context(999);
    help_topic();
    put_text(0, 10, 0x07, "  Second  ");
    // Column 4 of row 10 falls inside Second, which is found. Column 0 below is a blank, so no
    // word is found and 142 is shown again.
    cursor_set_pos(4, 10);
    help_word();
    cursor_set_pos(0, 10);
    help_word();
    const auto d = dumps();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_TRUE(shows(d[0], "No help on this"));
    EXPECT_TRUE(shows(d[1], "The second topic"));
    EXPECT_TRUE(shows(d[2], "No help on this"));
}

TEST_F(HelpTest, MissingOrDamagedFilesAreReported) {
    start("{Dump}{Enter}{Dump}{Enter}", Program::Editor);
    // Without a file, loading shows nothing and help_path stays empty. Both messages come from F1:
    // first that no index is loaded, then that the file cannot be found.
    help_load_index(true);  // no file anywhere
    EXPECT_TRUE(help_path().empty());
    help_topic();
    ASSERT_EQ(dumps().size(), 2u);
    EXPECT_TRUE(shows(dumps()[0], "Help file index is not loaded"));
    EXPECT_TRUE(shows(dumps()[1], "Unable to locate help file"));

    start("{Dump}{Enter}{Dump}{Enter}", Program::Editor);
    auto bytes = write_help_file(sample_topics());
    // A changed first byte fails the signature. The load reports a bad format, and F1 then only
    // finds no index.
    bytes[0] = 'z';
    install(bytes);
    help_load_index(true);
    EXPECT_FALSE(help_index_loaded());
    help_topic();
    const auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(shows(d[0], "Bad help file format"));
    EXPECT_TRUE(shows(d[1], "Help file index is not loaded"));
}

// Repeats the stored-order check through the window with the file on disk. Enter on Start's first
// link must still find Second, whose text now lies elsewhere in the file.
TEST_F(HelpTest, TopicsStoredOutOfIndexOrderAreShown) {
    start("{Dump}{Enter}{Dump}{Esc}", Program::Editor);
    install(stored_in_order(sample_topics(), {5, 4, 3, 2, 1, 0}));
    help_load_index(true);
    ASSERT_TRUE(help_index_loaded());
    set_help_context(7);
    help_topic();
    const auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(shows(d[0], "Welcome"));
    EXPECT_TRUE(shows(d[1], "The second topic"));
}

TEST_F(HelpTest, AFileDamagedAfterStartUpIsRefusedWhenOpened) {
    // The slow mode reads from the file at each look-up. Cutting the file after the index has
    // loaded must therefore be caught when a topic is opened, not at start-up.
    start_with("{Dump}{Enter}", false);
    std::vector<u8> bytes = write_help_file(sample_topics());
    bytes.resize(bytes.size() - 2);
    ASSERT_EQ(dos::write_file_safely("HELP\\ZANT.HLP", bytes), dos::kOk);
    set_help_context(7);
    help_topic();
    ASSERT_EQ(dumps().size(), 1u);
    EXPECT_TRUE(shows(dumps()[0], "Bad help file format"));
}

TEST_F(HelpTest, AltF1OutsideTheWindowGoesBackAndForth) {
    // Enter follows Start's link to Second and Esc closes the window. Each help_previous then
    // opens the other of the last two topics: Start first, then Second again.
    start_with("{Enter}{Esc}{Dump}{Esc}{Dump}{Esc}");
    set_help_context(7);
    help_topic();     // Start, then its link to Second
    help_previous();  // Start again
    help_previous();  // and Second
    const auto d = dumps();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_TRUE(shows(d[0], "Welcome"));
    EXPECT_TRUE(shows(d[1], "The second topic"));
}

TEST_F(HelpTest, ScrollLockMovesTheWindowAndLaterWindowsOpenThere) {
    // Moved with the arrows while Scroll Lock is on, or dragged by its top frame (from 13,4).
    for (const char* move : {"{ScrollLock}{Right}{Right}{Down}{ScrollLock}", "{Drag 14,4 16,5}"}) {
        SCOPED_TRACE(move);
        start_with(std::string(move) + "{Dump}{Esc}{Dump}{Esc}");
        set_help_context(8);
        help_topic();
        // The new place is stored in window_config, so the second help_topic opens the window
        // there too.
        EXPECT_EQ(window_config().help_window.col, 15);
        EXPECT_EQ(window_config().help_window.row, 5);
        help_topic();
        const auto d = dumps();
        ASSERT_EQ(d.size(), 2u);
        for (const auto& dump : d) {
            // Five newlines put the frame's top on row 5, and 15 spaces put it at column 15.
            EXPECT_TRUE(shows(dump, "\n\n\n\n\n" + std::string(15, ' ') + "┌┤Zant help system├"))
                << dump;
            EXPECT_TRUE(shows(dump, std::string(15, ' ') + "│ The second topic"));
        }
        EXPECT_FALSE(shows(h().screen_text(), "Zant help system"));
        TearDown();
    }
}

}  // namespace
}  // namespace zant::ui
