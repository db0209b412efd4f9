#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/HomeFolder.h"
#include "host/ShippedFiles.h"
#include "host/RecordObjects.h"
#include "host/RoStore.h"
#include "host/Start.h"
#include "platform/win32/LastError.h"
#include "platform/posix/FolderTurn.h"
#include "platform/posix/Interrupt.h"
#include "platform/posix/LogFile.h"
#include "platform/posix/MadeFiles.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/Account.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "tests/common/DeepFolder.h"
#include "tests/common/FewDescriptors.h"
#include "tests/common/Files.h"
#include "tests/common/HeldLock.h"
#include "tests/common/MemoryLimitSet.h"
#include "tests/common/SqlRows.h"
#include "tests/common/PermissionsHold.h"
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
    QMHost::CMadeAtStart made;
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", made, errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    WriteFile(fs::path(home) / "AddIns/Data/texts.ids", "[IDS]\r\n100000001=alt\r\n");

    ASSERT_TRUE(QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), made, errors)) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "AddIns/Data/texts.ids"), "[IDS]\r\n100000001=neu\r\n");
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "AddIns/Docs/Readme_ger.rtf"), "{\\rtf1 neu}");
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "ProgramData/IDS/AWU_German.ids"), "[IDS]\r\n600000003=OK\r\n");

    // The next start finds the copies as they ship: it writes nothing, and replaces only a copy that
    // differs, though it have the same size.
    WriteFile(fs::path(home) / "AddIns/Docs/Readme_ger.rtf", "{\\rtf1 alt}");
    std::vector<std::string> written;
    Win32::SetFileOperationObserver([&written](Win32::FileOperation operation, const std::string& path) {
        if (operation == Win32::FileOperation::Write) written.push_back(fs::path(path).filename().string());
    });
    const bool installed = QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), made, errors);
    Win32::SetFileOperationObserver({});
    ASSERT_TRUE(installed) << errors.str();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with("Readme_ger.rtf.")) << written[0];
    EXPECT_EQ(ks6test::FileBytes(fs::path(home) / "AddIns/Docs/Readme_ger.rtf"), "{\\rtf1 neu}");
}

TEST(HomeFolder, LibraryWithoutDataFilesCopiesNothing) {
    ks6test::TempFolder folder("qmhost-home-");
    QMHost::CMadeAtStart made;
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", made, errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    EXPECT_TRUE(QMHost::InstallAddInData(home, folder / "bare/ks6addin.so", made, errors));
    EXPECT_FALSE(fs::exists(fs::path(home) / "AddIns/Data"));
    EXPECT_FALSE(fs::exists(fs::path(home) / "ProgramData/IDS"));
    EXPECT_TRUE(errors.str().empty());
}

// An empty name would make the layout wherever the program runs.
TEST(HomeFolder, AFolderWithoutNameIsRefused) {
    QMHost::CMadeAtStart made;
    std::ostringstream errors;
    EXPECT_EQ(QMHost::PrepareHomeFolder("", made, errors), "");
    EXPECT_EQ(errors.str(), "qmhost: the data folder (--home) has no name.\n");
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
    // A first start makes the database under a temporary name that SQLite opens too.
    const std::size_t limit = Sqlite::LongestDatabasePath() - Win32::kLongestTempSuffix;
    const std::string longest = ofDatabasePath(limit);
    const std::string tooLong = ofDatabasePath(limit + 1);
    const std::string mostEnglish = ", but may be at most " + std::to_string(limit) +
                                    " bytes long, as SQLite opens no path longer than " +
                                    std::to_string(Sqlite::LongestDatabasePath()) +
                                    " bytes and qmhost first makes the database under a name up to 13 bytes longer";
    const std::string mostGerman = ", darf aber höchstens " + std::to_string(limit) +
                                   " Bytes lang sein, denn SQLite öffnet keinen Pfad, der länger als " +
                                   std::to_string(Sqlite::LongestDatabasePath()) +
                                   " Bytes ist, und qmhost legt die Datenbank zuerst unter einem bis zu 13 Bytes "
                                   "längeren Namen an";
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
         tooLong + " (from --home) cannot be used: its path is too long. The path of the database in it (" + tooLong +
             "/Database/qmhost.db) would be " + std::to_string(limit + 1) + " bytes long" + mostEnglish},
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
        EXPECT_TRUE(line.ends_with("; name another with --home.")) << line;
    }

    // SQLite opens the database by its path with the symbolic links on the way followed: a short path
    // that leads to a deep folder is measured by the deep one, and nothing is made there.
    ks6test::TempFolder folder("qmhost-home-");
    const std::string deep = ofDatabasePath(limit + 1, fs::canonical(folder.Path()));
    fs::create_directories(deep);
    fs::create_symlink(deep, folder / "short");
    EXPECT_EQ(QMHost::UnusableHomeFolder(folder / "short"),
              "the data folder " + folder / "short" +
                  " (from --home) cannot be used: its path is too long. Once SQLite follows the symbolic links on "
                  "the way, the path of the database in it (" +
                  folder / "short/Database/qmhost.db) would be " + deep + "/Database/qmhost.db, " +
                  std::to_string(limit + 1) + " bytes long" + mostEnglish + "; name another with --home.");
    EXPECT_TRUE(fs::is_empty(deep));
    // One that leads deeper than the system looks at: SQLite resolves no such path.
    ks6test::DeepFolder deeper(folder.Path(), Sqlite::kLongestSystemPath + 5);
    fs::create_symlink(deeper.Relative(), folder / "far");
    EXPECT_EQ(QMHost::UnusableHomeFolder(folder / "far"),
              "the data folder " + folder / "far" +
                  " (from --home) cannot be used: its path is too long. Once SQLite follows the symbolic links on "
                  "the way, the path of the database in it (" +
                  folder / "far/Database/qmhost.db) would be longer than " +
                  std::to_string(Sqlite::kLongestSystemPath) + " bytes" + mostEnglish + "; name another with --home.");

    UiLanguageGuard german(TUiLanguage::German);
    EXPECT_EQ(QMHost::UnusableHomeFolder("/srv/a\\b", Source::Home),
              "der Datenordner /srv/a\\b (aus HOME) kann nicht verwendet werden: Sein Pfad enthält einen Backslash "
              "(\\), den das AddIn als Ordnertrennzeichen liest; geben Sie mit --home einen anderen Ordner an.");
    EXPECT_EQ(QMHost::UnusableHomeFolder(folder / "short"),
              "der Datenordner " + folder / "short" +
                  " (aus --home) kann nicht verwendet werden: Sein Pfad ist zu lang. Da SQLite die symbolischen "
                  "Verknüpfungen im Pfad auflöst, wäre der Pfad der Datenbank darin (" +
                  folder / "short/Database/qmhost.db) " + deep + "/Database/qmhost.db und damit " +
                  std::to_string(limit + 1) + " Bytes lang" + mostGerman +
                  "; geben Sie mit --home einen anderen Ordner an.");
    EXPECT_EQ(QMHost::UnusableHomeFolder(folder / "far"),
              "der Datenordner " + folder / "far" +
                  " (aus --home) kann nicht verwendet werden: Sein Pfad ist zu lang. Da SQLite die symbolischen "
                  "Verknüpfungen im Pfad auflöst, wäre der Pfad der Datenbank darin (" +
                  folder / "far/Database/qmhost.db) länger als " + std::to_string(Sqlite::kLongestSystemPath) +
                  " Bytes" + mostGerman + "; geben Sie mit --home einen anderen Ordner an.");
    EXPECT_EQ(deeper.Strays(), std::vector<std::string>{});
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
        QMHost::CMadeAtStart made;
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(found.folder, made, errors, QMHost::AccountHomeNote(found)), "");
        EXPECT_EQ(errors.str(),
                  german ? "qmhost: der Ordner " + found.folder + "/Bin lässt sich nicht anlegen: " + accountHome +
                               ": Unter dem Namen steht eine Datei, kein Ordner. Der Ordner liegt in " + accountHome +
                               ", dem Home-Verzeichnis des Kontos laut Passwortdatenbank, weil HOME nicht gesetzt, "
                               "leer oder kein absoluter Pfad ist. Geben Sie mit --home einen Datenordner an.\n"
                         : "qmhost: cannot make " + found.folder + "/Bin: " + accountHome +
                               ": There is a file under the name, not a folder. The folder lies in " + accountHome +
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
        QMHost::CMadeAtStart made;
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), "");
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
        QMHost::CMadeAtStart made;
        std::ostringstream errors;
        EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), "");
        Win32::ResetFileFaults();
        EXPECT_EQ(errors.str(), "qmhost: cannot write " + ini.string() + ": There is not enough space on the disk.\n");
        EXPECT_TRUE(fs::is_empty(ini.parent_path()));
    }
    QMHost::CMadeAtStart made;
    std::ostringstream errors;
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=C:\\UserData\\\r\n");
    EXPECT_EQ(Entries(ini.parent_path()), std::vector<fs::path>{ini}) << "nothing beside it";
    WriteFile(ini, "");
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=C:\\UserData\\\r\n");
    WriteFile(ini, "[Application]\r\nUserDataPath=D:\\Elsewhere\\\r\n");
    EXPECT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), home.string()) << errors.str();
    EXPECT_EQ(ks6test::FileBytes(ini), "[Application]\r\nUserDataPath=D:\\Elsewhere\\\r\n");
}

