#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "BTL/BTL_ProgressDLG.h"
#include "framework/user/AWU_SupportPackage.h"
#include "platform/posix/Process.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"
#include "platform/win32/PrivateFolder.h"
#include "platform/win32/Umask.h"
#include "tests/common/FileOperationLog.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/PermissionsHold.h"
#include "tests/framework/AddInFixture.h"

namespace {

// An add-in that lists its own files for the package, as the instrument's cache files, and holds them
// as the instrument holds its lock, where letGo is set, until the hold goes.
class PackagedAddIn : public TestAddIn {
public:
    void AddSupportFiles(Classes::TStrings* files) override {
        for (const UnicodeString& file : ownFiles) files->Add(file);
    }
    std::unique_ptr<AWU::ASupportFilesHold> HoldSupportFiles(Classes::TStrings* files) override {
        AddSupportFiles(files);
        if (!letGo) return nullptr;
        auto hold = std::make_unique<Hold>();
        hold->letGo = letGo;
        return hold;
    }
    std::vector<UnicodeString> ownFiles;
    std::function<void()> letGo;

private:
    struct Hold : AWU::ASupportFilesHold {
        std::function<void()> letGo;
        ~Hold() override { letGo(); }
    };
};

class SupportPackageTest : public AddInFixture {
protected:
    SupportPackageTest() {
        Link();
        WriteTexts(
            "600010010=Supportdaten\r\n600010011=Anbei %FILENAME% & 100% Daten\r\n"
            "600010012=%FILENAME% liegt auf dem Desktop\r\n600010013=Paket fehlgeschlagen\r\n"
            "600010014=Nicht gelesen:\r\n600010015=Nicht lesbar:\r\n600010016=Warten auf %FOLDER%, %SECONDS% s\r\n"
            "600010017=%FOLDER% seit %SECONDS% s gesperrt\r\n600010018=Keine Datei da\r\n"
            "600010019=%FOLDER% nicht zu sperren: %REASON%\r\n600010020=%FILE%: halbes Paket von %OWNER%.\r\n"
            "600010021=%OWNER% möge es löschen.\r\n");
        std::filesystem::create_directories(Win32::NativePath(GetUserShellFolder(u"Desktop")));
    }
    void Put(const UnicodeString& path, const std::string& bytes) {
        const std::string native = Win32::NativePath(path);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native, std::ios::binary) << bytes;
    }
    ~SupportPackageTest() override { AWU::Testing::SetPackageWait(0); }
    std::string Package() { return Win32::NativePath(AWU::SupportFilePath(addIn)); }
    // The whole command: the line it failed with, empty where the package was made.
    UnicodeString Send() {
        try {
            AWU::SendSupportPackage(addIn);
        } catch (const AWU::ESupportPackageNotMade& e) {
            return e.Message.IsEmpty() ? UnicodeString(u"(no line)") : e.Message;
        }
        return {};
    }
    // The box that says the package was made, with its place on this machine.
    UnicodeString MadeText() {
        return u"AddIn_KESTA_6XX_VELTRONA.msf" + Win32::NativePlaceNote(AWU::SupportFilePath(addIn)) +
               u" liegt auf dem Desktop";
    }
    // The add-in's temporary folder, without its separator: the folder the package's turn locks.
    static UnicodeString TempFolder() {
        UnicodeString folder = GetTempDir();
        folder.SetLength(folder.Length() - 1);
        return folder;
    }
    // Entry names and contents as Python's zipfile reads them, "name=bytes" per line.
    Posix::ProcessResult ReadBack() {
        return Posix::RunProcess("python3", {"-c",
                                             "import sys, zipfile\n"
                                             "z = zipfile.ZipFile(sys.argv[1])\n"
                                             "assert z.testzip() is None\n"
                                             "for i in z.infolist(): print(i.filename + '=' + z.read(i).decode())\n",
                                             Package()});
    }

    PackagedAddIn addIn;
};

