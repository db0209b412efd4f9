#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/HomeFolder.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/FileFaults.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the folder holds, folders and files at every depth, in order.
std::vector<fs::path> Entries(const fs::path& folder) {
    std::vector<fs::path> entries(fs::recursive_directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end());
    return entries;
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

// A path the add-in's Windows paths would change (a backslash, bytes that are no UTF-8 text) or that
// is too long for the database is refused, by what is wrong and where the path came from; a path
// that holds other bytes of a Linux name (a colon, a line break, letters beyond ASCII) is not.
TEST(HomeFolder, APathTheAddInCannotUseAsGivenIsRefusedWithWhy) {
    using Source = Win32::EDataHomeSource;
    // A path in the folder whose database path has n bytes, in names of 100 bytes at most.
    const auto ofDatabasePath = [](std::size_t n, std::string path = {}) {
        for (std::size_t left; (left = n - std::string("/Database/qmhost.db").size() - path.size()) > 0;)
            path += "/" + std::string(left > 150 ? 100 : left - 1, 'x');
        return path;
    };
    const std::string longest = ofDatabasePath(Sqlite::LongestDatabasePath());
    const std::string tooLong = ofDatabasePath(Sqlite::LongestDatabasePath() + 1);
    const struct {
        std::string path;
        Source from;
        std::string why;  // empty: usable
    } cases[] = {
        {"/srv/a\\b", Source::None,
         "/srv/a\\b (from --home) cannot be used: its path holds a backslash (\\), which the add-in takes "
         "for a folder separator"},
        {"/srv/\\/qmhost", Source::Home, "/srv/\\/qmhost (from HOME) cannot be used: its path holds a backslash"},
        {"/srv/\xE4/qmhost", Source::XdgDataHome,
         "/srv/\xE4/qmhost (from XDG_DATA_HOME) cannot be used: its path is no UTF-8 text, and the add-in would read "
         "another name"},
        // An overlong form of "/" reads as a character of its own.
        {"/srv/\xC0\xAF", Source::AccountHome,
         "/srv/\xC0\xAF (in the account's home folder) cannot be used: its path is no UTF-8 text"},
        {tooLong, Source::None,
         tooLong + " (from --home) cannot be used: its path is too long: the database in it (" + tooLong +
             "/Database/qmhost.db) would have a path of " + std::to_string(Sqlite::LongestDatabasePath() + 1) +
             " bytes, and SQLite opens none longer than " + std::to_string(Sqlite::LongestDatabasePath())},
        {longest, Source::None, ""},
        {"/srv/a:b/c:", Source::None, ""},
        {"/srv/line\nbreak\ttab", Source::Home, ""},
        {"/srv/Gr\u00FC\u00DFe/\U0001F600", Source::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string line = QMHost::UnusableHomeFolder(c.path, c.from);
        if (c.why.empty()) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_TRUE(line.starts_with("the data folder " + c.why)) << line;
        EXPECT_TRUE(line.ends_with("; name another with --home")) << line;
    }

    // SQLite opens the database by its path with the symbolic links on the way followed: a short path
    // that leads to a deep folder is measured by the deep one, and nothing is made there.
    ks6test::TempFolder folder("qmhost-home-");
    const std::string deep = ofDatabasePath(Sqlite::LongestDatabasePath() + 1, fs::canonical(folder.Path()));
    fs::create_directories(deep);
    fs::create_symlink(deep, folder / "short");
    EXPECT_EQ(QMHost::UnusableHomeFolder(folder / "short"),
              "the data folder " + folder / "short" +
                  " (from --home) cannot be used: its path is too long: the database in it (" +
                  folder / "short/Database/qmhost.db) would be " + deep +
                  "/Database/qmhost.db once SQLite follows the symbolic links on the way, a path of " +
                  std::to_string(Sqlite::LongestDatabasePath() + 1) + " bytes, and SQLite opens none longer than " +
                  std::to_string(Sqlite::LongestDatabasePath()) + "; name another with --home");
    EXPECT_TRUE(fs::is_empty(deep));

    UiLanguageGuard german(TUiLanguage::German);
    EXPECT_EQ(QMHost::UnusableHomeFolder("/srv/a\\b", Source::Home),
              "der Datenordner /srv/a\\b (aus HOME) lässt sich nicht nutzen: sein Pfad enthält einen umgekehrten "
              "Schrägstrich (\\), den das AddIn als Ordnertrenner liest; nennen Sie einen anderen mit --home");
}

// The data folder found in the account's home folder (HOME not usable) is named so where it cannot
// be made, with how to name another; one found from HOME or XDG_DATA_HOME is not.
TEST(HomeFolder, ADataFolderInTheAccountsHomeThatCannotBeMadeSaysWhyItWasTaken) {
    ks6test::TempFolder folder("qmhost-home-");
    WriteFile(folder.Path() / "file", "not a folder");
    static std::string accountHome;
    accountHome = (folder.Path() / "file").string();
    const auto account = [] { return accountHome; };
    static const char* const* environment = nullptr;
    const auto lookup = [](const char* name) -> const char* {
        for (const char* const* entry = environment; entry && *entry; entry += 2)
            if (std::string(*entry) == name) return entry[1];
        return nullptr;
    };
    const char* const relative[] = {"HOME", "home", nullptr};
    environment = relative;
    const Win32::CDataHome found = QMHost::DefaultHomeFolder(lookup, account);
    EXPECT_EQ(found.folder, accountHome + "/.local/share/qmhost");
    EXPECT_EQ(found.source, Win32::EDataHomeSource::AccountHome);
    for (const bool german : {false, true}) {
        UiLanguageGuard language(german ? TUiLanguage::German : TUiLanguage::English);
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(found.folder, errors, QMHost::AccountHomeNote(found)), "");
        EXPECT_EQ(errors.str(),
                  german ? "qmhost: der Ordner " + found.folder +
                               "/Bin lässt sich nicht anlegen: Ein Teil des Pfades ist eine Datei, kein Ordner. Der "
                               "Ordner liegt in " +
                               accountHome +
                               ", dem Heimatordner des Kontos in der Passwortdatenbank, da HOME nicht gesetzt, leer "
                               "oder kein absoluter Pfad ist; nennen Sie einen Datenordner mit --home.\n"
                         : "qmhost: cannot make " + found.folder +
                               "/Bin: A part of the path is a file, not a folder. The folder lies in " + accountHome +
                               ", the account's home folder in the password database, as HOME is not set, empty or "
                               "not an absolute path; name a data folder with --home.\n");
    }
    const std::string home = (folder.Path() / "file").string();
    const char* const fromHome[] = {"HOME", home.c_str(), nullptr};
    environment = fromHome;
    EXPECT_EQ(QMHost::AccountHomeNote(QMHost::DefaultHomeFolder(lookup, account)), "");
    environment = nullptr;
}

// A symbolic link on the data folder's path that leads nowhere, the folder itself or one above it,
// is named as such: making a folder there fails as "already there".
TEST(HomeFolder, ALinkThatLeadsNowhereIsNamed) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path link = folder.Path() / "link";
    fs::create_symlink(folder.Path() / "gone", link);
    for (const fs::path& home : {link, link / "sub"}) {
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), errors), "");
        EXPECT_EQ(errors.str(), "qmhost: cannot make " + (home / "Bin").string() + ": " + link.string() +
                                    ": The name is a symbolic link that leads nowhere: what it points to does not "
                                    "exist.\n");
        EXPECT_FALSE(fs::exists(folder.Path() / "gone"));
    }
}

