/*
 * Tests the help compiler. The encoded text of a first topic is compared byte for byte across
 * markup cases. Compiled topics are written with write_help_file and read back through
 * read_help_index and layout_help_topic to check numbers, names, visible lines and link positions.
 * For bad sources, the tests check the first error's line and message and that no topics come out.
 * Further tests check that errors come in line order and that the 16-bit index and text limits are
 * refused before a file is written.
 */
#include "tools/zanthlp/help_compiler.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "common/formats/help_file.h"

namespace zant::editor {
namespace {

// A compiled source written as a help file and read back through the editor's reader.
struct ReadBack {
    // Filled in by read_help_index from `file`.
    ui::HelpIndex index;
    std::vector<uint8_t> file;

    // The topic's characters line by line, without the control bytes.
    std::vector<std::string> lines(uint16_t number) const {
        const ui::HelpEntry* e = ui::find_help_topic(index.entries, number);
        // A lookup that fails gives one visible "<missing>" line instead of an empty list.
        if (e == nullptr) return {"<missing>"};
        const ui::HelpPage page = ui::layout_help_topic(
            std::span<const uint8_t>(file).subspan(e->offset, e->text_bytes()), index.key);
        std::vector<std::string> out;
        for (size_t l = 0; l < page.line_starts.size(); ++l) {
            std::string s;
            for (size_t i = page.line_starts[l]; i < page.line_end(l); ++i) {
                // Keeps bytes above 5 other than 13, so the colour bytes 1-5 and the link markers
                // vanish.
                if (page.text[i] > 5 && page.text[i] != 13)
                    s.push_back(static_cast<char>(page.text[i]));
            }
            out.push_back(s);
        }
        return out;
    }
    std::vector<ui::HelpLink> links(uint16_t number) const {
        const ui::HelpEntry* e = ui::find_help_topic(index.entries, number);
        if (e == nullptr) return {};
        return ui::layout_help_topic(
                   std::span<const uint8_t>(file).subspan(e->offset, e->text_bytes()), index.key)
            .links;
    }
};

// The streamed message is built only when the expectation fails, so front() is read only when
// errors exist.
ReadBack compile_and_read(const std::string& source) {
    const HelpCompileResult r = compile_help_source(source);
    EXPECT_TRUE(r.errors.empty()) << r.errors.front().line << ": " << r.errors.front().message;
    ReadBack back;
    back.file = ui::write_help_file(r.topics);
    EXPECT_EQ(ui::read_help_index(back.file, back.file.size(), back.index),
              ui::HelpIndexStatus::Ok);
    EXPECT_EQ(back.index.key, ui::kHelpKey);
    return back;
}

// Sources and the encoded text of their first topic; every file also reads back through the
// editor's reader with the names and numbers in source order.
TEST(HelpCompiler, EncodesTextMarkupAndLinks) {
    struct Case {
        const char* what;
        std::string source;
        std::string text;  // of the first topic, unscrambled
    };
    // In the first case the CR LF ends are cut, the leading and trailing blank lines are dropped,
    // and the inner one stays: "One\n  Two\n\nThree\n".
    const std::vector<Case> cases = {
        {"plain lines, CR LF ends, blank edges dropped",
         ".topic 7 Seven\r\n\r\nOne\r\n  Two\r\n\r\nThree\r\n\r\n\r\n", "One\n  Two\n\nThree\n"},
        {"colour up to the end of its line", ".topic 7 Seven\n{4}Head{5} and {1}more\nplain\n",
         "\x04Head\x05 and \x01more\x05\nplain\n"},
        {"a colour switched back before any character costs nothing",
         ".topic 7 Seven\n{1}{5}x{3}\n", "x\n"},
        {"a link, then the colour before it again",
         ".topic 7 Seven\n{1}See [[eight]] now\n.topic 8 Eight\nx\n",
         "\x01See \x02"
         "eight\x02\x01 now\x05\n"},
        {"a link ending the line resets the colour", ".topic 7 Seven\n[[Seven]]\n",
         "\x02Seven\x02\x05\n"},
        {"escapes and dot lines", ".topic 7 Seven\n..dot \\{1} \\[\\[x\\]\\] \\\\\n",
         ".dot {1} [[x]] \\\n"},
        {"comments anywhere, code page 437 passes through",
         ".# head\n.topic 7 Seven\n.# inside\n\xC9\xCD\xBB\n", "\xC9\xCD\xBB\n"},
        {"a single bracket is a character", ".topic 7 Seven\na[1] b]\n", "a[1] b]\n"},
        {"51 characters fit, markup takes no room",
         ".topic 7 Seven\n{1}" + std::string(46, 'x') + "[[Seven]]\n",
         "\x01" + std::string(46, 'x') + "\x02Seven\x02\x05\n"},
    };
    // Each source is checked twice: its compiled first topic, then a round trip through a written
    // file with the entries in source order.
    for (const Case& c : cases) {
        const HelpCompileResult r = compile_help_source(c.source);
        ASSERT_TRUE(r.errors.empty()) << c.what << ": " << r.errors.front().message;
        ASSERT_FALSE(r.topics.empty()) << c.what;
        EXPECT_EQ(r.topics[0].number, 7) << c.what;
        EXPECT_EQ(r.topics[0].name, "Seven") << c.what;
        EXPECT_EQ(r.topics[0].text, c.text) << c.what;
        const ReadBack back = compile_and_read(c.source);
        ASSERT_EQ(back.index.entries.size(), r.topics.size()) << c.what;
        for (size_t i = 0; i < r.topics.size(); ++i) {
            EXPECT_EQ(back.index.entries[i].number, r.topics[i].number) << c.what;
            EXPECT_EQ(back.index.entries[i].name, r.topics[i].name) << c.what;
        }
    }
}

TEST(HelpCompiler, ReadsBackThroughTheEditorsReader) {
    // Topic 100's second line holds two links. "File menu" starts at column 2 with length 9, and
    // "edit MENU" at 2 + 9 + 3 = 14. The second link keeps its source case yet resolves to 172.
    const ReadBack back = compile_and_read(
        ".topic 100 Contents\n"
        "{4}Contents\n"
        "  [[File menu]]   [[edit MENU]]\n"
        "\n"
        ".topic 137 File menu\n"
        "Loads and saves. Back to [[Contents]].\n"
        ".topic 172 Edit menu\n"
        "x\n");
    ASSERT_EQ(back.index.entries.size(), 3u);
    // Name lookup ignores case.
    EXPECT_EQ(ui::find_help_topic(back.index.entries, "FILE MENU")->number, 137);
    // The "{4}" colour byte is stripped by lines, leaving just the visible characters.
    EXPECT_EQ(back.lines(100), (std::vector<std::string>{"Contents", "  File menu   edit MENU"}));
    const std::vector<ui::HelpLink> links = back.links(100);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].line, 1u);
    EXPECT_EQ(links[0].column, 2u);
    EXPECT_EQ(links[0].length, 9u);
    EXPECT_EQ(links[0].target, "File menu");
    EXPECT_EQ(links[1].column, 14u);
    EXPECT_EQ(links[1].target, "edit MENU");
    EXPECT_EQ(ui::find_help_topic(back.index.entries, links[1].target)->number, 172);
    EXPECT_EQ(back.lines(137), (std::vector<std::string>{"Loads and saves. Back to Contents."}));
    EXPECT_EQ(back.links(137).at(0).target, "Contents");
}