TEST_F(SupportPackageTest, HoldsEachListedFileOnceAndAnnouncesItByMail) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(addIn.GetLogFilePath(), "log");
    Put(addIn.GetDatFilePath(), "dat");
    Put(Win("cache/KESTA_6XX-VELTRONA_Header_data"), "header");
    Put(Win("other/KESTA_6XX-VELTRONA_Header_data"), "second header");
    addIn.ownFiles = {Win("cache/KESTA_6XX-VELTRONA_Header_data"), Win("cache/missing_Measure_data"),
                      Win("other/KESTA_6XX-VELTRONA_Header_data")};

    // The files are read from copies in a folder of the package's own below the add-in's temporary
    // folder, which no other account may enter and which goes with them; nothing goes where TEMP
    // points, not even through a link planted there.
    std::filesystem::create_directories(Native("temp"));
    std::filesystem::create_symlink(Native("notes.txt"), Native("temp/AddIn_KESTA_6XX_VELTRONA.ini"));
    Put(Win("notes.txt"), "notes");
    const char* oldTemp = std::getenv("TEMP");
    const std::string savedTemp = oldTemp ? oldTemp : "";
    setenv("TEMP", Win("temp").ToUtf8().c_str(), 1);
    const std::filesystem::path temp = std::filesystem::canonical(Win32::NativePath(GetTempDir()));
    std::vector<std::string> copiedIn;
    Win32::Testing::SetTempWatcher([&](const std::string& copy) {
        const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::path(copy).parent_path());
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        EXPECT_EQ(st.st_uid, ::geteuid());
        copiedIn.push_back(folder.parent_path() == temp ? "the package's own" : folder.string());
    });
    EXPECT_EQ(Send(), UnicodeString());
    Win32::Testing::SetTempWatcher(nullptr);
    if (oldTemp)
        setenv("TEMP", savedTemp.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_EQ(copiedIn, std::vector<std::string>(4, "the package's own"));
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        EXPECT_FALSE(entry.path().filename().string().starts_with("SupportPackage.")) << entry.path();
    EXPECT_EQ(ks6test::FileBytes(Native("notes.txt")), "notes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Native("temp")), {}), 1);

    EXPECT_EQ(AWU::SupportFilePath(addIn), GetUserShellFolder(u"Desktop") + u"\\AddIn_KESTA_6XX_VELTRONA.msf");
    Posix::ProcessResult read = ReadBack();
    if (read.exitCode == -1) GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(read.output,
              "KESTA_6XX-VELTRONA_Header_data=header\nAddIn_KESTA_6XX_VELTRONA.ini=ini\n"
              "AddIn_KESTA_6XX_VELTRONA.log=log\nAddIn_KESTA_6XX_VELTRONA.dat=dat\n")
        << read.errors;

    // The box names the package's place on this machine beside the add-in's own words.
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, MadeText());
    EXPECT_NE(MadeText().Pos(UnicodeString::FromUtf8(" (" + Package() + ") ")), 0) << MadeText().ToUtf8();
    ASSERT_EQ(Win32::ShellRequests().size(), 1u);
    const std::string link = Win32::ShellRequests()[0].file.ToUtf8();
    const std::string attachment = PercentEncoded(AWU::SupportFilePath(addIn)).ToUtf8();
    EXPECT_EQ(link.rfind("mailto:support@torvane.example?subject=Supportdaten%20KESTA%206XX%20-%20VELTRONA&body="
                         "%0A%0A%0ASystem%20information%3A%0A%20%20%20%20Operating%20system%3A%20Windows%2010%0A",
                         0),
              0u)
        << link;
    // Texts and paths stay inside their fields: exactly the three separators of the link.
    EXPECT_NE(link.find("Anbei%20AddIn_KESTA_6XX_VELTRONA.msf%20%26%20100%25%20Daten&attachment=" + attachment +
                        "&attach=" + attachment),
              std::string::npos)
        << link;
    EXPECT_EQ(std::count(link.begin(), link.end(), '&'), 3);
}

// A package that is not made fails the command, with the line that says why, once its box has told the
// user; here none of its files is there.
TEST_F(SupportPackageTest, NothingToStoreKeepsThePreviousPackageAndSaysSo) {
    Put(AWU::SupportFilePath(addIn), "old package");
    EXPECT_EQ(Send(), UnicodeString(u"Paket fehlgeschlagen Keine Datei da"));
    EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
    EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(u"Paket fehlgeschlagen\n\nKeine Datei da"));
    EXPECT_TRUE(Win32::ShellRequests().empty());
}

// The file whose reading failed is named with the system's reason, and among the files not read.
TEST_F(SupportPackageTest, AFileThatFailsWhileReadIsReportedAndNoMailGoesOut) {
    Put(addIn.GetIniFilePath(), "ini");
    // Opens, but reading it fails (reached through no symbolic link: not by /proc/self).
    const std::string mem = "/proc/" + std::to_string(::getpid()) + "/mem";
    const UnicodeString file = Win32::WindowsPath(mem);
    addIn.ownFiles = {file};
    const UnicodeString line = Send();
    EXPECT_TRUE(line.str().starts_with(u"Paket fehlgeschlagen Cannot read file \"" + file.str() + u"\". "))
        << line.ToUtf8();
    EXPECT_FALSE(std::filesystem::exists(Package()));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const std::u16string& text = user.MessageBoxes()[0].text.str();
    EXPECT_TRUE(text.starts_with(u"Paket fehlgeschlagen\n\nCannot read file \"" + file.str() + u"\". "))
        << UnicodeString(text).ToUtf8();
    // No package was made: the file is not said to be missing from one.
    EXPECT_TRUE(text.ends_with(u".\n\nNicht lesbar:\n" + file.str() + u" (" + UnicodeString::FromUtf8(mem).str() +
                               u"): " + Win32::SystemErrorText(ERROR_READ_FAULT).str()))
        << UnicodeString(text).ToUtf8();
    EXPECT_TRUE(Win32::ShellRequests().empty());
}

