// qmhost's command line: help, version, usage errors, the data folder and the port mappings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/FileApi.h"
#include "tests/common/DeepFolder.h"
#include "tests/common/SqlRows.h"
#include "tests/common/Files.h"
#include "tests/common/HeldLock.h"
#include "tests/common/TempFolder.h"
#include "tests/common/HangLimit.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
const std::string kStore = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";

// The tests' own processes run under LC_ALL=C; empty variables count as unset.
const char kGerman[] = "LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8";

// A run held by what it opens fails its test with status -1.
using ks6test::kHangLimit;

// qmhost started in the folder, so that what it makes by mistake lands there, under the locale's
// variables when they are given.
Posix::ProcessResult RunIn(const fs::path& folder, const std::vector<std::string>& arguments,
                           const std::string& locale = "") {
    std::string command = "cd '" + folder.string() + "' && exec env " + locale + " '" + kBin + "/qmhost'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return Posix::RunProcess("/bin/sh", {"-c", command}, "", kHangLimit);
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    return names;
}

TEST(QmHostCommandLine, HelpListsEveryExitStatusAndVersionNamesTheHost) {
    const Posix::ProcessResult help = Posix::RunProcess(kBin + "/qmhost", {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* status :
         {"    0  done", "    1  failed", "    2  usage error", "    3  no instrument found",
          "    4  cancelled by the user", "    5  database write rolled back", "    6  nothing to import",
          "  129  terminal closed", "  130  interrupted", "  143  terminated"})
        EXPECT_NE(help.output.find(status), std::string::npos) << status << " in\n" << help.output;

    const Posix::ProcessResult version = Posix::RunProcess(kBin + "/qmhost", {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "qmhost 11.0 (add-in interface 1100)\n");
}

// Each is refused before anything is made: the usage goes to standard error, status 2, and the
// folder qmhost runs in stays empty (an empty --home once laid the data folder out there).
TEST(QmHostCommandLine, UsageErrorsShowTheUsageAndMakeNothing) {
    const std::vector<std::vector<std::string>> cases{
        {"--bogus"},
        {"import", "extra"},
        {"import", "click", "200"},
        {"click"},
        {"module-import", "--kind", "3"},
        {"--home", "", "import"},
        {"--port", "COM3", "import"},
        {"--port", "COM3=", "import"},
        {"--port", "=/dev/null", "import"},
        {"--port", "LPT1=/dev/null", "import"},
        {"--port", "COM0=/dev/null", "import"},
        {"--port", "COM257=/dev/null", "import"},
        {"--port", "COM3=/dev/null", "--port", "com3=/dev/zero", "import"},
        // A number past any int is refused by its length before it is read.
        {"--port", "COM99999999999999999999=/dev/null", "import"},
        {"--fail", "Commit"},
        {"--fail", "_CRoDatabase.Commit:0"},
        // Calls qmhost never counts could never fail.
        {"--fail", "CMenuItem.SetCaption", "click", "200"},
        {"--fail", "_CRoDatabase.Comit:1", "import"},
    };
    for (const auto& arguments : cases) {
        ks6test::TempFolder folder("qmhost-usage-");
        const Posix::ProcessResult run = RunIn(folder.Path(), arguments);
        const std::string label = arguments.front() + " " + (arguments.size() > 1 ? arguments[1] : "");
        EXPECT_EQ(run.exitCode, 2) << label << run.errors;
        EXPECT_TRUE(run.errors.starts_with("qmhost: ")) << label << run.errors;
        EXPECT_NE(run.errors.find("Usage: "), std::string::npos) << label << run.errors;
        EXPECT_NE(run.errors.find("Exit status:"), std::string::npos) << label;
        EXPECT_EQ(run.output, "") << label;
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{}) << label;
    }
}

// A set-up that fails names its path and the system's reason in the user's language, and the run
// ends with its outcome line. It takes away what it made (folders, files and the log, also the
// folders above the data folder): the folder it ran in holds what it held before.
TEST(QmHostCommandLine, ASetUpThatFailsIsNamedWithItsReasonInTheUsersLanguageAndLeavesNothing) {
    const auto file = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "not what qmhost wants there";
    };
    // A name longer than the file system allows.
    const std::string longName(260, 'n');
    const struct {
        const char* label;
        std::function<void(const fs::path&)> spoil;  // the data folder, before the run
        std::string below;                           // what --home names below the data folder
        std::string english, german;                 // "H" stands for the data folder
    } cases[] = {
        {"data folder under a file", [&](const fs::path& home) { file(home); }, "x",
         "qmhost: cannot make the data folder H/x: H: There is a file under the name, not a folder.",
         "qmhost: der Datenordner H/x lässt sich nicht anlegen: H: Unter dem Namen steht eine Datei, kein Ordner."},
        // Told as what it is, as it is where it stands under the data folder's own name.
        {"data folder under a named pipe", [](const fs::path& home) { ::mkfifo(home.c_str(), 0600); }, "x/y",
         "qmhost: cannot make the data folder H/x/y: H: The name stands for a named pipe, not a folder.",
         "qmhost: der Datenordner H/x/y lässt sich nicht anlegen: H: Unter dem Namen steht eine benannte Pipe, kein "
         "Ordner."},
        // Below the data folder no symbolic link is followed: nothing is made where it leads.
        {"a folder below a link to a folder outside",
         [](const fs::path& home) {
             fs::create_directories(home.parent_path() / "outside");
             fs::create_directories(home);
             fs::create_directory_symlink(home.parent_path() / "outside", home / "AddIns");
         },
         "",
         "qmhost: cannot make H/AddIns: The name stands for a symbolic link, not a folder. Below the data folder "
         "qmhost follows no symbolic link. Put the folder itself there, or name another data folder with --home.",
         "qmhost: der Ordner H/AddIns lässt sich nicht anlegen: Unter dem Namen steht eine symbolische Verknüpfung, "
         "kein Ordner. Unterhalb des Datenordners folgt qmhost keiner symbolischen Verknüpfung. Legen Sie den Ordner "
         "selbst dort an, oder geben Sie mit --home einen anderen Datenordner an."},
        // A link that leads nowhere would be "there" to a folder's make: it is named as what it is.
        {"data folder a link to nothing",
         [](const fs::path& home) { fs::create_symlink(home.parent_path() / "gone", home); }, "",
         "qmhost: cannot make the data folder H: The name is a symbolic link that leads nowhere: what it points to "
         "does not exist.",
         "qmhost: der Datenordner H lässt sich nicht anlegen: Der Name ist eine symbolische Verknüpfung, die ins "
         "Leere führt: Ihr Ziel gibt es nicht."},
        {"a name too long, below new folders", [](const fs::path&) {}, "new1/new2/" + longName,
         "qmhost: cannot make the data folder H/new1/new2/" + longName + ": The filename or extension is too long.",
         "qmhost: der Datenordner H/new1/new2/" + longName +
             " lässt sich nicht anlegen: Der Dateiname oder die Erweiterung ist zu lang."},
        {"add-in files", [&](const fs::path& home) { file(home / "AddIns/Data"); }, "",
         "qmhost: cannot copy the add-in's files to H/AddIns/Data: There is a file under the name, not a folder.",
         "qmhost: die AddIn-Dateien lassen sich nicht nach H/AddIns/Data kopieren: Unter dem Namen steht eine Datei, "
         "kein Ordner."},
        {"database a folder", [](const fs::path& home) { fs::create_directories(home / "Database/qmhost.db"); }, "",
         "qmhost: cannot open the database H/Database/qmhost.db: There is a folder under the name, not a file.",
         "qmhost: die Datenbank H/Database/qmhost.db lässt sich nicht öffnen: Unter dem Namen steht ein Ordner, "
         "keine Datei."},
        // Refused before the database is made: none is left that nobody used.
        {"a folder under the journal's name",
         [](const fs::path& home) { fs::create_directories(home / "Database/qmhost.db-journal"); }, "",
         "qmhost: cannot open the database H/Database/qmhost.db: H/Database/qmhost.db-journal: There is a folder "
         "under the name, not a file.",
         "qmhost: die Datenbank H/Database/qmhost.db lässt sich nicht öffnen: H/Database/qmhost.db-journal: Unter "
         "dem Namen steht ein Ordner, keine Datei."},
        {"no database", [&](const fs::path& home) { file(home / "Database/qmhost.db"); }, "",
         "qmhost: cannot open the database H/Database/qmhost.db: The file is not an SQLite database.",
         "qmhost: die Datenbank H/Database/qmhost.db lässt sich nicht öffnen: Die Datei ist keine "
         "SQLite-Datenbank."},
    };
    for (const auto& c : cases) {
        for (const bool german : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (german ? ", German" : ", English"));
            ks6test::TempFolder folder("qmhost-setup-");
            const fs::path home = folder.Path() / "home";
            c.spoil(home);
            const std::vector<std::string> before = Entries(folder.Path());
            const Posix::ProcessResult run = RunIn(
                folder.Path(), {"--home", (c.below.empty() ? home : home / c.below).string()}, german ? kGerman : "");
            EXPECT_FALSE(run.timedOut) << "qmhost hangs";
            EXPECT_EQ(run.exitCode, 1);
            std::string expected = german ? c.german : c.english;
            for (std::size_t at = 0; (at = expected.find(" H", at)) != std::string::npos; ++at)
                if (expected[at + 2] == '/' || expected[at + 2] == ':' || expected[at + 2] == ' ')
                    expected.replace(at + 1, 1, home.string());
            EXPECT_EQ(run.errors, expected + "\n");
            EXPECT_EQ(run.output,
                      german ? "Ergebnis: fehlgeschlagen (Exit-Status 1)\n" : "outcome: failed (exit status 1)\n");
            EXPECT_EQ(Entries(folder.Path()), before);
        }
    }
}