// A copy of the add-in's files that fails names the file that failed, with the system's reason: the
// copy where it cannot be written (cut short by a full disk, a folder under its name), the shipped file
// where it cannot be read (a link to /proc/self/mem, whose first page is mapped to nothing).
TEST(HomeFolder, ACopyThatFailsNamesTheFileThatFailed) {
    const struct {
        const char* label;
        std::function<void(const fs::path& lib, const fs::path& home)> spoil;
        std::string english, german;  // "L" stands for the library's folder, "H" for the data folder
    } cases[] = {
        {"a full disk",
         [](const fs::path&, const fs::path&) { Win32::FailFileOperation(Win32::FileOperation::Write, 1); },
         "qmhost: cannot copy the add-in's file to H/AddIns/Data/texts.ids: There is not enough space on the disk.",
         "qmhost: die AddIn-Datei lässt sich nicht nach H/AddIns/Data/texts.ids kopieren: Auf dem Datenträger "
         "ist nicht genügend Speicherplatz vorhanden."},
        {"a folder under the copy's name",
         [](const fs::path&, const fs::path& home) { fs::create_directories(home / "AddIns/Data/texts.ids"); },
         "qmhost: cannot copy the add-in's file to H/AddIns/Data/texts.ids: There is a folder under the name, not a "
         "file.",
         "qmhost: die AddIn-Datei lässt sich nicht nach H/AddIns/Data/texts.ids kopieren: Unter dem Namen steht "
         "ein Ordner, keine Datei."},
        {"a read fault",
         [](const fs::path& lib, const fs::path&) {
             fs::remove(lib / "Data/texts.ids");
             fs::create_symlink("/proc/self/mem", lib / "Data/texts.ids");
         },
         "qmhost: cannot read the add-in's file L/Data/texts.ids: The system cannot read from the specified device. "
         "Install the add-in again.",
         "qmhost: die AddIn-Datei L/Data/texts.ids lässt sich nicht lesen: Das System kann nicht von dem "
         "angegebenen Gerät lesen. Installieren Sie das AddIn erneut."},
    };
    for (const auto& c : cases)
        for (const bool german : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (german ? ", German" : ""));
            UiLanguageGuard language(german ? TUiLanguage::German : TUiLanguage::English);
            ks6test::TempFolder folder("qmhost-home-");
            const fs::path lib = folder.Path() / "build";
            WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
            QMHost::CMadeAtStart made;
            std::ostringstream errors;
            const std::string home = QMHost::PrepareHomeFolder(folder / "home", made, errors);
            ASSERT_FALSE(home.empty()) << errors.str();
            c.spoil(lib, home);
            EXPECT_FALSE(QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), made, errors));
            Win32::ResetFileFaults();
            std::string expected = german ? c.german : c.english;
            for (const auto& [letter, path] : {std::pair{" L/", lib.string()}, std::pair{" H/", home}})
                if (const std::size_t at = expected.find(letter); at != std::string::npos)
                    expected.replace(at + 1, 1, path);
            EXPECT_EQ(errors.str(), expected + "\n");
        }
}

// A start that fails takes away what it made, newest first: here a copy of the add-in's files
// that fails part way, into a new data folder below new folders and into one an earlier start made.
// The folders and files it made go, the folders above the data folder too; what was there before
// stays (a copy it replaced stays, as the whole new one), and so does a folder made but since given a
// file of someone else's, with that file.
TEST(HomeFolder, AStartThatFailsPartWayTakesAwayWhatItMade) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build";
    WriteFile(lib / "Data/first.ids", "new");
    WriteFile(lib / "Data/second.png", "new");
    const auto failingStart = [&](const fs::path& home, QMHost::CMadeAtStart& made) {
        std::ostringstream errors;
        ASSERT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), home.string()) << errors.str();
        Win32::FailFileOperation(Win32::FileOperation::Write, 2);
        EXPECT_FALSE(QMHost::InstallAddInData(home.string(), (lib / "ks6addin.so").string(), made, errors));
        Win32::ResetFileFaults();
        EXPECT_NE(errors.str().find("There is not enough space on the disk."), std::string::npos) << errors.str();
    };

    const std::vector<fs::path> libraryOnly = Entries(folder.Path());
    {
        QMHost::CMadeAtStart made;
        failingStart(folder.Path() / "new1/new2/home", made);
        made.Undo();
        EXPECT_EQ(Entries(folder.Path()), libraryOnly);
    }
    {
        QMHost::CMadeAtStart made;
        failingStart(folder.Path() / "new1/new2/home", made);
        WriteFile(folder.Path() / "new1/theirs", "another process's");
        made.Undo();
        std::vector<fs::path> left = libraryOnly;
        left.insert(left.end(), {folder.Path() / "new1", folder.Path() / "new1/theirs"});
        std::sort(left.begin(), left.end());
        EXPECT_EQ(Entries(folder.Path()), left);
        fs::remove_all(folder.Path() / "new1");
    }
    {
        const fs::path home = folder.Path() / "home";
        QMHost::CMadeAtStart earlier;
        std::ostringstream errors;
        ASSERT_EQ(QMHost::PrepareHomeFolder(home.string(), earlier, errors), home.string()) << errors.str();
        WriteFile(home / "AddIns/Data/first.ids", "old");
        WriteFile(home / "AddIns/Data/second.png", "old");
        WriteFile(home / "UserData/Ini/ks6addin.ini", "[STANDARD]\r\n");
        fs::remove(home / "Bin");
        const std::vector<fs::path> before = Entries(folder.Path());
        QMHost::CMadeAtStart made;
        failingStart(home, made);
        made.Undo();
        EXPECT_EQ(Entries(folder.Path()), before);
        // One replaced by its whole new copy, the other as it was.
        const std::set<std::string> copies{ks6test::FileBytes(home / "AddIns/Data/first.ids"),
                                           ks6test::FileBytes(home / "AddIns/Data/second.png")};
        EXPECT_EQ(copies, (std::set<std::string>{"new", "old"}));
    }
}

}  // namespace

namespace {

// What a start says at once where another holds the data folder.
std::string WaitingLine(const std::string& home, const std::string& seconds) {
    return "qmhost: another program, perhaps another start of qmhost, holds the data folder " + home +
           " locked; qmhost waits at most " + seconds + " seconds for it.\n";
}

}  // namespace

// A start that gives up waiting for its turn, or is stopped while it waits, leaves the folders it
// made on the way to the start that holds the data folder (here the test, which takes the turn from
// inside the start's wait, as another start that came first would): it records nothing more to take
// away, and what it made stays. Where it gives up, it says so.
TEST(HomeFolder, AStartThatDoesNotGetItsTurnLeavesWhatItMadeToTheHolder) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path home = folder.Path() / "new1/new2/home";
    const struct {
        bool stopped, german;
        std::string said;  // after the waiting line; H stands for the data folder
    } cases[] = {
        {false, false,
         "qmhost: the data folder H cannot be set up now: another program, perhaps another start of qmhost, has held "
         "it locked for 0 seconds; try again once that program has ended.\n"},
        {true, false, ""},
        {false, true,
         "qmhost: ein anderes Programm, vielleicht eine andere qmhost-Instanz, hält den Datenordner H gesperrt; "
         "qmhost wartet höchstens 0 Sekunden, bis er wieder frei ist.\nqmhost: der Datenordner H lässt sich jetzt "
         "nicht einrichten: Ein anderes Programm, vielleicht eine andere qmhost-Instanz, hält ihn seit 0 Sekunden "
         "gesperrt. Versuchen Sie es erneut, sobald dieses Programm beendet ist.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stopped ? "stopped" : "given up") + (c.german ? ", German" : ""));
        UiLanguageGuard language(c.german ? TUiLanguage::German : TUiLanguage::English);
        std::unique_ptr<ks6test::HeldLock> holder;
        Posix::Testing::SetTurnWatcher([&](const std::string& opened, bool locked) {
            if (!locked && !holder) holder = std::make_unique<ks6test::HeldLock>(opened);
        });
        QMHost::CMadeAtStart made;
        Posix::CFolderTurn turn;
        std::ostringstream errors;
        QMHost::EStartTurn taken;
        {
            const Posix::CStopHold hold(c.stopped);
            if (c.stopped) ::raise(SIGTERM);
            taken = QMHost::TakeStartTurn(turn, home.string(), made, errors, {}, std::chrono::milliseconds(50));
            if (c.stopped) {
                sigset_t term;
                sigemptyset(&term);
                sigaddset(&term, SIGTERM);
                const timespec now{};
                EXPECT_EQ(::sigtimedwait(&term, nullptr, &now), SIGTERM);
            }
        }
        Posix::Testing::SetTurnWatcher(nullptr);
        EXPECT_EQ(taken, QMHost::EStartTurn::Failed);
        made.Undo();
        EXPECT_TRUE(fs::is_directory(home));
        std::string said = (c.german ? "" : WaitingLine(home.string(), "0")) + c.said;
        for (std::size_t at; (at = said.find(" H ")) != std::string::npos;) said.replace(at + 1, 1, home.string());
        EXPECT_EQ(errors.str(), said);
        holder.reset();
        fs::remove_all(folder.Path() / "new1");
    }
}