// A package whose archive fails at any write, at its flush to the disk or at the rename that puts it
// in place is reported with the file and the reason, leaves the previous package as it was and no
// half archive beside it, and sends no mail.
TEST_F(SupportPackageTest, EveryFailurePointIsReportedOrLeavesTheOldPackage) {
    Put(addIn.GetIniFilePath(), "ini");
    addIn.ownFiles = {u"C:\\cache\\header"};
    Put(addIn.ownFiles[0], std::string(5000, 'h'));
    // Each write, flush and rename of a whole package, with the file it is for.
    std::vector<std::pair<Win32::FileOperation, std::string>> operations;
    Win32::SetFileOperationObserver(
        [&](Win32::FileOperation operation, const std::string& path) { operations.emplace_back(operation, path); });
    EXPECT_EQ(Send(), UnicodeString());
    Win32::SetFileOperationObserver(nullptr);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);  // the package is on the desktop
    const std::string whole = ReadBack().output;
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    const UnicodeString full =
        u"Paket fehlgeschlagen\n\n" + Win32::FileErrorText(Win32::FileAction::Write, newFile, ERROR_DISK_FULL);
    const UnicodeString renamed =
        u"Paket fehlgeschlagen\n\n" +
        Win32::FileErrorText(Win32::FileAction::Rename, newFile, ERROR_ACCESS_DENIED, AWU::SupportFilePath(addIn));
    std::map<Win32::FileOperation, unsigned> counts;
    unsigned packageFailures = 0;
    bool readBack = false;
    for (const auto& [operation, path] : operations) {
        if (operation == Win32::FileOperation::FlushFolder) continue;
        const unsigned n = ++counts[operation];
        SCOPED_TRACE(std::to_string(int(operation)) + ":" + std::to_string(n) + " " + path);
        Put(AWU::SupportFilePath(addIn), "old package");
        const std::size_t mails = Win32::ShellRequests().size(), boxes = user.MessageBoxes().size();
        Win32::FailFileOperation(operation, n);
        const UnicodeString failure = Send();
        Win32::ResetFileFaults();
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
        EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
        EXPECT_FALSE(
            std::filesystem::exists(Win32::NativePath(GetTempDir() + u"SupportPackage." + IntToStr(int(::getpid())))));
        if (path.ends_with(".msf.new") || path.ends_with(".msf")) {
            // The package's own: told, and the previous package stays.
            ++packageFailures;
            EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
            EXPECT_EQ(Win32::ShellRequests().size(), mails);
            EXPECT_EQ(user.MessageBoxes().back().text, operation == Win32::FileOperation::Rename ? renamed : full);
            EXPECT_NE(failure, UnicodeString());
        } else {
            // A copy's: the package reads the file itself, and holds the same (read back once).
            if (!readBack) {
                EXPECT_EQ(ReadBack().output, whole);
            }
            readBack = true;
            EXPECT_EQ(Win32::ShellRequests().size(), mails + 1);
            EXPECT_EQ(failure, UnicodeString());
        }
    }
    EXPECT_GT(packageFailures, 3u);
}

