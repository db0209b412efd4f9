// A cache name taken by something that is no file (a named pipe, a folder), met by every reader of
// the cache pair in the real programs: the replay on the menu road and on the module road, the
// support package of the about box and a download's writer. None of them opens it (a pipe would
// hold it for ever, with the cache folder's lock), each names it to the user and leaves it alone,
// and where the pair needs the name nothing is read. Every run has a time limit that fails the test.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "instrument/KS6_DownloadCache.h"
#include "platform/posix/Process.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/common/AddInWords.h"
#include "tests/e2e/AsUser.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
const std::string kStore = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
// Ample on a loaded machine; a reader held by a pipe fails the test here.
using ks6test::kHangLimit;

// The tests' own processes run under LC_ALL=C; empty variables count as unset.
const std::vector<std::string> kGerman{"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8"};
const std::vector<std::string> kEnglish{"LC_ALL=", "LC_MESSAGES=", "LANG=C"};

const std::string kPrefix = "KESTA_6XX-VELTRONA";
// Every name of the pair and of its replacement.
const std::vector<std::string> kNames{"_Header_data", "_Measure_data", "_Header_data.new", "_Measure_data.new",
                                      "_Measure_data.committed"};

bool IsPairName(const std::string& suffix) { return suffix == "_Header_data" || suffix == "_Measure_data"; }

// What the folder holds, name by name: a plain file with its bytes, anything else by its kind. A
// pipe is never opened.
std::map<std::string, std::string> Listing(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries[entry.path().filename().string()] = entry.is_regular_file() ? ks6test::FileBytes(entry.path())
                                                    : entry.is_directory()  ? "(folder)"
                                                    : entry.is_fifo()       ? "(pipe)"
                                                                            : "(other)";
    return entries;
}

std::size_t Count(const fs::path& home, const std::string& sql) {
    return std::stoul(ks6test::SqlRows((home / "Database/qmhost.db").string(), sql).at(0).at(0));
}

// What a run left in the database: test reports, result rows, and the tests they belong to.
struct Stored {
    std::size_t reports = 0, rows = 0, tests = 0;
    bool operator==(const Stored&) const = default;
};

Stored StoredIn(const fs::path& home) {
    return {Count(home, "SELECT count(*) FROM EI_TEST_REPORT"), Count(home, "SELECT count(*) FROM EI_TRI_RESULT"),
            Count(home, "SELECT count(DISTINCT F_GROUPING_NO) FROM EI_TRI_RESULT")};
}

// The number in the last "host: N module results" line of qmhost's log.
long ModuleResults(const fs::path& home) {
    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    const std::size_t end = log.rfind(" module results");
    if (end == std::string::npos) return -1;
    const std::size_t start = log.rfind("host: ", end) + 6;
    return std::stol(log.substr(start, end - start));
}

// The entries of the support package as Python's zipfile reads them, after checking every entry's CRC.
std::string PackageEntries(const fs::path& package) {
    const Posix::ProcessResult read = Posix::RunProcess("python3",
                                                        {"-c",
                                                         "import sys, zipfile\n"
                                                         "z = zipfile.ZipFile(sys.argv[1])\n"
                                                         "assert z.testzip() is None\n"
                                                         "print(' '.join(sorted(z.namelist())))\n",
                                                         package.string()},
                                                        "", kHangLimit);
    return read.exitCode == 0 ? read.output : "(unreadable: " + read.errors + ")";
}