// A data folder whose path the add-in cannot use as given is refused at the start as a usage error
// (status 2) that names the path, where it came from and why, before anything is made: a backslash,
// which the add-in's Windows paths take for a folder separator (its settings, cache and log went to a
// folder beside the data folder), bytes that are no UTF-8 text, a path too long for the database.
// Other bytes of a Linux name (a colon, a line break) are used as given: every file lies inside.
TEST(QmHostCommandLine, ADataFolderPathTheAddInCannotUseAsGivenIsRefusedBeforeAnythingIsMade) {
    ks6test::TempFolder root("qmhost-path-");
    const fs::path start = root.Path() / "start";
    fs::create_directory(start);
    const std::string r = root.Native();
    // The longest database path a start uses: SQLite opens none longer than LongestDatabasePath, and
    // a first start makes the database under a temporary name up to kLongestTempSuffix longer.
    const std::size_t limit = Sqlite::LongestDatabasePath() - Win32::kLongestTempSuffix;
    const std::string most = ", but may be at most " + std::to_string(limit) +
                             " bytes long, as SQLite opens no path longer than " +
                             std::to_string(Sqlite::LongestDatabasePath()) +
                             " bytes and qmhost first makes the database under a name up to 13 bytes longer";
    // A home in the folder whose database path has that many bytes and one more, in names of 150
    // bytes at most.
    const auto ofDatabasePath = [](std::string path, std::size_t bytes) {
        const std::size_t longest = bytes - std::string("/Database/qmhost.db").size();
        for (std::size_t left; (left = longest - path.size()) > 0;)
            path += "/" + std::string(left > 150 ? 100 : left - 1, 'l');
        return path;
    };
    const auto tooLongIn = [&](const std::string& path) { return ofDatabasePath(path, limit + 1); };
    const std::string tooLong = tooLongIn(r);
    const struct {
        std::vector<std::string> arguments;
        std::string environment;
        std::string line;  // the first line of standard error
    } refused[] = {
        {{"--home", r + "/a\\b", "import"},
         "",
         "qmhost: the data folder " + r +
             "/a\\b (from --home) cannot be used: its path holds a backslash (\\), which the add-in takes for a folder "
             "separator; name another with --home."},
        {{"click", "200"},
         "HOME='" + r + "/x\\y' XDG_DATA_HOME= " + kGerman,
         "qmhost: der Datenordner " + r +
             "/x\\y/.local/share/qmhost (aus HOME) kann nicht verwendet werden: Sein Pfad enthält einen Backslash "
             "(\\), den das AddIn als Ordnertrennzeichen liest; geben Sie mit --home einen anderen Ordner an."},
        {{},
         "XDG_DATA_HOME='" + r + "/\xE4'",
         "qmhost: the data folder " + r +
             "/\xE4/qmhost (from XDG_DATA_HOME) cannot be used: its path is no UTF-8 text, and the add-in would read "
             "another name; name another with --home."},
        {{"--home", tooLong},
         kGerman,
         "qmhost: der Datenordner " + tooLong +
             " (aus --home) kann nicht verwendet werden: Sein Pfad ist zu lang. Der Pfad der Datenbank darin (" +
             tooLong + "/Database/qmhost.db) wäre " + std::to_string(tooLong.size() + 19) +
             " Bytes lang, darf aber höchstens " + std::to_string(limit) +
             " Bytes lang sein, denn SQLite öffnet keinen Pfad, der länger als " +
             std::to_string(Sqlite::LongestDatabasePath()) +
             " Bytes ist, und qmhost legt die Datenbank zuerst unter einem bis zu 13 Bytes längeren Namen an; geben "
             "Sie mit --home einen anderen Ordner an."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.line);
        const Posix::ProcessResult run = RunIn(start, c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), c.line);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(Entries(root.Path()), std::vector<std::string>{start.string()}) << "nothing is made";
    }
    // A short --home that is a symbolic link to a deep folder: SQLite would open the database by the
    // deep path, and it is measured so.
    const std::string deep = tooLongIn(fs::canonical(root.Path()).string());
    fs::create_directories(deep);
    fs::create_symlink(deep, root.Path() / "s");
    const std::vector<std::string> before = Entries(root.Path());
    const Posix::ProcessResult linked = RunIn(start, {"--home", r + "/s", "import"});
    EXPECT_EQ(linked.exitCode, 2) << linked.errors;
    EXPECT_EQ(linked.errors.substr(0, linked.errors.find('\n')),
              "qmhost: the data folder " + r +
                  "/s (from --home) cannot be used: its path is too long. Once SQLite follows the symbolic links on "
                  "the way, the path of the database in it (" +
                  r + "/s/Database/qmhost.db) would be " + deep + "/Database/qmhost.db, " + std::to_string(limit + 1) +
                  " bytes long" + most + "; name another with --home.");
    EXPECT_EQ(Entries(root.Path()), before) << "nothing is made";
    fs::remove_all(root.Path() / "s");
    // One to a folder more than 4 KiB deep: SQLite resolves no path longer than the system looks at.
    {
        ks6test::TempFolder far("qmhost-far-");
        ks6test::DeepFolder deeper(far.Path(), Sqlite::kLongestSystemPath + 5);
        fs::create_symlink(deeper.Relative(), far.Path() / "s");
        const auto top = [&far] {
            std::vector<fs::path> entries(fs::directory_iterator(far.Path()), {});
            std::sort(entries.begin(), entries.end());
            return entries;
        };
        const std::vector<fs::path> farBefore = top();
        const Posix::ProcessResult run = RunIn(start, {"--home", far / "s", "import"});
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_EQ(
            run.errors.substr(0, run.errors.find('\n')),
            "qmhost: the data folder " + far / "s" +
                " (from --home) cannot be used: its path is too long. Once SQLite follows the symbolic links on the "
                "way, the path of the database in it (" +
                far / "s" + "/Database/qmhost.db) would be longer than " + std::to_string(Sqlite::kLongestSystemPath) +
                " bytes" + most + "; name another with --home.");
        EXPECT_EQ(top(), farBefore) << "nothing is made";
        EXPECT_EQ(deeper.Strays(), std::vector<std::string>{}) << "nothing is made";
        EXPECT_TRUE(fs::is_empty(start));
    }

    // At the limit a first start makes its database and opens it.
    {
        const std::string longest = ofDatabasePath(r + "/longest", limit);
        const Posix::ProcessResult run = RunIn(start, {"--home", longest, "--unattended"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(ks6test::SqlRows(longest + "/Database/qmhost.db", "SELECT F_DSGN FROM EI_TASK_KIND WHERE K_ID = 5"),
                  (std::vector<std::vector<std::string>>{{"Torvane"}}));
        fs::remove_all(r + "/longest");
    }

    for (const std::string name : {"a:b", "line\nbreak", "Gr\u00FC\u00DFe"}) {
        SCOPED_TRACE(name);
        const fs::path home = root.Path() / "used" / name;
        const Posix::ProcessResult run = RunIn(start, {"--home", home.string(), "--unattended", "click", "201"});
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        // The read-me's texts and buttons come from the data folder's copies.
        EXPECT_NE(run.output.find("<1> [ ] Nicht mehr anzeigen\n<2> [OK] (default)\n"), std::string::npos)
            << run.output;
        for (const std::string& entry : Entries(root.Path() / "used"))
            EXPECT_TRUE(entry.starts_with(home.string())) << entry << " lies outside the data folder";
        EXPECT_TRUE(fs::is_regular_file(home / "UserData/Ini/ks6addin.ini"));
        EXPECT_TRUE(fs::is_empty(start));
        fs::remove_all(root.Path() / "used");
    }
}

// What can fail at the start (the add-in's library, its entries) fails before anything is made:
// the data folder stays as it was, absent or empty, and so does the folder qmhost runs in. The
// message and the outcome line reach the terminal in the user's language; there is no log, and the
// loader's own words show with --verbose only.
TEST(QmHostCommandLine, AStartThatFailsLeavesTheDataFolderAsItWas) {
    // A library that loads but has none of the host's entries: the C library.
    Dl_info libc{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::gnu_get_libc_version), &libc), 0);
    const struct {
        const char* label;
        std::function<fs::path(const fs::path&)> addIn;  // made in the folder qmhost runs in
        std::string english, german;                     // "A" stands for the add-in's path
        const char* loader;                              // the loader's words, with --verbose
    } cases[] = {
        {"no such file", [](const fs::path& folder) { return folder / "none.so"; },
         "qmhost: cannot load the add-in A: The system cannot find the file specified.",
         "qmhost: das AddIn A lässt sich nicht laden: Das System kann die angegebene Datei nicht finden.",
         "No such file"},
        {"a file that is no library",
         [](const fs::path& folder) {
             std::ofstream(folder / "none.so") << "not what qmhost wants there";
             return folder / "none.so";
         },
         "qmhost: cannot load the add-in A: The file is no add-in library that this machine can load.",
         "qmhost: das AddIn A lässt sich nicht laden: Die Datei ist keine AddIn-Bibliothek, die dieser Rechner laden "
         "kann.",
         "none.so: file too short"},
        // Never opened: a named pipe would hold the loader for ever.
        {"a named pipe",
         [](const fs::path& folder) {
             ks6test::MakePipe(folder / "none.so");
             return folder / "none.so";
         },
         "qmhost: cannot load the add-in A: The name stands for a named pipe, not a file.",
         "qmhost: das AddIn A lässt sich nicht laden: Unter dem Namen steht eine benannte Pipe, keine Datei.",
         "none.so: not a plain file"},
        {"a link that leads nowhere",
         [](const fs::path& folder) {
             fs::create_symlink(folder / "gone.so", folder / "none.so");
             return folder / "none.so";
         },
         "qmhost: cannot load the add-in A: The name is a symbolic link that leads nowhere: what it points to does "
         "not exist.",
         "qmhost: das AddIn A lässt sich nicht laden: Der Name ist eine symbolische Verknüpfung, die ins Leere führt: "
         "Ihr Ziel gibt es nicht.",
         "none.so: not a plain file"},
        {"a library without the host's entries", [&](const fs::path&) { return fs::path(libc.dli_fname); },
         "qmhost: cannot load the add-in A: The library has no entry Ks6HostSetDriveFolder for the host.",
         "qmhost: das AddIn A lässt sich nicht laden: Der Bibliothek fehlt der Eintrag Ks6HostSetDriveFolder für den "
         "Host.",
         "undefined symbol: Ks6HostSetDriveFolder"},
    };
    for (const auto& c : cases) {
        // An absent data folder in English with the developer lines, an empty one in German.
        for (const bool german : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (german ? ", German, an empty data folder" : ", English, none"));
            ks6test::TempFolder folder("qmhost-start-");
            const fs::path home = folder.Path() / "home", addIn = c.addIn(folder.Path());
            if (german) fs::create_directory(home);
            const std::vector<std::string> before = Entries(folder.Path());
            std::vector<std::string> arguments{"--home", home.string(), "--addin", addIn.string(), "click", "201"};
            if (!german) arguments.insert(arguments.begin(), "--verbose");
            const Posix::ProcessResult run = RunIn(folder.Path(), arguments, german ? kGerman : "");
            EXPECT_FALSE(run.timedOut) << "qmhost hangs";
            EXPECT_EQ(run.exitCode, 1);
            std::string expected = german ? c.german : c.english;
            if (const std::size_t at = expected.find(" A:"); at != std::string::npos)
                expected.replace(at + 1, 1, addIn.string());
            if (const std::size_t at = expected.find(" A "); at != std::string::npos)
                expected.replace(at + 1, 1, addIn.string());
            EXPECT_EQ(run.errors, expected + "\n");
            if (german) {
                EXPECT_EQ(run.output, "Ergebnis: fehlgeschlagen (Exit-Status 1)\n");
            } else {
                EXPECT_TRUE(run.output.ends_with("\noutcome: failed (exit status 1)\n")) << run.output;
                EXPECT_NE(run.output.find(c.loader), std::string::npos) << run.output;
            }
            EXPECT_EQ(Entries(folder.Path()), before);
            EXPECT_EQ(fs::exists(home), german);
        }
    }
}