// Something that is no file under the new package's name is never opened, moved or deleted: it is
// named with its cause, and the previous package stays. A file left there by a package that stopped
// half way is replaced.
TEST_F(SupportPackageTest, TheNewPackagesNameTakenBySomethingElseIsNamed) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(AWU::SupportFilePath(addIn), "old package");
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    ASSERT_TRUE(ks6test::MakePipe(Package() + ".new"));
    EXPECT_NE(Send(), UnicodeString());
    EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
    EXPECT_TRUE(std::filesystem::is_fifo(Package() + ".new"));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              u"Paket fehlgeschlagen\n\n" +
                  Win32::FileErrorText(Win32::FileAction::Create, newFile, Win32::PlainOrAbsent(newFile.c_str())));
    EXPECT_TRUE(Win32::ShellRequests().empty());

    std::filesystem::remove(Package() + ".new");
    Put(newFile, "half a package");
    EXPECT_EQ(Send(), UnicodeString());
    EXPECT_EQ(user.MessageBoxes().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
    EXPECT_EQ(ReadBack().output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n");
}

// A new file left by a package that stopped half way goes, whoever made it and whatever its mode, where
// the folder lets this account take it away; where it does not, the line says what the file is and
// whose, and what keeps this account from the folder, with the command that mends it.
TEST_F(SupportPackageTest, AStoppedPackagesNewFileGoesWhoeverMadeIt) {
    Put(addIn.GetIniFilePath(), "ini");
    const std::string left = Package() + ".new";
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        mode_t mode;
        uid_t owner;
    } cases[] = {{"its own, read-only", 0444, ::geteuid()}, {"another account's, mode 600", 0600, 4321}};
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && !root) continue;  // only root gives a file to another account
        SCOPED_TRACE(c.label);
        Put(newFile, "");
        ASSERT_EQ(::chown(left.c_str(), c.owner, c.owner == ::geteuid() ? ::getegid() : c.owner), 0);
        ASSERT_EQ(::chmod(left.c_str(), c.mode), 0);
        {
            const ks6test::CPermissionsHold hold;
            EXPECT_EQ(Send(), UnicodeString());
        }
        EXPECT_FALSE(std::filesystem::exists(left));
        EXPECT_EQ(ReadBack().output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n");
        std::filesystem::remove(Package());
    }

    // In a desktop folder of mode 555 it stays, named with whose it is and the folder's advice.
    const std::string desktop = std::filesystem::path(Package()).parent_path().string();
    Put(newFile, "");
    ASSERT_EQ(::chmod(desktop.c_str(), 0555), 0);
    UnicodeString failure, note;
    {
        const ks6test::CPermissionsHold hold;
        if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
        failure = Send();
        note = Win32::FolderInTheWayNote(left, Win32::DriveFolder(u'C'));
    }
    ASSERT_EQ(::chmod(desktop.c_str(), 0755), 0);
    EXPECT_FALSE(note.IsEmpty());
    EXPECT_EQ(failure, u"Paket fehlgeschlagen „" + newFile + u"“" + Win32::NativePathNote(newFile) +
                           u": halbes Paket von " + Win32::OwnerName(newFile) + u"." + note);
    EXPECT_TRUE(std::filesystem::exists(left));
    EXPECT_FALSE(std::filesystem::exists(Package()));

    // Another account's in a sticky desktop folder of a third, in which this account may write: only the
    // file's owner or the folder's may take it away; the line asks the file's.
    if (!root) return;  // only root gives a file to another account
    ASSERT_EQ(::chown(left.c_str(), 4321, 4321), 0);
    ASSERT_EQ(::chown(desktop.c_str(), 4322, 4322), 0);
    ASSERT_EQ(::chmod(desktop.c_str(), 01777), 0);
    {
        const ks6test::CPermissionsHold hold(false, true);
        failure = Send();
    }
    ASSERT_EQ(::chmod(desktop.c_str(), 0755), 0);
    ASSERT_EQ(::chown(desktop.c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(failure, u"Paket fehlgeschlagen „" + newFile + u"“" + Win32::NativePathNote(newFile) +
                           u": halbes Paket von 4321. 4321 möge es löschen.");
    EXPECT_TRUE(std::filesystem::exists(left));
}

// A listed file replaced by a symbolic link between the package's look at it and its open is not read
// through the link: it is named as left out, and what the link leads to goes into no package.
TEST_F(SupportPackageTest, ALinkPutInBetweenTheLookAndTheOpenIsNotFollowed) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(addIn.GetLogFilePath(), "log");
    Put(Win("secret"), "another account's secret");
    const std::string log = Win32::NativePath(addIn.GetLogFilePath());
    bool swapped = false;
    Win32::Testing::SetOpenWatcher([&](const std::string& path) {
        if (path != log) return;
        std::filesystem::remove(log);
        std::filesystem::create_symlink(Native("secret"), log);
        swapped = true;
    });
    const UnicodeString failure = Send();
    Win32::Testing::SetOpenWatcher(nullptr);
    ASSERT_TRUE(swapped) << "the package never opened the log";
    EXPECT_EQ(failure, UnicodeString());
    EXPECT_EQ(ReadBack().output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n");
    EXPECT_TRUE(std::filesystem::is_symlink(log));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              MadeText() + u"\n\nNicht gelesen:\n" + addIn.GetLogFilePath() +
                  Win32::NativePlaceNote(addIn.GetLogFilePath()) + u": " +
                  Win32::FileFailureReason(addIn.GetLogFilePath(), ERROR_NAME_IS_LINK, "r"));
}

