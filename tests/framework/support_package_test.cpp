#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/user/AWU_SupportPackage.h"
#include "platform/posix/Process.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "tests/common/FileOperationLog.h"
#include "tests/common/Files.h"
#include "tests/framework/AddInFixture.h"

namespace {

// An add-in that lists its own files for the package, as the instrument's cache files.
class PackagedAddIn : public TestAddIn {
public:
    void AddSupportFiles(Classes::TStrings* files) override {
        for (const UnicodeString& file : ownFiles) files->Add(file);
    }
    std::vector<UnicodeString> ownFiles;
};

class SupportPackageTest : public AddInFixture {
protected:
    SupportPackageTest() {
        Link();
        WriteTexts(
            "600010010=Supportdaten\r\n600010011=Anbei %FILENAME% & 100% Daten\r\n"
            "600010012=%FILENAME% liegt auf dem Desktop\r\n600010013=Paket fehlgeschlagen\r\n"
            "600010014=Nicht gelesen:\r\n600010015=Nicht lesbar:\r\n");
        std::filesystem::create_directories(Win32::NativePath(GetUserShellFolder(u"Desktop")));
    }
    void Put(const UnicodeString& path, const std::string& bytes) {
        const std::string native = Win32::NativePath(path);
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native, std::ios::binary) << bytes;
    }
    std::string Package() { return Win32::NativePath(AWU::SupportFilePath(addIn)); }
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

    // The files are read from copies in the TEMP folder, which stay there.
    std::filesystem::create_directories(Native("temp"));
    const char* oldTemp = std::getenv("TEMP");
    const std::string savedTemp = oldTemp ? oldTemp : "";
    setenv("TEMP", Win("temp").ToUtf8().c_str(), 1);
    AWU::SendSupportPackage(addIn);
    if (oldTemp)
        setenv("TEMP", savedTemp.c_str(), 1);
    else
        unsetenv("TEMP");
    EXPECT_TRUE(std::filesystem::exists(Native("temp/AddIn_KESTA_6XX_VELTRONA.log")));

    EXPECT_EQ(AWU::SupportFilePath(addIn), GetUserShellFolder(u"Desktop") + u"\\AddIn_KESTA_6XX_VELTRONA.msf");
    Posix::ProcessResult read = ReadBack();
    if (read.exitCode == -1) GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(read.output,
              "KESTA_6XX-VELTRONA_Header_data=header\nAddIn_KESTA_6XX_VELTRONA.ini=ini\n"
              "AddIn_KESTA_6XX_VELTRONA.log=log\nAddIn_KESTA_6XX_VELTRONA.dat=dat\n")
        << read.errors;

    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(u"AddIn_KESTA_6XX_VELTRONA.msf liegt auf dem Desktop"));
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

TEST_F(SupportPackageTest, NothingToStoreKeepsThePreviousPackageAndSaysSo) {
    Put(AWU::SupportFilePath(addIn), "old package");
    AWU::SendSupportPackage(addIn);
    EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
    EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(u"Paket fehlgeschlagen"));
    EXPECT_TRUE(Win32::ShellRequests().empty());
}

// The file whose reading failed is named with the system's reason, and among the files not read.
TEST_F(SupportPackageTest, AFileThatFailsWhileReadIsReportedAndNoMailGoesOut) {
    Put(addIn.GetIniFilePath(), "ini");
    addIn.ownFiles = {u"Z:\\proc\\self\\mem"};  // opens, but reading it fails
    AWU::SendSupportPackage(addIn);
    EXPECT_FALSE(std::filesystem::exists(Package()));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const std::u16string& text = user.MessageBoxes()[0].text.str();
    EXPECT_TRUE(text.starts_with(u"Paket fehlgeschlagen\n\nCannot read file \"Z:\\proc\\self\\mem\". "))
        << UnicodeString(text).ToUtf8();
    // No package was made: the file is not said to be missing from one.
    EXPECT_TRUE(text.ends_with(u".\n\nNicht lesbar:\nZ:\\proc\\self\\mem")) << UnicodeString(text).ToUtf8();
    EXPECT_TRUE(Win32::ShellRequests().empty());
}

// A package whose archive fails at any write, at its flush to the disk or at the rename that puts it
// in place is reported with the file and the reason, leaves the previous package as it was and no
// half archive beside it, and sends no mail.
TEST_F(SupportPackageTest, EveryFailurePointIsReportedOrLeavesTheOldPackage) {
    Put(addIn.GetIniFilePath(), "ini");
    addIn.ownFiles = {u"C:\\cache\\header"};
    Put(addIn.ownFiles[0], std::string(5000, 'h'));
    Win32::ResetFileFaults();
    AWU::SendSupportPackage(addIn);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);  // the package is on the desktop
    const unsigned writes = Win32::FileOperationCount(Win32::FileOperation::Write);
    ASSERT_GT(writes, 2u);
    const auto failAt = [&](Win32::FileOperation operation, unsigned n) {
        Put(AWU::SupportFilePath(addIn), "old package");
        const std::size_t mails = Win32::ShellRequests().size();
        Win32::FailFileOperation(operation, n);
        AWU::SendSupportPackage(addIn);
        Win32::ResetFileFaults();
        EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
        EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
        EXPECT_EQ(Win32::ShellRequests().size(), mails);
    };
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    const UnicodeString full =
        u"Paket fehlgeschlagen\n\n" + Win32::FileErrorText(Win32::FileAction::Write, newFile, ERROR_DISK_FULL);
    for (unsigned n = 1; n <= writes; ++n) {
        SCOPED_TRACE(n);
        const std::size_t boxes = user.MessageBoxes().size();
        failAt(Win32::FileOperation::Write, n);
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(user.MessageBoxes().back().text, full);
    }
    failAt(Win32::FileOperation::Flush, 1);
    EXPECT_EQ(user.MessageBoxes().back().text, full);
    const std::size_t boxes = user.MessageBoxes().size();
    failAt(Win32::FileOperation::Rename, 1);
    ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(user.MessageBoxes().back().text,
              u"Paket fehlgeschlagen\n\n" + Win32::FileErrorText(Win32::FileAction::Rename, newFile,
                                                                 ERROR_ACCESS_DENIED, AWU::SupportFilePath(addIn)));
}

