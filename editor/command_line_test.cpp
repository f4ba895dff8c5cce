/*
 * Checks parse_editor_args against a table of argument lists, each with the outcome, listing name,
 * LCD value and unparsed text it must give. The cases cover several options joined in one
 * argument, the slash and dash forms, absolute paths and dash names read as file names, the long
 * options taken only as whole arguments, and the rule that the first argument ending start-up
 * decides the outcome.
 */
#include "editor/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zant::editor {
namespace {

TEST(EditorCommandLine, ArgumentsAreReadLeftToRight) {
    using O = EditorArgsOutcome;
    // Each case lists the expected fields; bad is the text reported for UnknownArgument and stays
    // empty in every other case.
    struct Case {
        std::vector<std::string> args;
        O outcome;
        std::string name;
        std::optional<bool> lcd;
        std::string bad;
    } cases[] = {
        {{}, O::Start, "", std::nullopt, ""},
        {{"kb"}, O::Start, "kb", std::nullopt, ""},
        {{"kb", "/l"}, O::Start, "kb", true, ""},
        {{"-L", "kb"}, O::Start, "kb", true, ""},
        {{"/l+"}, O::Start, "", true, ""},
        {{"/l-"}, O::Start, "", false, ""},
        // Several options in one argument, each with its own slash or dash.
        {{"/l-/l+"}, O::Start, "", true, ""},
        {{"-l+-x"}, O::Start, "", true, ""},
        {{"/x/y", "kb"}, O::Start, "kb", std::nullopt, ""},
        // An absolute path is a file name, not a row of options.
        {{"/tmp/kb/animals", "/l"}, O::Start, "/tmp/kb/animals", true, ""},
        {{"-kb.znt"}, O::Start, "-kb.znt", std::nullopt, ""},
        {{"/h"}, O::Syntax, "", std::nullopt, ""},
        {{"/l/?"}, O::Syntax, "", true, ""},
        {{"?"}, O::Syntax, "", std::nullopt, ""},
        {{"-#"}, O::BuildLine, "", std::nullopt, ""},
        // The long options, whole arguments only.
        {{"--version"}, O::Version, "", std::nullopt, ""},
        {{"kb", "--help"}, O::Usage, "kb", std::nullopt, ""},
        {{"/h", "--version"}, O::Syntax, "", std::nullopt, ""},
        {{"--versions"}, O::Start, "--versions", std::nullopt, ""},
        {{"a", "b"}, O::UnknownArgument, "a", std::nullopt, "b"},
        // The first argument that ends start-up decides.
        {{"a", "b", "/h"}, O::UnknownArgument, "a", std::nullopt, "b"},
        {{"/h", "a", "b"}, O::Syntax, "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the first argument, or with (none) for the empty list.
        const std::string label = c.args.empty() ? "(none)" : c.args[0];
        const EditorArgs a = parse_editor_args(c.args);
        EXPECT_EQ(a.outcome, c.outcome) << label;
        EXPECT_EQ(a.listing_name, c.name) << label;
        EXPECT_EQ(a.lcd, c.lcd) << label;
        // config_changed is expected exactly when some form of /l set lcd, so no separate column
        // is needed.
        EXPECT_EQ(a.config_changed, c.lcd.has_value()) << label;
        EXPECT_EQ(a.bad_text, c.bad) << label;
    }
}

}  // namespace
}  // namespace zant::editor