// The new package reaches the disk under its own name first, and only then replaces the old one.
TEST_F(SupportPackageTest, TheNewPackageIsFlushedBeforeItReplacesTheOldOne) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(AWU::SupportFilePath(addIn), "old package");
    ks6test::FileOperationLog log;
    EXPECT_EQ(Send(), UnicodeString());
    const std::string folder = std::filesystem::path(Package()).parent_path().filename().string();
    // The package's own steps, the copies it reads aside.
    std::vector<std::string> steps;
    for (const std::string& step : log.Steps())
        if (step.find(".msf") != std::string::npos || step == "flush folder " + folder) steps.push_back(step);
    EXPECT_EQ(steps, (std::vector<std::string>{"write AddIn_KESTA_6XX_VELTRONA.msf.new",
                                               "flush AddIn_KESTA_6XX_VELTRONA.msf.new",
                                               "rename to AddIn_KESTA_6XX_VELTRONA.msf", "flush folder " + folder}));
}

// A symbolic link under a listed name or on its way (wherever it leads: another account's file, a pipe),
// a pipe, a device or a folder is never opened (a pipe would hold the package for ever, a link lead out
// of the data folder), nor is a file this account may not read: each is left out and named in the box
// with its place on this machine and why, and the package holds the rest.
TEST_F(SupportPackageTest, WhatCannotBeReadIsNamedAndLeftOut) {
    Put(addIn.GetIniFilePath(), "ini");
    std::filesystem::create_directories(Native("cache/folder_data"));
    ASSERT_TRUE(ks6test::MakePipe(Native("cache/pipe_data")));
    Put(Win("cache/denied_data"), "measurements");
    std::filesystem::permissions(Native("cache/denied_data"), std::filesystem::perms::none);
    Put(Win("elsewhere/secret"), "another account's secret");
    std::filesystem::create_symlink(Native("elsewhere/secret"), Native("cache/link_data"));
    std::filesystem::create_symlink(Native("cache/pipe_data"), Native("cache/piped_data"));
    std::filesystem::create_symlink(Native("elsewhere"), Native("linked"));
    addIn.ownFiles = {Win("cache/pipe_data"),   u"Z:\\dev\\null",       Win("cache/folder_data"),
                      Win("cache/denied_data"), Win("cache/link_data"), Win("cache/piped_data"),
                      Win("linked/secret")};
    Put(AWU::SupportFilePath(addIn), "old package");
    {
        const ks6test::CPermissionsHold hold;
        if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
        EXPECT_EQ(Send(), UnicodeString());
    }
    const auto line = [](const UnicodeString& path, const UnicodeString& why) {
        return u"\n" + path + u" (" + UnicodeString::FromUtf8(Win32::NativePath(path)) + u"): " + why;
    };
    const char16_t* const link = u"The name stands for a symbolic link, not for the file itself.";
    const UnicodeString lines =
        line(Win("cache/pipe_data"), u"The name stands for a named pipe, not a file.") +
        line(u"Z:\\dev\\null", u"The name stands for a device, not a file.") +
        line(Win("cache/folder_data"), u"There is a folder under the name, not a file.") +
        line(Win("cache/denied_data"),
             u"Access is denied. The file is this account's: give the account its rights to it "
             u"back with \"chmod u+r " +
                 UnicodeString::FromUtf8(Win32::NativePath(Win("cache/denied_data"))) + u"\".") +
        line(Win("cache/link_data"), link) + line(Win("cache/piped_data"), link) +
        line(Win("linked/secret"), u"The name stands for a symbolic link, not a folder.");

    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, MadeText() + u"\n\nNicht gelesen:" + lines);
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
    const Posix::ProcessResult read = ReadBack();
    if (read.exitCode == -1) GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(read.output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n") << read.errors;

    // With nothing else to store, the unread files are still named, but not as missing from a package
    // that was not made; the package stays as it was, and the command fails with them named.
    const std::string written = ks6test::FileBytes(Package());
    std::filesystem::remove(Win32::NativePath(addIn.GetIniFilePath()));
    UnicodeString failure;
    {
        const ks6test::CPermissionsHold hold;
        failure = Send();
    }
    ASSERT_EQ(user.MessageBoxes().size(), 2u);
    EXPECT_EQ(user.MessageBoxes()[1].text, u"Paket fehlgeschlagen\n\nNicht lesbar:" + lines);
    EXPECT_TRUE(failure.str().starts_with(u"Paket fehlgeschlagen Nicht lesbar: " + Win("cache/pipe_data").str() +
                                          u" (" + UnicodeString::FromUtf8(Native("cache/pipe_data")).str() + u"), "))
        << failure.ToUtf8();
    EXPECT_EQ(ks6test::FileBytes(Package()), written);
    EXPECT_TRUE(std::filesystem::is_fifo(Native("cache/pipe_data")));
}