// Every mistake is reported on its line, and a source with one gives no topics at all.
TEST(HelpCompiler, RefusesBadSources) {
    struct Case {
        std::string source;
        int line;
        std::string message;
    };
    // Only the first error of each source is checked. "..dot" before a topic is still stray text,
    // "a\rb" keeps its inner CR as control character 13, and a topic of only blank lines has no
    // text.
    const std::vector<Case> cases = {
        {"", 1, "no topics"},
        {"stray\n.topic 1 A\nx\n", 1, "text before the first .topic"},
        {"..dot\n.topic 1 A\nx\n", 1, "text before the first .topic"},
        {".topic 1 A\nx\n.topc 2 B\n", 3,
         "unknown directive '.topc' (a text line starting with a dot is written '..')"},
        {".topic x A\nx\n", 1, "expected '.topic NUMBER NAME' with a number from 0 to 65535"},
        {".topic -1 A\nx\n", 1, "expected '.topic NUMBER NAME' with a number from 0 to 65535"},
        {".topic 65536 A\nx\n", 1, "expected '.topic NUMBER NAME' with a number from 0 to 65535"},
        {".topic 12a A\nx\n", 1, "expected '.topic NUMBER NAME' with a number from 0 to 65535"},
        {".topic 5\nx\n", 1, "topic 5 has no name"},
        {".topic 5 " + std::string(40, 'n') + "\nx\n", 1, "topic name longer than 39 characters"},
        {".topic 5 a[b\nx\n", 1, "topic name with a control character or one of [ ] { } \\"},
        {".topic 5 A\nx\n.topic 5 B\ny\n", 3, "topic number 5 already used on line 1"},
        {".topic 5 Same\nx\n.topic 6 SAME\ny\n", 3, "topic name 'SAME' already used on line 1"},
        {".topic 5 A\n", 1, "topic 5 has no text"},
        {".topic 5 A\n\n  \n.topic 6 B\nx\n", 1, "topic 5 has no text"},
        {".topic 5 A\nsee [[B]]\n", 2, "link to 'B', which is not a topic"},
        {".topic 5 A\nsee [[A\n", 2, "'[[' without ']]' on the same line"},
        {".topic 5 A\nsee [[]]\n", 2, "a link must hold a topic name: [[Name]]"},
        {".topic 5 A\nsee [[ A]]\n", 2, "a link must hold a topic name: [[Name]]"},
        {".topic 5 A\nsee ]] x\n", 2, "']]' without '[['"},
        {".topic 5 A\n{2}x\n", 2,
         "unknown colour; write {1}, {3}, {4} or {5}, or \\{ for the character"},
        {".topic 5 A\n{x\n", 2,
         "unknown colour; write {1}, {3}, {4} or {5}, or \\{ for the character"},
        {".topic 5 A\na\\b\n", 2, "a backslash must be followed by one of \\ { [ ]"},
        {".topic 5 A\na\tb\n", 2, "tab in the text; use spaces"},
        {".topic 5 A\na\x1A"
         "b\n",
         2, "control character 26 in the text"},
        {".topic 5 A\na\rb\n", 2, "control character 13 in the text"},
        {".topic 5 A\n" + std::string(52, 'x') + "\n", 2,
         "line of 52 characters; the help window shows 51"},
    };
    // Any error leaves the topic list empty.
    for (const Case& c : cases) {
        const HelpCompileResult r = compile_help_source(c.source);
        ASSERT_FALSE(r.errors.empty()) << c.source;
        EXPECT_EQ(r.errors[0].line, c.line) << c.source;
        EXPECT_EQ(r.errors[0].message, c.message) << c.source;
        EXPECT_TRUE(r.topics.empty()) << c.source;
    }
}