// A data folder that another program takes away while a start waits for it is made again, also once
// more where no wait time is left; one that it takes away each time is told as such, not as held.
TEST(HomeFolder, ADataFolderTakenAwayWhileAStartWaitsIsMadeAgain) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path home = folder.Path() / "home";
    for (const int takenAway : {1, 1000}) {
        SCOPED_TRACE(std::to_string(takenAway) + " times");
        int times = 0;
        Posix::Testing::SetTurnWatcher([&](const std::string& opened, bool locked) {
            if (!locked && times++ < takenAway) fs::remove(opened);
        });
        QMHost::CMadeAtStart made;
        Posix::CFolderTurn turn;
        std::ostringstream errors;
        const QMHost::EStartTurn taken =
            QMHost::TakeStartTurn(turn, home.string(), made, errors, {}, std::chrono::milliseconds(0));
        Posix::Testing::SetTurnWatcher(nullptr);
        if (takenAway == 1) {
            EXPECT_EQ(taken, QMHost::EStartTurn::Taken);
            EXPECT_EQ(errors.str(), "");
            EXPECT_FALSE(ks6test::Unlocked(home));
            continue;
        }
        EXPECT_EQ(taken, QMHost::EStartTurn::Failed);
        EXPECT_EQ(errors.str(), "qmhost: the data folder " + home.string() +
                                    " cannot be set up now: another program took it away each time qmhost made it "
                                    "again, for 0 seconds; try again once that program has ended.\n");
    }
}

namespace {

// What lies below the folder, by paths below it: each file with its bytes, each folder.
std::map<fs::path, std::string> Contents(const fs::path& folder) {
    std::map<fs::path, std::string> contents;
    for (const fs::path& entry : Entries(folder))
        contents[entry.lexically_relative(folder)] = fs::is_regular_file(entry) ? ks6test::FileBytes(entry) : "/";
    return contents;
}

// A start as qmhost runs it, in the data folder, of the add-in library given; once the log is open,
// the line is written to it. Its status, and what it told.
struct CStartRun {
    int status;
    std::string said;
};
// Where given, logOpened runs then too.
CStartRun RunStart(const fs::path& home, const fs::path& library, const std::string& logLine = "this run",
                   const std::function<void()>& logOpened = {}) {
    std::ostringstream said, developer;
    Posix::CLogFile log;
    const QMHost::CStarted started =
        QMHost::Start({home.string(), {}, library.string(), {}}, {said, developer, log, [&] {
                                                                      if (log.IsOpen())
                                                                          std::ostream(&log) << logLine << std::endl;
                                                                      if (logOpened) logOpened();
                                                                  }});
    return {started.status, said.str()};
}

// What a start says where it finds its data folder moved away.
std::string MovedLine(const fs::path& home) {
    return "qmhost: the data folder " + home.string() +
           " was moved away, replaced or removed while qmhost set it up, so qmhost stopped; start it again.\n";
}

}  // namespace

// The data folder moved away and another put under its name at one of a start's writes (held still
// there by a seam), one that lacks Application.ini and the database: what the start writes goes into
// the folder it holds (Application.ini, the log, a copy, the database seeded and put in place there
// whole), and the folder then under the name gains and loses nothing, not even a temporary name. The
// start says that its folder was moved and ends, taking away what it made.
TEST(HomeFolder, AStartWritesOnlyIntoTheFolderItHolds) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", other = folder.Path() / "other";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    ASSERT_EQ(RunStart(other, lib / "ks6addin.so").status, 0);
    fs::remove(other / "ProgramData/Product/Application.ini");
    fs::remove(other / "Database/qmhost.db");
    WriteFile(other / "AddIns/Data/texts.ids", "the other folder's own");
    // A writer killed there left its temporary name, which a start's sweep there would take.
    const std::string leftThere = "qmhost.db.~wr12345";
    WriteFile(other / "Database" / leftThere, "a killed writer's");
    const std::map<fs::path, std::string> before = Contents(other);

    using Win32::FileOperation;
    enum class ESeam { Turn, Folder, Seeding, File };
    const struct {
        const char* label;
        ESeam seam;         // the turn once locked, a folder the start made or opened, the seeding, a file operation
        const char* where;  // the folder's or the file's name
        int nth;            // a folder: the time it is made or opened (the first is its make)
        int written;        // of Application.ini, the log, the copy and the database, how many the start wrote
    } cases[] = {
        {"between the turn's lock and its hold", ESeam::Turn, "", 0, 0},
        {"as a folder is made, before the sweep", ESeam::Folder, "UserData", 1, 0},
        {"as Application.ini is written", ESeam::Folder, "ProgramData/Product", 2, 1},
        {"as the log is opened", ESeam::Folder, "Log", 2, 2},
        {"as a copy is written", ESeam::Folder, "AddIns/Data", 2, 3},
        {"as the database is opened", ESeam::Folder, "Database", 2, 4},
        {"while the database is seeded", ESeam::Seeding, "", 0, 4},
        {"at the database's rename into place", ESeam::File, "qmhost.db", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path home = folder.Path() / "home", held = folder.Path() / "held";
        // The folder of an earlier start, whose files differ from what a start writes, its database gone:
        // what the start writes replaces them there, so that its failure leaves it.
        ASSERT_EQ(RunStart(home, lib / "ks6addin.so", "an earlier run").status, 0);
        WriteFile(home / "ProgramData/Product/Application.ini", "");
        WriteFile(home / "AddIns/Data/texts.ids", "[IDS]\r\n100000001=alt\r\n");
        fs::remove(home / "Database/qmhost.db");
        bool moved = false;
        const auto move = [&] {
            if (std::exchange(moved, true)) return;
            fs::rename(home, held);
            fs::rename(other, home);
        };
        if (c.seam == ESeam::Turn)
            Posix::Testing::SetTurnWatcher([&](const std::string&, bool locked) {
                if (locked) move();
            });
        int times = 0;
        if (c.seam == ESeam::Folder)
            Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
                if (opened == (home / c.where).string() && ++times == c.nth) move();
            });
        if (c.seam == ESeam::Seeding) QMHost::Testing::SetSeedingWatcher(move);
        if (c.seam == ESeam::File)
            Win32::SetFileOperationObserver([&](FileOperation operation, const std::string& path) {
                if (operation == FileOperation::Rename && path.find(c.where) != std::string::npos) move();
            });
        const CStartRun run = RunStart(home, lib / "ks6addin.so", c.label);
        Win32::SetFileOperationObserver(nullptr);
        Posix::Testing::SetTurnWatcher(nullptr);
        Posix::Testing::SetFolderWatcher(nullptr);
        QMHost::Testing::SetSeedingWatcher(nullptr);
        ASSERT_TRUE(moved);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.said, MovedLine(home));
        EXPECT_EQ(Contents(home), before);
        // Each write the start did reached the folder it held.
        EXPECT_EQ(ks6test::FileBytes(held / "ProgramData/Product/Application.ini"),
                  c.written >= 1 ? "[Application]\r\nUserDataPath=C:\\UserData\\\r\n" : "");
        EXPECT_EQ(ks6test::FileBytes(held / "Log/qmhost.log").ends_with(std::string(c.label) + "\n"), c.written >= 2);
        EXPECT_EQ(ks6test::FileBytes(held / "AddIns/Data/texts.ids"),
                  c.written >= 3 ? "[IDS]\r\n100000001=neu\r\n" : "[IDS]\r\n100000001=alt\r\n");
        if (c.written >= 4) {
            EXPECT_EQ(ks6test::SqlRows((held / "Database/qmhost.db").string(),
                                       "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"),
                      (std::vector<std::vector<std::string>>{{"Torvane"}}));
        } else {
            EXPECT_FALSE(fs::exists(held / "Database/qmhost.db"));
        }
        for (const fs::path& entry : Entries(folder.Path()))
            if (entry.filename() != leftThere) {
                EXPECT_EQ(entry.filename().string().find(".~wr"), std::string::npos) << entry;
            }
        fs::rename(home, other);
        fs::remove_all(held);
    }
}