// A package replaced keeps the owner, group and mode of the one before, whatever the umask, also where
// root replaces an account's; one whose owner this account cannot give a new package is written in
// place. One this account may not write (another account's, as a run under sudo leaves it) is not
// replaced: it is named with the cause and stays as it was, and no new file is left beside it.
TEST_F(SupportPackageTest, APackageReplacedKeepsItsOwnerAndModeAndOneThisAccountMayNotWriteStays) {
    Put(addIn.GetIniFilePath(), "ini");
    const std::string package = Package();
    const UnicodeString path = AWU::SupportFilePath(addIn);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        uid_t owner;
        mode_t mode;
        bool asAccount;  // root as an account that may not give a file away
        // The cause as the account that writes tells it (its advice looks as that account).
        std::function<UnicodeString()> cause;
    } cases[] = {
        {"the account's own, 600", ::geteuid(), 0600, false, {}},
        {"the account's own, 664", ::geteuid(), 0664, false, {}},
        {"another account's, 644, replaced by root", 4321, 0644, false, {}},
        {"another account's, 644", 4321, 0644, true,
         [&] { return Win32::FileErrorText(Win32::FileAction::Write, path, ERROR_ACCESS_DENIED); }},
        {"another account's, 666", 4321, 0666, true, {}},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && !root) continue;  // only root gives a file to another account
        SCOPED_TRACE(c.label);
        Put(path, "old package");
        ASSERT_EQ(::chmod(package.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(package.c_str(), c.owner, c.owner == ::geteuid() ? ::getegid() : c.owner), 0);
        const ks6test::FileOwner before = ks6test::FileOwnerOf(package);
        const mode_t umask = ::umask(022);
        Classes::TStringList files;
        AWU::CollectSupportFiles(addIn, files);
        std::vector<AWU::CUnreadFile> unread;
        UnicodeString cause, expected;
        AWU::ESupportPackage written;
        if (c.asAccount) {
            const ks6test::CPermissionsHold hold(true);
            written = AWU::WriteSupportPackage(path, files, unread, cause);
            if (c.cause) expected = c.cause();
        } else {
            written = AWU::WriteSupportPackage(path, files, unread, cause);
        }
        ::umask(umask);
        EXPECT_EQ(written, c.cause ? AWU::ESupportPackage::NotWritten : AWU::ESupportPackage::Written);
        EXPECT_EQ(cause, expected);
        EXPECT_EQ(ks6test::FileBytes(package) == "old package", bool(c.cause));
        EXPECT_EQ(ks6test::FileOwnerOf(package), before);
        EXPECT_FALSE(std::filesystem::exists(package + ".new"));
    }
}

TEST(MailText, TheSubjectTakesTheCaptionAfterItsFirstDash) {
    EXPECT_EQ(AWU::CaptionAfterDash(u"Torvane - KESTA - 6XX"), UnicodeString(u"KESTA - 6XX"));
    EXPECT_EQ(AWU::CaptionAfterDash(u"KESTA"), UnicodeString(u"KESTA"));
}

// The package's own name: only a plain file there is replaced. A pipe, or a symbolic link (even one to
// a file elsewhere, which a rename would replace instead of its file), is named with its cause and
// left as it is, and so is the file it leads to.
TEST_F(SupportPackageTest, AnythingButAFileUnderThePackagesNameIsNamedAndLeftAlone) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(Win("elsewhere"), "a file of its own");
    const std::string package = Package();
    const struct {
        const char* label;
        DWORD code;
    } cases[] = {{"a pipe", ERROR_NAME_IS_PIPE}, {"a link to a file elsewhere", ERROR_NAME_IS_LINK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(package);
        if (c.code == ERROR_NAME_IS_PIPE)
            ASSERT_TRUE(ks6test::MakePipe(package));
        else
            std::filesystem::create_symlink(Native("elsewhere"), package);
        Classes::TStringList files;
        AWU::CollectSupportFiles(addIn, files);
        std::vector<AWU::CUnreadFile> unread;
        UnicodeString cause;
        EXPECT_EQ(AWU::WriteSupportPackage(AWU::SupportFilePath(addIn), files, unread, cause),
                  AWU::ESupportPackage::NotWritten);
        EXPECT_EQ(cause, Win32::FileErrorText(Win32::FileAction::Create, AWU::SupportFilePath(addIn), c.code));
        EXPECT_EQ(std::filesystem::symlink_status(package).type(), c.code == ERROR_NAME_IS_PIPE
                                                                       ? std::filesystem::file_type::fifo
                                                                       : std::filesystem::file_type::symlink);
        EXPECT_FALSE(std::filesystem::exists(package + ".new"));
    }
    EXPECT_EQ(ks6test::FileBytes(Native("elsewhere")), "a file of its own");
}