class CacheNameTaken : public testing::Test {
protected:
    // A home for qmhost that looks for the instrument on COM3 only, whose cache folder holds the
    // pair of a download of the whole sample store; with replay, its imports replay the pair.
    std::unique_ptr<ks6test::TempFolder> NewHome(bool replay) const {
        auto home = std::make_unique<ks6test::TempFolder>("qmhost-cache-names-");
        sample.WriteHome(home->Path(), replay);
        return home;
    }
    static fs::path Cache(const ks6test::TempFolder& home) {
        return ks6test::CSampleDownload::CacheFolder(home.Path());
    }
    static fs::path Name(const ks6test::TempFolder& home, const std::string& suffix) {
        return Cache(home) / (kPrefix + suffix);
    }
    // The support package's place: the desktop of the login qmhost takes from the environment.
    static fs::path Package(const ks6test::TempFolder& home) { return home.Path() / ks6test::SupportPackageName(); }
    // A previous package on the desktop, then "E-Mail - Support data" from the about box: Enter on
    // the first-use window, the e-mail picture, the menu entry, then Enter on each box.
    static Posix::ProcessResult SendSupportData(const ks6test::TempFolder& home) {
        fs::create_directories(Package(home).parent_path());
        std::ofstream(Package(home), std::ios::binary) << "old package";
        return QmHost(kGerman, home, {"click", "201"}, "\n4\n2\n\n\n");
    }
    // A named pipe or a folder under the name, in place of what was there.
    static void Take(const fs::path& path, bool pipe) {
        fs::remove(path);
        if (pipe)
            ASSERT_TRUE(ks6test::MakePipe(path));
        else
            ASSERT_TRUE(fs::create_directory(path));
    }
    // The text that names the taken name (a pipe, a folder, a symbolic link to a file or to nothing):
    // by the add-in's drive path, by its place in the home, and with its cause in the run's language.
    static std::string Told(const ks6test::TempFolder& home, const std::string& suffix, bool blocksPair,
                            bool german = true) {
        std::string text =
            UnicodeString(blocksPair ? ks6test::words::kCacheNameBlocksReplay : ks6test::words::kCacheNameTaken)
                .ToUtf8();
        const fs::path taken = Name(home, suffix);
        const std::string cause =
            fs::is_symlink(taken)
                ? (!fs::exists(taken) ? (german ? "Der Name ist eine symbolische Verknüpfung, die ins Leere führt: "
                                                  "Ihr Ziel gibt es nicht."
                                                : "The name is a symbolic link that leads nowhere: what it points to "
                                                  "does not exist.")
                   : german           ? "Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst."
                                      : "The name stands for a symbolic link, not for the file itself.")
            : fs::is_fifo(taken) ? (german ? "Unter dem Namen steht eine benannte Pipe, keine Datei."
                                           : "The name stands for a named pipe, not a file.")
                                 : (german ? "Unter dem Namen steht ein Ordner, keine Datei."
                                           : "There is a folder under the name, not a file.");
        text.replace(text.find("%CAUSE%"), 7, cause);
        const std::string name =
            "C:\\UserData\\Temp\\" + kPrefix + "\\" + kPrefix + suffix + " (" + Name(home, suffix).string() + ")";
        return text.replace(text.find("%FILE%"), 6, name);
    }
    // The same, as a box of its own.
    static std::string ToldInABox(const ks6test::TempFolder& home, const std::string& suffix, bool blocksPair,
                                  bool german = true) {
        return "== QUILLMARK ==\n" + Told(home, suffix, blocksPair, german) + "\n";
    }

    static Posix::ProcessResult QmHost(const std::vector<std::string>& locale, const ks6test::TempFolder& home,
                                       const std::vector<std::string>& arguments, const std::string& input) {
        std::vector<std::string> command = locale;
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.Native()});
        command.insert(command.end(), arguments.begin(), arguments.end());
        return Posix::RunProcess("env", command, input, kHangLimit);
    }

    // The same in German, where plant runs once the start is over and the add-in shows its first
    // window (the read-me), which waits for its answer: a start refuses a symbolic link under a cache
    // name. The answers follow then.
    static Posix::ProcessResult QmHostPlantedAfterTheStart(const ks6test::TempFolder& home,
                                                           const std::vector<std::string>& arguments,
                                                           const std::function<void()>& plant,
                                                           const std::string& answers) {
        ks6test::HeldInput input;
        EXPECT_TRUE(input.Ready());
        std::vector<std::string> command = kGerman;
        command.insert(command.end(), {kBin + "/qmhost", "--home", home.Native()});
        command.insert(command.end(), arguments.begin(), arguments.end());
        bool planted = false;
        const Posix::ProcessResult run = input.Run(
            "/usr/bin/env", command, "", kHangLimit,
            [&] {
                if (planted || input.Output().empty()) return false;
                planted = true;
                plant();
                input.Type(answers);
                input.End();
                return false;
            },
            SIGKILL);
        EXPECT_TRUE(planted);
        return run;
    }

    // The last line of the run in the locale's words, and none in the other language's.
    static void ExpectOutcome(const Posix::ProcessResult& run, bool german, int status, const std::string& german_,
                              const std::string& english) {
        const std::string line = german ? "Ergebnis: " + german_ + " (Exit-Status " + std::to_string(status) + ")"
                                        : "outcome: " + english + " (exit status " + std::to_string(status) + ")";
        EXPECT_EQ(run.exitCode, status) << run.output << run.errors;
        EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(german ? "outcome: " : "Ergebnis: "), std::string::npos) << run.output;
    }

    const ks6test::CSampleDownload sample;
    const std::vector<AnsiString>& headers = sample.headers;
    const std::vector<AnsiString>& data = sample.data;
    const AWU::CTestDevInfo& identity = sample.identity;
};