// A relative symbolic link beside the database under its name (qmhost.db -> real.db, an empty file
// there that a start would seed), and the data folder moved away and another put under its name as
// the start seeds what it opened: the start follows the link to no file, so nothing it opens by a path
// can lead into the folder now under the name. It says that a link stands there; the other folder,
// which holds the same names (the link, its database, a journal of its own), gains and loses nothing,
// and the file the link leads to stays empty.
TEST(HomeFolder, ARelativeLinkUnderTheDatabasesNameLeadsIntoNoOtherFolder) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home", other = folder.Path() / "other",
                   held = folder.Path() / "held";
    for (const fs::path& started : {other, home}) {
        const CStartRun run = RunStart(started, lib / "ks6addin.so");
        ASSERT_EQ(run.status, 0) << run.said;
        fs::rename(started / "Database/qmhost.db", started / "Database/real.db");
        fs::create_symlink("real.db", started / "Database/qmhost.db");
    }
    WriteFile(other / "Database/real.db-journal", "the other folder's own");
    WriteFile(home / "Database/real.db", "");
    const std::map<fs::path, std::string> before = Contents(other);

    bool moved = false;
    QMHost::Testing::SetSeedingWatcher([&] {
        moved = true;
        fs::rename(home, held);
        fs::rename(other, home);
    });
    const CStartRun run = RunStart(home, lib / "ks6addin.so");
    QMHost::Testing::SetSeedingWatcher(nullptr);
    if (moved) {
        fs::rename(home, other);
        fs::rename(held, home);
    }
    EXPECT_EQ(Contents(other), before);
    EXPECT_EQ(ks6test::FileBytes(home / "Database/real.db"), "");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.said,
        "qmhost: cannot open the database " + (home / "Database/qmhost.db").string() +
            ": The name stands for a symbolic link, not for the file itself. Below the data folder "
            "qmhost follows no symbolic link. Put the file itself there, or name another data folder with --home.\n");
}

// The data folder moved away at one of a start's looks and back before the next: the look that finds
// it moved says so, once, and the start ends failed, having taken away what it made. Every look of a
// first start, the turn's own once its lock is had among them.
TEST(HomeFolder, TheLookThatFindsTheDataFolderMovedTellsIt) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home", away = folder.Path() / "away";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    int looks = 0;
    Posix::Testing::SetLookWatcher([&] { ++looks; });
    const CStartRun counted = RunStart(folder.Path() / "counted", lib / "ks6addin.so");
    Posix::Testing::SetLookWatcher(nullptr);
    ASSERT_EQ(counted.status, 0) << counted.said;
    // 0 stands for the turn's look, n for the start's n-th look.
    for (int at = 0; at <= looks; ++at) {
        SCOPED_TRACE(at == 0 ? std::string("the turn's look") : "look " + std::to_string(at));
        bool locked = false;
        if (at == 0)
            Posix::Testing::SetTurnWatcher([&](const std::string&, bool lockHad) {
                if (lockHad && !std::exchange(locked, true)) fs::rename(home, away);
            });
        int seen = 0;
        Posix::Testing::SetLookWatcher([&] {
            if (++seen == at) fs::rename(home, away);
            if (seen == at + 1 && fs::exists(away)) fs::rename(away, home);
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetLookWatcher(nullptr);
        Posix::Testing::SetTurnWatcher(nullptr);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.said, MovedLine(home));
        // What it made is taken away, but for the data folder where it was moved away as the start ended
        // and the database, which a start never takes away.
        for (const fs::path& left : {home, away})
            if (fs::exists(left))
                for (const fs::path& entry : Entries(left)) {
                    EXPECT_EQ(*entry.lexically_relative(left).begin(), "Database") << entry;
                }
        fs::remove_all(home);
        fs::remove_all(away);
    }
}

