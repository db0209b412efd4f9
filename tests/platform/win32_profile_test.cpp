#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Files.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() { file_ = Win32::WindowsPath(dir_ + "/a.ini"); }
    void Put(const std::string& bytes) {
        std::ofstream(dir_ + "/a.ini", std::ios::binary) << bytes;
        // Same size and second: make the change visible whatever the clock's grain.
        fs::last_write_time(dir_ + "/a.ini", fs::last_write_time(dir_ + "/a.ini") + std::chrono::seconds(++bump_));
    }
    std::string Bytes() const {
        return ks6test::FileBytes(dir_ + "/a.ini");
    }
    UnicodeString Get(const char16_t* section, const char16_t* key, const char16_t* def = u"", DWORD size = 256) {
        std::u16string buffer(size, u'#');
        const DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, file_.c_str());
        return UnicodeString(buffer.substr(0, n));
    }
    // The list buffer up to and including its double zero.
    std::u16string List(const char16_t* section, DWORD size, DWORD* result = nullptr) {
        std::u16string buffer(size, u'#');
        const DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), size, file_.c_str());
        if (result) *result = n;
        return n + 2 == size ? buffer : buffer.substr(0, std::max<DWORD>(n + 1, 2));
    }

    ks6test::TempFolder folder_{"ks6-profile-"};
    const std::string dir_ = folder_.Native();
    UnicodeString file_;
    int bump_ = 0;
};

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
    Put("; comment=1\r\n[General]\r\n  Name  =  Value with blanks  \r\nQuoted=\"  kept  \"\r\nSingle='x'\r\n"
        "Half=\"x\r\nEmpty=\r\nNoEquals\r\nName=second\r\n[ other ]\nk=\xE9\xE0\x80\n");
    struct Case { const char16_t* section; const char16_t* key; const char16_t* value; };
    const Case cases[] = {
        {u"general", u"NAME", u"Value with blanks"},
        {u"General", u" name ", u"Value with blanks"},  // first of two equal keys
        {u"General", u"Quoted", u"  kept  "},
        {u"General", u"Single", u"x"},
        {u"General", u"Half", u"\"x"},
        {u"General", u"Empty", u""},
        {u"General", u"NoEquals", u""},
        {u"OTHER", u"k", u"\u00e9\u00e0\u20ac"},  // code page 1252, LF-only lines too
        {u"General", u"; comment", u"dflt"},
        {u"Missing", u"k", u"dflt"},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.section, c.key, u"dflt"), UnicodeString(c.value)) << UnicodeString(c.key);
    EXPECT_EQ(Get(u"Missing", u"k", u"def  "), UnicodeString(u"def"));  // trailing blanks of the default go
    EXPECT_EQ(Get(u"Missing", u"k", nullptr), UnicodeString(u""));
    EXPECT_EQ(GetPrivateProfileIntW(u"other", u"none", 7, file_.c_str()), 7u);
}

TEST_F(ProfileTest, ListsAreDoubleZeroTerminatedAndCut) {
    Put("[One]\r\na=1\r\nbb=2\r\n[Two]\r\n[Three]\r\n");
    EXPECT_EQ(List(nullptr, 100), std::u16string(u"One\0Two\0Three\0\0", 15));
    EXPECT_EQ(List(u"one", 100), std::u16string(u"a\0bb\0\0", 6));
    DWORD n = 0;
    EXPECT_EQ(List(u"two", 100, &n), std::u16string(u"\0\0", 2));
    EXPECT_EQ(n, 0u);
    // Too small: cut inside a name, two zeros at the end, size - 2 returned.
    EXPECT_EQ(List(nullptr, 7, &n), std::u16string(u"One\0T\0\0", 7));
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(Get(u"One", u"bb", u"", 1), UnicodeString(u""));
}

TEST_F(ProfileTest, ValueIsCutAtTheBufferSize) {
    Put("[S]\r\nk=abcdef\r\n");
    std::u16string buffer(4, u'#');
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buffer.data(), 4, file_.c_str()), 3u);
    EXPECT_EQ(buffer, std::u16string(u"abc\0", 4));
    EXPECT_EQ(GetPrivateProfileStringW(u"S", u"k", u"", buffer.data(), 0, file_.c_str()), 0u);
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    fs::remove(dir_ + "/a.ini");
    EXPECT_EQ(Get(u"S", u"k", u"d"), UnicodeString(u"d"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(List(nullptr, 10), std::u16string(u"\0\0", 2));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -3, file_.c_str()), UINT(-3));
}

