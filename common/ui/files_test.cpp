#include "common/ui/files.h"

#include <array>

#include "common/ui/test_support.h"
#include "platform/dos.h"
#include "platform/env.h"

namespace zant::ui {
namespace {

namespace dos = plat::dos;

using FilesTest = UiTest;

void make_file(const std::string& name) {
    const std::array<u8, 1> byte{'x'};
    ASSERT_EQ(dos::write_file_safely(name, byte), dos::kOk) << name;
}

TEST_F(FilesTest, SystemFilesAreFoundAlongTheVariableNeverInTheWorkingDirectory) {
    start("");
    ASSERT_EQ(dos::mkdir("one"), dos::kOk);
    ASSERT_EQ(dos::mkdir("two"), dos::kOk);
    make_file("ZANT.HLP");  // planted in the working directory: not taken
    make_file("two\\ZANT.HLP");
    plat::env::set("ZANT", "C:\\one;C:\\two");
    EXPECT_EQ(find_system_file("ZANT.HLP", "ZANT"), "C:\\two\\ZANT.HLP");
    // A directory without its separator, and a name in another letter case.
    plat::env::set("ZANT", "C:\\one;C:\\two\\");
    EXPECT_EQ(find_system_file("zant.hlp", "ZANT"), "C:\\two\\zant.hlp");
    plat::env::set("ZANT", "C:\\one");
    EXPECT_EQ(find_system_file("ZANT.HLP", "ZANT"), "");
    plat::env::set("ZANT", "");
    EXPECT_EQ(find_system_file("ZANT.HLP", "ZANT"), "");
}

}  // namespace
}  // namespace zant::ui
