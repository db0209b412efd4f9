// A named pipe under a name the programs write: the traffic log, qmhost's log, the settings file and
// the temporary file its save writes first, the support package's new file, the cache pair's new
// files. Written to, a pipe holds the writer once it is full, opened with nobody reading it holds the
// open for ever. No program opens one: it names it to the user with its path and cause, in German,
// leaves it alone, and the run goes on as it would without that file. So it goes with a socket, a
// device, a symbolic link in a loop or to nothing, and, under a name that is made new or replaced as
// a whole (the settings' temporary file, the support package), a link to a file elsewhere. Every run
// has a time limit that fails the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "tests/common/AddInWords.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldInput.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
const std::string kStore = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";
// Ample on a loaded machine; a writer held by a pipe fails the test here.
using ks6test::kHangLimit;
const std::string kCache = "UserData/Temp/KESTA_6XX-VELTRONA/KESTA_6XX-VELTRONA";

// The add-in's drive path of a file in the home: C:\ and the path with backslashes.
std::string DrivePath(const std::string& relative) {
    std::string path = "C:\\" + relative;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// The system's reason, in German, for a name the file layer does not open (a pipe); with made, for
// the name of a file made new, where a link to a file is refused too.
std::string GermanCause(const fs::path& native, bool made = false) {
    const TUiLanguage saved = UiLanguage;
    UiLanguage = TUiLanguage::German;
    const DWORD code = Win32::PlainOrAbsent(Win32::WindowsPath(native.string()).c_str(), !made);
    const std::string cause = Win32::SystemErrorText(code).ToUtf8();
    UiLanguage = saved;
    EXPECT_NE(code, DWORD(ERROR_SUCCESS)) << native;
    return cause;
}

// The German line of a failed file operation on a file of the home.
std::string FileLine(const fs::path& home, const std::string& relative, const std::string& verb, bool made = false) {
    return "Die Datei „" + DrivePath(relative) + "“ (" + (home / relative).string() + ") lässt sich nicht " + verb +
           ": " + GermanCause(home / relative, made);
}

// What the shell puts under a name in the home ($1), before it becomes qmhost.
enum class EKind { Pipe, Socket, Device, LinkLoop, LinkToNothing, LinkElsewhere };

std::string Plant(const std::string& name, EKind kind) {
    const std::string path = "\"$1/" + name + "\"";
    std::string make;
    switch (kind) {
        case EKind::Pipe:
            make = "mkfifo " + path;
            break;
        case EKind::Socket:
            make = "python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' " + path;
            break;
        case EKind::Device:
            make = "ln -s /dev/null " + path;
            break;
        case EKind::LinkLoop:
            make = "ln -s " + path + " " + path;
            break;
        case EKind::LinkToNothing:
            make = "ln -s \"$1/gone\" " + path;
            break;
        case EKind::LinkElsewhere:
            make = "ln -s \"$1/elsewhere\" " + path;
            break;
    }
    return "rm -f " + path + " && " + make + " && ";
}

// Where a name lies in the home: a "$$" is the process number the shell gave qmhost.
fs::path Planted(const fs::path& home, const std::string& name) {
    const std::size_t pid = name.find("$$");
    if (pid == std::string::npos) return home / name;
    const fs::path folder = (home / name).parent_path();
    for (const auto& entry : fs::directory_iterator(folder))
        if (!fs::is_regular_file(entry.symlink_status())) return entry.path();
    return home / name;
}

std::string Filled(const char16_t* text, const std::string& file, const std::string& cause) {
    std::string filled = UnicodeString(text).ToUtf8();
    filled.replace(filled.find("%FILE%"), 6, file);
    if (const std::size_t at = filled.find("%CAUSE%"); at != std::string::npos) filled.replace(at, 7, cause);
    return filled;
}

// A name the programs write, with the run that writes it and what the user reads of the pipe.
struct Case {
    std::string name;     // in the home
    bool download;        // an import from ks6sim; else the about box's support package
    std::string answers;  // to the dialogs, up to "all markers" in the marker filter, typed twice
    std::function<std::string(const fs::path& home)> told;
    bool onStandardError = false;
};

const std::string kEnters(10, '\n');

std::vector<Case> Cases() {
    const std::string ini = "UserData/Ini/ks6addin.ini";
    const std::string package = ks6test::SupportPackageName();
    const auto cacheTaken = [](const std::string& suffix) {
        return [suffix](const fs::path& home) {
            const std::string name = kCache + suffix;
            return UnicodeString(ks6test::words::kCacheNotWritten).ToUtf8() + "\n\n" +
                   Filled(ks6test::words::kCacheNameTaken, DrivePath(name) + " (" + (home / name).string() + ")",
                          GermanCause(home / name));
        };
    };
    return {
        {"UserData/Log/ks6addin.log", true, "\n\n\n3\n3\n",
         [](const fs::path& home) {
             const std::string log = "UserData/Log/ks6addin.log";
             return "== QUILLMARK ==\n" + Filled(ks6test::words::kLogNotCreated,
                                                 DrivePath(log) + " (" + (home / log).string() + ")",
                                                 GermanCause(home / log));
         }},
        {"Log/qmhost.log", true, "\n\n3\n3\n",
         [](const fs::path& home) {
             return "qmhost: das Protokoll " + (home / "Log/qmhost.log").string() +
                    " lässt sich nicht schreiben: " + GermanCause(home / "Log/qmhost.log") + "\n";
         },
         true},
        // The defaults then hold: the port of the instrument is found by the search from COM1.
        {ini, true, "\n\n\n3\n3\n",
         [ini](const fs::path& home) {
             return "== QUILLMARK ==\nDie Einstellungen konnten nicht aus der Datei\n" + DrivePath(ini) +
                    "\ngelesen werden. Bitte entfernen Sie, was unter diesem Namen liegt, oder benennen Sie es um. Bis "
                    "dahin gelten die Standardeinstellungen, und sie werden nicht gespeichert.\n\nGrund: " +
                    FileLine(home, ini, "öffnen") + "\n";
         }},
        // A name of qmhost's own process: made by the shell that becomes qmhost.
        {ini + ".~wr$$", true, "\n\n\n3\n3\n",
         [ini](const fs::path& home) {
             std::string temp;
             for (const auto& entry : fs::directory_iterator(home / "UserData/Ini"))
                 if (entry.is_fifo()) temp = "UserData/Ini/" + entry.path().filename().string();
             return "== QUILLMARK ==\nDie Einstellungen konnten nicht in der Datei\n" + DrivePath(ini) +
                    "\ngespeichert werden.\n\nGrund: " + FileLine(home, temp, "anlegen") + "\n";
         }},
        {package + ".new", false, "\n4\n2\n",
         [package](const fs::path& home) {
             return "== QUILLMARK ==\nDie Supportdatei konnte nicht erstellt werden.\n\n" +
                    FileLine(home, package + ".new", "anlegen") + "\n";
         }},
        {kCache + "_Header_data.new", true, "\n\n3\n3\n", cacheTaken("_Header_data.new")},
        {kCache + "_Measure_data.new", true, "\n\n3\n3\n", cacheTaken("_Measure_data.new")},
    };
}

class WrittenNameTaken : public testing::Test {
protected:
    // A home whose settings have the instrument looked for on COM3 only.
    static std::unique_ptr<ks6test::TempFolder> NewHome() {
        auto home = std::make_unique<ks6test::TempFolder>("qmhost-written-names-");
        fs::create_directories(home->Path() / "UserData/Ini");
        fs::create_directories(home->Path() / "UserData/Log");
        fs::create_directories(home->Path() / "Log");
        fs::create_directories((home->Path() / ks6test::SupportPackageName()).parent_path());
        fs::create_directories(home->Path() / "UserData/Temp/KESTA_6XX-VELTRONA");
        std::ofstream(home->Path() / "UserData/Ini/ks6addin.ini", std::ios::binary)
            << "[COMMUNICATION]\r\nUsed port=2\r\n";
        return home;
    }

    // qmhost under a German locale, started by a shell that first plants something under the name
    // (where "$$" is its own process number, which qmhost keeps) and then becomes qmhost.
    static Posix::ProcessResult QmHost(const ks6test::TempFolder& home, const std::string& plant,
                                       const std::vector<std::string>& arguments, const std::string& input) {
        std::string command = plant;
        command += "exec env LC_ALL= LC_MESSAGES= LANG=de_DE.UTF-8 \"$0\" --home \"$1\"";
        for (std::size_t i = 0; i < arguments.size(); ++i) command += " \"$" + std::to_string(i + 2) + "\"";
        std::vector<std::string> shell{"-c", command, kBin + "/qmhost", home.Native()};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        return Posix::RunProcess("sh", shell, input, kHangLimit);
    }

    // An import of the whole sample store from a new ks6sim on the port it names.
    static Posix::ProcessResult Download(const ks6test::TempFolder& home, const std::string& plant,
                                         const std::string& port, const std::string& answers) {
        Posix::BackgroundProcess instrument(kBin + "/ks6sim", {kStore, "--baud", "0"});
        std::string device;
        EXPECT_TRUE(instrument.ReadLine(device, kHangLimit)) << "ks6sim did not start";
        return QmHost(home, plant, {"--port", port + "=" + device, "import"}, answers + kEnters);
    }

    // The same, with the shell's plant made once the start is over (the add-in shows its first
    // window), as a start refuses a symbolic link under a name the add-in writes.
    static Posix::ProcessResult DownloadPlantedAfterTheStart(const ks6test::TempFolder& home, const std::string& plant,
                                                             const std::string& answers) {
        Posix::BackgroundProcess instrument(kBin + "/ks6sim", {kStore, "--baud", "0"});
        std::string device;
        EXPECT_TRUE(instrument.ReadLine(device, kHangLimit)) << "ks6sim did not start";
        ks6test::HeldInput input;
        EXPECT_TRUE(input.Ready());
        bool planted = false;
        const Posix::ProcessResult run = input.Run(
            "/usr/bin/env",
            {"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost", "--home", home.Native(), "--port",
             "COM3=" + device, "import"},
            "", kHangLimit,
            [&] {
                if (planted || input.Output().empty()) return false;
                planted = true;
                EXPECT_EQ(Posix::RunProcess("sh", {"-c", plant + "true", "sh", home.Native()}, "", kHangLimit).exitCode,
                          0);
                input.Type(answers + kEnters);
                input.End();
                return false;
            },
            SIGKILL);
        EXPECT_TRUE(planted);
        return run;
    }

    static std::vector<std::vector<std::string>> Rows(const ks6test::TempFolder& home) {
        return ks6test::SqlEveryRow((home.Path() / "Database/qmhost.db").string());
    }
};

TEST_F(WrittenNameTaken, ItIsNamedLeftAloneAndTheRunGoesOnWithoutIt) {
    const auto whole = NewHome();
    const Posix::ProcessResult reference = Download(*whole, "", "COM3", "\n\n3\n3\n");
    ASSERT_FALSE(reference.timedOut) << reference.output;
    ASSERT_EQ(reference.exitCode, 0) << reference.output << reference.errors;
    const auto stored = Rows(*whole);
    ASSERT_FALSE(stored.empty());

    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        const auto home = NewHome();
        // The package the about box leaves stays as it was when the new one cannot be made.
        const fs::path package = home->Path() / ks6test::SupportPackageName();
        std::ofstream(package, std::ios::binary) << "old package";
        const std::string port = c.name == "UserData/Ini/ks6addin.ini" ? "COM1" : "COM3";
        const std::string plant = Plant(c.name, EKind::Pipe);
        const Posix::ProcessResult run = c.download ? Download(*home, plant, port, c.answers)
                                                    : QmHost(*home, plant, {"click", "201"}, c.answers + kEnters);
        ASSERT_FALSE(run.timedOut) << run.output << run.errors;
        // A support package that was not made fails the run.
        EXPECT_EQ(run.exitCode, c.download ? 0 : 1) << run.output << run.errors;
        // Once, and in German only.
        const std::string told = c.told(home->Path());
        const std::string& screen = c.onStandardError ? run.errors : run.output;
        const std::size_t at = screen.find(told);
        EXPECT_NE(at, std::string::npos) << told << "\n---\n" << run.output << run.errors;
        EXPECT_EQ(screen.find(told, at + 1), std::string::npos) << screen;
        if (c.download) {
            EXPECT_NE(run.output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << run.output;
            EXPECT_EQ(Rows(*home), stored);
        } else {
            EXPECT_EQ(run.output.find("shell: "), std::string::npos) << "no mail: " << run.output;
            EXPECT_EQ(ks6test::FileBytes(package), "old package");
        }
        EXPECT_EQ(run.output.find("outcome: "), std::string::npos) << run.output;
        // The pipe is where it was.
        std::size_t pipes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(home->Path())) pipes += entry.is_fifo();
        EXPECT_EQ(pipes, 1u);
    }
}

