#include "runtime/program/command_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace zant::runtime {
namespace {

// Switches expected on, as letters: d debug, e return to editor, k keyboard not watched, l LCD.
struct Expect {
    ArgsOutcome outcome;
    std::string switches;
    uint16_t stack;
    std::string name;
    std::string bad;
};

std::string show(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args) s += "[" + a + "]";
    return s;
}

TEST(CommandLine, OptionGroupsAndNames) {
    using O = ArgsOutcome;
    constexpr uint16_t def = kDefaultRuleStackSize;
    struct Case {
        std::vector<std::string> args;
        Expect e;
    } cases[] = {
        {{"-d-e+", "kb"}, {O::Start, "e", def, "kb", ""}},
        {{"-de"}, {O::Start, "de", def, "", ""}},
        {{"/D+L"}, {O::Start, "dl", def, "", ""}},
        {{"-d", "-d-"}, {O::Start, "", def, "", ""}},
        {{"-k"}, {O::Start, "k", def, "", ""}},
        {{"-k+"}, {O::Start, "k", def, "", ""}},
        {{"-k-"}, {O::Start, "", def, "", ""}},
        {{"-s0"}, {O::Start, "", 0, "", ""}},
        {{"-s"}, {O::Start, "", 0, "", ""}},
        {{"-s50-d"}, {O::Start, "", 50, "", ""}},  // the "-" after the number counts as a letter
        {{"-s50x-d"}, {O::Start, "d", 50, "", ""}},
        {{"-ds50"}, {O::Start, "d", 50, "", ""}},
        {{"-s1e2"}, {O::Start, "", 100, "", ""}},
        {{"-s2.9"}, {O::Start, "", 2, "", ""}},
        {{"-s10922"}, {O::Start, "", 10922, "", ""}},
        {{"-x-d"}, {O::Start, "d", def, "", ""}},  // an unknown letter followed by "-" goes on
        {{"-xd"}, {O::Start, "", def, "", ""}},    // otherwise the rest of the group is ignored
        {{"kb.xyz", "-d"}, {O::Start, "d", def, "kb.xyz", ""}},
        {{"kb", "other"}, {O::UnknownArgument, "", def, "kb", "other"}},
        {{"?"}, {O::Syntax, "", def, "", ""}},
        {{"kb", "?anything"}, {O::Syntax, "", def, "kb", ""}},
        {{"-h"}, {O::Syntax, "", def, "", ""}},
        {{"/?"}, {O::Syntax, "", def, "", ""}},
        {{"-dH"}, {O::Syntax, "d", def, "", ""}},
        {{"-#"}, {O::BuildLine, "", def, "", ""}},
        // The long options, whole arguments only; the first argument that ends the program wins.
        {{"--version"}, {O::Version, "", def, "", ""}},
        {{"kb", "--help"}, {O::Usage, "", def, "kb", ""}},
        {{"--help", "-h"}, {O::Usage, "", def, "", ""}},
        {{"-h", "--version"}, {O::Syntax, "", def, "", ""}},
        {{"--versions"}, {O::Start, "", def, "", ""}},  // "-" then letters: ignored, as before
        // Sizes whose byte size would not fit 16 bits are refused, never wrapped.
        {{"-s10923"}, {O::BadRuleStack, "", def, "", "10923"}},
        {{"-s70000"}, {O::BadRuleStack, "", def, "", "70000"}},
        {{"-s1e9"}, {O::BadRuleStack, "", def, "", "1e9"}},
        {{"-s-5"}, {O::BadRuleStack, "", def, "", "-5"}},
        {{"-!d16384"}, {O::BadDictionary, "", def, "", "16384"}},
        {{"-!d-1"}, {O::BadDictionary, "", def, "", "-1"}},
        {{"-!d0"}, {O::BadDictionary, "", def, "", "0"}},
        {{"-!d1"}, {O::BadDictionary, "", def, "", "1"}},
        {{"-!dx"}, {O::BadDictionary, "", def, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.args));
        ParsedArgs p = parse_command_line(c.args);
        EXPECT_EQ(p.outcome, c.e.outcome);
        const auto has = [&](char ch) { return c.e.switches.find(ch) != std::string::npos; };
        EXPECT_EQ(p.options.debug, has('d'));
        EXPECT_EQ(p.options.return_to_editor, has('e'));
        EXPECT_EQ(p.options.watch_keyboard, !has('k'));
        EXPECT_EQ(p.options.lcd, has('l'));
        if (c.e.outcome == O::Start) {
            EXPECT_EQ(p.options.rule_stack_size, c.e.stack);
        }
        EXPECT_EQ(p.options.listing_name, c.e.name);
        EXPECT_EQ(p.bad_text, c.e.bad);
    }
}

// Options may start with "/" and be chained; so may a Linux user's absolute path to a listing.
// Only a directory part that exists makes the argument a name.
TEST(CommandLine, AbsolutePathsAreNamesWhenTheirDirectoryExists) {
    const DirectoryTest dirs = [](std::string_view path) {
        return path == "/tmp/kb" || path == "/d";
    };
    struct Case {
        std::string arg;
        std::string name;
        bool debug, editor;
    } cases[] = {
        {"/tmp/kb/animals", "/tmp/kb/animals", false, false},
        {"/tmp/kb/-d", "/tmp/kb/-d", false, false},
        {"/d/e", "/d/e", false, false},  // a root directory named "d" wins
        {"/ed/x", "", true, true},
        {"/d", "", true, false},
        {"/nosuch/kb", "", false, false},  // no directory: options, as on DOS
        {"-tmp/kb/x", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        ParsedArgs p = parse_command_line(std::vector<std::string>{c.arg}, dirs);
        ASSERT_EQ(p.outcome, ArgsOutcome::Start);
        EXPECT_EQ(p.options.listing_name, c.name);
        EXPECT_EQ(p.options.debug, c.debug);
        EXPECT_EQ(p.options.return_to_editor, c.editor);
    }
    // Without the test every "/" argument is options.
    EXPECT_EQ(parse_command_line(std::vector<std::string>{"/tmp/kb/animals"}).options.listing_name,
              "");
}

TEST(CommandLine, EditorSettings) {
    struct Case {
        std::string arg;
        bool beep, upper, exploding;
        uint16_t dictionary;
    } cases[] = {
        {"-!", false, false, true, 500},
        {"-!b1f0e0d100 ", true, false, false, 100},  // as the editor builds it
        {"-!B1F1E1D16383", true, true, true, 16383},
        {"-!b2", false, false, true, 500},  // only "1" is on
        {"-!d2", false, false, true, 2},    // one entry and the end mark
        {"-!xb1zd40", true, false, true, 40},
        {"-!b", false, false, true, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        ParsedArgs p = parse_command_line(std::vector<std::string>{c.arg});
        ASSERT_EQ(p.outcome, ArgsOutcome::Start);
        EXPECT_EQ(p.options.beep, c.beep);
        EXPECT_EQ(p.options.function_case_upper, c.upper);
        EXPECT_EQ(p.options.exploding_windows, c.exploding);
        EXPECT_EQ(p.options.dictionary_size, c.dictionary);
    }
}

TEST(CommandLine, BuildLineNamesTimeAndDate) {
    EXPECT_TRUE(std::regex_match(
        build_line(), std::regex(R"(Last compiled on \d\d:\d\d:\d\d, [A-Z][a-z]{2} \d\d \d{4})")))
        << build_line();
}

}  // namespace
}  // namespace zant::runtime
