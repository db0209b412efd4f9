#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/OpenFolder.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class OpenFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.Open(Win32::WindowsPath(dir.string()) + u"\\")); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    std::string Bytes(const fs::path& path) const { return ks6test::FileBytes(path); }

    ks6test::TempFolder scratch_{"ks6-open-folder-"};
    const fs::path dir = scratch_.Path() / "folder";
    const fs::path outside = scratch_.Path() / "outside";
    const bool made_ = fs::create_directory(dir);
    Win32::COpenFolder folder;
};

// What stands under a name is told by itself: a symbolic link is never taken for what it leads to.
TEST_F(OpenFolderTest, EachKindUnderANameIsToldAsItIs) {
    std::ofstream(outside) << "outside";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        DWORD kind;
    };
    const std::vector<Case> cases{
        {"absent", [](const fs::path&) {}, ERROR_FILE_NOT_FOUND},
        {"plain", [](const fs::path& p) { std::ofstream(p) << "x"; }, ERROR_SUCCESS},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, ERROR_NAME_IS_FOLDER},
        {"pipe", [](const fs::path& p) { ks6test::MakePipe(p); }, ERROR_NAME_IS_PIPE},
        {"link to a file", [&](const fs::path& p) { fs::create_symlink(outside, p); }, ERROR_NAME_IS_LINK},
        {"link to nothing", [&](const fs::path& p) { fs::create_symlink(outside.string() + ".gone", p); },
         ERROR_LINK_LEADS_NOWHERE},
        {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, ERROR_LINK_LOOP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(dir / c.name);
        EXPECT_EQ(folder.FileKind(UnicodeString::FromUtf8(c.name)), c.kind);
    }
}

// Only a plain file is renamed, and only over a plain file or to a free name; only a plain file is
// deleted. A symbolic link under either name is neither moved, replaced nor followed.
TEST_F(OpenFolderTest, OnlyPlainFilesAreRenamedAndDeleted) {
    std::ofstream(outside) << "outside";
    Write("from", "from");
    Write("to", "to");
    fs::create_symlink(outside, dir / "link");
    EXPECT_FALSE(folder.MoveFile(u"link", u"to"));
    EXPECT_EQ(GetLastError(), ERROR_NAME_IS_LINK);
    EXPECT_FALSE(folder.MoveFile(u"from", u"link"));
    EXPECT_EQ(GetLastError(), ERROR_NAME_IS_LINK);
    EXPECT_FALSE(folder.DeleteFile(u"link"));
    EXPECT_EQ(GetLastError(), ERROR_NAME_IS_LINK);
    EXPECT_FALSE(folder.MoveFile(u"gone", u"to"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Bytes(outside), "outside");
    EXPECT_EQ(Bytes(dir / "from"), "from");
    EXPECT_EQ(Bytes(dir / "to"), "to");

    EXPECT_TRUE(folder.MoveFile(u"from", u"to"));
    EXPECT_EQ(Bytes(dir / "to"), "from");
    EXPECT_FALSE(fs::exists(dir / "from"));
    EXPECT_TRUE(folder.MoveFile(u"to", u"free"));
    EXPECT_EQ(Bytes(dir / "free"), "from");
    EXPECT_TRUE(folder.DeleteFile(u"free"));
    EXPECT_FALSE(fs::exists(dir / "free"));
}

// The folder opened is the one acted in, wherever it was moved since, not the one now under its path.
TEST_F(OpenFolderTest, TheFolderOpenedIsActedInWhereverItWasMoved) {
    Write("a", "a");
    const fs::path moved = scratch_.Path() / "moved";
    fs::rename(dir, moved);
    fs::create_directory(dir);
    Write("a", "new folder's");
    EXPECT_TRUE(folder.MoveFile(u"a", u"b"));
    EXPECT_EQ(Bytes(moved / "b"), "a");
    EXPECT_EQ(Bytes(dir / "a"), "new folder's");
    EXPECT_FALSE(fs::exists(dir / "b"));
}

}  // namespace
