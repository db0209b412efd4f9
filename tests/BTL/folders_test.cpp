/*
 * Checks how the installation, user data and shell folders are found and how the application
 * settings are read. The tests lay out a small folder tree through the fixture and compare the
 * paths returned. Folder results and settings are cached after the first request, so a test that
 * changes a file or folder between two requests has to reset the caches first, or it would see the
 * earlier answer.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_Folders.h"
#include "BtlFixture.h"
#include "platform/win32/Environment.h"

namespace {

class FoldersTest : public BtlFixture {
protected:
    // The folder functions return paths with a closing delimiter, so the expected value gets one
    // too.
    UnicodeString Dir(const std::string& rest) const { return Win(rest) + u"\\"; }
    void Settings(const std::string& lines) {
        // Replaces the whole file on each call, so keys from an earlier call do not linger.
        Write("P/Host/ProgramData/Product/Application.ini", "[Application]\r\n" + lines);
    }
};

TEST_F(FoldersTest, InstallationFolders) {
    EXPECT_EQ(GetExeDir(), Dir("P/Host/Bin"));
    EXPECT_EQ(GetProgramDir(), Dir("P/Host/Bin"));
    EXPECT_EQ(GetInstallRoot(), Dir("P/Host"));
    EXPECT_EQ(GetProductDir(), Dir("P/Host/ProgramData/Product"));
    EXPECT_EQ(GetIDSDir(), Dir("P/Host/ProgramData/IDS"));
}

TEST_F(FoldersTest, UserDataFolderRules) {
    // No settings, no common documents folder: the install root's UserData folder.
    EXPECT_EQ(GetUserDataDir(), Dir("P/Host/UserData"));

    // The common documents folder with Torvane\<install folder name> when that exists.
    BTL::ResetFolderCaches();
    std::filesystem::create_directories(Native("c/users/Public/Documents/Torvane/Host"));
    EXPECT_EQ(GetUserDataDir(), UnicodeString(u"C:\\users\\Public\\Documents\\Torvane\\Host\\"));

    // An existing UserDataPath wins and gets its delimiter; a missing one is ignored.
    BTL::ResetFolderCaches();
    std::filesystem::create_directories(Native("mine"));
    Settings("UserDataPath=" + Win("mine").ToUtf8() + "\r\n");
    EXPECT_EQ(GetUserDataDir(), Dir("mine"));
    BTL::ResetFolderCaches();
    Settings("UserDataPath=" + Win("gone").ToUtf8() + "\r\n");
    // The configured folder does not exist, so the lookup falls through to the common documents
    // folder, which is still there from the second step.
    EXPECT_EQ(GetUserDataDir(), UnicodeString(u"C:\\users\\Public\\Documents\\Torvane\\Host\\"));

    // UserDataLocation is hexadecimal: 1c is the local application data folder (CSIDL 28).
    BTL::ResetFolderCaches();
    // Read as hexadecimal, 1c is 1 * 16 + 12 = 28. The sub path is then appended to the folder of
    // that number.
    Settings("UserDataLocation=1c\r\nUserDataSubPath=Sub\r\n");
    const UnicodeString local = Win32::UserProfileFolder() + u"\\AppData\\Local\\Sub\\";
    std::filesystem::create_directories(Win32::NativePath(local));
    EXPECT_EQ(GetUserDataDir(), local);
    EXPECT_EQ(BTL::GetApplicationIni()->UserDataLocation, 28);
}

TEST_F(FoldersTest, SubFoldersAreCreatedOnceAndKept) {
    const UnicodeString temp = GetTempDir();
    EXPECT_EQ(temp, Dir("P/Host/UserData/Temp"));
    EXPECT_TRUE(std::filesystem::is_directory(Native("P/Host/UserData/Temp")));
    // Deleting the folder behind the cache shows whether the second request goes to the disk: a
    // fresh lookup would create it again.
    std::filesystem::remove(Native("P/Host/UserData/Temp"));
    EXPECT_EQ(GetTempDir(), temp);  // cached: the disk is not touched again
    EXPECT_FALSE(std::filesystem::exists(Native("P/Host/UserData/Temp")));
    EXPECT_EQ(GetIniDir(), Dir("P/Host/UserData/Ini"));
    EXPECT_TRUE(std::filesystem::is_directory(Native("P/Host/UserData/Ini")));
}

TEST_F(FoldersTest, ApplicationSettings) {
    // There is no settings file yet, so these are the defaults. Reading them fills the cache,
    // which is why a reset has to come before the file is written.
    EXPECT_EQ(BTL::GetApplicationIni()->MainFormOnTaskBar, -1);
    EXPECT_EQ(BTL::GetApplicationIni()->IB_ErrorHelpFile, UnicodeString(u"IB_Error.chm"));
    BTL::ResetFolderCaches();
    Settings("Title=Host\r\nVendorNo=12\r\nExternalAppExe=C:\\Tools\\x.exe\r\nRemoteControlCaption=\r\n");
    const BTL::CApplicationIni* settings = BTL::GetApplicationIni();
    EXPECT_EQ(settings->Title, UnicodeString(u"Host"));
    EXPECT_EQ(settings->VendorNo, 12);
    // Derived from ExternalAppExe: the file name is cut off and the folder kept with its
    // delimiter.
    EXPECT_EQ(settings->ExternalAppInstallPath, UnicodeString(u"C:\\Tools\\"));
    EXPECT_EQ(settings->RemoteControlCaption, UnicodeString(u""));
    Settings("Title=Changed\r\n");
    EXPECT_EQ(BTL::GetApplicationIni()->Title, UnicodeString(u"Host"));  // read once
}

TEST_F(FoldersTest, ShellFolders) {
    // 46 is the shell's number for the common documents folder. A number without a folder, as on
    // the next line, gives an empty text and no exception.
    EXPECT_EQ(GetSpecialFolder(46), UnicodeString(u"C:\\users\\Public\\Documents\\"));
    EXPECT_EQ(GetSpecialFolder(0x77), UnicodeString(u""));
    // Unlike GetSpecialFolder, this one returns the path without a closing delimiter.
    EXPECT_EQ(GetUserShellFolder(u"Desktop"), Win32::UserProfileFolder() + u"\\Desktop");
    EXPECT_EQ(GetUserShellFolder(u"desktop"), UnicodeString(u""));  // names compared exactly
    EXPECT_EQ(GetUserShellFolder(u"None"), UnicodeString(u""));
    // A null module stands for the running program itself.
    EXPECT_EQ(GetModulePath(nullptr), Win("P/Host/Bin/Host.exe"));
}

}  // namespace