// The Application.ini that points the add-in at its user data is written whole or not at all: a
// write or a flush that fails (a full disk) is told with its reason and leaves no file, neither under
// its name nor beside it, so that the next start writes it; a file there stays as it is, but for an
// empty one (an earlier version left it on a full disk).
TEST(HomeFolder, TheApplicationIniIsWrittenWholeOrNotAtAll) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path home = folder.Path() / "home", ini = home / "ProgramData/Product/Application.ini";
    for (const Win32::FileOperation operation : {Win32::FileOperation::Write, Win32::FileOperation::Flush}) {
        Win32::FailFileOperation(operation, 1);
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), errors), "");
        Win32::ResetFileFaults();
        EXPECT_EQ(errors.str(), "qmhost: cannot write " + ini.string() + ": There is not enough space on the disk.\n");
        EXPECT_TRUE(fs::is_empty(ini.parent_path()));
    }
    std::ostringstream errors;
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=C:\\UserData\\\r\n");
    EXPECT_EQ(Entries(ini.parent_path()), std::vector<fs::path>{ini}) << "nothing beside it";
    WriteFile(ini, "");
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=C:\\UserData\\\r\n");
    WriteFile(ini, "[Application]\r\nUserDataPath=D:\\Elsewhere\\\r\n");
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=D:\\Elsewhere\\\r\n");
}

// A copy of the add-in's files cut short by a full disk is told as a full disk, with the folder.
TEST(HomeFolder, ACopyCutShortByAFullDiskIsToldAsAFullDisk) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    Win32::FailFileOperation(Win32::FileOperation::Write, 1);
    EXPECT_FALSE(QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), errors));
    Win32::ResetFileFaults();
    EXPECT_EQ(errors.str(), "qmhost: cannot copy the add-in's files to " + home +
                                "/AddIns/Data: There is not enough space on the disk.\n");
}

}  // namespace
