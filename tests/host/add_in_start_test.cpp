// The run's start as main runs it, in this process: qmhost's start in the data folder, then the
// add-in's own ("AAddIn.Init") in the library as built.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/AddInSession.h"
#include "host/AddInStart.h"
#include "host/HomeFolder.h"
#include "platform/ImportFacts.h"
#include "platform/posix/LogFile.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/FewDescriptors.h"
#include "tests/common/MemoryLimitSet.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;

const std::string kTexts = "AddIn_KESTA_6XX_VELTRONA_German.ids";

// A copy of the add-in with the files that ship beside it; the library's path.
fs::path CopyOfTheAddIn(const fs::path& folder) {
    fs::create_directories(folder);
    fs::copy_file(std::string(KS6_BINARY_DIR) + "/ks6addin.so", folder / "ks6addin.so");
    for (const char* sub : {"Data", "Docs", "IDS"})
        fs::copy(std::string(KS6_BINARY_DIR) + "/" + sub, folder / sub, fs::copy_options::recursive);
    return folder / "ks6addin.so";
}

// The data folder moved away, replaced by another or removed after the start's last look, before the
// add-in starts: the add-in misses its texts file, which its box names, where it is on this machine
// too, and the run ends failed with a line of qmhost's own that says why, in the user's language.
// Before, such a run ended with the box alone, which named a file that the start had put in place. Under
// the old name the add-in makes its settings and its cache folder alone.
TEST(AddInStart, ADataFolderGoneAsTheAddInStartsIsTold) {
    enum class EGone { Moved, Replaced, Removed };
    const struct {
        const char* label;
        EGone gone;
        TUiLanguage language;
        const char* said;  // H stands for the data folder
    } cases[] = {
        {"moved away", EGone::Moved, TUiLanguage::English,
         "qmhost: the data folder H was moved away, replaced or removed while qmhost started, so the add-in did not "
         "find its files; start qmhost again.\n"},
        {"replaced", EGone::Replaced, TUiLanguage::German,
         "qmhost: der Datenordner H wurde verschoben, ersetzt oder entfernt, während qmhost startete; das AddIn hat "
         "seine Dateien deshalb nicht gefunden. Starten Sie qmhost erneut.\n"},
        {"removed", EGone::Removed, TUiLanguage::English,
         "qmhost: the data folder H was moved away, replaced or removed while qmhost started, so the add-in did not "
         "find its files; start qmhost again.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-add-in-start-");
        const fs::path home = folder.Path() / "home", away = folder.Path() / "away";
        const fs::path library = CopyOfTheAddIn(folder.Path() / "build");

        std::ostringstream errors, developer;
        Posix::CLogFile log;
        QMHost::CStarted started;  // outlives the session, as in main
        QMHost::CAddInSession session;
        QMHost::CPlatformSetup setup;
        setup.driveC = home.string();
        setup.processImage = QMHost::HostProgramPath(setup.driveC);
        setup.unattended = true;
        ASSERT_TRUE(session.Load(library.string(), errors, developer)) << errors.str();
        session.SetUp(setup);
        ASSERT_TRUE(session.Handshake(developer, errors)) << errors.str();
        QMHost::Testing::SetInitWatcher([&] {
            if (c.gone == EGone::Removed) {
                fs::remove_all(home);
                return;
            }
            fs::rename(home, away);
            if (c.gone == EGone::Replaced) fs::create_directory(home);
        });
        const int status = QMHost::StartAddIn(session, {home.string(), {}, library.string(), {}},
                                              {errors, developer, log, nullptr}, started);
        QMHost::Testing::SetInitWatcher(nullptr);

        EXPECT_EQ(status, 1);
        std::string said = c.said;
        if (const std::size_t at = said.find(" H "); at != std::string::npos) said.replace(at + 1, 1, home.string());
        EXPECT_EQ(errors.str(), said);
        // The box names the file by its drive path and where that is on this machine.
        const std::string place = " (" + (home / "AddIns/Data" / kTexts).string() + ")";
        bool named = false;
        for (const auto& box : session.Host().boxes)
            named = named || (box.text.find("C:\\AddIns\\Data\\" + kTexts) != std::string::npos &&
                              box.text.find(place) != std::string::npos);
        EXPECT_TRUE(named) << "no box names " << kTexts << place;
        // By their paths the add-in makes its settings, with its defaults, and its cache folder under the old
        // name (README, "What the system does not do"), and nothing else.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(home))
            left.push_back(entry.path().lexically_relative(home).string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"UserData", "UserData/Ini", "UserData/Ini/ks6addin.ini",
                                                  "UserData/Temp", "UserData/Temp/KESTA_6XX-VELTRONA"}));
    }
}