// Something that is no file under the new package's name is never opened, moved or deleted: it is
// named with its cause, and the previous package stays. A file left there by a package that stopped
// half way is replaced.
TEST_F(SupportPackageTest, TheNewPackagesNameTakenBySomethingElseIsNamed) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(AWU::SupportFilePath(addIn), "old package");
    const UnicodeString newFile = AWU::SupportFilePath(addIn) + u".new";
    ASSERT_TRUE(ks6test::MakePipe(Package() + ".new"));
    AWU::SendSupportPackage(addIn);
    EXPECT_EQ(ks6test::FileBytes(Package()), "old package");
    EXPECT_TRUE(std::filesystem::is_fifo(Package() + ".new"));
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              u"Paket fehlgeschlagen\n\n" +
                  Win32::FileErrorText(Win32::FileAction::Create, newFile, Win32::PlainOrAbsent(newFile.c_str())));
    EXPECT_TRUE(Win32::ShellRequests().empty());

    std::filesystem::remove(Package() + ".new");
    Put(newFile, "half a package");
    AWU::SendSupportPackage(addIn);
    EXPECT_EQ(user.MessageBoxes().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(Package() + ".new"));
    EXPECT_EQ(ReadBack().output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n");
}

// The new package reaches the disk under its own name first, and only then replaces the old one.
TEST_F(SupportPackageTest, TheNewPackageIsFlushedBeforeItReplacesTheOldOne) {
    Put(addIn.GetIniFilePath(), "ini");
    Put(AWU::SupportFilePath(addIn), "old package");
    ks6test::FileOperationLog log;
    AWU::SendSupportPackage(addIn);
    const std::string folder = std::filesystem::path(Package()).parent_path().filename().string();
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{
                               "write AddIn_KESTA_6XX_VELTRONA.msf.new", "flush AddIn_KESTA_6XX_VELTRONA.msf.new",
                               "rename to AddIn_KESTA_6XX_VELTRONA.msf", "flush folder " + folder}));
}

// A pipe, a device or a folder under a listed name is never opened (a pipe would hold the package for
// ever): it is left out and named in the box, and the package holds the rest.
TEST_F(SupportPackageTest, WhatCannotBeReadIsNamedAndLeftOut) {
    Put(addIn.GetIniFilePath(), "ini");
    std::filesystem::create_directories(Native("cache/folder_data"));
    ASSERT_TRUE(ks6test::MakePipe(Native("cache/pipe_data")));
    addIn.ownFiles = {Win("cache/pipe_data"), u"Z:\\dev\\null", Win("cache/folder_data")};
    Put(AWU::SupportFilePath(addIn), "old package");
    AWU::SendSupportPackage(addIn);

    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, u"AddIn_KESTA_6XX_VELTRONA.msf liegt auf dem Desktop\n\nNicht gelesen:\n" +
                                               Win("cache/pipe_data") + u"\nZ:\\dev\\null\n" +
                                               Win("cache/folder_data"));
    EXPECT_EQ(Win32::ShellRequests().size(), 1u);
    const Posix::ProcessResult read = ReadBack();
    if (read.exitCode == -1) GTEST_SKIP() << "python3 missing";
    EXPECT_EQ(read.output, "AddIn_KESTA_6XX_VELTRONA.ini=ini\n") << read.errors;

    // With nothing else to store, the unread files are still named, but not as missing from a package
    // that was not made; the package stays as it was.
    const std::string written = ks6test::FileBytes(Package());
    std::filesystem::remove(Win32::NativePath(addIn.GetIniFilePath()));
    AWU::SendSupportPackage(addIn);
    ASSERT_EQ(user.MessageBoxes().size(), 2u);
    EXPECT_EQ(user.MessageBoxes()[1].text, u"Paket fehlgeschlagen\n\nNicht lesbar:\n" + Win("cache/pipe_data") +
                                               u"\nZ:\\dev\\null\n" + Win("cache/folder_data"));
    EXPECT_EQ(ks6test::FileBytes(Package()), written);
    EXPECT_TRUE(std::filesystem::is_fifo(Native("cache/pipe_data")));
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
        std::vector<UnicodeString> unread;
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

}  // namespace