// One package at a time on a data folder: a package waits for another that holds the turn on the add-in's
// temporary folder, says so at once on a window of its own, and goes on once the other is done. One that
// waits in vain is not made and says why; it never takes the other's new file away, nor the package.
TEST_F(SupportPackageTest, APackageWaitsForAnotherAtWorkAndNeverTakesItsNewFile) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(AWU::SupportFilePath(addIn), "old package");
    const UnicodeString folder = TempFolder();
    auto other = std::make_unique<Win32::CFolderLock>();
    ASSERT_EQ(other->Acquire(folder, 0), DWORD(ERROR_SUCCESS));
    std::vector<UnicodeString> told;
    user.WhileShown<TProgressDLG>([&](TProgressDLG& form) {
        told.push_back(form.fLabel1->Caption());
        if (told.size() == 1) other.reset();
    });
    AWU::Testing::SetPackageWait(20000);
    EXPECT_EQ(Send(), UnicodeString());
    ASSERT_FALSE(told.empty()) << "no window said that the package waits";
    EXPECT_EQ(told[0], u"Warten auf " + folder + Win32::NativePathNote(folder) + u", 20 s");
    EXPECT_EQ(ReadBack().output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n");

    // The other holds on past the wait while its new file is half written.
    Put(AWU::SupportFilePath(addIn) + u".new", "the other's half package");
    const std::string before = ks6test::FileBytes(Package());
    other = std::make_unique<Win32::CFolderLock>();
    ASSERT_EQ(other->Acquire(folder, 0), DWORD(ERROR_SUCCESS));
    AWU::Testing::SetPackageWait(300);
    const UnicodeString held = folder + Win32::NativePathNote(folder) + u" seit 1 s gesperrt";
    EXPECT_EQ(Send(), u"Paket fehlgeschlagen " + held);
    EXPECT_EQ(user.MessageBoxes().back().text, u"Paket fehlgeschlagen\n\n" + held);
    EXPECT_EQ(ks6test::FileBytes(Package() + ".new"), "the other's half package");
    EXPECT_EQ(ks6test::FileBytes(Package()), before);
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
}

// A symbolic link in place of the add-in's temporary folder leads the package nowhere: no turn is taken
// there, nothing is made where it leads, and the package is not made, told with why.
TEST_F(SupportPackageTest, ALinkInPlaceOfTheTemporaryFolderIsNamed) {
    Put(addIn.GetIniFilePath(), "ini");
    const UnicodeString folder = TempFolder();
    const std::string temp = Win32::NativePath(folder);
    std::filesystem::remove_all(temp);
    std::filesystem::create_directories(Native("elsewhere"));
    std::filesystem::create_symlink(Native("elsewhere"), temp);
    const UnicodeString line =
        folder + Win32::NativePathNote(folder) + u" nicht zu sperren: " + Win32::SystemErrorText(ERROR_LINK_NOT_FOLDER);
    EXPECT_EQ(Send(), u"Paket fehlgeschlagen " + line);
    EXPECT_EQ(user.MessageBoxes().back().text, u"Paket fehlgeschlagen\n\n" + line);
    EXPECT_TRUE(std::filesystem::is_empty(Native("elsewhere")));
    EXPECT_FALSE(std::filesystem::exists(Package()));
}

