// A folder this account may not make: the reason a file in it could not be made says so, names the
// folder in the way with its owner, and gives the command that mends it, where Windows would say that it
// cannot find the path. And a copy's owner gets its read and write.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/Account.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

// The data folder as drive C: while the object lives.
class CDataFolderAsC {
public:
    explicit CDataFolderAsC(const fs::path& folder) : saved_(Win32::DriveFolder(u'C')) {
        Win32::SetDriveFolder(u'C', folder.string());
    }
    ~CDataFolderAsC() { Win32::SetDriveFolder(u'C', saved_); }

private:
    std::string saved_;
};

// A file whose folders are missing (UserData/Log, or UserData too) in a data folder whose folder on the way
// this account may not write in or search, its own or another account's; one where nothing keeps the
// account from making them, and one outside the data folder, keep the system's text. <F> stands for the
// folder missing, <W> for the folder in the way, <A> for this account, <O> for the other.
TEST(Ownership, AFolderThisAccountMayNotMakeIsToldWithTheFolderInTheWay) {
    const unsigned other = 1000;
    const struct {
        const char* label;
        const char* file;  // below the data folder, or outside it
        const char* way;   // the folder in the way below the data folder; empty: the data folder
        fs::perms mode;    // its mode
        bool another;      // given to the other account, which only root can do
        TUiLanguage language;
        const char* said;
    } cases[] = {
        {"its own, not writable", "UserData/Log/ks6addin.log", "UserData", fs::perms(0555), false, TUiLanguage::German,
         "Der Ordner <F> fehlt und lässt sich nicht anlegen: Zugriff verweigert. Dieses Konto darf im Ordner <W> "
         "nichts anlegen. Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w <W>“ seine Rechte daran "
         "zurück."},
        {"its own, neither writable nor searchable", "UserData/Log/ks6addin.log", "UserData", fs::perms(0444), false,
         TUiLanguage::English,
         "The folder <F> is missing and cannot be made: Access is denied. This account may not make anything in the "
         "folder <W>. The folder is this account's: give the account its rights to it back with \"chmod u+wx <W>\"."},
        {"another account's", "UserData/Log/ks6addin.log", "UserData", fs::perms(0755), true, TUiLanguage::English,
         "The folder <F> is missing and cannot be made: Access is denied. This account may not make anything in the "
         "folder <W>. The folder belongs to the account <O> and the group <G>: give it and all in it to this account "
         "and its group with \"sudo chown -R <A>: <W>\"."},
        {"another account's, two folders missing", "UserData/Log/ks6addin.log", "", fs::perms(0755), true,
         TUiLanguage::German,
         "Der Ordner <F> fehlt und lässt sich nicht anlegen: Zugriff verweigert. Dieses Konto darf im Ordner <W> "
         "nichts anlegen. Der Ordner gehört dem Konto <O> und der Gruppe <G>: Übergeben Sie ihn samt Inhalt mit "
         "„sudo chown -R <A>: <W>“ diesem Konto und seiner Gruppe."},
        {"nothing in the way", "UserData/Log/ks6addin.log", "UserData", fs::perms(0755), false, TUiLanguage::English,
         "The system cannot find the path specified."},
    };
    ks6test::CPermissionsHold permissions;
    if (!permissions.Holds()) {
        GTEST_SKIP() << "file permissions do not hold for this account here";
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.another && ::geteuid() != 0) continue;  // only root gives a folder to another account
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("ks6-ownership-");
        const fs::path home = folder.Path() / "home", way = *c.way ? home / c.way : home, file = home / c.file;
        fs::create_directories(way);
        const CDataFolderAsC drive(home);
        if (c.another) {
            ASSERT_EQ(::chown(way.c_str(), other, other), 0);
        }
        fs::permissions(way, c.mode);
        // The first folder missing below the folder in the way.
        fs::path missing = file.parent_path();
        while (missing.parent_path() != way) missing = missing.parent_path();
        std::string said = c.said;
        const auto put = [&said](const std::string& letter, const std::string& text) {
            for (std::size_t at; (at = said.find(letter)) != std::string::npos;) said.replace(at, letter.size(), text);
        };
        put("<F>", missing.string());
        put("<W>", way.string());
        put("<O>", Win32::UserName(other));
        put("<G>", Win32::GroupName(other));
        put("<A>", Win32::UserName(::geteuid()));
        const UnicodeString path = Win32::WindowsPath(file.string());
        EXPECT_EQ(Win32::FileFailureReason(path, ERROR_PATH_NOT_FOUND).ToUtf8(), said);
        // Every line that tells a failed file operation gives it.
        const std::string line = Win32::FileErrorText(Win32::FileAction::Create, path, ERROR_PATH_NOT_FOUND).ToUtf8();
        EXPECT_TRUE(line.ends_with(said)) << line;
        fs::permissions(way, fs::perms::owner_all);
    }
    // Outside the data folder nothing is looked at.
    ks6test::TempFolder folder("ks6-ownership-");
    fs::create_directories(folder.Path() / "home");
    fs::create_directories(folder.Path() / "outside");
    fs::permissions(folder.Path() / "outside", fs::perms(0555));
    const CDataFolderAsC drive(folder.Path() / "home");
    EXPECT_EQ(Win32::FileFailureReason(Win32::WindowsPath((folder.Path() / "outside/Log/x.log").string()),
                                       ERROR_PATH_NOT_FOUND)
                  .ToUtf8(),
              "The system cannot find the path specified.");
    fs::permissions(folder.Path() / "outside", fs::perms::owner_all);
}

// A file that its owner may not read or write (mode 000, 200, 044) gets its owner's read and write, the
// rest of its mode kept; a symbolic link under the name is refused and the file it leads to stays as it is;
// another account's file keeps its mode.
TEST(Ownership, AFileGetsItsOwnersReadAndWrite) {
    ks6test::TempFolder folder("ks6-ownership-");
    for (const unsigned mode : {0000u, 0200u, 0044u, 0640u, 0755u}) {
        SCOPED_TRACE(mode);
        const fs::path file = folder.Path() / ("file" + std::to_string(mode));
        std::ofstream(file) << "bytes";
        fs::permissions(file, fs::perms(mode));
        EXPECT_EQ(Win32::LetOwnerReadAndWrite(file.string()), ERROR_SUCCESS);
        EXPECT_EQ(unsigned(fs::status(file).permissions()), mode | 0600u);
    }
    const fs::path target = folder.Path() / "target", link = folder.Path() / "link";
    std::ofstream(target) << "bytes";
    fs::permissions(target, fs::perms(0400));
    fs::create_symlink(target, link);
    EXPECT_EQ(Win32::LetOwnerReadAndWrite(link.string()), ERROR_NAME_IS_LINK);
    EXPECT_EQ(unsigned(fs::status(target).permissions()), 0400u);
    // Another account's read-only file keeps its mode: its owner's bits are not this account's to give.
    if (::geteuid() != 0) return;
    const fs::path others = folder.Path() / "others";
    std::ofstream(others) << "bytes";
    ASSERT_EQ(::chown(others.c_str(), 4321, 4321), 0);
    fs::permissions(others, fs::perms(0444));
    EXPECT_EQ(Win32::LetOwnerReadAndWrite(others.string()), ERROR_SUCCESS);
    EXPECT_EQ(unsigned(fs::status(others).permissions()), 0444u);
}

}  // namespace