// A folder below the data folder that the start reached, exchanged meanwhile for a symbolic link to a
// folder outside that holds settings of its own, or for a folder from outside: before it lets its turn
// go the start finds it, names it and ends failed, and the folder outside stays as it was.
TEST(HomeFolder, AFolderExchangedWhileAStartRunsEndsIt) {
    const struct {
        const char* where;  // the folder exchanged; UserData/Ini only the start's sweep reaches
        bool link;          // for a link to the folder outside, else for that folder itself
        bool german;
        std::string said;  // H stands for the data folder
    } cases[] = {
        {"UserData", true, false,
         "qmhost: the folder H/UserData was exchanged for a symbolic link while qmhost set up the data folder, so "
         "qmhost stopped and made nothing where the link leads; put the folder itself there again, or name another "
         "data folder with --home.\n"},
        {"UserData/Ini", true, true,
         "qmhost: der Ordner H/UserData/Ini wurde durch eine symbolische Verknüpfung ersetzt, während qmhost den "
         "Datenordner einrichtete; qmhost hat deshalb abgebrochen und dort, wohin die Verknüpfung führt, nichts "
         "angelegt. Legen Sie dort wieder den Ordner selbst an, oder geben Sie mit --home einen anderen Datenordner "
         "an.\n"},
        {"AddIns/Data", false, false,
         "qmhost: the folder H/AddIns/Data was moved away, replaced or removed while qmhost set up the data folder, "
         "so qmhost stopped; start it again.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        UiLanguageGuard language(c.german ? TUiLanguage::German : TUiLanguage::English);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", home = folder.Path() / "home",
                       outside = folder.Path() / "outside", link = folder.Path() / "link";
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        WriteFile(outside / (c.where == std::string("UserData") ? "Ini/ks6addin.ini" : "ks6addin.ini"),
                  "; its own\r\n[COMMUNICATION]\r\nMax. ports number=30\r\n");
        if (c.where == std::string("UserData/Ini")) fs::create_directories(home / c.where);
        if (c.link) fs::create_directory_symlink(outside, link);
        const std::map<fs::path, std::string> before = Contents(outside);
        // At the database folder's open, after the start's steps in the folder exchanged.
        int times = 0;
        Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
            if (opened == (home / "Database").string() && ++times == 2) {
                ASSERT_EQ(::renameat2(AT_FDCWD, (home / c.where).c_str(), AT_FDCWD, (c.link ? link : outside).c_str(),
                                      RENAME_EXCHANGE),
                          0);
            }
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetFolderWatcher(nullptr);
        ASSERT_EQ(times, 2);
        EXPECT_EQ(run.status, 1);
        std::string said = c.said;
        said.replace(said.find(" H/") + 1, 1, home.string());
        EXPECT_EQ(run.said, said);
        // The folder outside, under the name now or where the link there leads.
        EXPECT_EQ(Contents(home / c.where), before);
    }
}

// A folder of the data folder exchanged for a symbolic link to a folder outside while the start copies
// the add-in's files into it: the copy under way stays in the folder it opened, a later one is refused
// as the link it meets, and the folder outside gains and loses nothing (not even a file named like a
// killed writer's temporary name).
TEST(HomeFolder, ACopyStaysInTheDataFolderWhereAFolderIsExchangedForALink) {
    for (const char* target : {"AddIns/Docs", "ProgramData/IDS"}) {
        SCOPED_TRACE(target);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", outside = folder.Path() / "outside",
                       link = folder.Path() / "link", home = folder.Path() / "home";
        const std::string beside = fs::path(target).filename() == "Docs" ? "Docs" : "IDS";
        WriteFile(lib / beside / "a.txt", "shipped a");
        WriteFile(lib / beside / "b.txt", "shipped b");
        WriteFile(outside / "a.txt.~wr12345", "not a temporary file of ours");
        fs::create_directory_symlink(outside, link);
        const std::map<fs::path, std::string> before = Contents(outside);
        QMHost::CMadeAtStart made;
        Posix::CFolderTurn turn;
        std::ostringstream errors;
        ASSERT_EQ(QMHost::TakeStartTurn(turn, home.string(), made, errors), QMHost::EStartTurn::Taken);
        ASSERT_EQ(QMHost::PrepareHomeFolder(home.string(), made, errors), home.string()) << errors.str();
        int times = 0;
        Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
            if (opened == (home / target).string() && ++times == 2) {
                ASSERT_EQ(::renameat2(AT_FDCWD, (home / target).c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
            }
        });
        EXPECT_FALSE(QMHost::InstallAddInData(home.string(), (lib / "ks6addin.so").string(), made, errors));
        Posix::Testing::SetFolderWatcher(nullptr);
        EXPECT_EQ(Contents(outside), before);
        // The copy under way in the folder it opened, now under the link's name; the next one refused.
        const std::map<fs::path, std::string> copied = Contents(link);
        ASSERT_EQ(copied.size(), 1u);
        const std::string first = copied.begin()->first.string(), second = first == "a.txt" ? "b.txt" : "a.txt";
        EXPECT_EQ(copied.begin()->second, "shipped " + first.substr(0, 1));
        EXPECT_EQ(errors.str(), "qmhost: cannot copy the add-in's file to " + (home / target / second).string() + ": " +
                                    (home / target).string() +
                                    ": The name stands for a symbolic link, not a folder. Below the data folder "
                                    "qmhost follows no symbolic link. Put the folder itself there, or name another "
                                    "data folder with --home.\n");
    }
}

namespace {

// The line that tells a symbolic link below the data folder and what to do instead.
const std::string kLinkToAFile =
    ": The name stands for a symbolic link, not for the file itself. Below the data folder qmhost follows no "
    "symbolic link. Put the file itself there, or name another data folder with --home.\n";

}  // namespace

// A symbolic link put under a folder's or a file's name of the layout after the start's first look,
// as the start opens the database (a folder where none was, so the start never reached it, the
// add-in's settings file the port check has read, one of the add-in's copies the start wrote): before
// it lets its turn go the start finds it, names it and ends failed, and nothing where the link leads
// changes.
TEST(HomeFolder, ALinkPutInTheLayoutBeforeTheLastLookEndsTheStart) {
    const struct {
        const char* where;
        std::string target;  // what the link names: "O" stands for the folder outside
        bool german;
        std::string said;  // H stands for the data folder
    } cases[] = {
        {"UserData/Ini/ks6addin.ini", "O/ks6addin.ini", false,
         "qmhost: a symbolic link was put under the name H/UserData/Ini/ks6addin.ini while qmhost set up the data "
         "folder, so qmhost stopped and made nothing where the link leads; put the file itself there, or name another "
         "data folder with --home.\n"},
        {"UserData/Temp", "../../outside", true,
         "qmhost: unter dem Namen H/UserData/Temp wurde eine symbolische Verknüpfung angelegt, während qmhost den "
         "Datenordner einrichtete; qmhost hat deshalb abgebrochen und dort, wohin die Verknüpfung führt, nichts "
         "angelegt. Legen Sie dort den Ordner selbst an, oder geben Sie mit --home einen anderen Datenordner an.\n"},
        // The add-in's copies, written by this start: the add-in reads them by their paths.
        {"AddIns/Data/texts.ids", "O/ks6addin.ini", false,
         "qmhost: a symbolic link was put under the name H/AddIns/Data/texts.ids while qmhost set up the data "
         "folder, so qmhost stopped and made nothing where the link leads; put the file itself there, or name another "
         "data folder with --home.\n"},
        {"AddIns/Docs/Readme_ger.rtf", "../../../outside/ks6addin.ini", false,
         "qmhost: a symbolic link was put under the name H/AddIns/Docs/Readme_ger.rtf while qmhost set up the data "
         "folder, so qmhost stopped and made nothing where the link leads; put the file itself there, or name another "
         "data folder with --home.\n"},
        {"ProgramData/IDS/AWU_German.ids", "O/ks6addin.ini", true,
         "qmhost: unter dem Namen H/ProgramData/IDS/AWU_German.ids wurde eine symbolische Verknüpfung angelegt, "
         "während qmhost den Datenordner einrichtete; qmhost hat deshalb abgebrochen und dort, wohin die Verknüpfung "
         "führt, nichts angelegt. Legen Sie dort die Datei selbst ab, oder geben Sie mit --home einen anderen "
         "Datenordner an.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        UiLanguageGuard language(c.german ? TUiLanguage::German : TUiLanguage::English);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", home = folder.Path() / "home",
                       outside = folder.Path() / "outside";
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        WriteFile(lib / "Docs/Readme_ger.rtf", "{\\rtf1 neu}");
        WriteFile(lib / "IDS/AWU_German.ids", "[IDS]\r\n600000003=OK\r\n");
        ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
        WriteFile(home / "UserData/Ini/ks6addin.ini", "[COMMUNICATION]\r\nMax. ports number=30\r\n");
        WriteFile(outside / "ks6addin.ini", "; outside\r\n");
        const std::map<fs::path, std::string> before = Contents(outside);
        std::string target = c.target;
        if (target.starts_with("O/")) target.replace(0, 1, outside.string());
        int times = 0;
        Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
            if (opened != (home / "Database").string() || ++times != 2) return;
            fs::remove(home / c.where);
            fs::create_symlink(target, home / c.where);
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetFolderWatcher(nullptr);
        ASSERT_EQ(times, 2);
        EXPECT_EQ(run.status, 1);
        std::string said = c.said;
        said.replace(said.find(" H/") + 1, 1, home.string());
        EXPECT_EQ(run.said, said);
        EXPECT_EQ(Contents(outside), before);
        EXPECT_TRUE(fs::is_symlink(home / c.where));
    }
}

// No descriptor left to the process at the start's last look (every one taken as it looks), or no
// memory for an allocation: the start ends failed with a line that says so, with the limit and how to
// raise it, in the user's language, and not that another program moved or replaced a folder.
TEST(HomeFolder, WhatTheStartItselfLacksIsToldAsSuch) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    int looks = 0;
    Posix::Testing::SetLookWatcher([&] { ++looks; });
    ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
    Posix::Testing::SetLookWatcher(nullptr);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const std::string most = std::to_string(std::min<rlim_t>(saved.rlim_cur, 512));
    const struct {
        bool german;
        std::string said;  // H stands for the data folder, N for the limit
    } cases[] = {
        {false,
         "qmhost: no file descriptor was left for qmhost as it looked at the folder H/AddIns again: this process may "
         "have at most N files open at once (ulimit -n). qmhost stopped; raise the limit in the shell that starts it, "
         "e.g. with \"ulimit -n 4096\", and start qmhost again.\n"},
        {true,
         "qmhost: für qmhost war kein Dateideskriptor mehr frei, während qmhost den Ordner H/AddIns erneut prüfte: "
         "Dieser Prozess darf höchstens N Dateien zugleich geöffnet haben (ulimit -n). qmhost hat deshalb abgebrochen. "
         "Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit „ulimit -n 4096“, und starten Sie qmhost "
         "erneut.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.german ? "German" : "English");
        UiLanguageGuard language(c.german ? TUiLanguage::German : TUiLanguage::English);
        rlimit lowered = saved;
        lowered.rlim_cur = std::stoul(most);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        std::vector<int> taken;
        int seen = 0;
        Posix::Testing::SetLookWatcher([&] {
            if (++seen != looks) return;
            for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetLookWatcher(nullptr);
        for (const int fd : taken) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &saved);
        EXPECT_FALSE(taken.empty());
        EXPECT_EQ(run.status, 1);
        std::string said = c.said;
        said.replace(said.find(" H/") + 1, 1, home.string());
        said.replace(said.find(" N "), 3, " " + most + " ");
        EXPECT_EQ(run.said, said);
    }
    // No memory left for an allocation as the start opens the database's folder: told as such too, and
    // what the start made goes.
    fs::remove_all(home);
    int times = 0;
    Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
        if (opened == (home / "Database").string() && ++times == 2) throw std::bad_alloc();
    });
    const MemoryLimitSet unlimited;  // the line below is that of a process without a memory limit
    const CStartRun run = RunStart(home, lib / "ks6addin.so");
    Posix::Testing::SetFolderWatcher(nullptr);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, "qmhost: no memory was left for qmhost as it set up the data folder " + home.string() +
                            ", so it stopped; close other programs and start qmhost again.\n");
    EXPECT_FALSE(fs::exists(home));
}

namespace {

// The line with H for the data folder and N for the limit put in.
std::string Said(std::string line, const fs::path& home, const ks6test::CFewDescriptors& descriptors) {
    line.replace(line.find(" H"), 2, " " + home.string());
    line.replace(line.find(" N "), 3, " " + descriptors.Most() + " ");
    return line;
}
}  // namespace

// No descriptor left to the process as the start's sweep of ended writers' temporary names goes
// through the folders below the data folder: the start ends failed with a line that says so, with the
// limit and how to raise it, not with the first step after the sweep that fails for it.
TEST(HomeFolder, WhatTheSweepLacksIsToldAsSuch) {
    UiLanguageGuard language(TUiLanguage::German);
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
    ks6test::CFewDescriptors descriptors;
    Win32::Testing::SetSweepWatcher([&](int, const std::string& name) {
        if (name == "UserData") descriptors.TakeAll();
    });
    const CStartRun run = RunStart(home, lib / "ks6addin.so");
    Win32::Testing::SetSweepWatcher(nullptr);
    descriptors.GiveBack();
    EXPECT_TRUE(descriptors.Took());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said,
              Said("qmhost: für qmhost war kein Dateideskriptor mehr frei, während qmhost die Ordner unterhalb des "
                   "Datenordners H durchging: Dieser Prozess darf höchstens N Dateien zugleich geöffnet haben (ulimit "
                   "-n). qmhost hat deshalb abgebrochen. Erhöhen Sie die Grenze in der Shell, die qmhost startet, "
                   "etwa mit „ulimit -n 4096“, und starten Sie qmhost erneut.\n",
                   home, descriptors));
}

// No descriptor left to the process as the start begins to look for symbolic links in the data folder's
// layout: the start ends failed with a line that says so, not that a link stands where it looked.
TEST(HomeFolder, WhatTheLookForLinksLacksIsToldAsSuch) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
    ks6test::CFewDescriptors descriptors;
    const CStartRun run = RunStart(home, lib / "ks6addin.so", "this run", [&] { descriptors.TakeAll(); });
    descriptors.GiveBack();
    EXPECT_TRUE(descriptors.Took());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.said, Said("qmhost: no file descriptor was left for qmhost as it looked at H/UserData: this "
                             "process may have at most N files open at once (ulimit -n). qmhost stopped; raise the "
                             "limit in the shell that starts it, e.g. with \"ulimit -n 4096\", and start qmhost "
                             "again.\n",
                             home, descriptors));
}

