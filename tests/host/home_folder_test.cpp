#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/HomeFolder.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Files.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(HomeFolder, ShippedFilesReplaceTheCopiesWhereTheAddInLooks) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    WriteFile(lib / "Docs/Readme_ger.rtf", "{\\rtf1 neu}");
    WriteFile(lib / "IDS/AWU_German.ids", "[IDS]\r\n600000003=OK\r\n");
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    WriteFile(fs::path(home) / "AddIns/Data/texts.ids", "[IDS]\r\n100000001=alt\r\n");

    ASSERT_TRUE(QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), errors)) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "AddIns/Data/texts.ids"), "[IDS]\r\n100000001=neu\r\n");
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "AddIns/Docs/Readme_ger.rtf"), "{\\rtf1 neu}");
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "ProgramData/IDS/AWU_German.ids"), "[IDS]\r\n600000003=OK\r\n");
}

TEST(HomeFolder, LibraryWithoutDataFilesCopiesNothing) {
    ks6test::TempFolder folder("qmhost-home-");
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    EXPECT_TRUE(QMHost::InstallAddInData(home, folder / "bare/ks6addin.so", errors));
    EXPECT_FALSE(fs::exists(fs::path(home) / "AddIns/Data"));
    EXPECT_FALSE(fs::exists(fs::path(home) / "ProgramData/IDS"));
    EXPECT_TRUE(errors.str().empty());
}

// An empty name would make the layout wherever the program runs.
TEST(HomeFolder, AFolderWithoutNameIsRefused) {
    std::ostringstream errors;
    EXPECT_EQ(QMHost::PrepareHomeFolder("", errors), "");
    EXPECT_EQ(errors.str(), "qmhost: the data folder (--home) has no name\n");
}

}  // namespace