// A device given to --addin (a serial line, here a pseudo-terminal's) is told by what it is, and never
// opened: opening a serial device may already change its lines.
TEST(QmHostCommandLine, ADeviceGivenAsTheAddInIsToldAndNeverOpened) {
    Posix::PseudoTerminal line;
    const int opens = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(opens, 0);
    ASSERT_GE(::inotify_add_watch(opens, line.DevicePath().c_str(), IN_OPEN), 0);
    ks6test::TempFolder folder("qmhost-device-");
    const fs::path home = folder.Path() / "home";
    const Posix::ProcessResult run =
        RunIn(folder.Path(), {"--home", home.string(), "--addin", line.DevicePath()}, kGerman);
    EXPECT_FALSE(run.timedOut) << "qmhost hangs on the device";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "qmhost: das AddIn " + line.DevicePath() +
                              " lässt sich nicht laden: Unter dem Namen steht ein Gerät, keine Datei.\n");
    EXPECT_FALSE(fs::exists(home));
    char events[4096];
    EXPECT_LT(::read(opens, events, sizeof events), 0) << "the device was opened";
    ::close(opens);
}

// Words that only the English usage has, or that the argument library would print of its own, and
// the English quotation mark (German quotes with „…“).
const std::vector<const char*> kEnglishWords{"Usage",        "OPTIONS",     "Options",     "SUBCOMMAND",
                                             "Subcommands",  "Positionals", "REQUIRED",    " TEXT",
                                             " INT",         "Exit status", "print this",  "the add-in",
                                             "interface",    "expected",    "is required", "convert",
                                             "not in range", "wants",       "value",       "AM_InstallationTester",
                                             "PFLICHT",      "befehl ",     "\""};