// A folder below the data folder that neither the start made nor the add-in uses (a user's) is no
// reason to stop where it is gone (removed, or moved out of the data folder: nothing under its name),
// replaced by another folder (an archiving script's "mv 2019 2019-alt; mkdir 2019"), exchanged with one
// outside, or made unsearchable by its owner (chmod 000 or 444): before the start's last look, or while
// the start's sweep of ended writers' temporary names is in it or in the folder above it, the start
// ends as any does, and the sweep takes nothing away in a folder moved out. A folder of the start's or
// the add-in's that is gone or unsearchable, and a symbolic link put in a user's folder's place, still
// end it, named.
TEST(HomeFolder, AUsersFolderGoneReplacedOrUnsearchableIsNoReasonToStop) {
    enum class EWhen { LastLook, SweepOpens, SweepTakes };
    enum class EDo { Remove, MoveOut, Exchange, Link, Replace, Shut, ReadOnly };
    const std::string moved =
        "qmhost: the folder H/F was moved away, replaced or removed while qmhost set up the data folder, so qmhost "
        "stopped; start it again.\n";
    const std::string verschoben =
        "qmhost: der Ordner H/F wurde verschoben, ersetzt oder entfernt, während qmhost den Datenordner "
        "einrichtete; qmhost hat deshalb abgebrochen. Starten Sie qmhost erneut.\n";
    const struct {
        const char* folder;
        EWhen when;
        EDo what;
        bool german;
        std::string said;  // H/F stands for the folder
    } cases[] = {
        {"UserData/Berichte/Kunde-0012/2019", EWhen::LastLook, EDo::Remove, false, ""},
        {"UserData/Berichte/Kunde-0012", EWhen::LastLook, EDo::Remove, false, ""},
        {"UserData/Berichte/Kunde-0012", EWhen::SweepOpens, EDo::Remove, false, ""},
        {"UserData/Temp/archiv", EWhen::LastLook, EDo::MoveOut, false, ""},
        {"UserData/Temp/archiv", EWhen::SweepTakes, EDo::MoveOut, false, ""},
        {"UserData/Temp/archiv", EWhen::SweepTakes, EDo::Exchange, false, ""},
        {"UserData/Berichte/Kunde-0012/2019", EWhen::LastLook, EDo::Replace, false, ""},
        {"UserData/Berichte/Kunde-0012", EWhen::LastLook, EDo::Replace, false, ""},
        {"UserData/Berichte/Kunde-0012", EWhen::LastLook, EDo::Shut, false, ""},
        {"UserData/Berichte/Kunde-0012", EWhen::LastLook, EDo::ReadOnly, false, ""},
        {"UserData/Berichte/Kunde-0012/2019", EWhen::LastLook, EDo::Link, false,
         "qmhost: the folder H/F was exchanged for a symbolic link while qmhost set up the data folder, so qmhost "
         "stopped and made nothing where the link leads; put the folder itself there again, or name another data "
         "folder with --home.\n"},
        {"UserData/FormIni", EWhen::LastLook, EDo::Remove, true, verschoben},
        {"AddIns/Data", EWhen::LastLook, EDo::Remove, false, moved},
        {"UserData", EWhen::LastLook, EDo::Shut, false,
         "qmhost: this account may no longer search the folder H/F, which qmhost uses: its permissions were changed "
         "while qmhost set up the data folder, so qmhost stopped. The folder is this account's: give the account its "
         "rights to it back with \"chmod u+rwx H/F\". Then start qmhost again.\n"},
        {"UserData/Temp", EWhen::LastLook, EDo::ReadOnly, true,
         "qmhost: dieses Konto darf den Ordner H/F, den qmhost verwendet, nicht mehr durchsuchen: Die Rechte des "
         "Ordners wurden geändert, während qmhost den Datenordner einrichtete; qmhost hat deshalb abgebrochen. "
         "Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+wx H/F“ seine Rechte daran zurück. "
         "Starten Sie qmhost danach erneut.\n"},
    };
    const std::string ended = "alt.txt.~wr1";  // a writer's that holds no lock: one that has ended
    const bool permissionsHold = ks6test::CPermissionsHold().Holds();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + ", at " + std::to_string(int(c.when)) + ", done " +
                     std::to_string(int(c.what)));
        const bool shut = c.what == EDo::Shut || c.what == EDo::ReadOnly;
        if (shut && !permissionsHold) continue;  // no folder can be shut to this process here
        UiLanguageGuard language(c.german ? TUiLanguage::German : TUiLanguage::English);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", home = folder.Path() / "home",
                       outside = folder.Path() / "outside";
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
        WriteFile(home / "UserData/Berichte/Kunde-0012/2019/Messung/protokoll.txt", "gemessen");
        WriteFile(home / "UserData/Temp/archiv" / ended, "left");
        fs::create_directories(home / "UserData/FormIni");
        WriteFile(outside / "x/neu.txt", "outside");
        const fs::path gone = home / c.folder;
        bool done = false;
        const auto act = [&] {
            if (std::exchange(done, true)) return;
            if (c.what == EDo::Remove) {
                fs::remove_all(gone);
            } else if (c.what == EDo::Exchange) {
                ASSERT_EQ(::renameat2(AT_FDCWD, gone.c_str(), AT_FDCWD, (outside / "x").c_str(), RENAME_EXCHANGE), 0);
            } else if (c.what == EDo::Replace) {
                fs::rename(gone, gone.string() + "-alt");
                fs::create_directory(gone);
            } else if (shut) {
                const auto read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
                fs::permissions(gone, c.what == EDo::Shut ? fs::perms::none : read);
            } else {
                fs::rename(gone, outside / "moved");
                if (c.what == EDo::Link) fs::create_directory_symlink(outside / "moved", gone);
            }
        };
        int times = 0;
        if (c.when == EWhen::LastLook)
            Posix::Testing::SetFolderWatcher([&](const std::string& opened) {
                if (opened == (home / "Database").string() && ++times == 2) act();
            });
        if (c.when == EWhen::SweepOpens)
            Win32::Testing::SetSweepWatcher([&](int, const std::string& name) {
                if (name == "2019") act();
            });
        if (c.when == EWhen::SweepTakes)
            Win32::Testing::SetSweepTakeWatcher([&](const std::string& name) {
                if (name == ended) act();
            });
        CStartRun run{};
        {
            const ks6test::CPermissionsHold permissions;
            run = RunStart(home, lib / "ks6addin.so");
        }
        Posix::Testing::SetFolderWatcher(nullptr);
        Win32::Testing::SetSweepWatcher(nullptr);
        Win32::Testing::SetSweepTakeWatcher(nullptr);
        if (shut) fs::permissions(gone, fs::perms::owner_all);
        ASSERT_TRUE(done);
        std::string said = c.said;
        for (std::size_t at; (at = said.find("H/F")) != std::string::npos;) said.replace(at, 3, gone.string());
        EXPECT_EQ(run.status, said.empty() ? 0 : 1);
        EXPECT_EQ(run.said, said);
        // The folder moved out keeps the name the sweep was about to take away.
        if (c.when == EWhen::SweepTakes) {
            EXPECT_TRUE(fs::exists(outside / (c.what == EDo::Exchange ? "x" : "moved") / ended));
        }
    }
}

// A symbolic link put under the name of a file the start writes, between MakeFile's own look and the
// writer (Application.ini; a copy of the add-in's files, to a file that holds the shipped bytes or
// others): the writer itself follows no link, so the start refuses it, names it and ends failed; the
// link stays, and the file it leads to keeps every byte.
TEST(HomeFolder, AWriterFollowsNoLinkPutUnderItsNameAfterTheLook) {
    const struct {
        const char* label;
        const char* file;
        std::string bytes;  // of the file outside that the link leads to
        std::string said;   // before the link's path
    } cases[] = {
        {"Application.ini, to settings", "ProgramData/Product/Application.ini",
         "[Application]\r\nUserDataPath=D:\\Elsewhere\\\r\n", "qmhost: cannot write "},
        {"Application.ini, to an empty file", "ProgramData/Product/Application.ini", "", "qmhost: cannot write "},
        {"a copy, to the shipped bytes", "AddIns/Data/texts.ids", "[IDS]\r\n100000001=neu\r\n",
         "qmhost: cannot copy the add-in's file to "},
        {"a copy, to other bytes", "AddIns/Data/texts.ids", "[IDS]\r\n100000001=alt\r\n",
         "qmhost: cannot copy the add-in's file to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", home = folder.Path() / "home",
                       outside = folder.Path() / "outside";
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
        WriteFile(outside, c.bytes);
        const fs::path link = home / c.file;
        bool put = false;
        Posix::Testing::SetMakeFileWatcher([&](const std::string& path) {
            if (path != link.string() || std::exchange(put, true)) return;
            fs::remove(link);
            fs::create_symlink(outside, link);
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetMakeFileWatcher(nullptr);
        ASSERT_TRUE(put);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.said, c.said + link.string() + kLinkToAFile);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ks6test::FileBytes(outside), c.bytes);
    }
}

namespace {

// The text with each of the letters put in for its path, where it stands as a word of its own (" L/",
// " L:", " L.", " L,", "„L“", "\"L\"").
std::string WithPaths(std::string text, const std::vector<std::pair<char, std::string>>& paths) {
    for (const auto& [letter, path] : paths)
        for (std::size_t at = 0; (at = text.find(letter, at)) != std::string::npos;) {
            const bool before = at > 0 && std::string(" \"„").find(text[at - 1]) != std::string::npos,
                       after = at + 1 < text.size() && std::string("/:.,\"“ ").find(text[at + 1]) != std::string::npos;
            if (before && after) {
                text.replace(at, 1, path);
                at += path.size();
            } else {
                ++at;
            }
        }
    return text;
}

}  // namespace

// The files a start asks of the add-in's installation are those that ship beside its library.
TEST(HomeFolder, TheInstallationsFilesAreThoseThatShip) {
    const fs::path build = KS6_BINARY_DIR;
    std::set<std::string> shipped;
    for (const char* sub : {"Data", "Docs", "IDS"})
        for (const auto& entry : fs::recursive_directory_iterator(build / sub))
            if (entry.is_regular_file()) shipped.insert(entry.path().lexically_relative(build).string());
    const std::vector<std::string> asked = QMHost::InstallationFiles();
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()), shipped);
}

