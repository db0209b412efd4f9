// Saves in place and those who read the file meanwhile, each in a process of its own: a save beyond the
// file size limit (ulimit -f) fails and leaves the old bytes, told with the limit, and never ends qmhost
// by its signal; a save whose file another process renamed a file over as it wrote is told as failed,
// with where its bytes are; a reader waits for a writer that holds the file midway and then reads the
// whole new bytes, and fails with a clear reason rather than wait for ever where the writer never lets go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/Process.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/Advice.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Profile.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A settings file whose first and last keys say which save wrote it, many lines between them, so that a
// file half new reads one value at its start and the other at its end.
std::string SettingsOf(const std::string& which) {
    std::string text = "[Test]\r\nHead=" + which + "\r\n";
    for (int line = 0; line < 6000; ++line) text += "Line" + std::to_string(line) + "=" + which + " line\r\n";
    return text + "Tail=" + which + "\r\n";
}

// A save of source's bytes into the file in place (a second hard link of the file makes it go so) by the
// product's writer in a child process, held as it is about to write the file for the nth time, until let
// go; what it came to (the code and the reason the file layer gives, in German) is read at its end.
class CHeldSave {
public:
    CHeldSave(const fs::path& source, const fs::path& file, int nth) {
        if (::pipe(fHeld) != 0 || ::pipe(fGo) != 0 || ::pipe(fResult) != 0) return;
        fChild = ::fork();
        if (fChild != 0) {
            ::close(fHeld[1]);
            ::close(fGo[0]);
            ::close(fResult[1]);
            return;
        }
        int writes = 0;
        Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
            if (operation != Win32::FileOperation::Write || path != file.string() || ++writes != nth) return;
            char byte = 'h';
            if (::write(fHeld[1], &byte, 1) != 1 || ::read(fGo[0], &byte, 1) < 0) ::_exit(3);
        });
        UiLanguage = TUiLanguage::German;
        const DWORD code = Win32::CopyFileNative(source.string(), file.string(), false);
        const std::string told =
            std::to_string(code) + "\n" + Win32::FileFailureReason(Win32::WindowsPath(file.string()), code).ToUtf8();
        ::_exit(::write(fResult[1], told.data(), told.size()) == ssize_t(told.size()) ? 0 : 4);
    }
    ~CHeldSave() {
        if (fChild > 0) {
            ::kill(fChild, SIGKILL);
            int status = 0;
            ks6test::WaitForChild(fChild, status);
        }
        for (int fd : {fHeld[0], fGo[1], fResult[0]})
            if (fd >= 0) ::close(fd);
    }
    CHeldSave(const CHeldSave&) = delete;
    CHeldSave& operator=(const CHeldSave&) = delete;

    // Whether the writer got to the write and waits there.
    bool Held() {
        char byte = 0;
        return fChild > 0 && ::read(fHeld[0], &byte, 1) == 1;
    }
    // Lets the writer go on and gives what it told: the code, a line end, the reason.
    std::string Finish() {
        const char byte = 'g';
        if (::write(fGo[1], &byte, 1) != 1) return {};
        std::string told;
        char buffer[4096];
        for (ssize_t got; (got = ::read(fResult[0], buffer, sizeof buffer)) > 0;) told.append(buffer, std::size_t(got));
        int status = 0;
        if (!ks6test::WaitForChild(fChild, status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            told += "\n(ended badly)";
        fChild = -1;
        return told;
    }

private:
    pid_t fChild = -1;
    int fHeld[2] = {-1, -1}, fGo[2] = {-1, -1}, fResult[2] = {-1, -1};
};

// A settings file with a second name (so that a save writes it in place), and the new bytes beside it.
struct CSavedFile {
    ks6test::TempFolder scratch{"ks6-saves-"};
    fs::path folder = scratch.Path() / "Ini", file = folder / "ks6addin.ini", source = scratch.Path() / "new.ini";
    CSavedFile() {
        fs::create_directory(folder);
        Put(file, SettingsOf("old"));
        fs::create_hard_link(file, folder / "Sicherung.ini");
        Put(source, SettingsOf("new"));
    }
};

// A file renamed over the name while a save held between its copy aside and its first write: the save is
// told as failed, by the cause and the name its bytes are kept under; the file now under the name stays
// as it is, the file written (still named by its second name) has its old bytes back, and no copy aside
// is left.
TEST(SavesInPlace, AFileRenamedOverTheNameMeanwhileFailsTheSaveAndNamesWhereItsBytesAre) {
    CSavedFile saved;
    const std::string kept = "ks6addin.ini.saved-" + std::to_string(ks6test::InodeOf(saved.file));
    CHeldSave save(saved.source, saved.file, 1);
    ASSERT_TRUE(save.Held());
    const fs::path other = saved.folder / "anderes.ini";
    Put(other, "[Test]\r\nHead=other\r\n");
    fs::rename(other, saved.file);
    const std::string told = save.Finish();
    EXPECT_EQ(told.substr(0, told.find('\n')), std::to_string(ERROR_SAVE_NAME_REPLACED)) << told;
    EXPECT_EQ(told.substr(told.find('\n') + 1),
              "Während die Datei gespeichert wurde, hat jemand eine andere Datei unter ihren Namen gelegt oder sie "
              "entfernt; was jetzt unter dem Namen steht, bleibt, wie es ist. Der gespeicherte Inhalt liegt in " +
                  (saved.folder / kept).string() + ".");
    EXPECT_EQ(ks6test::FileBytes(saved.file), "[Test]\r\nHead=other\r\n");
    EXPECT_TRUE(ks6test::FileBytes(saved.folder / kept) == SettingsOf("new"));
    EXPECT_TRUE(ks6test::FileBytes(saved.folder / "Sicherung.ini") == SettingsOf("old"));
    EXPECT_EQ(Names(saved.folder), (std::vector<std::string>{"Sicherung.ini", "ks6addin.ini", kept}));
}

// The settings file as each reader reads it: "Head Tail" as the profile reader reads them, else its error;
// the whole bytes through a file stream, else the stream's line.
std::string ReadByProfile(const fs::path& file) {
    const UnicodeString name = Win32::WindowsPath(file.string());
    char16_t head[64], tail[64];
    GetPrivateProfileStringW(u"Test", u"Head", u"", head, 64, name.c_str());
    GetPrivateProfileStringW(u"Test", u"Tail", u"", tail, 64, name.c_str());
    if (const DWORD error = Win32::ProfileFileError(name.c_str()); error != ERROR_SUCCESS)
        return "error " + std::to_string(error);
    return UnicodeString(head).ToUtf8() + " " + UnicodeString(tail).ToUtf8();
}
std::string ReadByStream(const fs::path& file) {
    try {
        Classes::TFileStream stream(Win32::WindowsPath(file.string()), Classes::fmOpenRead);
        std::string bytes(std::size_t(fs::file_size(file)) + 1, '\0');
        bytes.resize(std::size_t(stream.Read(bytes.data(), std::int64_t(bytes.size()))));
        return bytes == SettingsOf("new") ? "new new" : bytes == SettingsOf("old") ? "old old" : "half";
    } catch (const Sysutils::Exception& e) {
        return e.Message.ToUtf8();
    }
}

// A reader of a settings file that a save in another process holds midway (half new), the profile reader
// and a file stream, waits for it and reads the whole new bytes once it has let go; where it never lets
// go, the read fails after a while, telling that another process holds the file, and never reads half.
TEST(ReadersOfASave, AReaderWaitsForAWriterHeldMidwayAndFailsWhereItNeverLetsGo) {
    const UiLanguageGuard english(TUiLanguage::English);
    const struct {
        const char* label;
        std::string (*read)(const fs::path&);
        std::string keptOut;  // what the reader gives where the writer never lets go
    } readers[] = {
        {"the profile reader", ReadByProfile, "error " + std::to_string(ERROR_SHARING_VIOLATION)},
        {"a file stream", ReadByStream,
         " The process cannot access the file because it is being used by another process."},
    };
    for (const auto& reader : readers)
        for (const bool letGo : {true, false}) {
            SCOPED_TRACE(std::string(reader.label) + (letGo ? ", the writer lets go" : ", the writer never lets go"));
            CSavedFile saved;
            Win32::ResetProfileCache();
            CHeldSave save(saved.source, saved.file, 2);
            ASSERT_TRUE(save.Held());
            ASSERT_NE(ks6test::FileBytes(saved.file), SettingsOf("old")) << "half new";
            auto reading = std::async(std::launch::async, [&] { return reader.read(saved.file); });
            if (letGo) {
                EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
                    << "read while the writer held the file";
                EXPECT_TRUE(save.Finish().starts_with("0\n"));
            }
            ASSERT_EQ(reading.wait_for(kHangLimit), std::future_status::ready);
            const std::string read = reading.get();
            if (letGo)
                EXPECT_EQ(read, "new new");
            else
                EXPECT_TRUE(read.ends_with(reader.keptOut)) << read;
        }
    Win32::ResetProfileCache();
}

// A start whose settings file a save in another process holds midway and never lets go reads nothing of
// it: the box names the file, that another program holds it and what to do, the add-in goes on with its
// defaults, and the file keeps the writer's bytes, none of qmhost's.
TEST(ReadersOfASave, AStartWhoseSettingsAWriterKeepsTellsItAndWritesNothingThere) {
    ks6test::TempFolder home("qmhost-held-settings-");
    const auto start = [&] {
        return Posix::RunProcess(
            "/usr/bin/env", {"LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost", "--home", home.Native()},
            "", kHangLimit);
    };
    ASSERT_EQ(start().exitCode, 0);
    const fs::path folder = home.Path() / "UserData/Ini", settings = folder / "ks6addin.ini",
                   source = home.Path() / "new.ini";
    fs::create_hard_link(settings, folder / "Sicherung.ini");
    Put(source, ks6test::FileBytes(settings) + "[Notizen]\r\n" + std::string(200000, ';') + "\r\n");
    CHeldSave save(source, settings, 2);
    ASSERT_TRUE(save.Held());
    const std::string held = ks6test::FileBytes(settings);
    const Posix::ProcessResult run = start();
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_TRUE(Holds(run.output, "Grund: Die Datei „C:\\UserData\\Ini\\ks6addin.ini“ (" + settings.string() +
                                      ") lässt sich nicht lesen: Der Prozess kann nicht auf die Datei zugreifen, da "
                                      "sie von einem anderen Prozess verwendet wird.\n\nEin anderes Programm schreibt "
                                      "die Datei gerade und hält sie länger gesperrt, als gewartet wurde. Warten Sie, "
                                      "bis es fertig ist, oder beenden Sie es, und versuchen Sie es dann erneut.\n"))
        << run.output;
    EXPECT_TRUE(ks6test::FileBytes(settings) == held);
}

// A save of the settings beyond the file size limit (the options' OK makes a file that fills the limit to
// its last byte a byte longer, "via" turned into "from"; a second name makes the save go in place): the write fails
// rather than end qmhost by SIGXFSZ, the file keeps its old bytes under both names, nothing is left beside it, and the
// click ends failed with the line that names the limit.
TEST(SavesInPlace, ASaveBeyondTheFileSizeLimitFailsToldAndLeavesTheOldBytes) {
    ks6test::TempFolder home("qmhost-file-size-");
    const auto run = [&](const std::vector<std::string>& before, const std::vector<std::string>& command,
                         const std::string& answers) {
        std::vector<std::string> arguments = before;
        arguments.insert(arguments.end(), {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost",
                                           "--home", home.Native()});
        arguments.insert(arguments.end(), command.begin(), command.end());
        return Posix::RunProcess(arguments.front(), {arguments.begin() + 1, arguments.end()}, answers, kHangLimit);
    };
    ASSERT_EQ(run({}, {}, "").exitCode, 0);
    const fs::path folder = home.Path() / "UserData/Ini", settings = folder / "ks6addin.ini";
    std::string old = ks6test::FileBytes(settings);
    // No read-me; the mode "via", which the options turn into "from", a byte longer.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"Show first use dialog=", "0"},
                                     std::pair<std::string, std::string>{"Data file mode=", "via"}}) {
        const std::size_t at = old.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        old.replace(at + key.size(), old.find('\r', at) - at - key.size(), value);
    }
    // Larger than whatever else the run writes (the log, the database), so that only the save passes it.
    old += "[Notizen]\r\n";
    for (int note = 0; old.size() < 4'000'000; ++note) old += "Notiz" + std::to_string(note) + "=eine Notiz\r\n";
    Put(settings, old);
    fs::create_hard_link(settings, folder / "Sicherung.ini");
    const Posix::ProcessResult options = run({"/usr/bin/prlimit", "--fsize=" + std::to_string(old.size()) + ":"},
                                             {"click", "205"}, "4 1\nk F10\n6 4\n\n\n");
    EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
    EXPECT_TRUE(Holds(options.errors,
                      " lässt sich nicht schreiben: Die Dateigröße überschreitet den zulässigen "
                      "Grenzwert und kann nicht gespeichert werden. Dieser Prozess darf keine Datei "
                      "über " +
                          std::to_string(old.size() / 1024) +
                          " KiB hinaus schreiben (ulimit -f). Erhöhen Sie die Grenze in der Shell, "
                          "die das Programm startet, etwa mit „ulimit -f unlimited“, und starten Sie "
                          "es erneut."))
        << options.errors;
    EXPECT_TRUE(options.output.ends_with("Ergebnis: fehlgeschlagen (Exit-Status 1)\n")) << options.output;
    EXPECT_TRUE(ks6test::FileBytes(settings) == old);
    EXPECT_TRUE(ks6test::FileBytes(folder / "Sicherung.ini") == old);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Sicherung.ini", "ks6addin.ini"}));
}

}  // namespace