// The usage, its errors, --help and --version follow the locale: German under de_*, where no
// English word is left, and English under C. Each error is named on the first line in qmhost's
// own words, also where the argument library found it.
TEST(QmHostCommandLine, TheCommandLineSpeaksTheUsersLanguage) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* english;  // the first line, or a part of standard output for status 0
        const char* german;
    } cases[] = {
        {{"--bogus"}, 2, "qmhost: unexpected argument: \"--bogus\".", "qmhost: unerwartete Angabe: „--bogus“."},
        // Quoted, so that the full stop after it is told from one of its own.
        {{"x."}, 2, "qmhost: unexpected argument: \"x.\".", "qmhost: unerwartete Angabe: „x.“."},
        {{"import", "click", "200"},
         2,
         "qmhost: unexpected arguments: \"click\" \"200\".",
         "qmhost: unerwartete Angaben: „click“ „200“."},
        {{"click"},
         2,
         "qmhost: click wants the command of a menu entry, a number such as 200.",
         "qmhost: click braucht den Befehl eines Menüeintrags, eine Zahl wie 200."},
        {{"click", "x1"},
         2,
         "qmhost: click wants the command of a menu entry, a number such as 200, not \"x1\".",
         "qmhost: click braucht den Befehl eines Menüeintrags, eine Zahl wie 200, nicht „x1“."},
        {{"--home"}, 2, "qmhost: --home wants a value (FOLDER).", "qmhost: --home braucht einen Wert (ORDNER)."},
        // qmhost's options after the command as before it; --kind is module-import's alone.
        {{"click", "200", "--home"},
         2,
         "qmhost: --home wants a value (FOLDER).",
         "qmhost: --home braucht einen Wert (ORDNER)."},
        {{"--home", "a", "import", "--home", "b"},
         2,
         "qmhost: --home may be given once only.",
         "qmhost: --home darf nur einmal angegeben werden."},
        {{"click", "200", "--bogus"},
         2,
         "qmhost: unexpected argument: \"--bogus\".",
         "qmhost: unerwartete Angabe: „--bogus“."},
        {{"click", "200", "--kind", "1"},
         2,
         "qmhost: unexpected arguments: \"--kind\" \"1\".",
         "qmhost: unerwartete Angaben: „--kind“ „1“."},
        {{"module-import", "--port", "COM3", "--kind", "1"},
         2,
         "qmhost: --port wants COMn=DEVICE, not \"COM3\".",
         "qmhost: --port braucht COMn=GERÄT, nicht „COM3“."},
        {{"--home", "a", "--home", "b"},
         2,
         "qmhost: --home may be given once only.",
         "qmhost: --home darf nur einmal angegeben werden."},
        {{"--verbose=x"}, 2, "qmhost: --verbose takes no value.", "qmhost: --verbose nimmt keinen Wert an."},
        {{"module-import", "--kind", "3"},
         2,
         "qmhost: --kind wants 0, 1 or 2, not \"3\".",
         "qmhost: --kind braucht 0, 1 oder 2, nicht „3“."},
        {{"--port", "COM3", "import"},
         2,
         "qmhost: --port wants COMn=DEVICE, not \"COM3\".",
         "qmhost: --port braucht COMn=GERÄT, nicht „COM3“."},
        {{"--fail", "CM_PwrInstTester.NewLink:2", "module-import"},
         2,
         "qmhost: --fail wants a host function whose calls qmhost counts (a record object's such as "
         "_CRoDatabase.Commit, CM_PwrInstTester's, or CMenuItem.InsertIn), not \"CM_PwrInstTester.NewLink\".",
         "qmhost: --fail braucht eine Host-Funktion, deren Aufrufe qmhost zählt (eine Funktion der Datensatzobjekte "
         "wie _CRoDatabase.Commit, eine von CM_PwrInstTester oder CMenuItem.InsertIn), nicht "
         "„CM_PwrInstTester.NewLink“."},
        {{"--fail", "Commit"},
         2,
         "qmhost: --fail wants HostClass.Method[:N], not \"Commit\".",
         "qmhost: --fail braucht HostKlasse.Methode[:N], nicht „Commit“."},
        {{"--home", "", "import"},
         2,
         "qmhost: --home wants a folder, not \"\".",
         "qmhost: --home braucht einen Ordner, nicht „“."},
        {{"--help"}, 0, "  --home FOLDER=", "  --home ORDNER="},
        {{"click", "--help"}, 0, "  COMMAND REQUIRED ", "  BEFEHL ERFORDERLICH "},
        {{"module-import", "--help"}, 0, "  --kind KIND=0 ", "  --kind IMPORTART=0 "},
        {{"--version"}, 0, "qmhost 11.0 (add-in interface 1100)\n", "qmhost 11.0 (AddIn-Schnittstelle 1100)\n"},
    };
    ks6test::TempFolder folder("qmhost-usage-");
    for (const auto& c : cases) {
        for (const bool german : {false, true}) {
            SCOPED_TRACE((german ? "German: " : "English: ") + c.arguments.front() + " " + c.arguments.back());
            const Posix::ProcessResult run = RunIn(folder.Path(), c.arguments, german ? kGerman : "");
            EXPECT_EQ(run.exitCode, c.status) << run.errors;
            const std::string expected = german ? c.german : c.english;
            if (c.status == 0) {
                EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
            } else {
                EXPECT_EQ(run.errors.substr(0, run.errors.find('\n')), expected) << run.errors;
            }
            const std::string shown = run.output + run.errors;
            const bool usage = shown.find(german ? "Aufruf: " : "Usage: ") != std::string::npos;
            EXPECT_EQ(usage, c.arguments.front() != "--version") << shown;
            for (const char* word : german ? kEnglishWords : std::vector<const char*>{})
                EXPECT_EQ(shown.find(word), std::string::npos) << word << " in\n" << shown;
        }
    }
}

// qmhost's options after the command work as before it, every one of them: the run shows the same
// and ends with the same status. The command's help says so.
TEST(QmHostCommandLine, OptionsAfterTheCommandWorkAsBeforeIt) {
    ks6test::TempFolder folder("qmhost-after-");
    const std::string missing = folder / "no-such-tty";
    const std::vector<std::string> command{"click", "200"};
    const auto options = [&](const fs::path& home) {
        return std::vector<std::string>{"--home",       home.string(),     "--addin", kBin + "/ks6addin.so",
                                        "--port",       "COM3=" + missing, "--fail",  "_CRoDatabase.Commit:1",
                                        "--unattended", "--verbose",       "--trace"};
    };
    std::vector<std::string> screens;
    for (const bool after : {false, true}) {
        SCOPED_TRACE(after ? "after the command" : "before it");
        const fs::path home = folder.Path() / (after ? "after" : "before");
        std::vector<std::string> arguments = options(home);
        arguments.insert(after ? arguments.begin() : arguments.end(), command.begin(), command.end());
        const Posix::ProcessResult run = RunIn(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        std::string screen = run.output + "\n" + run.errors;
        for (std::size_t at; (at = screen.find(home.string())) != std::string::npos;)
            screen.replace(at, home.string().size(), "H");
        screens.push_back(screen);
        // The options did their part: the folder, the port, the developer lines.
        EXPECT_NE(ks6test::FileBytes(home / "Log/qmhost.log").find("outcome: done (exit status 0)"), std::string::npos);
        EXPECT_NE(run.errors.find("qmhost: --port COM3=" + missing + ": "), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("handshake: "), std::string::npos) << run.output;
    }
    EXPECT_EQ(screens[0], screens[1]);

    for (const std::string locale : {"LC_ALL=C", kGerman}) {
        const Posix::ProcessResult help = RunIn(folder.Path(), {"click", "--help"}, locale);
        EXPECT_NE(help.output.find(locale == kGerman
                                       ? "Die Optionen von qmhost (qmhost --help) dürfen vor oder nach dem Befehl "
                                         "stehen."
                                       : "qmhost's options (qmhost --help) may stand before the command or after it."),
                  std::string::npos)
            << help.output;
    }
}

// Every row of the help's options and commands has its text in one column, counted in
// characters: "--port COMn=GERÄT" once stood a column short under German.
TEST(QmHostCommandLine, TheHelpsRowsAlignUnderEveryLocale) {
    // A line as its characters, each a UTF-8 sequence.
    const auto characters = [](const std::string& line) {
        std::vector<std::string> all;
        for (const char c : line)
            if ((c & 0xC0) == 0x80 && !all.empty())
                all.back() += c;
            else
                all.emplace_back(1, c);
        return all;
    };
    for (const std::string locale : {"LC_ALL=C", kGerman}) {
        SCOPED_TRACE(locale);
        ks6test::TempFolder folder("qmhost-help-");
        const Posix::ProcessResult help = RunIn(folder.Path(), {"--help"}, locale);
        ASSERT_EQ(help.exitCode, 0);
        std::vector<std::string> lines;
        std::istringstream text(help.output);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        // The column of the first row's text: "  -h,--help                   print this help and exit".
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& line) { return line.starts_with("  -h,--help "); });
        ASSERT_NE(first, lines.end()) << help.output;
        const std::size_t column = first->find_first_not_of(' ', std::string("  -h,--help").size());
        int rows = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // An option's or a command's row; a name too long for the column has its text below.
            const std::string& line = lines[i];
            if (!line.starts_with("  ") || line.size() < 3 || line[2] == ' ' || std::isdigit(line[2])) continue;
            if (i + 1 < lines.size() && lines[i + 1].starts_with(std::string(column, ' '))) continue;
            const std::vector<std::string> row = characters(line);
            ASSERT_GT(row.size(), column) << line;
            EXPECT_TRUE(row[column - 1] == " " && row[column] != " ") << line;
            ++rows;
        }
        EXPECT_GE(rows, 8) << help.output;
        EXPECT_NE(help.output.find(locale == kGerman ? "  --port COMn=GERÄT ... " : "  --port COMn=DEVICE ... "),
                  std::string::npos);
    }
}

// qmhost run as RunIn runs it, with the variables given, as an account for whom file permissions
// hold (ks6test::AsUser): root gives up the rights that let it past them and its other groups.
Posix::ProcessResult RunAsUserIn(const fs::path& folder, const std::vector<std::string>& arguments,
                                 const std::string& variables) {
    std::string command = "cd '" + folder.string() + "' && exec env " + variables;
    std::vector<std::string> runner = ks6test::AsUser();
    if (!runner.empty()) runner.push_back("--clear-groups");
    for (const std::string& part : runner) command += " '" + part + "'";
    command += " '" + kBin + "/qmhost'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return Posix::RunProcess("/bin/sh", {"-c", command}, "", kHangLimit);
}

// Whether this machine lists its tty drivers: without the list every character device counts as a
// serial line, /dev/null too.
bool TtyDriversListed() { return std::ifstream("/proc/tty/drivers").peek() != EOF; }