// A session on a copy of the add-in in the folder, loaded, set up for the data folder home and past its
// handshake, as main runs it; the host's functions may be changed before StartAddIn runs.
struct CStartedSession {
    QMHost::CStarted started;  // outlives the session, as in main
    QMHost::CAddInSession session;
    std::ostringstream errors, developer;
    Posix::CLogFile log;
    fs::path home, library;

    explicit CStartedSession(const fs::path& folder)
        : home(folder / "home"), library(CopyOfTheAddIn(folder / "build")) {
        QMHost::CPlatformSetup setup;
        setup.driveC = home.string();
        setup.processImage = QMHost::HostProgramPath(setup.driveC);
        setup.unattended = true;
        EXPECT_TRUE(session.Load(library.string(), errors, developer)) << errors.str();
        session.SetUp(setup);
        EXPECT_TRUE(session.Handshake(developer, errors)) << errors.str();
    }
    int Start() {
        return QMHost::StartAddIn(session, {home.string(), {}, library.string(), {}}, {errors, developer, log, nullptr},
                                  started);
    }
};

// The host function the add-in calls as it puts its first entry into a host menu, before it reads its
// settings: what the test makes it do, then the host's own.
std::function<void()> gAtFirstEntry;
void(AW_STDCALL* gInsertIn)(AW::TLinkHandle, int, int) = nullptr;
void AW_STDCALL InsertInWatched(AW::TLinkHandle item, int where, int how) {
    if (const std::function<void()> now = std::exchange(gAtFirstEntry, nullptr)) now();
    gInsertIn(item, where, how);
}
void Watch(QMHost::CHost& host, std::function<void()> atFirstEntry) {
    gInsertIn = reinterpret_cast<decltype(gInsertIn)>(host.Function("CMenuItem", "InsertIn"));
    gAtFirstEntry = std::move(atFirstEntry);
    host.Offer("CMenuItem", "InsertIn", reinterpret_cast<void*>(&InsertInWatched));
}

// The add-in's start fails, whatever it throws (here as it puts its first entry into a host menu): the
// run ends failed, and a line says what failed, the add-in's start, and why: the text of what it
// threw, that memory ran out (as qmhost tells its own lack), or that it threw something that tells
// nothing of itself, in the user's language. The developer lines say that Init failed, with what.
// Before, the start ended "done" with the menu empty and the library's English line alone.
TEST(AddInStart, AnAddInWhoseStartFailsEndsTheRunFailedSayingWhatAndWhy) {
    const struct {
        const char* label;
        void (*raise)();
        TUiLanguage language;
        const char* said;
        const char* developer;
    } cases[] = {
        {"no memory", [] { throw std::bad_alloc(); }, TUiLanguage::English,
         "qmhost: no memory was left for qmhost as it started the add-in (AAddIn.Init), so it stopped; close other "
         "programs and start qmhost again.\n",
         "export failed: AAddIn.Init: std::bad_alloc\n"},
        {"no memory, German", [] { throw std::bad_alloc(); }, TUiLanguage::German,
         "qmhost: für qmhost war kein Arbeitsspeicher mehr frei, während qmhost das AddIn startete (AAddIn.Init); "
         "qmhost hat deshalb abgebrochen. Beenden Sie andere Programme, und starten Sie qmhost erneut.\n",
         "export failed: AAddIn.Init: std::bad_alloc\n"},
        {"an exception with a text", [] { throw std::runtime_error("Menü voll"); }, TUiLanguage::German,
         "qmhost: der Start des AddIns (AAddIn.Init) ist gescheitert: Menü voll.\n",
         "export failed: AAddIn.Init: Menü voll\n"},
        {"something that tells nothing", [] { throw 42; }, TUiLanguage::English,
         "qmhost: the add-in's start (AAddIn.Init) failed: an exception of an unknown kind.\n",
         "export failed: AAddIn.Init: unknown exception\n"},
    };
    const MemoryLimitSet unlimited;  // the lines below are those of a process without a memory limit
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const UiLanguageGuard language(c.language);
        ks6test::TempFolder folder("qmhost-add-in-start-");
        CStartedSession run(folder.Path());
        Watch(run.session.Host(), c.raise);
        EXPECT_EQ(run.Start(), 1);
        EXPECT_EQ(run.errors.str(), c.said);
        EXPECT_NE(run.developer.str().find(std::string("AAddIn.Init failed\n") + c.developer), std::string::npos)
            << run.developer.str();
        EXPECT_EQ(run.developer.str().find("AAddIn.Init done"), std::string::npos);
    }
}

