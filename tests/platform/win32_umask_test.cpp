// The umask, taken in one place, and the mode a file made new gets by it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/LastError.h"
#include "platform/win32/Umask.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class UmaskTest : public ::testing::Test {
protected:
    fs::path Native(const std::string& name) const { return scratch_.Path() / name; }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Native(name), std::ios::binary) << bytes;
    }

    ks6test::TempFolder scratch_{"ks6-umask-"};
};

// The umask as it stands, read without changing it, and the mode a file made new gets by it.
TEST_F(UmaskTest, TheUmaskIsReadAsItStands) {
    Put("made", "x");
    fs::create_symlink(Native("made"), Native("link"));
    for (const mode_t mask : {022, 002, 077, 027}) {
        SCOPED_TRACE(mask);
        const mode_t saved = ::umask(mask);
        EXPECT_EQ(Win32::ProcessUmask(), unsigned(mask));
        EXPECT_EQ(Win32::NewFileMode(), unsigned(0666 & ~mask));
        ::chmod(Native("made").c_str(), 0600);
        EXPECT_EQ(Win32::GiveNewFileMode(Native("made").string()), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(::umask(saved), mask);
        struct stat st {};
        ASSERT_EQ(::stat(Native("made").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
    EXPECT_EQ(Win32::GiveNewFileMode(Native("link").string()), DWORD(ERROR_NAME_IS_LINK));
}

}  // namespace