// Enough Enters for every dialog of a replay into a new database (the first-use window, a warning,
// the import form, the nodes without a type, the facility question, the customer hint and list, the
// summary); the rest of the input is never read.
const std::string kReplayAnswers(9, '\n');

// A case of a reader: the name taken, by a pipe or a folder, and the locale of the run.
struct Case {
    std::string suffix;
    bool pipe;
    bool german;
};

std::vector<Case> EveryNameTakenByAPipe() {
    std::vector<Case> cases;
    for (const std::string& suffix : kNames) cases.push_back({suffix, true, true});
    return cases;
}

// The menu road's replay: where a name of the pair is taken, nothing is replayed and nothing stored
// (status 1); where a name of a replacement is, the user hears of it and the pair is replayed whole
// (status 0: no test was left out), as a replay of the same pair without it stores.
TEST_F(CacheNameTaken, TheMenuRoadsReplayNeverOpensItAndSaysWhatItMeans) {
    const auto whole = NewHome(true);
    const Posix::ProcessResult reference = QmHost(kGerman, *whole, {"import"}, kReplayAnswers);
    ASSERT_FALSE(reference.timedOut) << reference.output;
    ASSERT_EQ(reference.exitCode, 0) << reference.output << reference.errors;
    const Stored all = StoredIn(whole->Path());
    ASSERT_EQ(all.tests, headers.size()) << "every test of the store has result rows";

    std::vector<Case> cases = EveryNameTakenByAPipe();
    cases.push_back({"_Measure_data.new", false, false});
    cases.push_back({"_Measure_data.committed", false, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix + (c.pipe ? ", a pipe" : ", a folder"));
        const auto home = NewHome(true);
        Take(Name(*home, c.suffix), c.pipe);
        const auto before = Listing(Cache(*home));
        const Posix::ProcessResult run = QmHost(c.german ? kGerman : kEnglish, *home, {"import"}, kReplayAnswers);
        ASSERT_FALSE(run.timedOut) << run.output;
        const bool blocked = IsPairName(c.suffix);
        EXPECT_NE(run.output.find(ToldInABox(*home, c.suffix, blocked, c.german)), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find(UnicodeString(ks6test::words::kDamagedCache).ToUtf8()), std::string::npos);
        if (blocked) {
            ExpectOutcome(run, c.german, 1, "fehlgeschlagen", "failed");
            EXPECT_EQ(StoredIn(home->Path()), Stored{}) << "nothing replayed";
            EXPECT_EQ(Listing(Cache(*home)), before) << "nothing touched";
        } else {
            ExpectOutcome(run, c.german, 0, "abgeschlossen", "done");
            EXPECT_EQ(StoredIn(home->Path()), all);
            EXPECT_EQ(Listing(Cache(*home)).at(kPrefix + c.suffix), c.pipe ? "(pipe)" : "(folder)");
        }
    }
}

// The module road's replay, the same: the module receives nothing where the pair needs the name,
// and every result of the pair where it does not.
TEST_F(CacheNameTaken, TheModuleRoadsReplayNeverOpensIt) {
    const std::vector<std::string> moduleImport{"module-import", "--kind", "0"};
    const auto whole = NewHome(true);
    const Posix::ProcessResult reference = QmHost(kEnglish, *whole, moduleImport, kReplayAnswers);
    ASSERT_FALSE(reference.timedOut) << reference.output;
    ASSERT_EQ(reference.exitCode, 0) << reference.output << reference.errors;
    const long all = ModuleResults(whole->Path());
    ASSERT_GT(all, 0);

    for (const Case& c : EveryNameTakenByAPipe()) {
        SCOPED_TRACE(c.suffix);
        const auto home = NewHome(true);
        Take(Name(*home, c.suffix), c.pipe);
        const Posix::ProcessResult run = QmHost(kGerman, *home, moduleImport, kReplayAnswers);
        ASSERT_FALSE(run.timedOut) << run.output;
        const bool blocked = IsPairName(c.suffix);
        EXPECT_NE(run.output.find(ToldInABox(*home, c.suffix, blocked)), std::string::npos) << run.output;
        if (blocked)
            ExpectOutcome(run, true, 1, "fehlgeschlagen", "failed");
        else
            ExpectOutcome(run, true, 0, "abgeschlossen", "done");
        EXPECT_EQ(ModuleResults(home->Path()), blocked ? 0 : all);
        EXPECT_TRUE(fs::is_fifo(Name(*home, c.suffix)));
    }
}

