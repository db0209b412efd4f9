// File streams made new: only where nothing stands under the name, with the rights given.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/Streams.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Drive D: is the scratch folder.
class FileStreamTest : public ::testing::Test {
protected:
    FileStreamTest() { Win32::SetDriveFolder(u'D', scratch_.Native()); }
    ~FileStreamTest() override { Win32::SetDriveFolder(u'D', ""); }
    static UnicodeString Win(const std::string& name) { return UnicodeString::FromUtf8("D:\\" + name); }
    fs::path Native(const std::string& name) const { return scratch_.Path() / name; }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Native(name), std::ios::binary) << bytes;
    }

    ks6test::TempFolder scratch_{"ks6-streams-"};
};

// A file stream made exclusively is made only where nothing stands under its name, a symbolic link
// too, with the rights given less the umask.
TEST_F(FileStreamTest, AnExclusiveCreateMakesANewFileWithItsRights) {
    Put("taken", "x");
    fs::create_symlink(Native("elsewhere"), Native("link"));
    const unsigned short exclusive = Classes::fmCreate | Classes::fmExclusive;
    EXPECT_THROW(Classes::TFileStream(Win("taken"), exclusive, 0600u, false), Classes::EFCreateError);
    EXPECT_THROW(Classes::TFileStream(Win("link"), exclusive, 0600u, false), Classes::EFCreateError);
    EXPECT_FALSE(fs::exists(Native("elsewhere")));
    EXPECT_EQ(ks6test::FileBytes(Native("taken")), "x");
    const mode_t saved = ::umask(022);
    {
        Classes::TFileStream made(Win("made"), exclusive, 0640u, false);
        EXPECT_EQ(made.Write("new", 3), 3);
    }
    ::umask(saved);
    EXPECT_EQ(fs::status(Native("made")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