// A port given twice (its name in any letter case) is a usage error that names both arguments as
// given, whichever comes first and wherever they stand: nothing is made, no port is searched.
TEST(QmHostCommandLine, APortGivenTwiceIsAUsageErrorNamingBoth) {
    Posix::PseudoTerminal line;
    const std::string sim = line.DevicePath();
    const struct {
        const char* locale;
        std::vector<std::string> ports;  // the values of --port, in order
        std::string says;
    } cases[] = {
        {"LC_ALL=C",
         {"COM3=/dev/null", "com3=" + sim},
         "--port COM3=/dev/null and --port com3=" + sim + " name the same port: give each port once."},
        {kGerman,
         {"COM3=" + sim, "COM3=/dev/null"},
         "--port COM3=" + sim +
             " und --port COM3=/dev/null nennen dieselbe Schnittstelle: Geben Sie jede "
             "Schnittstelle nur einmal an."},
        {"LC_ALL=C",
         {"COM256=" + sim, "COM4=/dev/zero", "Com256=/dev/null"},
         "--port COM256=" + sim + " and --port Com256=/dev/null name the same port: give each port once."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ks6test::TempFolder folder("qmhost-twice-");
        std::vector<std::string> arguments{"--home", (folder.Path() / "home").string(), "import"};
        for (const std::string& port : c.ports) arguments.insert(arguments.end(), {"--port", port});
        const Posix::ProcessResult run = RunIn(folder.Path(), arguments, c.locale);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.errors.starts_with("qmhost: " + c.says + "\n\n")) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{});
    }
}

