/*
 * Tests ZANTRD's start-up by calling zantrd_main with a console that collects the output and error
 * text in two strings instead of printing them. The tests cover the syntax text, the errors
 * printed to standard error before the screen is taken over, forcing the .znt extension onto the
 * listing name, damaged listing and screen files, and the keyboard-watch option. Each test runs
 * inside a harness that types keys ahead, and write_listing saves a minimal listing to run.
 */
#include "runtime/program/startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listing/listing_file.h"
#include "platform/dos.h"
#include "platform/testing.h"
#include "runtime/core/runtime_errors.h"

namespace zant::runtime {
namespace {

namespace dos = zant::plat::dos;

class Startup : public ::testing::Test {
  protected:
    // Both strings are cleared on every call, so a test that runs several times checks only the
    // text of its latest run.
    int run(std::vector<std::string> args) {
        out.clear();
        err.clear();
        StartupConsole console{[this](std::string_view t) { out += t; },
                               [this](std::string_view t) { err += t; }};
        return zantrd_main(args, console);
    }
    // A listing with "Main Program" calling "Ask", saved under `name`.
    void write_listing(std::string_view name) {
        listing::Listing l;
        listing::RuleNode* main = l.insert_rule(listing::kMainRuleName);
        listing::Line* call = l.new_line(main);
        // The line is a call to "Ask". insert_rule also creates "Ask" with no lines of its own, so
        // each run stops to ask about it.
        call->word = listing::make_line_word(listing::kPayloadRule, listing::kLineCall);
        call->callee = l.insert_rule("Ask");
        l.link_line(call, nullptr);
        listing::Encoded e = listing::encode_listing(l);
        ASSERT_EQ(dos::write_file_safely(name, e.bytes), dos::kOk);
    }
    // Each run asks about "Ask"; a handful of answers is typed ahead.
    plat::testing::Harness harness{{.keys = "tttttttt"}};
    std::string out, err;
};

TEST_F(Startup, WithoutAListingNamePrintsTheSyntax) {
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(out, std::string(kSyntaxText) + "\n");
    EXPECT_EQ(err, "");
    // This returns 1, so "?" reaches the Syntax outcome, not Usage, which prints the same text but
    // returns 0.
    EXPECT_EQ(run({"?"}), 1);
    EXPECT_EQ(out, std::string(kSyntaxText) + "\n");
    EXPECT_TRUE(out.starts_with("Syntax :\n\tZantRD [-h]|[options] filename[.znt]\n"));
}

TEST_F(Startup, MessagesBeforeTheScreenGoToStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"kb", "other"}, "Unknown command line arg: other\n"},
        {{"-s0", "kb"}, "Unable to allocate rule stack\n"},
        {{"-s70000", "kb"}, "Rule stack size out of range: 70000 (1 to 10922 rules)\n"},
        // A list needs one entry and its end mark: too small a size is refused like too large a
        // one, never replaced by the default.
        {{"-!d20000", "kb"}, "Dictionary size out of range: 20000 (2 to 16383 entries)\n"},
        {{"-!d0", "kb"}, "Dictionary size out of range: 0 (2 to 16383 entries)\n"},
        {{"-!d1", "kb"}, "Dictionary size out of range: 1 (2 to 16383 entries)\n"},
        {{"-!b1d", "kb"}, "Dictionary size out of range: none (2 to 16383 entries)\n"},
        {{"missing"}, "Couldn't open file\n"},
    };
    // Out must stay empty in every case, because each of these start-up failures writes only to
    // err.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(out, "");
    }
    EXPECT_EQ(run({"-#"}), 1);
    EXPECT_EQ(err, build_line() + "\n");
}

TEST_F(Startup, LoadsTheListingWithItsExtensionForcedAndRunsIt) {
    write_listing("KB.ZNT");
    // The extension ".xyz" is replaced by ".znt", and the file written as "KB.ZNT" is still found.
    EXPECT_EQ(run({"-d", "kb.xyz"}), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(run_options().debug);
    // The run is over: the listing is discarded, an empty "Main Program" in debug mode is left.
    listing::Listing& l = runtime_listing();
    ASSERT_TRUE(l.found(l.main_rule));
    EXPECT_NE(l.main_rule->flags & listing::kRuleStopHere, 0);
    EXPECT_EQ(l.main_rule->lines, nullptr);
    EXPECT_FALSE(l.found(l.find_rule("Ask")));
}

TEST_F(Startup, ADamagedListingEndsStartUpWithItsMessage) {
    write_listing("kb.znt");
    dos::Res<std::vector<uint8_t>> file = dos::read_file("kb.znt");
    ASSERT_TRUE(file.ok());
    // Cutting the last three bytes makes load_listing fail, and its message number is reported
    // through message().
    file.value.resize(file.value.size() - 3);
    ASSERT_EQ(dos::write_file_safely("kb.znt", file.value), dos::kOk);
    EXPECT_EQ(run({"kb"}), 1);
    EXPECT_EQ(err, "Wrong source file format\n");
}

TEST_F(Startup, ACorruptScreenFileStopsBeforeTheListing) {
    write_listing("kb.znt");
    // Opening the screen index ends in the default case of load_for_run, so start-up stops before
    // load_listing reads the listing.
    const std::vector<uint8_t> garbage(200, 0x41);
    ASSERT_EQ(dos::write_file_safely("kb.scr", garbage), dos::kOk);
    EXPECT_EQ(run({"kb"}), 1);
    EXPECT_EQ(err, "Screen file is corrupt\n");
}

TEST_F(Startup, KeyboardWatchingFollowsTheOption) {
    write_listing("kb.znt");
    (void)run({"-k", "kb"});
    EXPECT_FALSE(keyboard_watch());
    (void)run({"-k-", "kb"});
    EXPECT_TRUE(keyboard_watch());
}

}  // namespace
}  // namespace zant::runtime