// A folder under the new header file's name beside a committed measure file (the old header file,
// the new measure file committed): putting the replacement in place would need that name, so
// nothing is finished and nothing is read, on either road, and the user hears that no earlier
// download can be replayed until the folder is gone.
TEST_F(CacheNameTaken, ACommittedReplacementWhoseHeaderNameIsTakenIsNeitherFinishedNorRead) {
    for (const bool moduleRoad : {false, true}) {
        SCOPED_TRACE(moduleRoad ? "module road" : "menu road");
        const auto home = NewHome(true);
        // The replacement's measure file: a download of the first test alone.
        const ks6test::TempFolder other("qmhost-cache-names-other-");
        const UnicodeString otherFolder = Win32::WindowsPath(other.Native()) + u"\\";
        KS6::WriteDownloadCache(otherFolder, identity, {headers[0]}, {data[0]});
        fs::copy_file(Win32::NativePath(KS6::GetCacheMeasureFile(otherFolder)), Name(*home, "_Measure_data.committed"));
        Take(Name(*home, "_Header_data.new"), false);
        const auto before = Listing(Cache(*home));

        const std::vector<std::string> arguments =
            moduleRoad ? std::vector<std::string>{"module-import", "--kind", "0"} : std::vector<std::string>{"import"};
        const Posix::ProcessResult run = QmHost(kGerman, *home, arguments, kReplayAnswers);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.output.find(ToldInABox(*home, "_Header_data.new", true)), std::string::npos) << run.output;
        ExpectOutcome(run, true, 1, "fehlgeschlagen", "failed");
        EXPECT_EQ(Listing(Cache(*home)), before) << "nothing finished, nothing dropped";
        if (moduleRoad)
            EXPECT_EQ(ModuleResults(home->Path()), 0);
        else
            EXPECT_EQ(StoredIn(home->Path()), Stored{});
    }
}

// The about box's support package ("E-Mail - Support data"): the pipe is named and left out, the
// package is written whole with the rest and replaces the previous one; the pair goes into it only
// where the pipe is under no name of the pair.
TEST_F(CacheNameTaken, TheSupportPackageNeverOpensIt) {
    for (const Case& c : EveryNameTakenByAPipe()) {
        SCOPED_TRACE(c.suffix);
        const auto home = NewHome(false);
        Take(Name(*home, c.suffix), c.pipe);
        const Posix::ProcessResult run = SendSupportData(*home);
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        const bool blocked = IsPairName(c.suffix);
        EXPECT_NE(run.output.find(ToldInABox(*home, c.suffix, blocked)), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("Die Supportdatei ks6addin.msf (" + Package(*home).string() +
                                  ") wurde auf dem Desktop angelegt."),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("outcome: "), std::string::npos) << run.output;
        const std::string pair = blocked ? "" : kPrefix + "_Header_data " + kPrefix + "_Measure_data ";
        EXPECT_EQ(PackageEntries(Package(*home)), pair + "ks6addin.ini\n");
        EXPECT_FALSE(fs::exists(Package(*home).string() + ".new"));
        EXPECT_TRUE(fs::is_fifo(Name(*home, c.suffix)));
    }
}