// The data folder moved away, replaced or removed while the add-in starts, once it has read its own
// texts (at its first menu entry): the run ends failed all the same, with qmhost's line on why. The box
// on its settings that cannot be saved then finds the framework's texts file gone and says so, not
// that a text is missing in it. Before, such a run ended "done", or with a box that named the text. A
// whole copy of the folder put in its place leaves the add-in missing no file: the look at the folder
// alone tells that it was replaced, and the line says so, and that what the add-in wrote then (its
// settings) went into the copy, in the user's language; before, it said that the add-in did not find its
// files.
TEST(AddInStart, ADataFolderGoneWhileTheAddInStartsEndsTheRunFailed) {
    enum class EGone { Moved, Replaced, Removed, Copied };
    for (const EGone gone : {EGone::Moved, EGone::Replaced, EGone::Removed, EGone::Copied}) {
        SCOPED_TRACE(int(gone));
        const UiLanguageGuard language(gone == EGone::Copied ? TUiLanguage::German : TUiLanguage::English);
        ks6test::TempFolder folder("qmhost-add-in-start-");
        CStartedSession run(folder.Path());
        const fs::path home = run.home, away = folder.Path() / "away", copy = folder.Path() / "copy";
        bool went = false;
        Watch(run.session.Host(), [&] {
            went = true;
            if (gone == EGone::Removed) {
                fs::remove_all(home);
                return;
            }
            if (gone == EGone::Copied) fs::copy(home, copy, fs::copy_options::recursive);
            fs::rename(home, away);
            if (gone == EGone::Replaced) fs::create_directory(home);
            if (gone == EGone::Copied) fs::rename(copy, home);
        });
        EXPECT_EQ(run.Start(), 1);
        EXPECT_TRUE(went);
        const std::vector<int>& facts = run.session.Host().importFacts;
        if (gone == EGone::Copied) {
            EXPECT_EQ(run.errors.str(),
                      "qmhost: der Datenordner " + home.string() +
                          " wurde durch einen anderen Ordner ersetzt, während qmhost das AddIn startete: Das AddIn hat "
                          "seine Dateien gefunden, doch was es danach schrieb, steht in dem anderen Ordner, nicht in "
                          "dem, den qmhost eingerichtet hatte. Starten Sie qmhost erneut.\n");
            EXPECT_EQ(std::count(facts.begin(), facts.end(), int(Platform::EImportFact::FileMissing)), 0);
            EXPECT_TRUE(fs::exists(home / "UserData/Ini/ks6addin.ini"));
            EXPECT_FALSE(fs::exists(away / "UserData/Ini/ks6addin.ini"));
            continue;
        }
        EXPECT_EQ(run.errors.str(), "qmhost: the data folder " + home.string() +
                                        " was moved away, replaced or removed while qmhost started, so the add-in "
                                        "did not find its files; start qmhost again.\n");
        ASSERT_FALSE(run.session.Host().boxes.empty());
        for (const auto& box : run.session.Host().boxes) {
            EXPECT_EQ(box.text.find("IDS-Key"), std::string::npos) << box.text;
            EXPECT_NE(box.text.find("AWU_German.ids' (" + (home / "ProgramData/IDS/AWU_German.ids").string() +
                                    ")\n is missing."),
                      std::string::npos)
                << box.text;
        }
    }
}

// No descriptor left as the add-in's library is opened: told as qmhost's own lack, with the limit and
// how to raise it, not as a file that cannot be opened.
TEST(AddInStart, ALoadWithoutADescriptorLeftIsToldAsSuch) {
    ks6test::TempFolder folder("qmhost-add-in-start-");
    const fs::path library = CopyOfTheAddIn(folder.Path() / "build");
    ks6test::CFewDescriptors descriptors;
    descriptors.TakeAll();
    std::ostringstream errors, log;
    QMHost::CAddInSession session;
    const bool loaded = session.Load(library.string(), errors, log);
    descriptors.GiveBack();
    EXPECT_TRUE(descriptors.Took());
    EXPECT_FALSE(loaded);
    EXPECT_EQ(errors.str(), "qmhost: no file descriptor was left for qmhost as it loaded the add-in " +
                                library.string() + ": this process may have at most " + descriptors.Most() +
                                " files open at once (ulimit -n). qmhost stopped; raise the limit in the shell that "
                                "starts it, e.g. with \"ulimit -n 4096\", and start qmhost again.\n");
}

}  // namespace