// Anything else that is no file under a written name, by its cause: a link in a loop, to nothing or
// (under a name made new or replaced whole) to a file elsewhere under the settings' temporary file
// and the support package, a socket, a device or a link in a loop under a cache pair's new file (a
// link there put once the start is over, as the start refuses one it finds). It is named once with
// its path and cause, left as it is, nothing is written where a link points, and the run ends as it
// would without it: a traffic log that cannot be used leaves "nothing to import" as it is. A support
// package that stored nothing does not say that files are missing from it.
TEST_F(WrittenNameTaken, AnythingElseUnderItIsNamedByItsCauseAndLeftAlone) {
    const auto whole = NewHome();
    const Posix::ProcessResult reference = Download(*whole, "", "COM3", "\n\n3\n3\n");
    ASSERT_FALSE(reference.timedOut) << reference.output;
    ASSERT_EQ(reference.exitCode, 0) << reference.output << reference.errors;
    const auto stored = Rows(*whole);

    const std::string ini = "UserData/Ini/ks6addin.ini";
    const std::string temp = ini + ".~wr$$";
    const std::string log = "UserData/Log/ks6addin.log";
    const std::string package = ks6test::SupportPackageName();
    const auto settingsNotSaved = [ini, temp](const fs::path& home) {
        const std::string planted =
            fs::path(temp).parent_path().string() + "/" + Planted(home, temp).filename().string();
        return "== QUILLMARK ==\nDie Einstellungen konnten nicht in der Datei\n" + DrivePath(ini) +
               "\ngespeichert werden.\n\nGrund: " + FileLine(home, planted, "anlegen", true) + "\n";
    };
    const auto cacheTaken = [](const std::string& suffix) {
        return [suffix](const fs::path& home) {
            const std::string name = kCache + suffix;
            return Filled(ks6test::words::kCacheNameTaken, DrivePath(name) + " (" + (home / name).string() + ")",
                          GermanCause(home / name));
        };
    };
    const auto packageNotMade = [package](const fs::path& home) {
        return "== QUILLMARK ==\nDie Supportdatei konnte nicht erstellt werden.\n\n" +
               FileLine(home, package, "anlegen", true) + "\n";
    };
    const struct {
        std::string name;
        EKind kind;
        bool download;  // else the about box's support package
        std::string answers;
        int status;
        std::function<std::string(const fs::path& home)> told;
        bool afterStart = false;  // put there once the start is over
    } cases[] = {
        {temp, EKind::LinkElsewhere, true, "\n\n\n3\n3\n", 0, settingsNotSaved},
        {temp, EKind::LinkToNothing, true, "\n\n\n3\n3\n", 0, settingsNotSaved},
        {temp, EKind::LinkLoop, true, "\n\n\n3\n3\n", 0, settingsNotSaved},
        // No marker chosen: nothing to import.
        {log, EKind::Pipe, true, "\n\n\n\n", 6,
         [log](const fs::path& home) {
             return "== QUILLMARK ==\n" + Filled(ks6test::words::kLogNotCreated,
                                                 DrivePath(log) + " (" + (home / log).string() + ")",
                                                 GermanCause(home / log));
         }},
        {kCache + "_Header_data.new", EKind::Socket, true, "\n\n3\n3\n", 0, cacheTaken("_Header_data.new")},
        {kCache + "_Measure_data.new", EKind::LinkLoop, true, "\n\n3\n3\n", 0, cacheTaken("_Measure_data.new"), true},
        {kCache + "_Measure_data.new", EKind::Device, true, "\n\n3\n3\n", 0, cacheTaken("_Measure_data.new"), true},
        {package, EKind::Pipe, false, "\n4\n2\n", 1, packageNotMade},
        {package, EKind::LinkElsewhere, false, "\n4\n2\n", 1, packageNotMade},
        // The settings file, the one file the package would hold, cannot be read: nothing is stored. It is
        // named with its place on this machine and why.
        {ini, EKind::Pipe, false, "\n\n4\n2\n", 1,
         [ini](const fs::path& home) {
             return "== QUILLMARK ==\nDie Supportdatei konnte nicht erstellt werden.\n\nDiese Dateien konnten nicht "
                    "gelesen werden:\n" +
                    DrivePath(ini) + " (" + (home / ini).string() + "): " + GermanCause(home / ini) + "\n";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + ", kind " + std::to_string(int(c.kind)));
        const auto home = NewHome();
        std::ofstream(home->Path() / "elsewhere", std::ios::binary) << "a file of its own";
        const std::string settings = ks6test::FileBytes(home->Path() / ini);
        const std::string plant = Plant(c.name, c.kind);
        const Posix::ProcessResult run = c.afterStart ? DownloadPlantedAfterTheStart(*home, plant, c.answers)
                                         : c.download ? Download(*home, plant, "COM3", c.answers)
                                                      : QmHost(*home, plant, {"click", "201"}, c.answers + kEnters);
        ASSERT_FALSE(run.timedOut) << run.output << run.errors;
        EXPECT_EQ(run.exitCode, c.status) << run.output << run.errors;
        const std::string told = c.told(home->Path());
        const std::size_t at = run.output.find(told);
        EXPECT_NE(at, std::string::npos) << told << "\n---\n" << run.output << run.errors;
        EXPECT_EQ(run.output.find(told, at + 1), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("fehlen in der Supportdatei"), std::string::npos) << run.output;
        if (c.download && c.status == 0) {
            EXPECT_NE(run.output.find("Ergebnis: abgeschlossen (Exit-Status 0)"), std::string::npos) << run.output;
            EXPECT_EQ(Rows(*home), stored);
        } else if (c.download) {
            EXPECT_NE(run.output.find("Ergebnis: nichts zu importieren (Exit-Status 6)"), std::string::npos)
                << run.output;
            EXPECT_EQ(
                ks6test::SqlRows((home->Path() / "Database/qmhost.db").string(), "SELECT count(*) FROM EI_TEST_REPORT"),
                (std::vector<std::vector<std::string>>{{"0"}}));
        } else {
            EXPECT_EQ(run.output.find("shell: "), std::string::npos) << "no mail: " << run.output;
        }
        // Left alone, and nothing written where a link points.
        const fs::path planted = Planted(home->Path(), c.name);
        const fs::file_type kind = fs::symlink_status(planted).type();
        EXPECT_EQ(kind, c.kind == EKind::Pipe     ? fs::file_type::fifo
                        : c.kind == EKind::Socket ? fs::file_type::socket
                                                  : fs::file_type::symlink)
            << planted;
        EXPECT_EQ(ks6test::FileBytes(home->Path() / "elsewhere"), "a file of its own");
        EXPECT_FALSE(fs::exists(home->Path() / "gone"));
        if (c.name == temp) {
            EXPECT_EQ(ks6test::FileBytes(home->Path() / ini), settings);
        }
    }
}

}  // namespace