// The new package is its owner's alone while it is written (0600), whatever the umask and the old
// package's mode, and one stopped half way stays so; it gets its final mode only when whole: the old
// package's, else that of a file made new, 0666 less the umask.
TEST_F(SupportPackageTest, TheNewPackageIsItsOwnersAloneUntilItIsWhole) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(addIn.GetLogFilePath(), std::string(100000, 'l'));
    const std::string package = Package();
    const struct {
        mode_t umask;
        int old;  // the old package's mode; -1: none
        mode_t made;
    } cases[] = {{022, -1, 0644}, {002, -1, 0664}, {077, -1, 0600}, {002, 0640, 0640}, {077, 0644, 0644}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.umask) + " " + std::to_string(c.old));
        std::filesystem::remove(package);
        if (c.old >= 0) {
            Put(AWU::SupportFilePath(addIn), "old package");
            ASSERT_EQ(::chmod(package.c_str(), mode_t(c.old)), 0);
        }
        std::set<mode_t> whileWritten;
        Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
            struct stat st {};
            if (operation == Win32::FileOperation::Write && path == package + ".new" && ::stat(path.c_str(), &st) == 0)
                whileWritten.insert(st.st_mode & 07777);
        });
        const mode_t umask = ::umask(c.umask);
        EXPECT_EQ(Win32::ProcessUmask(), unsigned(c.umask));
        const UnicodeString failure = Send();
        ::umask(umask);
        Win32::SetFileOperationObserver(nullptr);
        EXPECT_EQ(failure, UnicodeString());
        EXPECT_EQ(whileWritten, std::set<mode_t>{0600});
        struct stat st {};
        ASSERT_EQ(::stat(package.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.made);
    }

    // Stopped after its first write, as by a kill: what it leaves only its owner may read.
    std::filesystem::remove(package);
    Win32::ResetFileFaults();
    unsigned first = 0;  // the operations before its first write
    Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
        if (!first && operation == Win32::FileOperation::Write && path == package + ".new")
            first = Win32::AllFileOperationsCount() + 1;
    });
    EXPECT_EQ(Send(), UnicodeString());
    Win32::SetFileOperationObserver(nullptr);
    ASSERT_GT(first, 0u);
    std::filesystem::remove(package);
    Win32::StopFileOperations(first + 1);
    EXPECT_NE(Send(), UnicodeString());
    Win32::ResetFileFaults();
    struct stat st {};
    ASSERT_EQ(::stat((package + ".new").c_str(), &st), 0) << "the stopped package left nothing";
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// What the add-in holds its own files with (the download's lock) is held until each file is copied, and
// let go before the archive is written: the package holds the files as they were while held, whatever a
// writer does to them once it may.
TEST_F(SupportPackageTest, TheAddInsFilesAreCopiedWhileItHoldsThem) {
    Put(addIn.GetIniFilePath(), "ini");
    const UnicodeString header = Win("cache/KESTA_6XX-VELTRONA_Header_data");
    addIn.ownFiles = {header};
    Put(header, "download 1");
    std::vector<std::string> steps;
    Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
        if (operation == Win32::FileOperation::Write) steps.push_back(path.ends_with(".msf.new") ? "package" : "copy");
    });
    addIn.letGo = [&] {
        steps.push_back("let go");
        Put(header, "download 2, written once the lock is free");
    };
    EXPECT_EQ(Send(), UnicodeString());
    Win32::SetFileOperationObserver(nullptr);
    const auto let = std::find(steps.begin(), steps.end(), "let go");
    ASSERT_NE(let, steps.end());
    EXPECT_EQ(std::count(steps.begin(), let, "copy"), 2);
    EXPECT_EQ(std::count(steps.begin(), let, "package"), 0) << "the package was written while the files were held";
    EXPECT_EQ(std::count(let, steps.end(), "copy"), 0);
    EXPECT_EQ(ReadBack().output, "KESTA_6XX-VELTRONA_Header_data=download 1\nAddIn_KESTA_6XX_VELTRONA.ini=ini\n");
}

// A desktop folder in which this account may make nothing (another account's, or its own of mode 555) is
// named with whose it is and the command that mends it; nothing is written.
TEST_F(SupportPackageTest, ADesktopThatKeepsThePackageOutIsNamedWithWhoseItIs) {
    Put(addIn.GetIniFilePath(), "ini");
    const std::string desktop = std::filesystem::path(Package()).parent_path().string();
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        uid_t owner;
    } cases[] = {{"its own of mode 555", ::geteuid()}, {"another account's", 4321}};
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && !root) continue;  // only root gives a folder to another account
        SCOPED_TRACE(c.label);
        ASSERT_EQ(::chown(desktop.c_str(), c.owner, c.owner == ::geteuid() ? ::getegid() : c.owner), 0);
        ASSERT_EQ(::chmod(desktop.c_str(), c.owner == ::geteuid() ? 0555 : 0755), 0);
        std::vector<AWU::CUnreadFile> unread;
        UnicodeString cause, note, expected;
        AWU::ESupportPackage written;
        {
            const ks6test::CPermissionsHold hold;
            if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
            Classes::TStringList files;
            AWU::CollectSupportFiles(addIn, files);
            written = AWU::WriteSupportPackage(AWU::SupportFilePath(addIn), files, unread, cause);
            note = Win32::FolderInTheWayNote(Package() + ".new", Win32::DriveFolder(u'C'));
            expected = Win32::FileErrorText(Win32::FileAction::Create, newFile, ERROR_ACCESS_DENIED);
        }
        ASSERT_EQ(::chmod(desktop.c_str(), 0755), 0);
        ASSERT_EQ(::chown(desktop.c_str(), ::geteuid(), ::getegid()), 0);
        EXPECT_EQ(written, AWU::ESupportPackage::NotWritten);
        EXPECT_FALSE(note.IsEmpty());
        EXPECT_EQ(cause, expected);
        EXPECT_TRUE(cause.ToUtf8().ends_with(note.ToUtf8())) << cause.ToUtf8();
        EXPECT_NE(cause.Pos(UnicodeString::FromUtf8(desktop)), 0) << cause.ToUtf8();
        EXPECT_FALSE(std::filesystem::exists(Package()));
    }
}

}  // namespace