// A listed file behind a symbolic link (here one whose reading fails) is never read: it is named and left
// out, and the package holds the rest. A support package that cannot be made (here its new file's name
// taken by a folder) leaves the previous package as it was, the user hears of it and the run fails; a
// pipe in the cache folder holds nothing up.
TEST_F(CacheNameTaken, AFailedSupportPackageLeavesThePreviousOne) {
    const auto home = NewHome(false);
    Take(Name(*home, "_Header_data"), true);
    // A listed file that the add-in writes under no name of its own, so that the start lets a link there be.
    fs::create_symlink("/proc/self/mem", home->Path() / "UserData/Temp/ks6addin.dat");
    const Posix::ProcessResult linked = SendSupportData(*home);
    ASSERT_FALSE(linked.timedOut) << linked.output;
    EXPECT_EQ(linked.exitCode, 0) << linked.output << linked.errors;
    EXPECT_NE(linked.output.find(ToldInABox(*home, "_Header_data", true)), std::string::npos) << linked.output;
    EXPECT_NE(linked.output.find("Diese Dateien konnten nicht gelesen werden und fehlen in der Supportdatei:\n"
                                 "C:\\UserData\\Temp\\ks6addin.dat (" +
                                 (home->Path() / "UserData/Temp/ks6addin.dat").string() +
                                 "): Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst.\n"),
              std::string::npos)
        << linked.output;
    EXPECT_EQ(PackageEntries(Package(*home)), "ks6addin.ini\n");

    fs::create_directory(Package(*home).string() + ".new");
    const Posix::ProcessResult run = SendSupportData(*home);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("== QUILLMARK ==\nDie Supportdatei konnte nicht erstellt werden.\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("qmhost: der Menübefehl 201 des AddIns ist gescheitert: Die Supportdatei konnte nicht "
                              "erstellt werden. Die Datei „C:\\users\\"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.output.find("Ergebnis: fehlgeschlagen (Exit-Status 1)"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("shell: "), std::string::npos) << "no mail: " << run.output;
    EXPECT_EQ(ks6test::FileBytes(Package(*home)), "old package");
    EXPECT_TRUE(fs::is_directory(Package(*home).string() + ".new"));
}

// The support package writes nothing outside the data folder: whatever TEMP says (a symbolic link
// planted there by another account), its copies go into a folder of its own below UserData/Temp, which
// is gone once the package is made. A cache file this account may not read is left out and named by its
// drive path, its place on this machine and why.
using SupportPackage = CacheNameTaken;
TEST_F(SupportPackage, WritesNothingOutsideTheDataFolderAndNamesAFileItCannotReadWithItsPlace) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    const auto home = NewHome(false);
    ks6test::TempFolder temp("qmhost-temp-");
    std::ofstream(temp.Path() / "notes.txt") << "notes";
    fs::create_symlink(temp.Path() / "notes.txt", temp.Path() / "ks6addin.ini");
    fs::permissions(Name(*home, "_Measure_data"), fs::perms::none);
    fs::create_directories(Package(*home).parent_path());
    std::vector<std::string> command = ks6test::AsUser();
    command.insert(command.end(), {"env", "TEMP=" + temp.Native()});
    command.insert(command.end(), kGerman.begin(), kGerman.end());
    command.insert(command.end(), {kBin + "/qmhost", "--home", home->Native(), "click", "201"});
    const std::string program = command.front();
    command.erase(command.begin());
    const Posix::ProcessResult run = Posix::RunProcess(program, command, "\n4\n2\n\n\n", kHangLimit);
    fs::permissions(Name(*home, "_Measure_data"), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("Diese Dateien konnten nicht gelesen werden und fehlen in der Supportdatei:\nC:\\UserData"
                              "\\Temp\\" +
                              kPrefix + "\\" + kPrefix + "_Measure_data (" + Name(*home, "_Measure_data").string() +
                              "): Zugriff verweigert. Die Datei gehört diesem Konto: Geben Sie dem Konto mit „chmod "
                              "u+r " +
                              Name(*home, "_Measure_data").string() + "“ seine Rechte daran zurück.\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(PackageEntries(Package(*home)), kPrefix + "_Header_data ks6addin.ini\n");
    EXPECT_EQ(ks6test::FileBytes(temp.Path() / "notes.txt"), "notes");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), {}), 2);
    for (const auto& entry : fs::directory_iterator(home->Path() / "UserData/Temp"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("SupportPackage.")) << entry.path();
}

