// What a start itself lacks, file descriptors or memory, is told as such wherever in the start it
// runs out: with what qmhost did then, the limit and how to raise it, never as a file or folder that
// the system cannot open.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/HomeFolder.h"
#include "host/Start.h"
#include "platform/posix/LogFile.h"
#include "platform/posix/MadeFiles.h"
#include "tests/common/FewDescriptors.h"
#include "tests/common/MemoryLimitSet.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

// At each place where a start opens something, no descriptor left: before the start (the data folder
// is made or opened first), once the data folder stands (its turn opens it), once a folder of its
// layout is made (the next is made through the folder it holds), as it writes Application.ini, its log
// or a copy of the add-in's files. The start ends failed, with a line that says what qmhost did and
// that no descriptor was left. Before, the line said "The system cannot open the file." after the
// folder or the file, and a log that could not be opened so did not end the start.
TEST(StartLacks, NoDescriptorLeftIsToldAsSuchWhereverTheStartRunsOut) {
    enum class EWhen { Before, FolderMade, FileMade };
    const struct {
        const char* label;
        EWhen when;
        const char* at;  // below the data folder H
        TUiLanguage language;
        const char* doing;  // H stands for the data folder
    } cases[] = {
        {"making the data folder", EWhen::Before, "", TUiLanguage::English, "made or opened the data folder H"},
        {"making the data folder, German", EWhen::Before, "", TUiLanguage::German,
         "den Datenordner H anlegte oder öffnete"},
        {"opening the data folder for its turn", EWhen::FolderMade, "", TUiLanguage::English,
         "opened the data folder H"},
        {"making a folder of the layout", EWhen::FolderMade, "/Bin", TUiLanguage::English,
         "made or opened the folder H/AddIns"},
        {"writing Application.ini", EWhen::FileMade, "/ProgramData/Product/Application.ini", TUiLanguage::English,
         "set up H/ProgramData/Product/Application.ini"},
        {"opening the log", EWhen::FileMade, "/Log/qmhost.log", TUiLanguage::English,
         "opened its log H/Log/qmhost.log"},
        {"copying the add-in's files", EWhen::FileMade, "/AddIns/Data/texts.ids", TUiLanguage::German,
         "die AddIn-Dateien nach H/AddIns/Data kopierte"},
    };
    // A start that gets through first: the undefined-behaviour sanitizer checks each dynamic type once,
    // with a descriptor of its own.
    {
        ks6test::TempFolder folder("qmhost-lacks-");
        std::ostringstream said, developer;
        Posix::CLogFile log;
        ASSERT_EQ(QMHost::Start({(folder.Path() / "home").string(), {}, (folder.Path() / "ks6addin.so").string(), {}},
                                {said, developer, log, nullptr})
                      .status,
                  0)
            << said.str();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-lacks-");
        const fs::path lib = folder.Path() / "build", home = folder.Path() / "home";
        fs::create_directories(lib / "Data");
        std::ofstream(lib / "Data/texts.ids") << "[IDS]\r\n100000001=neu\r\n";
        const std::string at = home.string() + c.at;
        ks6test::CFewDescriptors descriptors;
        const auto takeAt = [&](const std::string& path) {
            if (path == at && !descriptors.Took()) descriptors.TakeAll();
        };
        if (c.when == EWhen::FolderMade) Posix::Testing::SetFolderWatcher(takeAt);
        if (c.when == EWhen::FileMade) Posix::Testing::SetMakeFileWatcher(takeAt);
        if (c.when == EWhen::Before) descriptors.TakeAll();
        std::ostringstream said, developer;
        Posix::CLogFile log;
        const QMHost::CStarted started =
            QMHost::Start({home.string(), {}, (lib / "ks6addin.so").string(), {}}, {said, developer, log, nullptr});
        Posix::Testing::SetFolderWatcher(nullptr);
        Posix::Testing::SetMakeFileWatcher(nullptr);
        const bool took = descriptors.Took();
        descriptors.GiveBack();
        EXPECT_TRUE(took);
        EXPECT_EQ(started.status, 1);
        std::string doing = c.doing;
        for (std::size_t h; (h = doing.find(" H")) != std::string::npos;) doing.replace(h + 1, 1, home.string());
        const std::string limit = descriptors.Most();
        EXPECT_EQ(said.str(),
                  c.language == TUiLanguage::German
                      ? "qmhost: für qmhost war kein Dateideskriptor mehr frei, während qmhost " + doing +
                            ": Dieser Prozess darf höchstens " + limit +
                            " Dateien zugleich geöffnet haben (ulimit -n). qmhost hat deshalb abgebrochen. Erhöhen Sie "
                            "die Grenze in der Shell, die qmhost startet, etwa mit „ulimit -n 4096“, und starten Sie "
                            "qmhost erneut.\n"
                      : "qmhost: no file descriptor was left for qmhost as it " + doing +
                            ": this process may have at most " + limit +
                            " files open at once (ulimit -n). qmhost stopped; raise the limit in the shell that starts "
                            "it, e.g. with \"ulimit -n 4096\", and start qmhost again.\n");
    }
}

