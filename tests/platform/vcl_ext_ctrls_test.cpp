// Pictures, loaded from a plain file alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Drive D: is the scratch folder.
class PictureTest : public ::testing::Test {
protected:
    PictureTest() { Win32::SetDriveFolder(u'D', scratch_.Native()); }
    ~PictureTest() override { Win32::SetDriveFolder(u'D', ""); }
    static UnicodeString Win(const std::string& name) { return UnicodeString::FromUtf8("D:\\" + name); }
    fs::path Native(const std::string& name) const { return scratch_.Path() / name; }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Native(name), std::ios::binary) << bytes;
    }

    ks6test::TempFolder scratch_{"ks6-pictures-"};
};

// A picture is loaded from a plain file alone: a named pipe, a device, a folder or a symbolic link
// under its name is never opened, so that none holds a form.
TEST_F(PictureTest, APictureIsLoadedFromAPlainFileAlone) {
    Put("Image.bmp", "BM");
    ASSERT_TRUE(ks6test::MakePipe(Native("pipe.bmp")));
    fs::create_directories(Native("folder.bmp"));
    fs::create_symlink(Native("Image.bmp"), Native("link.bmp"));
    fs::create_symlink(Native("pipe.bmp"), Native("piped.bmp"));
    Extctrls::TPicture picture;
    for (const char* name : {"pipe.bmp", "folder.bmp", "link.bmp", "piped.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(picture.LoadFromFile(Win(name)), Classes::EInvalidOperation);
        EXPECT_TRUE(picture.Empty());
    }
    EXPECT_THROW(picture.LoadFromFile(u"Z:\\dev\\zero"), Classes::EInvalidOperation);
    picture.LoadFromFile(Win("Image.bmp"));
    EXPECT_FALSE(picture.Empty());
}

}  // namespace