// A download's writer: whatever name the pipe is under, the writer cleans up nothing and writes
// nothing in the folder; the user hears of the pipe after the transfer, and every test is stored.
TEST_F(CacheNameTaken, ADownloadsWriterNeverOpensItAndTheTestsAreStored) {
    for (const Case& c : EveryNameTakenByAPipe()) {
        SCOPED_TRACE(c.suffix);
        const auto home = NewHome(false);
        Take(Name(*home, c.suffix), c.pipe);
        const auto before = Listing(Cache(*home));
        Posix::BackgroundProcess instrument(kBin + "/ks6sim", {kStore, "--baud", "0"});
        std::string device;
        ASSERT_TRUE(instrument.ReadLine(device, kHangLimit)) << "ks6sim did not start";
        // The first-use window, the connection hint, every marker, then Enter at every dialog.
        const Posix::ProcessResult run =
            QmHost(kGerman, *home, {"--port", "COM3=" + device, "import"}, "\n\n3\n3\n\n\n\n\n\n\n\n");
        ASSERT_FALSE(run.timedOut) << run.output;
        EXPECT_NE(run.output.find(Told(*home, c.suffix, false)), std::string::npos) << run.output;
        ExpectOutcome(run, true, 0, "abgeschlossen", "done");
        const Stored stored = StoredIn(home->Path());
        EXPECT_EQ(stored.reports, 1u);
        EXPECT_EQ(stored.tests, headers.size());
        EXPECT_EQ(Listing(Cache(*home)), before);
    }
}

// A symbolic link put under the committed name once the start is over, while the replay's first
// window waits: no commit of the add-in's own, so the pair stays as it was. The link is named and
// left where it is, and the pair is replayed whole.
TEST_F(CacheNameTaken, ALinkUnderTheCommittedNameIsLeftAloneAndThePairReplayed) {
    const auto whole = NewHome(true);
    const Posix::ProcessResult reference = QmHost(kGerman, *whole, {"import"}, kReplayAnswers);
    ASSERT_FALSE(reference.timedOut) << reference.output;
    ASSERT_EQ(reference.exitCode, 0) << reference.output << reference.errors;
    const Stored all = StoredIn(whole->Path());

    const auto home = NewHome(true);
    const ks6test::TempFolder outside("qmhost-cache-names-outside-");
    std::ofstream(outside.Path() / "notes", std::ios::binary) << "no cache file";
    const auto before = Listing(Cache(*home));
    const fs::path committed = Name(*home, "_Measure_data.committed");
    const Posix::ProcessResult run = QmHostPlantedAfterTheStart(
        *home, {"import"}, [&] { fs::create_symlink(outside.Path() / "notes", committed); }, kReplayAnswers);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_NE(run.output.find(ToldInABox(*home, "_Measure_data.committed", false)), std::string::npos) << run.output;
    ExpectOutcome(run, true, 0, "abgeschlossen", "done");
    EXPECT_EQ(StoredIn(home->Path()), all);
    EXPECT_TRUE(fs::is_symlink(committed));
    auto after = Listing(Cache(*home));
    after.erase(kPrefix + "_Measure_data.committed");
    EXPECT_TRUE(after == before) << "the pair as it was";
    EXPECT_EQ(ks6test::FileBytes(outside.Path() / "notes"), "no cache file");
}

// A symbolic link to nothing outside the data folder put under the lock file's name once the start
// is over: the replay takes no lock through it and makes nothing where it leads; it says that it
// cannot run now and why, and stores nothing (status 1). The link stays.
TEST_F(CacheNameTaken, ALinkUnderTheLockFilesNameMakesNothingWhereItLeads) {
    const auto home = NewHome(true);
    const ks6test::TempFolder outside("qmhost-cache-names-outside-");
    const fs::path lockFile = Name(*home, ".lock"), target = outside.Path() / "made-here";
    const Posix::ProcessResult run = QmHostPlantedAfterTheStart(
        *home, {"import"},
        [&] {
            fs::remove(lockFile);
            fs::create_symlink(target, lockFile);
        },
        kReplayAnswers);
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "a file made outside the data folder";
    EXPECT_TRUE(fs::is_symlink(lockFile));
    const std::string box = "== QUILLMARK ==\n" + UnicodeString(ks6test::words::kReplayNotPossible).ToUtf8() + "\n\n" +
                            Told(*home, ".lock", false) + "\n";
    EXPECT_NE(run.output.find(box), std::string::npos) << run.output;
    ExpectOutcome(run, true, 1, "fehlgeschlagen", "failed");
    EXPECT_EQ(StoredIn(home->Path()), Stored{});
}

}  // namespace
