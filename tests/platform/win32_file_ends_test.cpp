#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/FileEnds.h"
#include "platform/win32/LastError.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

// A file's ends are read at their places, whatever lies between (here 64 MiB that were never written);
// in a short file they overlap. Nothing but a plain file is read: a folder and a missing file are told
// by the file layer's code, with nothing read.
TEST(Win32FileEnds, TheEndsOfAFileAreReadAtTheirPlaces) {
    ks6test::TempFolder folder("win32-file-ends-");
    const fs::path large = folder.Path() / "large", small = folder.Path() / "small";
    {
        std::ofstream out(large, std::ios::binary);
        out << "head";
        out.seekp((std::streamoff(64) << 20) - 4);
        out << "tail";
    }
    std::ofstream(small, std::ios::binary) << "abc";
    std::ofstream(folder.Path() / "empty").close();
    const Win32::CFileEnds ends = Win32::ReadFileEnds(large.string(), 4, 4);
    EXPECT_EQ(ends.code, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ends.size, std::uint64_t(64) << 20);
    EXPECT_EQ(ends.head, "head");
    EXPECT_EQ(ends.tail, "tail");
    const Win32::CFileEnds overlapping = Win32::ReadFileEnds(small.string(), 2, 100);
    EXPECT_EQ(overlapping.head, "ab");
    EXPECT_EQ(overlapping.tail, "abc");
    const Win32::CFileEnds empty = Win32::ReadFileEnds((folder.Path() / "empty").string(), 8, 8);
    EXPECT_EQ(empty.code, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(empty.head + empty.tail, "");
    EXPECT_EQ(Win32::ReadFileEnds(folder.Path().string(), 8, 8).code, DWORD(ERROR_NAME_IS_FOLDER));
    EXPECT_EQ(Win32::ReadFileEnds((folder.Path() / "none").string(), 8, 8).code, DWORD(ERROR_FILE_NOT_FOUND));
}
