// Zant.CFG end to end: the real zant, headless, started and left again in one sandbox, keeps its
// settings and the places of its menus across restarts and copes with files it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e.h"

namespace zant::editor {
namespace {

constexpr size_t kFileMenuDescriptor = 45 + 11 * 9;

e2e::RunResult run(const e2e::Sandbox& box, const std::string& keys, bool attrs = false) {
    e2e::RunOptions o;
    o.keys = keys;
    o.attrs = attrs;
    return box.run("zant", o);
}

using e2e::shows;

uint8_t byte_at(const std::string& file, size_t offset) {
    return static_cast<uint8_t>(file.at(offset));
}

// The file a fresh editor writes when it is left.
std::string default_file() {
    e2e::Sandbox box;
    e2e::RunResult r = run(box, "{Alt-X}");
    EXPECT_EQ(r.exit_code, 0);
    return box.read_file("Zant.CFG");
}

TEST(ConfigE2e, LeavingWithoutAFileWritesTheDefaults) {
    const std::string cfg = default_file();
    ASSERT_EQ(cfg.size(), 333u);
    EXPECT_EQ(cfg.substr(0, 19), std::string("Zant config file\x1A\x02\x0B", 19));
    EXPECT_EQ(byte_at(cfg, 31), 1);                            // beep on
    EXPECT_EQ(byte_at(cfg, 34) | byte_at(cfg, 35) << 8, 500);  // dictionary size
    EXPECT_EQ(byte_at(cfg, kFileMenuDescriptor), 2);           // the File menu at column 2, row 1
    EXPECT_EQ(byte_at(cfg, kFileMenuDescriptor + 1), 1);
    EXPECT_EQ(byte_at(cfg, kFileMenuDescriptor + 7), 0x00);  // its search colour
}

TEST(ConfigE2e, OptionsAndAMovedMenuSurviveARestart) {
    e2e::Sandbox box;
    // Beep off in the Options menu; the File menu moved three right and two down with Scroll Lock.
    e2e::RunResult first = run(
        box,
        "{Alt-O}{Down*2}{Enter}{Esc}{Alt-F}{ScrollLock}{Right*3}{Down*2}{ScrollLock}{Esc}{Alt-X}");
    ASSERT_EQ(first.exit_code, 0);
    const std::string cfg = box.read_file("Zant.CFG");
    ASSERT_EQ(cfg.size(), 333u);
    EXPECT_EQ(byte_at(cfg, 31), 0);
    EXPECT_EQ(byte_at(cfg, kFileMenuDescriptor), 5);
    EXPECT_EQ(byte_at(cfg, kFileMenuDescriptor + 1), 3);

    e2e::RunResult second = run(box, "{Alt-O}{Dump options}{Esc}{Alt-F}{Dump file}{Esc}{Alt-X}");
    ASSERT_EQ(second.dumps.size(), 2u);
    EXPECT_TRUE(shows(second.dumps[0], "Beep off"));
    // The File menu opens where it was left: its frame starts in column 5 of row 3.
    std::string rows = second.dumps[1].body;
    const size_t row3 = [&] {
        size_t at = 0;
        for (int i = 0; i < 3; ++i) at = rows.find('\n', at) + 1;
        return at;
    }();
    EXPECT_EQ(rows.substr(row3, 8), "     ┌");
    // Nothing changed in the second run: the file stays as it was.
    EXPECT_EQ(box.read_file("Zant.CFG"), cfg);
}

// The kind menu F10 opens in the outliner is the configured "Choose type": moved with Scroll
// Lock, it opens at its new place after a restart.
TEST(ConfigE2e, TheMovedChooseTypeMenuSurvivesARestart) {
    constexpr size_t kChooseTypeDescriptor = 45 + 3 * 9;
    e2e::Sandbox box;
    e2e::RunResult first = run(
        box, "{Alt-E}{Enter}Ask{F10}{ScrollLock}{Right*3}{Down*2}{ScrollLock}{Esc}{Esc}{Alt-X}N");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::string cfg = box.read_file("Zant.CFG");
    ASSERT_EQ(cfg.size(), 333u);
    EXPECT_EQ(byte_at(cfg, kChooseTypeDescriptor), 33);
    EXPECT_EQ(byte_at(cfg, kChooseTypeDescriptor + 1), 7);

    e2e::RunResult second = run(box, "{Alt-E}{Enter}Ask{F10}{Dump kind}{Esc}{Esc}{Alt-X}N");
    ASSERT_EQ(second.dumps.size(), 1u) << second.err;
    EXPECT_EQ(e2e::screen_row(second.dumps[0], 7).substr(33, 3), "┌") << second.dumps[0].body;
    EXPECT_NE(e2e::screen_row(second.dumps[0], 7).find("Choose type"), std::string::npos)
        << second.dumps[0].body;
}

// A question answered in its list (not by its letter) moves the choices' list for that question
// only; the configuration is not changed by it and the file stays as it was.
TEST(ConfigE2e, AnsweringAQuestionLeavesTheFileAsItWas) {
    e2e::Sandbox box;
    ASSERT_EQ(run(box, "{Alt-X}").exit_code, 0);
    const std::string cfg = box.read_file("Zant.CFG");
    ASSERT_EQ(cfg.size(), 333u);
    e2e::RunResult r = run(box, "{Alt-E}{Enter}Ask{Esc}{Esc}{Alt-X}{Down}{Dump no}{Enter}");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.dumps.size(), 1u);
    EXPECT_TRUE(shows(r.dumps[0], "Yes")) << r.dumps[0].body;
    EXPECT_EQ(box.read_file("Zant.CFG"), cfg);
}

TEST(ConfigE2e, AFileItCannotUseIsReportedOrRepairedAndRewritten) {
    const std::string good = default_file();
    ASSERT_EQ(good.size(), 333u);
    std::string old_version = good;
    old_version[17] = 0x01;
    std::string frame_style_9 = good;
    frame_style_9[kFileMenuDescriptor + 8] = 9;
    std::string dictionary_0 = good;
    dictionary_0[34] = 0;
    dictionary_0[35] = 0;
    struct Case {
        const char* label;
        std::string file;
        bool reported;
    } cases[] = {
        {"version 0B01h", old_version, true},
        {"cut short", good.substr(0, 200), true},
        {"frame style 9", frame_style_9, false},
        {"dictionary size 0", dictionary_0, false},
    };
    for (const Case& c : cases) {
        e2e::Sandbox box;
        box.write_file("Zant.CFG", c.file);
        e2e::RunResult r = run(box, "{Dump start}{Enter}{Alt-F}{Dump file}{Esc}{Alt-X}");
        EXPECT_EQ(r.exit_code, 0) << c.label;
        ASSERT_GE(r.dumps.size(), 1u) << c.label;
        EXPECT_EQ(shows(r.dumps[0], "Error loading configuration file"), c.reported) << c.label;
        EXPECT_EQ(box.read_file("Zant.CFG"), good) << c.label;
    }
}

TEST(ConfigE2e, TheLcdWordSwitchesTheLcdSchemeOn) {
    std::string lcd = default_file();
    ASSERT_EQ(lcd.size(), 333u);
    lcd[36] = 1;
    e2e::Sandbox plain;
    e2e::Sandbox with_lcd;
    with_lcd.write_file("Zant.CFG", lcd);
    const std::string keys = "{Alt-F}{Dump file}{Esc}{Alt-X}";
    e2e::RunResult a = run(plain, keys, true);
    e2e::RunResult b = run(with_lcd, keys, true);
    ASSERT_EQ(a.dumps.size(), 1u);
    ASSERT_EQ(b.dumps.size(), 1u);
    EXPECT_NE(a.dumps[0].body, b.dumps[0].body);
    EXPECT_EQ(byte_at(with_lcd.read_file("Zant.CFG"), 36), 1);

    // A file with the word clear does not switch off the scheme asked for with /l.
    e2e::Sandbox asked;
    asked.write_file("Zant.CFG", default_file());
    e2e::RunOptions o;
    o.keys = keys;
    o.attrs = true;
    o.args = {"/l"};
    e2e::RunResult c = asked.run("zant", o);
    ASSERT_EQ(c.dumps.size(), 1u);
    EXPECT_EQ(c.dumps[0].body, b.dumps[0].body);
}

}  // namespace
}  // namespace zant::editor
