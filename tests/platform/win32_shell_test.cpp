#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/FilePaths.h"
#include "platform/win32/Shell.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// A scratch folder with a stand-in viewer named xdg-open first on the PATH; it writes each
// argument it gets on a line of its own.
class ShellOpen : public ::testing::Test {
protected:
    ShellOpen() {
        dir_ = folder_.Path();
        fs::create_directories(dir_ / "bin");
        const fs::path viewer = dir_ / "bin" / "xdg-open";
        std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                     (dir_ / "args").string() + "\"\n";
        fs::permissions(viewer, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        setenv("PATH", ((dir_ / "bin").string() + ":" + savedPath_).c_str(), 1);
        Win32::ClearShellRequests();
    }
    ~ShellOpen() override {
        setenv("PATH", savedPath_.c_str(), 1);
        Win32::ClearShellRequests();
        Win32::SetShellLaunchEnabled(true);
    }
    UnicodeString Document(const std::string& name) {
        std::ofstream(dir_ / name) << "pdf";
        return Win32::WindowsPath((dir_ / name).string());
    }
    std::string ViewerArgs() { return ks6test::FileBytes(dir_ / "args"); }
    static std::intptr_t Open(const UnicodeString& file, const char16_t* verb = u"open") {
        return reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, verb, file.c_str(), u"", nullptr, SW_SHOWNORMAL));
    }

    ks6test::TempFolder folder_{"ks6-shell-"};
    fs::path dir_;
    std::string savedPath_;
};

TEST_F(ShellOpen, HandsMailAndWebLinksToTheViewerUnchanged) {
    const UnicodeString mail = u"mailto:support@torvane.example?subject=a%20b&body=%26x";
    EXPECT_GT(Open(mail), 32);
    EXPECT_EQ(ViewerArgs(), mail.ToUtf8() + "\n");
    EXPECT_GT(Open(u"HTTPS://www.torvane.example/"), 32);
    EXPECT_EQ(Open(u"C:no-such-document.pdf"), 2);  // a drive letter is no link
}

TEST_F(ShellOpen, HandsTheFileToTheViewerAsOneArgument) {
    // Blanks, quotes and shell syntax in the name stay part of the one argument.
    const std::string name = "Manual ger; $(touch hacked) 'x'.pdf";
    const UnicodeString file = Document(name);
    EXPECT_GT(Open(file), 32);
    EXPECT_EQ(ViewerArgs(), (dir_ / name).string() + "\n");
    EXPECT_FALSE(fs::exists(fs::current_path() / "hacked"));
    ASSERT_EQ(Win32::ShellRequests().size(), 1u);
    EXPECT_EQ(Win32::ShellRequests()[0].file, file);
    EXPECT_EQ(Win32::ShellRequests()[0].verb, UnicodeString(u"open"));
    EXPECT_EQ(Win32::ShellRequests()[0].showCommand, SW_SHOWNORMAL);
}

TEST_F(ShellOpen, RecordsWithoutLaunchingAndFailsForMissingFilesAndOtherVerbs) {
    Win32::SetShellLaunchEnabled(false);
    const UnicodeString file = Document("Help.chm");
    EXPECT_GT(Open(file), 32);
    EXPECT_FALSE(fs::exists(dir_ / "args"));
    EXPECT_EQ(Open(file, u"print"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(Win32::WindowsPath((dir_ / "none.pdf").string())), 2);  // ERROR_FILE_NOT_FOUND
    EXPECT_EQ(Win32::ShellRequests().size(), 3u);
}

// What has a Windows path is opened by its own path: explorer asked to show a file opens the
// file's folder, and a mail link's attachments name the files where they are, percent-encoded as
// the rest of the link (a blank, a quote, an umlaut, a "%" and the folders' "/" too).
TEST_F(ShellOpen, ExplorerOpensTheFoldersAndMailAttachmentsNameTheRealFiles) {
    const UnicodeString file = Document("Log file.log");
    EXPECT_GT(reinterpret_cast<std::intptr_t>(ShellExecuteW(
                  nullptr, u"open", u"explorer.exe", (u"/select,\"" + file + u"\"").c_str(), nullptr, SW_SHOWNORMAL)),
              32);
    EXPECT_EQ(ViewerArgs(), dir_.string() + "/\n");

    const UnicodeString package = Document("Prüfung \"A\" 100%.msf");
    const std::string link = "mailto:support@torvane.example?subject=a%20b&body=x&attachment=";
    const std::string attachment = PercentEncoded(package.ToUtf8());
    EXPECT_GT(Open(UnicodeString::FromUtf8(link + attachment + "&attach=" + attachment)), 32);
    // The scratch folder's name holds only letters, digits and "-".
    std::string native;
    for (const char c : dir_.string()) native += c == '/' ? std::string("%2F") : std::string(1, c);
    native += "%2FPr%C3%BCfung%20%22A%22%20100%25.msf";
    EXPECT_EQ(ViewerArgs(), link + native + "&attach=" + native + "\n");
    ASSERT_EQ(Win32::ShellRequests().size(), 2u);
    EXPECT_EQ(Win32::ShellRequests()[0].outcome, Win32::ShellOutcome::Opened);
}

// A text for one field of a link: its UTF-8, every byte but the unreserved characters encoded.
TEST(PercentEncoded, EveryByteButTheUnreservedIsEncoded) {
    EXPECT_EQ(PercentEncoded(u"a b\nc&d=e?f%g#h+~._-"), UnicodeString(u"a%20b%0Ac%26d%3De%3Ff%25g%23h%2B~._-"));
    EXPECT_EQ(PercentEncoded(u"Prüfung C:\\x \"/\""), UnicodeString(u"Pr%C3%BCfung%20C%3A%5Cx%20%22%2F%22"));
    EXPECT_EQ(PercentEncoded(std::string("\xFF\0", 2)), "%FF%00");
}

}  // namespace