// An installation that lacks a folder or a file the add-in reads (removed, or something else under its
// name) is told by that folder or file and what to do, in the user's language; one that cannot be looked
// at, with the system's reason; a file emptied or cut short (a failed update), and a folder that cannot be
// listed for the copy (searched but not read), as such, with what to do. Before, the start passed over a
// missing folder, copied a damaged file over the data folder's copy in silence and named the data folder's
// copies where it could not list the installation's folder.
TEST(HomeFolder, AnInstallationThatLacksWhatTheAddInReadsIsNamed) {
    const struct {
        const char* label;
        std::function<void(const fs::path& lib)> spoil;
        TUiLanguage language;
        const char* said;   // L stands for the library's folder
        bool shut = false;  // looked at where file permissions hold
    } cases[] = {
        {"whole", [](const fs::path&) {}, TUiLanguage::English, ""},
        {"no Data", [](const fs::path& lib) { fs::remove_all(lib / "Data"); }, TUiLanguage::English,
         "the add-in's installation lacks the folder L/Data, which ships with it; install the add-in again."},
        {"a file under the name Docs",
         [](const fs::path& lib) {
             fs::remove_all(lib / "Docs");
             WriteFile(lib / "Docs", "");
         },
         TUiLanguage::German,
         "an der Stelle des Ordners L/Docs, der zum Lieferumfang des AddIns gehört, steht eine Datei. Installieren "
         "Sie das AddIn erneut."},
        {"no BTL_German.ids", [](const fs::path& lib) { fs::remove(lib / "IDS/BTL_German.ids"); }, TUiLanguage::German,
         "der Installation des AddIns fehlt die Datei L/IDS/BTL_German.ids, die zum Lieferumfang des AddIns gehört. "
         "Installieren Sie das AddIn erneut."},
        {"a folder under a picture's name",
         [](const fs::path& lib) {
             fs::remove(lib / "Data/Hint_Transfer.png");
             fs::create_directory(lib / "Data/Hint_Transfer.png");
         },
         TUiLanguage::English,
         "the add-in's installation has a folder where its file L/Data/Hint_Transfer.png belongs; install the add-in "
         "again."},
        {"a named pipe under the read-me's name",
         [](const fs::path& lib) {
             fs::remove(lib / "Docs/Readme_ger.rtf");
             ASSERT_EQ(::mkfifo((lib / "Docs/Readme_ger.rtf").c_str(), 0644), 0);
         },
         TUiLanguage::German,
         "an der Stelle der Datei L/Docs/Readme_ger.rtf, die zum Lieferumfang des AddIns gehört, steht eine benannte "
         "Pipe. Installieren Sie das AddIn erneut."},
        {"Data not to be searched", [](const fs::path& lib) { fs::permissions(lib / "Data", fs::perms(0600)); },
         TUiLanguage::English,
         "cannot read the add-in's file L/Data/AddIn_KESTA_6XX_VELTRONA_German.ids: Access is denied.", true},
        {"an emptied read-me", [](const fs::path& lib) { WriteFile(lib / "Docs/Readme_ger.rtf", ""); },
         TUiLanguage::English,
         "the add-in's file L/Docs/Readme_ger.rtf is damaged: it is empty. Install the add-in again."},
        {"texts cut short",
         [](const fs::path& lib) {
             fs::resize_file(lib / "IDS/AWU_German.ids", fs::file_size(lib / "IDS/AWU_German.ids") - 2);
         },
         TUiLanguage::German,
         "die AddIn-Datei L/IDS/AWU_German.ids ist beschädigt: Ihre letzte Zeile hat kein Zeilenende; die Datei wurde "
         "also abgeschnitten. Installieren Sie das AddIn erneut."},
        {"Docs not to be listed", [](const fs::path& lib) { fs::permissions(lib / "Docs", fs::perms(0300)); },
         TUiLanguage::English,
         "cannot list the folder L/Docs of the add-in's installation: Access is denied. Install the add-in again.",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build";
        for (const std::string& file : QMHost::InstallationFiles())
            WriteFile(lib / file, ks6test::FileBytes(fs::path(KS6_BINARY_DIR) / file));
        c.spoil(lib);
        std::string lack;
        if (c.shut) {
            const ks6test::CPermissionsHold permissions;
            if (!permissions.Holds()) continue;
            lack = QMHost::InstallationLack((lib / "ks6addin.so").string());
        } else {
            lack = QMHost::InstallationLack((lib / "ks6addin.so").string());
        }
        EXPECT_EQ(lack, WithPaths(c.said, {{'L', lib.string()}}));
        for (const char* sub : {"Data", "Docs"})
            if (fs::is_directory(lib / sub)) fs::permissions(lib / sub, fs::perms::owner_all);
    }
}

// A folder of the installation that the copy cannot list, though it may be searched (another account's
// of mode 711), is named as the installation's, not as the data folder's copies, which are the account's.
TEST(HomeFolder, AnInstallationsFolderThatCannotBeListedIsNamedAsSuch) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build";
    WriteFile(lib / "Docs/Readme_ger.rtf", "{\\rtf1 neu}");
    QMHost::CMadeAtStart made;
    std::ostringstream errors;
    const std::string home = QMHost::PrepareHomeFolder(folder / "home", made, errors);
    ASSERT_FALSE(home.empty()) << errors.str();
    fs::permissions(lib / "Docs", fs::perms(0300));
    {
        const ks6test::CPermissionsHold permissions;
        if (permissions.Holds()) {
            EXPECT_FALSE(QMHost::InstallAddInData(home, (lib / "ks6addin.so").string(), made, errors));
            EXPECT_EQ(errors.str(), "qmhost: cannot list the folder " + (lib / "Docs").string() +
                                        " of the add-in's installation: Access is denied. Install the add-in "
                                        "again.\n");
        }
    }
    fs::permissions(lib / "Docs", fs::perms::owner_all);
}

// A copy of the add-in's files is the account's to read and write, whatever the shipped file's mode (444
// and 400; as root, who reads them, also 044, 000 and 200, which the account's copy would have of another
// account's file it may read) and whatever mode an earlier start left its copy with; the group and others
// may read and write it where they may read the shipped file, less the umask. A shipped file this account may not read
// at all is a copy that fails, named with its cause. Before, a copy of mode 000 or 200 stayed so at every start.
TEST(HomeFolder, TheAccountReadsAndWritesTheCopiesOfTheAddInsFiles) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
    std::vector<unsigned> modes{0444, 0400, 0640};
    if (::geteuid() == 0) modes.insert(modes.end(), {0044, 0000, 0200});
    for (const unsigned mode : modes) {
        WriteFile(lib / "Data" / ("mode" + std::to_string(mode)), "shipped " + std::to_string(mode));
        fs::permissions(lib / "Data" / ("mode" + std::to_string(mode)), fs::perms(mode));
    }
    WriteFile(lib / "Docs/Readme_ger.rtf", "{\\rtf1 read me}");
    // An earlier start's copy that the account may not read.
    WriteFile(home / "AddIns/Docs/Readme_ger.rtf", "{\\rtf1 read me}");
    fs::permissions(home / "AddIns/Docs/Readme_ger.rtf", fs::perms::none);
    const auto mask = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return unsigned(mask);
    }();
    const CStartRun run = RunStart(home, lib / "ks6addin.so");
    EXPECT_EQ(run.status, 0) << run.said;
    for (const unsigned mode : modes) {
        SCOPED_TRACE(mode);
        const fs::path copy = home / "AddIns/Data" / ("mode" + std::to_string(mode));
        const unsigned shared = 0600u | ((mode & 040u) ? 060u : 0u) | ((mode & 004u) ? 006u : 0u);
        EXPECT_EQ(unsigned(fs::status(copy).permissions()), shared & ~mask);
        fs::permissions(copy, fs::perms::owner_all);
        EXPECT_EQ(ks6test::FileBytes(copy), "shipped " + std::to_string(mode));
    }
    EXPECT_EQ(unsigned(fs::status(home / "AddIns/Docs/Readme_ger.rtf").permissions()) & 0600u, 0600u);
    EXPECT_EQ(ks6test::FileBytes(home / "AddIns/Docs/Readme_ger.rtf"), "{\\rtf1 read me}");

    const ks6test::CPermissionsHold permissions;
    if (!permissions.Holds()) return;
    const fs::path unreadable = folder.Path() / "unreadable";
    WriteFile(unreadable / "Data/secret", "shipped");
    fs::permissions(unreadable / "Data/secret", fs::perms::none);
    const CStartRun refused = RunStart(home, unreadable / "ks6addin.so");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.said, "qmhost: cannot read the add-in's file " + (unreadable / "Data/secret").string() +
                                ": Access is denied. The file is this account's: give the account its rights to "
                                "it back with \"chmod u+r " +
                                (unreadable / "Data/secret").string() + "\".\n");
    EXPECT_FALSE(fs::exists(home / "AddIns/Data/secret"));
}

