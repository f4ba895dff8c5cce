// keyprobe, the watchdog and the exec hand-off driven end to end: scripted keys in, dumps and
// exit codes out.
#include <gtest/gtest.h>

#include "tests/e2e/e2e.h"

namespace zant::e2e {
namespace {

TEST(KeyprobeE2e, ShowsKeyWordsAndEndsWithAltX) {
    Sandbox box;
    RunOptions o;
    // Four keys, then a dump labelled "keys", then Alt-X to end the run with 0. The header fixes
    // the cursor and video state at that moment, and the body is checked against the golden file.
    o.keys = "a{Ctrl-Y}{F12}{Shift-F2}{Dump keys}{Alt-X}";
    RunResult r = box.run("keyprobe", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u) << r.err;
    EXPECT_EQ(r.dumps[0].header,
              "=== dump 1 \"keys\" reason=key-wait cursor=0,7 shape=0607 hidden=0 mode=3 blink=1");
    std::string diff = check_golden("tests/e2e/golden/keyprobe_keys.txt", r.dumps[0].body);
    EXPECT_EQ(diff, "");
}

// After x and y the script runs out while keyprobe waits for another key, so it exits 90 with a
// dump that still shows the last key read.
TEST(KeyprobeE2e, ScriptExhaustedWhileWaitingExits90WithADump) {
    Sandbox box;
    RunOptions o;
    o.keys = "xy";
    RunResult r = box.run("keyprobe", o);
    EXPECT_EQ(r.exit_code, 90);
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0].reason, "keys-exhausted");
    EXPECT_NE(r.dumps[0].body.find("key 1579  flags 00000000  'y'"), std::string::npos)
        << r.dumps[0].body;
}

// The script is rejected before anything runs: the bad token starts at the third character, and no
// dump is written.
TEST(KeyprobeE2e, BadScriptFailsAtOnceNamingTheToken) {
    Sandbox box;
    RunOptions o;
    o.keys = "ab{Ctrl-Up}";
    RunResult r = box.run("keyprobe", o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("unknown key \"{Ctrl-Up}\" at position 3"), std::string::npos) << r.err;
    EXPECT_TRUE(r.dumps.empty());
}

TEST(KeyprobeE2e, DumpsCarryAttributesWhenAsked) {
    Sandbox box;
    RunOptions o;
    o.keys = "{Dump}{Alt-X}";
    o.attrs = true;
    RunResult r = box.run("keyprobe", o);
    ASSERT_EQ(r.dumps.size(), 1u);
    const std::string& body = r.dumps[0].body;
    size_t attrs = body.find("--- attributes\n");
    ASSERT_NE(attrs, std::string::npos);
    // 15 is the length of "--- attributes\n". Each attribute row is 80 cells of two hex digits
    // plus a newline, so adding 161 reaches row 1.
    EXPECT_EQ(body.substr(attrs + 15, 4), "1F1F");  // the title row, bright white on blue
    EXPECT_EQ(body.substr(attrs + 15 + 161, 4), "0707");
}

// The spin stage never waits for a key, so only the one-second watchdog ends it, with 91 and a
// "timeout" dump of the screen it wrote.
TEST(LayerE2e, WatchdogEndsARunThatNeverWaitsWith91) {
    Sandbox box;
    RunOptions o;
    o.args = {"spin"};
    o.timeout_s = 1;
    RunResult r = box.run("layer_probe", o);
    EXPECT_EQ(r.exit_code, 91);
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_EQ(r.dumps[0].reason, "timeout");
    EXPECT_EQ(r.dumps[0].body.substr(0, 5), "SPIN\n");
}

// The first stage reads a and then replaces itself. Dump numbering continues across the exec, and
// exit 0 means the second stage ended by its own key test rather than the exec failing with 2.
TEST(HandoffE2e, ExecCarriesScreenKeysAndDumpNumbers) {
    Sandbox box;
    RunOptions o;
    o.keys = "{Dump one}a{Dump two}b{Alt-X}";
    o.attrs = false;
    RunResult r = box.run("layer_probe", o);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 2u) << r.err;
    EXPECT_EQ(r.dumps[0].number, 1);
    EXPECT_EQ(r.dumps[0].label, "one");
    EXPECT_EQ(r.dumps[1].number, 2);
    EXPECT_EQ(r.dumps[1].label, "two");
    // The second program starts on the first one's screen.
    EXPECT_EQ(r.dumps[1].body.substr(0, 29), "FIRST\nfirst read 7777\nSECOND\n");
}

}  // namespace
}  // namespace zant::e2e
