/*
 * Exercises ScreenFile::open_index against the platform test harness's DOS file system. It covers
 * three cases: a missing screen file that the runtime does not create, a file the editor creates
 * and that is removed again when it stays empty, and stored screens surviving a close and a
 * reopen. A file too short to hold a record header is reported as corrupt.
 */
#include <gtest/gtest.h>

#include "common/screens/screen_file.h"
#include "platform/dos.h"
#include "platform/testing.h"

namespace zant::screens {
namespace {

namespace dos = plat::dos;

TEST(ScreenFileOnDisk, AKnowledgeBaseWithoutScreensLeavesNoScreenFile) {
    plat::testing::Harness h;
    ScreenIndex index;
    ScreenFile file(index);
    // The runtime does not create one.
    ASSERT_EQ(file.open_index("KB.ZNT", false), ScreenStatus::Ok);
    EXPECT_FALSE(file.is_open());
    // The runtime's open leaves no storage attached and makes no file, so is_open stays false.
    EXPECT_FALSE(dos::exists("KB.SCR"));
    // The editor creates it at open and removes it again when nothing was stored.
    ASSERT_EQ(file.open_index("KB.ZNT", true), ScreenStatus::Ok);
    EXPECT_TRUE(file.empty_at_open());
    EXPECT_TRUE(dos::exists("KB.SCR"));
    // close(true) removes the file only because its length is still 0 and it was opened writable.
    file.close(true);
    EXPECT_FALSE(dos::exists("KB.SCR"));
}

TEST(ScreenFileOnDisk, StoredScreensAreThereAfterReopening) {
    plat::testing::Harness h;
    ScreenIndex index;
    ScreenFile file(index);
    // Opening through "C:\\WORK.ZNT" is expected to leave a file "WORK.SCR", and reopening it
    // through "work.znt" finds the same file.
    ASSERT_EQ(file.open_index("C:\\WORK.ZNT", true), ScreenStatus::Ok);
    Canvas canvas;
    canvas.fill('x', 0x1E);
    FieldTable table;
    ASSERT_EQ(
        file.write_screen("One", ScreenKind::Display, {2, 3, 9, 4}, canvas, table, false).status,
        ScreenStatus::Ok);
    file.close(true);
    EXPECT_TRUE(dos::exists("WORK.SCR"));

    ScreenIndex again;
    ScreenFile reopened(again);
    ASSERT_EQ(reopened.open_index("work.znt", false), ScreenStatus::Ok);
    ASSERT_EQ(again.size(), 1u);
    Canvas shown;
    FieldTable fields;
    // The name is matched regardless of case; -1, -1 keeps the position the screen was stored at.
    ASSERT_EQ(reopened.load_screen("ONE", -1, -1, shown, fields), ScreenStatus::Ok);
    // The rectangle {2, 3, 9, 4} spans columns 2 to 11 and rows 3 to 7, so (11, 7) is its last
    // cell and (2, 3) its first.
    EXPECT_EQ(shown.ch(11, 7), 'x');
    EXPECT_EQ(shown.attr(2, 3), 0x1E);
}

TEST(ScreenFileOnDisk, ACorruptFileIsReported) {
    plat::testing::Harness h;
    // Nine bytes are fewer than the 87-byte record header, so the chain of slots cannot be read.
    const uint8_t junk[] = {'Q', 'Z', 0, 0, 0, 0, 1, 2, 3};
    ASSERT_EQ(dos::write_file_safely("BAD.SCR", junk), dos::kOk);
    ScreenIndex index;
    ScreenFile file(index);
    // The file exists, so create_if_missing does not matter, and the scan fails before any entry
    // reaches the index.
    EXPECT_EQ(file.open_index("BAD.ZNT", true), ScreenStatus::Corrupt);
    EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace zant::screens