TEST(HelpCompiler, ReportsEveryMistakeInLineOrder) {
    const HelpCompileResult r =
        compile_help_source(".topic 1 A\nsee [[Nowhere]]\n{9}\n.topic 1 B\nx\n");
    ASSERT_EQ(r.errors.size(), 3u);
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_EQ(r.errors[1].line, 3);
    EXPECT_EQ(r.errors[2].line, 4);
}

// The index and a topic's length are 16-bit fields: a source that would overflow them is refused
// instead of giving a file the reader takes for damaged.
TEST(HelpCompiler, RefusesWhatTheFormatCannotHold) {
    // 1400 lines of 50 characters plus '\n' give 71400 bytes. Each line fits the width, so the
    // only error is the size one, on the header line.
    std::string big = ".topic 1 Big\n";
    for (int i = 0; i < 1400; ++i) big += std::string(50, 'x') + "\n";
    HelpCompileResult r = compile_help_source(big);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 1);
    EXPECT_EQ(r.errors[0].message, "topic text of 71400 bytes; at most 65532 fit");

    std::string many;
    for (int i = 1; i <= 1700; ++i) {
        many += ".topic " + std::to_string(i) + " Topic number " + std::to_string(i) +
                " of a long series\nx\n";
    }
    r = compile_help_source(many);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 3399);
    EXPECT_TRUE(r.errors[0].message.starts_with("the index takes ")) << r.errors[0].message;

    std::string fits;
    // Short names keep 1300 topics within the index, and the file reads back with all of them.
    for (int i = 1; i <= 1300; ++i)
        fits += ".topic " + std::to_string(i) + " T" + std::to_string(i) + "\nx\n";
    r = compile_help_source(fits);
    ASSERT_TRUE(r.errors.empty());
    const std::vector<uint8_t> file = ui::write_help_file(r.topics);
    ui::HelpIndex index;
    ASSERT_EQ(ui::read_help_index(file, file.size(), index), ui::HelpIndexStatus::Ok);
    EXPECT_EQ(index.entries.size(), 1300u);
    EXPECT_EQ(ui::find_help_topic(index.entries, 1300)->name, "T1300");
}

}  // namespace
}  // namespace zant::editor