// SQLite finds no memory as the start opens the database: told as qmhost's own lack, not as the
// database's refusal ("SQLite result code 7"), and what the start made goes.
TEST(StartLacks, NoMemoryForTheDatabaseIsToldAsSuch) {
    ks6test::TempFolder folder("qmhost-lacks-");
    const fs::path home = folder.Path() / "home";
    std::ostringstream said, developer;
    Posix::CLogFile log;
    const sqlite3_int64 before = sqlite3_hard_heap_limit64(-1);
    sqlite3_hard_heap_limit64(1);
    const QMHost::CStarted started = QMHost::Start({home.string(), {}, (folder.Path() / "ks6addin.so").string(), {}},
                                                   {said, developer, log, nullptr});
    sqlite3_hard_heap_limit64(before);
    EXPECT_EQ(started.status, 1);
    const std::string database = (home / "Database/qmhost.db").string();
    EXPECT_EQ(said.str(), "qmhost: " + QMHost::OwnLackLine(ENOMEM, "opened the database " + database, "") + "\n");
    EXPECT_FALSE(fs::exists(home));
}

// A lack of memory under a limit of the process's own (ulimit -v, ulimit -d) is mended by raising the
// limit, not by closing other programs: the line names the limit and the command that raises it.
TEST(StartLacks, NoMemoryLeftUnderALimitOfItsOwnNamesTheLimit) {
    std::string english, german;
    {
        // Far above what the process takes: only the line is of interest.
        const MemoryLimitSet limit({"-d", 68719476736, Posix::CMemoryLimitFigures::kUnlimited});
        const auto line = [](TUiLanguage language) {
            const UiLanguageGuard guard(language);
            return QMHost::OwnLackLine(ENOMEM, "started the add-in (AAddIn.Init)", "das AddIn startete (AAddIn.Init)");
        };
        english = line(TUiLanguage::English);
        german = line(TUiLanguage::German);
    }
    EXPECT_EQ(english,
              "no memory was left for qmhost as it started the add-in (AAddIn.Init): this process may take at most "
              "68719476736 KiB of memory (ulimit -d). qmhost stopped; raise the limit in the shell that starts it, "
              "e.g. with \"ulimit -d unlimited\", and start qmhost again.");
    EXPECT_EQ(
        german,
        "für qmhost war kein Arbeitsspeicher mehr frei, während qmhost das AddIn startete (AAddIn.Init): Dieser "
        "Prozess darf höchstens 68719476736 KiB Arbeitsspeicher belegen (ulimit -d). qmhost hat deshalb abgebrochen. "
        "Erhöhen Sie die Grenze in der Shell, die qmhost startet, etwa mit „ulimit -d unlimited“, und starten "
        "Sie qmhost erneut.");
}

}  // namespace
