#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/HomeFolder.h"
#include "host/ShippedFiles.h"
#include "platform/win32/LastError.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// What the look says of the bytes under the file's name, in English.
std::string Damage(const fs::path& file, const std::string& bytes) {
    WriteFile(file, bytes);
    const QMHost::CShippedLook look = QMHost::LookAtShippedFile(file.string());
    EXPECT_EQ(look.code, DWORD(ERROR_SUCCESS)) << file;
    return look.damage;
}

// The bytes cut short at about half, where no line ends: a cut of the last line, not one after it.
std::string Half(const std::string& bytes) {
    std::size_t at = bytes.size() / 2;
    while (at < bytes.size() && bytes[at - 1] == '\n') ++at;
    return bytes.substr(0, at);
}

}  // namespace

// Each file that ships, as it ships, is whole; emptied or cut short (a failed update), it is damaged, told
// by what its kind lacks. Only a look at its ends tells it, but for an RTF text, whose every group must
// close: cut right after a group inside it, it ends with a brace too.
TEST(ShippedFiles, EachKindIsWholeAsItShipsAndDamagedEmptiedOrCut) {
    const UiLanguageGuard language(TUiLanguage::English);
    const std::string cut = ", so the file was cut short.";
    const struct {
        const char* kind;
        std::string why;  // of a cut
    } kinds[] = {
        {".ids", "its last line has no line end" + cut},
        {".png", "it lacks the end of a PNG picture (its IEND chunk)" + cut},
        {".rtf", "not every group of its RTF text closes" + cut},
        {".pdf", "it lacks the end mark of a PDF document (%%EOF) at its end" + cut},
    };
    ks6test::TempFolder folder("qmhost-shipped-");
    const std::vector<std::string> files = QMHost::InstallationFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string bytes = ks6test::FileBytes(fs::path(KS6_BINARY_DIR) / file);
        ASSERT_FALSE(bytes.empty());
        const fs::path copy = folder.Path() / file;
        const std::string kind = fs::path(file).extension().string();
        const auto known =
            std::find_if(std::begin(kinds), std::end(kinds), [&](const auto& k) { return kind == k.kind; });
        ASSERT_NE(known, std::end(kinds)) << "a kind of file that ships has a rule";
        EXPECT_EQ(Damage(copy, bytes), "");
        EXPECT_EQ(Damage(copy, ""), "it is empty.");
        EXPECT_EQ(Damage(copy, Half(bytes)), known->why);
        if (kind == ".rtf") {
            const std::size_t inner = bytes.rfind('}', bytes.rfind('}') - 1);
            ASSERT_NE(inner, std::string::npos);
            EXPECT_EQ(Damage(copy, bytes.substr(0, inner + 1)), known->why);
        }
    }
}