// A mapping the add-in will not search is named at the start, in the locale's language, on standard
// error and in qmhost's log, with why: a device that is not there, something that is no serial device
// (a named pipe, a folder, a plain file, a link to a folder, /dev/null behind a link), one that cannot
// be reached (a link in a loop, a folder on the way that may not be searched), or a port beyond those
// the settings search ("Max. ports number", here 9), with what to change. A serial line behind a
// link is not named and is searched.
TEST(QmHostCommandLine, APortTheAddInWillNotSearchIsNamedAtStartWithWhy) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::PseudoTerminal line, beyond;
    const std::string fifo = home / "tty-fifo", folderLink = home / "tty-folder-link", missing = home / "no-such-tty",
                      folder = home / "tty-folder", file = home / "tty-file", nullLink = home / "tty-null-link",
                      loop = home / "tty-loop", shut = home / "shut/tty", lineLink = home / "tty-line";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    fs::create_directory(folder);
    fs::create_directory_symlink(folder, folderLink);
    std::ofstream(file) << "no device";
    fs::create_symlink("/dev/null", nullLink);
    fs::create_symlink(loop, loop);
    fs::create_directory(home.Path() / "shut");
    line.LinkTo(lineLink);
    fs::create_directories(home.Path() / "UserData/Ini");
    const std::string settings = home.Path() / "UserData/Ini/ks6addin.ini";
    std::ofstream(settings, std::ios::binary) << "[COMMUNICATION]\r\nMax. ports number=9\r\n";
    const bool devNull = TtyDriversListed(), asUser = ks6test::CanRunAsUser();
    // COM1 to COM8 and COM10; COM9, the serial line, is searched.
    const std::string named[] = {fifo, folderLink, missing, folder, file, nullLink, loop, shut, beyond.DevicePath()};
    const std::string loopEnglish = "A symbolic link on the path leads round in a loop, never to a file.",
                      loopGerman = "Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei.";
    const struct {
        const char* locale;
        std::vector<std::string> says;  // for each named
        const char* outcome;
    } cases[] = {
        {"LC_ALL=C",
         {fifo + " is a named pipe, not a serial device, so the add-in will not find COM1.",
          folderLink + " is a folder, not a serial device, so the add-in will not find COM2.",
          "there is no device " + missing + ", so the add-in will not find COM3.",
          folder + " is a folder, not a serial device, so the add-in will not find COM4.",
          file + " is a plain file, not a serial device, so the add-in will not find COM5.",
          nullLink + " is a device of another kind, not a serial device, so the add-in will not find COM6.",
          "the device " + loop + " cannot be reached: " + loopEnglish + " So the add-in will not find COM7.",
          "the device " + shut + " cannot be reached: Access is denied. So the add-in will not find COM8.",
          "the add-in searches COM1 to COM9 only, so it will not find COM10. Use a port from COM1 to COM9, or raise "
          "\"Max. ports number\" (at most 256) in the section [COMMUNICATION] of " +
              settings + "."},
         "outcome: no instrument found (exit status 3)"},
        {kGerman,
         {fifo + " ist eine benannte Pipe, kein serielles Gerät. Das AddIn findet COM1 deshalb nicht.",
          folderLink + " ist ein Ordner, kein serielles Gerät. Das AddIn findet COM2 deshalb nicht.",
          "Das Gerät " + missing + " gibt es nicht. Das AddIn findet COM3 deshalb nicht.",
          folder + " ist ein Ordner, kein serielles Gerät. Das AddIn findet COM4 deshalb nicht.",
          file + " ist eine gewöhnliche Datei, kein serielles Gerät. Das AddIn findet COM5 deshalb nicht.",
          nullLink + " ist ein Gerät anderer Art, kein serielles Gerät. Das AddIn findet COM6 deshalb nicht.",
          "Das Gerät " + loop + " ist nicht erreichbar: " + loopGerman + " Das AddIn findet COM7 deshalb nicht.",
          "Das Gerät " + shut + " ist nicht erreichbar: Zugriff verweigert. Das AddIn findet COM8 deshalb nicht.",
          "Das AddIn sucht nur an den Schnittstellen COM1 bis COM9 und findet COM10 deshalb nicht. Geben Sie eine "
          "Schnittstelle von COM1 bis COM9 an oder erhöhen Sie „Max. ports number“ (höchstens 256) im Abschnitt "
          "[COMMUNICATION] von " +
              settings + "."},
         "Ergebnis: kein Messgerät gefunden (Exit-Status 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        fs::remove(home.Path() / "Log/qmhost.log");
        std::vector<std::string> arguments{"--home", home.Path().string(), "--unattended", "import"};
        for (std::size_t i = 0; i < std::size(named); ++i)
            arguments.insert(arguments.end(), {"--port", (i == 2 ? "com" : "COM") + std::to_string(i < 8 ? i + 1 : 10) +
                                                             "=" + named[i]});
        arguments.insert(arguments.end(), {"--port", "COM9=" + lineLink});
        fs::permissions(home.Path() / "shut", fs::perms::owner_read | fs::perms::owner_write);
        const Posix::ProcessResult run =
            asUser ? RunAsUserIn(home.Path(), arguments, c.locale) : RunIn(home.Path(), arguments, c.locale);
        fs::permissions(home.Path() / "shut", fs::perms::owner_all);
        EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
        EXPECT_NE(run.output.find(c.outcome), std::string::npos) << run.output;
        const std::string log = ks6test::FileBytes(home.Path() / "Log/qmhost.log");
        for (std::size_t i = 0; i < std::size(named); ++i) {
            const std::string port = "COM" + std::to_string(i < 8 ? i + 1 : 10);
            if ((i == 5 && !devNull) || (i == 7 && !asUser)) continue;
            SCOPED_TRACE(port);
            const std::string message = "qmhost: --port " + port + "=" + named[i] + ": " + c.says[i];
            EXPECT_NE(run.errors.find(message + "\n"), std::string::npos) << run.errors;
            EXPECT_NE(log.find(message + "\n"), std::string::npos) << log;
            EXPECT_EQ(run.output.find("Suche Messgerät an COM " + port.substr(3) + "\n"), std::string::npos)
                << run.output;
        }
        EXPECT_NE(run.output.find("Suche Messgerät an COM 9\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.errors.find("--port COM9="), std::string::npos) << run.errors;
        EXPECT_EQ(run.output.find("handshake: "), std::string::npos) << "no developer line without --verbose";
    }
}

// A device this account may not open is named at the start with the cause and who may open it: its
// group, with how to join it, where the group may read and write it; else its owner, where the owner
// may, or that only root may, each with how to let the group dialout open it and join that group; and
// where the device is this account's own, with how to give the account its rights back (the device's name
// quoted for the shell where it has a blank). The add-in still tries it: the search shows it, the
// traffic log says "existent - busy", and no instrument is found (status 3). Root runs qmhost without the rights that
// let it past file permissions and without its other groups, the pseudo-terminals of others given to nobody; an
// ordinary account shows its own.
TEST(QmHostCommandLine, ADeviceThisAccountMayNotOpenIsNamedAtStartWithWhoMay) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "needs setpriv to run qmhost as root without its rights";
    const bool root = ::geteuid() == 0;
    // getgrnam answers in one buffer: each group's number is taken before the next is looked up.
    const group* found = ::getgrnam("dialout");
    const gid_t dialout = found ? found->gr_gid : 0;
    found = ::getgrnam("tty");
    const gid_t tty = found ? found->gr_gid : 0;
    const passwd* nobody = ::getpwuid(65534);
    const std::string others = nobody ? nobody->pw_name : "65534";
    // COM3 this account's own, without permissions; as root also COM4 of the group dialout, COM5 of
    // nobody's and COM6 of nobody's without permissions.
    Posix::PseudoTerminal own, shared, othersOwn, rootOnly;
    ASSERT_EQ(::chmod(own.DevicePath().c_str(), 0), 0);
    // COM3 by a name with a blank: the command that gives the rights back quotes it for the shell.
    ks6test::TempFolder links("qmhost-links-");
    const std::string ownPort = links / "own port";
    own.LinkTo(ownPort);
    const bool groups = root && dialout && tty;
    if (groups) {
        ASSERT_EQ(::chown(shared.DevicePath().c_str(), 65534, dialout), 0);
        ASSERT_EQ(::chmod(shared.DevicePath().c_str(), 0660), 0);
        ASSERT_EQ(::chown(othersOwn.DevicePath().c_str(), 65534, tty), 0);
        ASSERT_EQ(::chmod(othersOwn.DevicePath().c_str(), 0620), 0);
        ASSERT_EQ(::chown(rootOnly.DevicePath().c_str(), 65534, tty), 0);
        ASSERT_EQ(::chmod(rootOnly.DevicePath().c_str(), 0), 0);
    }
    // The account as the commands name it, and what lets the group dialout open a device of the group tty.
    const passwd* me = ::getpwuid(::geteuid());
    const std::string account = me ? me->pw_name : std::to_string(::geteuid());
    const auto give = [](const std::string& device) {
        return "sudo chgrp dialout " + device + " && sudo chmod g+rw " + device;
    };
    const struct {
        const char* locale;
        std::string own, shared, othersOwn, rootOnly;  // what COM3, COM4, COM5 and COM6 are named with
        const char* outcome;
    } cases[] = {
        {"LC_ALL=C",
         "this account may not open the device: Access is denied. So the add-in cannot use COM3. The device is this "
         "account's: give the account its rights to it back with \"chmod u+rw '" +
             ownPort + "'\".",
         "this account may not open the device: Access is denied. So the add-in cannot use COM4. The group "
         "dialout may open the device: join it with \"sudo adduser " +
             account + " dialout\", then log in again.",
         "this account may not open the device: Access is denied. So the add-in cannot use COM5. Only its owner " +
             others + " may open the device. Let the group dialout open it with \"" + give(othersOwn.DevicePath()) +
             "\", and join the group with \"sudo adduser " + account + " dialout\", then log in again.",
         "this account may not open the device: Access is denied. So the add-in cannot use COM6. Its permissions let "
         "only root read and write the device. Let the group dialout open it with \"" +
             give(rootOnly.DevicePath()) + "\", and join the group with \"sudo adduser " + account +
             " dialout\", then log in again.",
         "outcome: no instrument found (exit status 3)"},
        {kGerman,
         "Dieses Konto darf das Gerät nicht öffnen: Zugriff verweigert. Das AddIn kann COM3 deshalb nicht nutzen. "
         "Das Gerät gehört diesem Konto: Geben Sie dem Konto mit „chmod u+rw '" +
             ownPort + "'“ seine Rechte daran zurück.",
         "Dieses Konto darf das Gerät nicht öffnen: Zugriff verweigert. Das AddIn kann COM4 deshalb nicht nutzen. Die "
         "Gruppe dialout darf das Gerät öffnen: Nehmen Sie dieses Konto mit „sudo adduser " +
             account + " dialout“ in die Gruppe auf, und melden Sie sich danach neu an.",
         "Dieses Konto darf das Gerät nicht öffnen: Zugriff verweigert. Das AddIn kann COM5 deshalb nicht nutzen. "
         "Öffnen darf das Gerät nur sein Eigentümer " +
             others + ". Erlauben Sie der Gruppe dialout mit „" + give(othersOwn.DevicePath()) +
             "“, das Gerät zu öffnen, nehmen Sie dieses Konto mit „sudo adduser " + account +
             " dialout“ in die Gruppe auf, und melden Sie sich danach neu an.",
         "Dieses Konto darf das Gerät nicht öffnen: Zugriff verweigert. Das AddIn kann COM6 deshalb nicht nutzen. Die "
         "Zugriffsrechte des Geräts erlauben nur root das Lesen und Schreiben. Erlauben Sie der Gruppe dialout mit „" +
             give(rootOnly.DevicePath()) + "“, das Gerät zu öffnen, nehmen Sie dieses Konto mit „sudo adduser " +
             account + " dialout“ in die Gruppe auf, und melden Sie sich danach neu an.",
         "Ergebnis: kein Messgerät gefunden (Exit-Status 3)"},
    };
    // No device of the machine.
    ks6test::TempFolder machine("qmhost-no-machine-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ks6test::TempFolder home("qmhost-denied-");
        std::vector<std::string> arguments{"--home",          home.Native(),  "--port",
                                           "COM3=" + ownPort, "--unattended", "import"};
        if (groups)
            arguments.insert(arguments.end(),
                             {"--port", "COM4=" + shared.DevicePath(), "--port", "COM5=" + othersOwn.DevicePath(),
                              "--port", "COM6=" + rootOnly.DevicePath()});
        const Posix::ProcessResult run =
            RunAsUserIn(home.Path(), arguments, std::string(c.locale) + " KS6_DEVICE_ROOT='" + machine.Native() + "'");
        EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
        EXPECT_NE(run.output.find(c.outcome), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Suche Messgerät an COM 3\n"), std::string::npos) << run.output;
        const std::string log = ks6test::FileBytes(home.Path() / "Log/qmhost.log");
        std::vector<std::string> named{"COM3=" + ownPort + ": " + c.own};
        if (groups) {
            named.push_back("COM4=" + shared.DevicePath() + ": " + c.shared);
            named.push_back("COM5=" + othersOwn.DevicePath() + ": " + c.othersOwn);
            named.push_back("COM6=" + rootOnly.DevicePath() + ": " + c.rootOnly);
        }
        for (const std::string& port : named) {
            const std::string message = "qmhost: --port " + port + "\n";
            EXPECT_NE(run.errors.find(message), std::string::npos) << run.errors;
            EXPECT_NE(log.find(message), std::string::npos) << log;
        }
        const std::string traffic = ks6test::FileBytes(home.Path() / "UserData/Log/ks6addin.log");
        const std::size_t port = traffic.find("Port: COM3 (");
        ASSERT_NE(port, std::string::npos) << traffic;
        const std::string line = traffic.substr(port, traffic.find('\n', port) - port);
        EXPECT_NE(line.find(" - existent - "), std::string::npos) << line;
        EXPECT_NE(line.find("busy"), std::string::npos) << line;
    }
}

// Where the add-in's options have it search one port alone ("Used port=2": COM3), every other
// --port is named at the start, with why and what to change; where that port is not there (COM5),
// the add-in searches them all, and none is named.
TEST(QmHostCommandLine, APortBesideTheOneTheOptionsSearchAloneIsNamedAtStart) {
    Posix::PseudoTerminal third, fourth;
    ks6test::TempFolder machine("qmhost-no-machine-");
    const struct {
        const char* locale;
        const char* usedPort;
        std::string says;  // of COM4, empty for nothing
        std::vector<const char*> searched;
    } cases[] = {
        {"LC_ALL=C",
         "2",
         "the add-in's options make it search COM3 only, so it will not find COM4. Give the device as COM3, or "
         "choose COM4 or the automatic search in the options (\"qmhost --port COM4=DEVICE click 205\").",
         {"COM 3"}},
        {kGerman,
         "2",
         "Laut seinen Optionen sucht das AddIn nur an COM3 und findet COM4 deshalb nicht. Geben Sie das Gerät als "
         "COM3 an oder wählen Sie in den Optionen COM4 oder die automatische Suche („qmhost --port COM4=GERÄT "
         "click 205“).",
         {"COM 3"}},
        {"LC_ALL=C", "4", "", {"COM 3", "COM 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ", Used port=" + c.usedPort);
        ks6test::TempFolder home("qmhost-used-port-");
        fs::create_directories(home / "UserData/Ini");
        std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary)
            << "[COMMUNICATION]\r\nUsed port=" << c.usedPort << "\r\n";
        const Posix::ProcessResult run = RunIn(home.Path(),
                                               {"--home", home.Native(), "--port", "COM3=" + third.DevicePath(),
                                                "--port", "COM4=" + fourth.DevicePath(), "--unattended", "import"},
                                               std::string(c.locale) + " KS6_DEVICE_ROOT='" + machine.Native() + "'");
        EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
        EXPECT_EQ(run.errors,
                  c.says.empty() ? "" : "qmhost: --port COM4=" + fourth.DevicePath() + ": " + c.says + "\n");
        for (const char* port : {"COM 3", "COM 4"})
            EXPECT_EQ(run.output.find(std::string("Suche Messgerät an ") + port + "\n") != std::string::npos,
                      std::find(c.searched.begin(), c.searched.end(), std::string(port)) != c.searched.end())
                << port << "\n"
                << run.output;
    }
}

// A device of the machine (listed under KS6_DEVICE_ROOT: a USB serial line, here a pseudo-terminal
// of this account's own without permissions) that this account may not open is named where the
// command searches for the instrument and the search tries it, once: not at a start without a
// command, nor on a click of the menu, nor where the settings search another port alone ("Used
// port=2": COM3).
TEST(QmHostCommandLine, AMachineDeviceThisAccountMayNotOpenIsNamedWhereTheSearchTriesIt) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "needs setpriv to run qmhost as root without its rights";
    ks6test::TempFolder machine("qmhost-machine-");
    Posix::PseudoTerminal denied, other;
    ASSERT_EQ(::chmod(denied.DevicePath().c_str(), 0), 0);
    fs::create_directories(machine / "sys/class/tty/ttyUSB0/device");
    fs::create_directories(machine / "dev");
    denied.LinkTo(machine / "dev/ttyUSB0");
    const std::string device = machine / "dev/ttyUSB0";
    const std::string message = "qmhost: COM1 (" + device +
                                "): this account may not open the device: Access is denied. So the add-in cannot use "
                                "COM1. The device is this account's: give the account its rights to it back with "
                                "\"chmod u+rw " +
                                device + "\".\n";
    const struct {
        const char* label;
        std::vector<std::string> command;
        const char* settings;
        bool named;
    } cases[] = {
        {"a start", {}, "", false},
        {"click 200", {"click", "200"}, "", false},
        {"click 201", {"click", "201"}, "", false},
        {"import, COM3 alone", {"import"}, "[COMMUNICATION]\r\nUsed port=2\r\n", false},
        {"import", {"import"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder home("qmhost-machine-home-");
        fs::create_directories(home / "UserData/Ini");
        std::ofstream(home / "UserData/Ini/ks6addin.ini", std::ios::binary) << c.settings;
        std::vector<std::string> arguments{"--home", home.Native(), "--port", "COM3=" + other.DevicePath(),
                                           "--unattended"};
        arguments.insert(arguments.end(), c.command.begin(), c.command.end());
        const Posix::ProcessResult run =
            RunAsUserIn(home.Path(), arguments, "LC_ALL=C KS6_DEVICE_ROOT='" + machine.Native() + "'");
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.errors, c.named ? message : "");
        EXPECT_EQ(ks6test::FileBytes(home / "Log/qmhost.log").find(message) != std::string::npos, c.named);
        EXPECT_EQ(run.output.find("Suche Messgerät an COM 1\n") != std::string::npos, c.named) << run.output;
    }
}

// A device that another program holds by the lock the add-in's open takes (flock; here this test
// holds it) is named with that program and its process number and what to do: as a --port at the
// start (the simulator's line, where an instrument answers), as a device of the machine where the
// search tries it. The add-in still tries both: the traffic log says "existent - busy", and no
// instrument is found (status 3).
TEST(QmHostCommandLine, ADeviceAnotherProgramHoldsIsNamedWithThatProgram) {
    Posix::BackgroundProcess instrument(kBin + "/ks6sim", {kStore, "--baud", "0"});
    std::string line;
    ASSERT_TRUE(instrument.ReadLine(line, kHangLimit)) << "ks6sim did not start";
    ks6test::TempFolder machine("qmhost-machine-");
    Posix::PseudoTerminal usb;
    fs::create_directories(machine / "sys/class/tty/ttyUSB0/device");
    fs::create_directories(machine / "dev");
    usb.LinkTo(machine / "dev/ttyUSB0");
    const std::string adapter = machine / "dev/ttyUSB0";
    const ks6test::HeldLock lineHeld(line), adapterHeld(adapter);
    std::string name;
    std::getline(std::ifstream("/proc/self/comm"), name);
    const std::string holder = name + ", process " + std::to_string(::getpid()),
                      halter = name + ", Prozess " + std::to_string(::getpid());
    const struct {
        const char* locale;
        std::string errors;
        const char* outcome;
    } cases[] = {
        {"LC_ALL=C",
         "qmhost: --port COM3=" + line + ": another program (" + holder +
             ") holds the device, so the add-in cannot use COM3 now. End that program, or wait until it is done.\n"
             "qmhost: COM1 (" +
             adapter + "): another program (" + holder +
             ") holds the device, so the add-in cannot use COM1 now. End that program, or wait until it is done.\n",
         "outcome: no instrument found (exit status 3)"},
        {kGerman,
         "qmhost: --port COM3=" + line + ": Ein anderes Programm (" + halter +
             ") belegt das Gerät. Das AddIn kann COM3 deshalb zurzeit nicht nutzen. Beenden Sie dieses Programm oder "
             "warten Sie, bis es fertig ist.\nqmhost: COM1 (" +
             adapter + "): Ein anderes Programm (" + halter +
             ") belegt das Gerät. Das AddIn kann COM1 deshalb zurzeit nicht nutzen. Beenden Sie dieses Programm oder "
             "warten Sie, bis es fertig ist.\n",
         "Ergebnis: kein Messgerät gefunden (Exit-Status 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ks6test::TempFolder home("qmhost-held-");
        const Posix::ProcessResult run =
            RunIn(home.Path(), {"--home", home.Native(), "--port", "COM3=" + line, "--unattended", "import"},
                  std::string(c.locale) + " KS6_DEVICE_ROOT='" + machine.Native() + "'");
        EXPECT_EQ(run.exitCode, 3) << run.output << run.errors;
        EXPECT_NE(run.output.find(c.outcome), std::string::npos) << run.output;
        EXPECT_EQ(run.errors, c.errors);
        const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
        std::istringstream lines(c.errors);
        for (std::string said; std::getline(lines, said);)
            EXPECT_NE(log.find(said + "\n"), std::string::npos) << said << "\n" << log;
        const std::string traffic = ks6test::FileBytes(home / "UserData/Log/ks6addin.log");
        for (const char* port : {"COM1", "COM3"}) {
            SCOPED_TRACE(port);
            EXPECT_NE(run.output.find(std::string("Suche Messgerät an COM ") + (port + 3) + "\n"), std::string::npos)
                << run.output;
            const std::size_t at = traffic.find(std::string("Port: ") + port + " (");
            ASSERT_NE(at, std::string::npos) << traffic;
            const std::string said = traffic.substr(at, traffic.find('\n', at) - at);
            EXPECT_NE(said.find(" - existent - "), std::string::npos) << said;
            EXPECT_NE(said.find("busy"), std::string::npos) << said;
        }
    }
}

// Without --home the data folder is $XDG_DATA_HOME/qmhost, else ~/.local/share/qmhost (an empty or
// relative XDG_DATA_HOME counts as unset); nothing is made in the other, nor where qmhost started.
TEST(QmHostCommandLine, TheDataFolderIsUnderXdgDataHomeElseUnderTheHomeFolder) {
    ks6test::TempFolder root("qmhost-data-home-");
    const fs::path data = root.Path() / "data", home = root.Path() / "home", start = root.Path() / "start";
    fs::create_directories(start);
    const struct {
        std::string environment;
        fs::path folder, other;
    } cases[] = {
        {"HOME='" + home.string() + "' XDG_DATA_HOME='" + data.string() + "'", data / "qmhost", home},
        {"HOME='" + home.string() + "' XDG_DATA_HOME=", home / ".local/share/qmhost", data},
        {"HOME='" + home.string() + "' XDG_DATA_HOME=data", home / ".local/share/qmhost", data},
        {"-u HOME XDG_DATA_HOME='" + data.string() + "'", data / "qmhost", home},
        {"HOME= XDG_DATA_HOME='" + data.string() + "'", data / "qmhost", home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        fs::remove_all(data);
        fs::remove_all(home);
        const Posix::ProcessResult run = RunIn(start, {"--unattended", "click", "200"}, c.environment);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(ks6test::FileBytes(c.folder / "Log/qmhost.log").find("outcome: done (exit status 0)"),
                  std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(c.folder / "Database/qmhost.db"));
        EXPECT_FALSE(fs::exists(c.other));
        EXPECT_TRUE(fs::is_empty(start));
    }
}

// With neither XDG_DATA_HOME nor HOME the home folder is the account's in the password database,
// as the help shows (read only: the run would write into the real home folder).
TEST(QmHostCommandLine, WithoutHomeTheDataFolderIsUnderTheAccountsHomeFolder) {
    const passwd* account = ::getpwuid(::getuid());
    if (!account || !account->pw_dir || account->pw_dir[0] != '/') GTEST_SKIP() << "this account has no home folder";
    ks6test::TempFolder start("qmhost-account-");
    const Posix::ProcessResult help = RunIn(start.Path(), {"--help"}, "-u HOME -u XDG_DATA_HOME");
    EXPECT_EQ(help.exitCode, 0) << help.errors;
    const std::string database = std::string(account->pw_dir) + "/.local/share/qmhost/Database/qmhost.db";
    EXPECT_NE(help.output.find("(here: " + database + ")"), std::string::npos) << help.output;
}

// The root as the home folder or as XDG_DATA_HOME, or a folder that ends with a slash, shows no
// doubled slash in the data folder's path (read only: the help names it).
TEST(QmHostCommandLine, TheDataFolderShowsNoDoubledSlash) {
    ks6test::TempFolder start("qmhost-root-home-");
    for (const auto& [environment, folder] :
         {std::pair{"-u XDG_DATA_HOME HOME=/", "/.local/share/qmhost"}, std::pair{"XDG_DATA_HOME=/", "/qmhost"},
          std::pair{"HOME=/ XDG_DATA_HOME=/srv/data//", "/srv/data/qmhost"}}) {
        SCOPED_TRACE(environment);
        const Posix::ProcessResult help = RunIn(start.Path(), {"--help"}, environment);
        EXPECT_EQ(help.exitCode, 0) << help.errors;
        EXPECT_NE(help.output.find(std::string("(here: ") + folder + "/Database/qmhost.db)"), std::string::npos)
            << help.output;
    }
    EXPECT_TRUE(fs::is_empty(start.Path()));
}

// An account without a home folder and no HOME (or one that is empty or relative, which would
// put the data folder under the folder qmhost runs in) leave qmhost no data folder: it is refused
// as a usage error that asks for --home, nothing is made anywhere, and the help says so in a
// sentence of its own.
TEST(QmHostCommandLine, WithoutAnyHomeFolderTheDataFolderIsAskedFor) {
    // A user number without an entry in the password database.
    uid_t stranger = 54321;
    while (::getpwuid(stranger)) ++stranger;
    const ks6test::OtherAccount account(stranger);
    if (!account.Possible()) GTEST_SKIP() << account.Impossible();
    ks6test::TempFolder start("qmhost-no-home-");
    fs::permissions(start.Path(), fs::perms::all);
    const auto run = [&](const std::string& environment, const std::string& argument) {
        const std::string command = "cd '" + start.Native() + "' && exec env -u XDG_DATA_HOME " + environment + " " +
                                    account.ShellPrefix() + "'" + account.Bin() + "/qmhost' " + argument;
        return Posix::RunProcess("/bin/sh", {"-c", command}, "", kHangLimit);
    };
    const std::string english =
        "no data folder: HOME is not set, empty or not an absolute path, and the account has no home folder; name "
        "one with --home";
    const std::string german =
        "kein Datenordner: HOME ist nicht gesetzt, leer oder kein absoluter Pfad, und das Konto hat kein "
        "Home-Verzeichnis; geben Sie mit --home einen Datenordner an";
    const struct {
        std::string environment;
        bool german;
    } cases[] = {
        {"-u HOME LC_ALL=C", false},
        {"HOME= " + std::string(kGerman), true},
        {"HOME=. LC_ALL=C", false},
        {"HOME=home " + std::string(kGerman), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const Posix::ProcessResult click = run(c.environment, "click 201");
        EXPECT_EQ(click.exitCode, 2) << click.errors;
        EXPECT_EQ(click.errors.substr(0, click.errors.find('\n')), "qmhost: " + (c.german ? german : english) + ".")
            << click.errors;
        EXPECT_EQ(click.output, "");
        EXPECT_TRUE(fs::is_empty(start.Path()));
        const Posix::ProcessResult help = run(c.environment, "--help");
        EXPECT_EQ(help.exitCode, 0) << help.errors;
        const std::string sentence =
            c.german ? "Die Host-Datenbank ist <home>/Database/qmhost.db, beim ersten Gebrauch angelegt und gefüllt; "
                       "lesen Sie sie mit der sqlite3-Shell. Hier hat qmhost keinen Datenordner: HOME ist nicht "
                       "gesetzt, leer oder kein absoluter Pfad, und das Konto hat kein Home-Verzeichnis; geben Sie "
                       "mit --home einen Datenordner an.\n"
                     : "The host database is <home>/Database/qmhost.db, made and seeded on first use; read it with "
                       "the sqlite3 shell. Here qmhost has no data folder: HOME is not set, empty or not an absolute "
                       "path, and the account has no home folder; name one with --home.\n";
        EXPECT_NE(help.output.find(sentence), std::string::npos) << help.output;
        EXPECT_TRUE(fs::is_empty(start.Path()));
    }
}

// An account whose home folder in the password database cannot be made (nobody's /nonexistent),
// with HOME not set, empty or relative: the line that names the folder says that the account's home
// folder stood in for HOME and asks for --home. Nothing is made.
TEST(QmHostCommandLine, AnAccountsHomeFolderThatCannotBeMadeIsToldAsTakenForHome) {
    const passwd* entry = ::getpwnam("nobody");
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/' || fs::exists(entry->pw_dir))
        GTEST_SKIP() << "needs the account nobody with a home folder that does not exist";
    const std::string accountHome = entry->pw_dir;
    const ks6test::OtherAccount nobody(entry->pw_uid);
    if (!nobody.Possible()) GTEST_SKIP() << nobody.Impossible();
    ks6test::TempFolder start("qmhost-account-home-");
    fs::permissions(start.Path(), fs::perms::all);
    const std::string folder = accountHome + "/.local/share/qmhost";
    const struct {
        std::string environment;
        std::string line;
    } cases[] = {
        {"-u HOME LC_ALL=C",
         "qmhost: cannot make the data folder " + folder + ": Access is denied. The folder lies in " + accountHome +
             ", the account's home folder in the password database, as HOME is not set, empty or not an absolute "
             "path; name a data folder with --home."},
        {"HOME=home " + std::string(kGerman),
         "qmhost: der Datenordner " + folder + " lässt sich nicht anlegen: Zugriff verweigert. Der Ordner liegt in " +
             accountHome +
             ", dem Home-Verzeichnis des Kontos laut Passwortdatenbank, weil HOME nicht gesetzt, leer oder kein "
             "absoluter Pfad ist. Geben Sie mit --home einen Datenordner an."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const std::string command = "cd '" + start.Native() + "' && exec env -u XDG_DATA_HOME " + c.environment + " " +
                                    nobody.ShellPrefix() + "'" + nobody.Bin() + "/qmhost' click 200";
        const Posix::ProcessResult run = Posix::RunProcess("/bin/sh", {"-c", command}, "", kHangLimit);
        EXPECT_EQ(run.exitCode, 1) << run.errors;
        EXPECT_EQ(run.errors, c.line + "\n");
        EXPECT_FALSE(fs::exists(accountHome));
        EXPECT_TRUE(fs::is_empty(start.Path()));
    }
}

// Without USER and LOGNAME (cron, env -i) the login of the desktop folder, where the support
// package goes, is the account's name in the password database.
TEST(QmHostCommandLine, WithoutUserAndLognameTheDesktopIsUnderTheAccountsLogin) {
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_name) GTEST_SKIP() << "this account has no entry in the password database";
    const std::string login = entry->pw_name;
    ks6test::TempFolder folder("qmhost-login-");
    const fs::path home = folder.Path() / "home";
    const Posix::ProcessResult run =
        RunIn(folder.Path(), {"--home", home.string(), "--unattended", "click", "200"}, "-u USER -u LOGNAME");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(fs::is_directory(home / "users" / login / "Desktop"));
    EXPECT_EQ(Entries(home / "users"), (std::vector<std::string>{(home / "users" / login).string(),
                                                                 (home / "users" / login / "Desktop").string()}));
}

// A USER that is no plain folder name leaves the login to the next name, LOGNAME or the password
// database: the desktop stays in the data folder's users/, where "../../../esc" once made esc/Desktop
// two folders above it, and a name too long for one folder once failed every start.
TEST(QmHostCommandLine, AUserThatIsNoPlainNameLeavesTheDesktopToTheNextName) {
    const passwd* entry = ::getpwuid(::getuid());
    if (!entry || !entry->pw_name) GTEST_SKIP() << "this account has no entry in the password database";
    const struct {
        std::string environment, login;
    } cases[] = {
        {"-u LOGNAME USER=../../../esc", entry->pw_name},
        {"LOGNAME=next USER=" + std::string(300, 'u'), "next"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        ks6test::TempFolder folder("qmhost-login-");
        const fs::path home = folder.Path() / "a" / "b" / "home";
        const Posix::ProcessResult run =
            RunIn(folder.Path(), {"--home", home.string(), "--unattended", "click", "200"}, c.environment);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.output.ends_with("outcome: done (exit status 0)\n")) << run.output;
        for (const std::string& made : Entries(folder.Path()))
            EXPECT_TRUE(made == (folder.Path() / "a").string() || made == (folder.Path() / "a" / "b").string() ||
                        made == home.string() || made.rfind(home.string() + "/", 0) == 0)
                << made;
        EXPECT_EQ(Entries(home / "users"), (std::vector<std::string>{(home / "users" / c.login).string(),
                                                                     (home / "users" / c.login / "Desktop").string()}));
    }
}

}  // namespace
