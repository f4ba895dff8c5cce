/*
 * Tests saving and loading whole listings through the DOS layer under a test harness. A resave
 * keeps the previous file as backup, and a failed save leaves no file. A missing file starts a new
 * listing, and a file in the wrong format is not overwritten by the next save.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/listing/listing_file.h"
#include "platform/dos.h"
#include "platform/testing.h"

namespace zant::listing {
namespace {

namespace dos = zant::plat::dos;

class ListingIo : public ::testing::Test {
  protected:
    // Each listing gets the main rule plus one named rule, so two listings differ only in that
    // name.
    void make_listing(Listing& l, std::string_view rule) {
        (void)l.insert_rule(kMainRuleName);
        (void)l.insert_rule(rule);
    }
    std::vector<uint8_t> read(std::string_view name) {
        dos::Res<std::vector<uint8_t>> r = dos::read_file(name);
        EXPECT_TRUE(r.ok()) << name;
        return r.value;
    }
    plat::testing::Harness harness;
};

TEST_F(ListingIo, SavingOverAListingKeepsThePreviousOneAsBackup) {
    Listing first;
    make_listing(first, "First");
    ASSERT_EQ(save_listing(first, "KB"), 0);
    const std::vector<uint8_t> first_bytes = read("KB.ZNT");
    // A stale backup is planted first, to show that the second save replaces it rather than
    // keeping it.
    ASSERT_EQ(dos::write_file_safely("KB.BAK", std::vector<uint8_t>{1, 2, 3}), dos::kOk);

    Listing second;
    make_listing(second, "Second");
    ASSERT_EQ(save_listing(second, "kb.xyz"), 0);  // the extension is forced to .znt
    EXPECT_EQ(read("KB.BAK"), first_bytes);        // an older backup is replaced

    Listing back;
    ASSERT_EQ(load_listing(back, "KB.ZNT", {Flavor::Editor, nullptr}), 0);
    EXPECT_TRUE(back.found(back.find_rule("Second")));
    EXPECT_FALSE(back.found(back.find_rule("First")));
    EXPECT_EQ(back.file_name, "KB.ZNT");
}

TEST_F(ListingIo, AFailedSaveReportsAndLeavesNothingHalfWritten) {
    Listing l;
    make_listing(l, "R");
    // The directory does not exist, so the write fails and no .znt may appear.
    EXPECT_EQ(save_listing(l, "NO\\SUCH\\DIR\\KB"), editor::msg::kErrorSavingFile);
    EXPECT_FALSE(dos::exists("NO\\SUCH\\DIR\\KB.ZNT"));
}

TEST_F(ListingIo, AMissingFileIsCouldntOpenAndTheEditorKeepsTheName) {
    Listing editor;
    EXPECT_EQ(load_listing(editor, "NEW.ZNT", {Flavor::Editor, nullptr}), ui::msg::kCannotOpenFile);
    EXPECT_EQ(editor.file_name, "NEW.ZNT");  // the way to start a new listing
    EXPECT_TRUE(editor.found(editor.main_rule));
    EXPECT_EQ(editor.main_rule->lines, nullptr);

    Listing runtime;
    (void)runtime.insert_rule(kMainRuleName);
    // The runtime listing is not prepared as in the editor, so its main rule is inserted by hand
    // first and must survive the failed load.
    EXPECT_EQ(load_listing(runtime, "NEW.ZNT", {}), ui::msg::kCannotOpenFile);
    EXPECT_TRUE(runtime.found(runtime.main_rule));
}

TEST_F(ListingIo, AFileThatIsNoListingCannotBeSavedOver) {
    // The magic is right but the major version byte is 1 rather than 2, so the reader rejects the
    // file.
    const std::vector<uint8_t> foreign = {0x51, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x0B};
    ASSERT_EQ(dos::write_file_safely("OLD.ZNT", foreign), dos::kOk);
    Listing editor;
    EXPECT_EQ(load_listing(editor, "OLD.ZNT", {Flavor::Editor, nullptr}),
              ui::msg::kWrongSourceFormat);
    // Rejection renames the listing, so the save below writes NONAME.ZNT and OLD.ZNT keeps its
    // bytes.
    EXPECT_EQ(editor.file_name, "NONAME.ZNT");
    ASSERT_EQ(save_listing(editor, editor.file_name), 0);
    EXPECT_EQ(read("OLD.ZNT"), foreign);
}

}  // namespace
}  // namespace zant::listing