// The rules one by one, where the shipped files show only one side: a picture of the other kind, a PDF
// document updated in place and cut in its update, an RTF text with binary data that holds braces, what
// begins as no file of its kind, and a file of a kind without a rule. German words too.
TEST(ShippedFiles, EachRuleTellsWhatItsKindLacks) {
    const UiLanguageGuard language(TUiLanguage::English);
    // A BMP picture of 1 x 1 pixel, 58 bytes, as its header says.
    std::string bmp = "BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"s + std::string(40, '\0') + "\xFF\xFF\xFF\0"s;
    const std::string updated = "%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n2 0 obj\n<<>>\nend";
    const std::string binary = "{\\rtf1{\\pict\\bin4 }}{{}text}"s;
    const struct {
        const char* name;
        std::string bytes;
        std::string said;
    } cases[] = {
        {"a.bmp", bmp, ""},
        {"a.bmp", bmp.substr(0, 50), "its header gives a size of 58 bytes, but it holds 50."},
        {"a.bmp", "GIF89a", "it does not begin as a BMP picture does."},
        {"a.png", "GIF89a and more than a signature", "it does not begin as a PNG picture does."},
        {"a.pdf", updated.substr(0, updated.find("2 0 obj")), ""},
        {"a.pdf", updated, "it lacks the end mark of a PDF document (%%EOF) at its end, so the file was cut short."},
        {"a.pdf", "%%EOF", "it does not begin as a PDF document does."},
        {"a.rtf", binary, ""},
        {"a.rtf", binary.substr(0, binary.size() - 1),
         "not every group of its RTF text closes, so the file was cut short."},
        {"a.rtf", "{\\rtf1 a}}", "its RTF text closes a group that it never opened."},
        {"a.rtf", "\\rtf1 a}", "it does not begin as an RTF text does."},
        {"a.ids", "[IDS]\n1=a\r\n", ""},
        {"A.IDS", "[IDS]\n1=a\r", "its last line has no line end, so the file was cut short."},
        {"a.txt", "x", ""},
        {"a.txt", "", "it is empty."},
    };
    ks6test::TempFolder folder("qmhost-shipped-");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (": " + c.bytes));
        EXPECT_EQ(Damage(folder.Path() / c.name, c.bytes), c.said);
    }
    const UiLanguageGuard german(TUiLanguage::German);
    const fs::path readMe = folder.Path() / "Docs/Readme_ger.rtf";
    WriteFile(readMe, "{\\rtf1 {\\b Hinweis}");
    EXPECT_EQ(QMHost::ShippedFileLine(readMe.string(), QMHost::LookAtShippedFile(readMe.string())),
              "die AddIn-Datei " + readMe.string() +
                  " ist beschädigt: Nicht jede Gruppe ihres RTF-Textes wird geschlossen; die Datei wurde also "
                  "abgeschnitten. Installieren Sie das AddIn erneut.");
}

// A shipped file that cannot be read is named with the system's reason and what to do: one of the
// account's own of mode 000 (nobody else's owner keeps it out), one behind a folder the account may not
// list but search, whose folder is named as the installation's. A named pipe under a file's name is never
// opened: nothing waits.
TEST(ShippedFiles, WhatCannotBeReadIsNamedWithWhatToDo) {
    const UiLanguageGuard language(TUiLanguage::English);
    ks6test::TempFolder folder("qmhost-shipped-");
    const fs::path pipe = folder.Path() / "Data/Hint_Transfer.png";
    fs::create_directories(pipe.parent_path());
    ASSERT_TRUE(ks6test::MakePipe(pipe));
    const QMHost::CShippedLook piped = QMHost::LookAtShippedFile(pipe.string());
    EXPECT_EQ(piped.code, DWORD(ERROR_NAME_IS_PIPE));
    EXPECT_EQ(QMHost::ShippedFileLine(pipe.string(), piped),
              "cannot read the add-in's file " + pipe.string() +
                  ": The name stands for a named pipe, not a file. Install the add-in again.");

    const fs::path shut = folder.Path() / "Docs/Manual_ger.pdf";
    WriteFile(shut, "%PDF-1.4\n%%EOF\n");
    fs::permissions(shut, fs::perms::none);
    fs::permissions(folder.Path() / "Docs", fs::perms(0300));
    {
        const ks6test::CPermissionsHold permissions;
        if (permissions.Holds()) {
            EXPECT_EQ(QMHost::ShippedFolderLine((folder.Path() / "Docs").string()),
                      "cannot list the folder " + (folder.Path() / "Docs").string() +
                          " of the add-in's installation: Access is denied. Install the add-in again.");
            const QMHost::CShippedLook look = QMHost::LookAtShippedFile(shut.string());
            EXPECT_EQ(look.code, DWORD(ERROR_ACCESS_DENIED));
            EXPECT_EQ(QMHost::ShippedFileLine(shut.string(), look),
                      "cannot read the add-in's file " + shut.string() +
                          ": Access is denied. The file is this account's: give the account its rights to it back with "
                          "\"chmod u+r " +
                          shut.string() + "\".");
        }
    }
    fs::permissions(folder.Path() / "Docs", fs::perms::owner_all);
    EXPECT_EQ(QMHost::ShippedFolderLine((folder.Path() / "Docs").string()), "");
}