TEST_F(ProfileTest, IntegerReads) {
    Put("[S]\r\na=42\r\nb=-5\r\nc=12abc\r\nd=abc\r\ne=\r\n");
    struct Case { const char16_t* key; UINT value; };
    const Case cases[] = {{u"a", 42}, {u"b", UINT(-5)}, {u"c", 12}, {u"d", 0}, {u"e", 99}, {u"f", 99}};
    for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileIntW(u"S", c.key, 99, file_.c_str()), c.value) << UnicodeString(c.key);
}

TEST_F(ProfileTest, WritesCreateTheFileWithCrLfAndCodePage1252) {
    fs::remove(dir_ + "/a.ini");
    ASSERT_TRUE(WritePrivateProfileStringW(u"First", u"Key", u"\u00e9 \u20ac", file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Second", u"x", u"1", file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"FIRST", u"Other", u" padded ", file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"first", u"KEY", u"new", file_.c_str()));
    EXPECT_EQ(Bytes(), "[First]\r\nKey=new\r\nOther= padded \r\n\r\n[Second]\r\nx=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"First", u"Key", u"\u00e9 \u20ac", file_.c_str()));
    EXPECT_EQ(Bytes(), "[First]\r\nKey=\xE9 \x80\r\nOther= padded \r\n\r\n[Second]\r\nx=1\r\n");

    ASSERT_TRUE(WritePrivateProfileStringW(u"First", u"Other", nullptr, file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Second", nullptr, nullptr, file_.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringW(u"Gone", u"k", nullptr, file_.c_str()));
    EXPECT_EQ(Bytes(), "[First]\r\nKey=\xE9 \x80\r\n\r\n");
    EXPECT_TRUE(WritePrivateProfileStringW(nullptr, nullptr, nullptr, file_.c_str()));  // flush
}

TEST_F(ProfileTest, WriteKeepsCommentsAndOtherLines) {
    Put("; top\r\n[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nb=2\r\n");
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"c", u"3", file_.c_str()));
    EXPECT_EQ(Bytes(), "; top\r\n[S]\r\na=1\r\n; note\r\nc=3\r\n\r\n[T]\r\nb=2\r\n");
}

TEST_F(ProfileTest, WriteFailures) {
    const UnicodeString noFolder = Win32::WindowsPath(dir_ + "/none/b.ini");
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", noFolder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir_ + "/none"));

    Put("[S]\r\nk=old\r\n");
    ASSERT_TRUE(SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"old"));
    EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ProfileTest, AnotherWritersTemporaryFileDoesNotBreakAWrite) {
    Put("[S]\r\nk=old\r\n");
    fs::create_directory(dir_ + "/a.ini.~wr");  // the name a writer without its own suffix would take
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(Bytes(), "[S]\r\nk=new\r\n");
    EXPECT_TRUE(fs::is_directory(dir_ + "/a.ini.~wr"));
}

TEST_F(ProfileTest, ParsedOnceUntilTheFileChanges) {
    Put("[S]\r\nk=1\r\n");
    Get(u"S", u"k");
    const std::size_t before = Win32::ProfileParseCount();
    for (int i = 0; i < 300; ++i) Get(u"S", u"k");
    EXPECT_EQ(Win32::ProfileParseCount(), before);

    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", file_.c_str()));  // our write refreshes the cache
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"2"));
    EXPECT_EQ(Win32::ProfileParseCount(), before);

    Put("[S]\r\nk=3\r\n");  // another program's write
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"3"));
    EXPECT_EQ(Win32::ProfileParseCount(), before + 1);
}

TEST_F(ProfileTest, WinIniWithoutFileName) {
    const std::string savedC = Win32::DriveFolder(u'C');
    Win32::SetDriveFolder(u'C', dir_);
    fs::create_directories(dir_ + "/windows");
    EXPECT_TRUE(WriteProfileStringW(u"Ports", u"COM1:", u"9600,n,8,1"));
    char16_t buffer[32];
    EXPECT_EQ(GetProfileStringW(u"ports", u"com1:", u"", buffer, 32), 10u);
    EXPECT_EQ(GetProfileIntW(u"ports", u"com1:", 0), 9600u);
    EXPECT_TRUE(fs::exists(dir_ + "/windows/win.ini"));
    Win32::SetDriveFolder(u'C', savedC);
}

}  // namespace