// As root, a start in another account's data folder, or where that is missing in another account's folder
// above it (as "sudo -E qmhost" with the account's HOME kept runs it), makes nothing there and changes
// nothing: it is refused as a usage error whose line names whose folder it is and how to run instead, in
// the user's language. So it is where the folder the turn locks is another account's though the look before
// found it root's. Root's own data folder in another account's folder is root's to use. Before, such a run
// made root's folders and files there, which the account's later starts could not use.
TEST(HomeFolder, AStartAsRootInAnotherAccountsFolderMakesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs as root";
    const unsigned other = 1000;
    const std::string account = Win32::UserName(other);
    const std::string sudo = account == std::to_string(other) ? "'#" + account + "'" : account;
    enum class EWhere { DataFolder, Above, Locked, RootsOwn };
    const std::string english =
        " to the account O, and qmhost runs as root: what it made or changed there would be root's, and qmhost "
        "could not change it in that account's later starts. Run qmhost as that account, with \"sudo -u S\" before "
        "it, or name a data folder of root's own with --home.\n";
    const struct {
        const char* label;
        EWhere where;
        TUiLanguage language;
        std::string said;  // H stands for the data folder, U for the folder above it, O for the account
    } cases[] = {
        {"the data folder", EWhere::DataFolder, TUiLanguage::English, "qmhost: the data folder H belongs" + english},
        {"a folder above", EWhere::Above, TUiLanguage::German,
         "qmhost: der Datenordner H würde in U angelegt, der dem Konto O gehört, und qmhost läuft als root: Was "
         "qmhost dort anlegte oder änderte, gehörte root, und qmhost könnte es bei späteren Starts unter dem Konto "
         "O nicht mehr ändern. Starten Sie qmhost unter diesem Konto, mit „sudo -u S“ davor, oder geben Sie mit "
         "--home einen Datenordner an, der root gehört.\n"},
        {"the folder locked", EWhere::Locked, TUiLanguage::English, "qmhost: the data folder H belongs" + english},
        {"root's own", EWhere::RootsOwn, TUiLanguage::English, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", user = folder.Path() / "user", above = user / ".local/share",
                       home = above / "qmhost";
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        fs::create_directories(c.where == EWhere::Above ? above : home);
        // The account's home folder and the folders in it, root's own data folder but.
        for (fs::path mine = c.where == EWhere::Above ? above : home; mine != folder.Path();
             mine = mine.parent_path()) {
            if (c.where != EWhere::RootsOwn || mine != home) {
                ASSERT_EQ(::chown(mine.c_str(), other, other), 0);
            }
        }
        if (c.where == EWhere::Locked) {
            fs::remove(home);
            ASSERT_EQ(::chown(above.c_str(), 0, 0), 0);
        }
        const std::vector<fs::path> before = Entries(user);
        bool given = false;
        Posix::Testing::SetTurnWatcher([&](const std::string&, bool locked) {
            if (c.where == EWhere::Locked && !locked && !std::exchange(given, true)) {
                ASSERT_EQ(::chown(home.c_str(), other, other), 0);
            }
        });
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        Posix::Testing::SetTurnWatcher(nullptr);
        EXPECT_EQ(run.status, c.where == EWhere::RootsOwn ? 0 : 2);
        EXPECT_EQ(run.said,
                  WithPaths(c.said, {{'H', home.string()}, {'U', above.string()}, {'O', account}, {'S', sudo}}));
        if (c.where != EWhere::RootsOwn) {
            EXPECT_EQ(Entries(user), before);
        }
    }
}

// As root, a start in a data folder that a group shares (setgid, group-writable, not root's group), root's
// own as the sharing commands make it, or below such a folder, makes and changes nothing: it is refused as a
// usage error naming the group and how to run instead; where root's things lie there already (an earlier
// sudo run), with the command that lets the group use them, each kept root's. Before, such a run left every
// file root's and the group's to read only.
TEST(HomeFolder, AStartAsRootInAGroupsSharedFolderMakesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs as root";
    constexpr gid_t kTeam = 4343;
    const std::string team = Win32::GroupName(kTeam);
    const UiLanguageGuard language(TUiLanguage::German);
    for (const bool below : {false, true}) {
        SCOPED_TRACE(below ? "the data folder to be made in the group's folder" : "the group's folder");
        ks6test::TempFolder folder("qmhost-home-");
        const fs::path lib = folder.Path() / "build", shared = folder.Path() / "srv",
                       home = below ? shared / "ks6" : shared;
        WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
        fs::create_directories(shared);
        ASSERT_EQ(::chown(shared.c_str(), 0, kTeam), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
        if (!below) WriteFile(shared / "Log/qmhost.log", "root's, from an earlier run\n");
        const std::vector<fs::path> before = Entries(shared);
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        EXPECT_EQ(run.status, 2);
        const std::string start =
            below ? "qmhost: der Datenordner " + home.string() + " würde in " + shared.string() +
                        " angelegt, den die Gruppe " + team
                  : "qmhost: der Datenordner " + home.string() + " ist ein Ordner, den die Gruppe " + team;
        EXPECT_TRUE(run.said.starts_with(start + " gemeinsam nutzt, und qmhost läuft als root")) << run.said;
        EXPECT_NE(run.said.find("„sudo -u "), std::string::npos) << run.said;
        const std::string mend = "„sudo find " + shared.string() + " -user root ! -type l -exec chgrp " + team +
                                 " {} + -exec chmod g+rwX {} +“";
        EXPECT_EQ(run.said.find(mend) != std::string::npos, !below) << run.said;
        EXPECT_EQ(run.said.find("chown"), std::string::npos) << run.said;
        EXPECT_EQ(Entries(shared), before);
    }
}

// As root, a data folder named where another account's file stands, or below one, is told as the file it
// is: nothing can be made there, whoever it belongs to. Before, the line said that the data folder belonged
// to that account.
TEST(HomeFolder, AsRootAFileWhereTheDataFolderWouldBeIsToldAsAFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs as root";
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", file = folder.Path() / "notes.txt";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    WriteFile(file, "notes");
    ASSERT_EQ(::chown(file.c_str(), 1000, 1000), 0);
    for (const fs::path& home : {file, file / "qmhost"}) {
        SCOPED_TRACE(home);
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.said, "qmhost: cannot make the data folder " + home.string() + ": " +
                                (home == file ? "" : file.string() + ": ") +
                                "There is a file under the name, not a folder.\n");
        EXPECT_EQ(ks6test::FileBytes(file), "notes");
    }
}

// A folder of the layout that this account may not make, in a data folder an earlier run left it no right
// to write in: the start names it with the system's reason, whose folder is in the way and what mends it.
TEST(HomeFolder, AFolderOfTheLayoutThisAccountMayNotMakeIsToldWithWhatMendsIt) {
    ks6test::TempFolder folder("qmhost-home-");
    const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
    WriteFile(lib / "Data/texts.ids", "[IDS]\r\n100000001=neu\r\n");
    ASSERT_EQ(RunStart(home, lib / "ks6addin.so").status, 0);
    fs::remove(home / "Bin");
    fs::permissions(home, fs::perms(0555));
    const ks6test::CPermissionsHold permissions;
    if (permissions.Holds()) {
        const CStartRun run = RunStart(home, lib / "ks6addin.so");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.said, "qmhost: cannot make " + home.string() +
                                "/Bin: Access is denied. This account may not make anything in the folder " +
                                home.string() +
                                ". The folder is this account's: give the account its rights to it "
                                "back with \"chmod u+w " +
                                home.string() + "\".\n");
    }
    fs::permissions(home, fs::perms::owner_all);
}
