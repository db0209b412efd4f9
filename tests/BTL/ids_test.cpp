#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "BTL/BTL_IDS.h"
#include "AssertAnswer.h"
#include "BtlFixture.h"
#include "platform/ImportFacts.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Profile.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

const int kTable[] = {100000001, 100000002, 100000003, -1};

class IdsTest : public BtlFixture {
protected:
    // Where a file of the scratch installation is on this machine, as the lines name it beside its
    // Windows name.
    UnicodeString Place(const std::string& rest) const { return UnicodeString::FromUtf8(Native(rest)); }
};

TEST_F(IdsTest, LookupByPositionLoadsTheTableOnce) {
    // a\\nb: \n is replaced before \\, so the text ends as a, backslash, line feed, b.
    Write("Data/x.ids", "[IDS]\r\n100000001=Line\\none\\ttab\r\n100000003=a\\\\nb\r\n");
    BTL::AIDSFile table(0, u"Data\\x.ids", kTable);
    table.SetFolder(Win(""), false);
    EXPECT_EQ(table.Path(), Win("Data/x.ids"));
    EXPECT_EQ(table.Get(0), UnicodeString(u"Line\none\ttab"));
    EXPECT_EQ(table.Get(1), u"IDS-Key '100000002' is missing in File \n'x.ids' (" + Place("Data/x.ids") + u").");
    EXPECT_EQ(table.Get(2), UnicodeString(u"a\\\nb"));
    EXPECT_THROW(table.Get(3), Classes::EStringListError);

    // The direct read sees the file as it is now; the cache keeps what it loaded.
    Write("Data/x.ids", "[IDS]\r\n100000001=changed\r\n");
    EXPECT_EQ(table.Get(0, u"def"), UnicodeString(u"changed"));
    EXPECT_EQ(table.Get(1, u"def"), UnicodeString(u"def"));
    EXPECT_EQ(table.Get(0), UnicodeString(u"Line\none\ttab"));
    table.DropCache();
    EXPECT_EQ(table.Get(0), UnicodeString(u"changed"));
}

TEST_F(IdsTest, SetFolderPrefixesTheRelativeName) {
    BTL::AIDSFile table(0, u"Data\\x.ids", kTable);
    table.SetFolder(u"C:\\A\\", false);
    EXPECT_EQ(table.Path(), UnicodeString(u"C:\\A\\Data\\x.ids"));
}

TEST_F(IdsTest, MissingFileIsReportedOnlyWhenChecked) {
    AssertAnswer answer(IDOK);
    const std::vector<Win32::MessageBoxRequest>& boxes = answer.boxes;
    BTL::AIDSFile table(0, u"x.ids", kTable);
    table.SetFolder(Win("none") + u"\\", false);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(table.CheckFile());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"IDS File \n'" + Win("none/x.ids") + u"' (" + Place("none/x.ids") + u")\n is missing.");
    EXPECT_EQ(boxes[0].type, MB_ICONERROR);
}

// A file that the check found, gone with its folder before its texts are read, is missing as one
// the check did not find: its box names it and the add-in notes the fact, once for the file, however
// often the table loads. A table never checked reads a missing file as empty, silently.
TEST_F(IdsTest, AFileGoneBetweenItsCheckAndItsReadIsReportedMissing) {
    AssertAnswer answer(IDOK);
    std::vector<Platform::EImportFact> facts;
    const Platform::ImportFactWatcher previous =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "checked" : "not checked");
        answer.boxes.clear();
        facts.clear();
        Write("home/Data/x.ids", "[IDS]\r\n100000001=one\r\n");
        BTL::AIDSFile table(0, u"Data\\x.ids", kTable);
        table.SetFolder(Win("home") + u"\\", checked);
        EXPECT_TRUE(answer.boxes.empty());
        std::filesystem::remove_all(Native("home"));
        EXPECT_EQ(table.Get(0), u"IDS File \n'x.ids' (" + Place("home/Data/x.ids") + u")\n is missing.");
        table.DropCache();
        table.Get(0);
        if (!checked) {
            EXPECT_TRUE(answer.boxes.empty());
            EXPECT_TRUE(facts.empty());
            continue;
        }
        ASSERT_EQ(answer.boxes.size(), 1u);
        EXPECT_EQ(answer.boxes[0].text,
                  u"IDS File \n'" + Win("home/Data/x.ids") + u"' (" + Place("home/Data/x.ids") + u")\n is missing.");
        EXPECT_EQ(answer.boxes[0].type, MB_ICONERROR);
        EXPECT_EQ(facts, std::vector<Platform::EImportFact>{Platform::EImportFact::FileMissing});
    }
    Platform::SetImportFactWatcher(previous);
}

TEST_F(IdsTest, BaseLibraryTextsWithoutTheirFile) {
    // Each text says that the file is missing; a further argument has nothing left to fill.
    const UnicodeString message =
        u"IDS File \n'BTL_German.ids' (" + Place("P/Host/ProgramData/IDS/BTL_German.ids") + u")\n is missing.";
    EXPECT_EQ(BTL::Ci18n_IDSFile().Get(10), message);
    EXPECT_EQ(BTL::FormatBTLText(10, {u"C:\\other.ini"}), message);
    EXPECT_EQ(BTL::GetBTLText(0, u"IDS File \n'%s'\n is missing."), UnicodeString(u"IDS File \n'%s'\n is missing."));
}

TEST_F(IdsTest, BaseLibraryTextsFromTheIdsFolder) {
    // Host.exe lies in P\Host\Bin: the IDS folder is P\Host\ProgramData\IDS\.
    Write("P/Host/ProgramData/IDS/BTL_German.ids", "[IDS]\r\n100000900=Cannot write '%s'%d.\r\n");
    EXPECT_EQ(BTL::FormatBTLText(10, {u"C:\\a.ini"}), UnicodeString(u"Cannot write 'C:\\a.ini'%d."));
}

// The file that ships with the add-in, installed where the host keeps its texts: every id of the
// table has a text, and the texts the code formats keep their placeholders.
TEST_F(IdsTest, ShippedBaseLibraryTextsHoldEveryId) {
    Write("P/Host/ProgramData/IDS/BTL_German.ids",
          ks6test::FileBytes(std::string(KS6_BINARY_DIR) + "/IDS/BTL_German.ids"));
    int n = 0;
    for (const int* id = BTL::BTLTextIds(); *id != -1; ++id, ++n) {
        const UnicodeString text = BTL::Ci18n_IDSFile().Get(n);
        EXPECT_FALSE(text.IsEmpty()) << *id;
        EXPECT_EQ(text.Pos(u"is missing"), 0) << *id << ": " << text.ToUtf8();
    }
    EXPECT_EQ(n, 40);
    EXPECT_GT(BTL::FormatBTLText(10, {u"C:\\a.ini"}).Pos(u"C:\\a.ini"), 0);
    EXPECT_GT(BTL::FormatBTLText(0, {u"C:\\x.ids"}).Pos(u"C:\\x.ids"), 0);
    const UnicodeString missingKey = BTL::FormatBTLText(1, {u"000000042", u"x.ids"});
    EXPECT_GT(missingKey.Pos(u"000000042"), 0);
    EXPECT_GT(missingKey.Pos(u"x.ids"), 0);
}

// A text its file does not give reads as the base library's line that names its key and the file,
// never as nothing: built in, in the user's language, where the base library's own file is missing
// too. Where the file itself is missing, the line says that, not that a text is missing in it, and
// the add-in notes a file of its own missing. A text the file gives empty stays empty.
TEST_F(IdsTest, AnIniTableNamesATextItsFileDoesNotGive) {
    const UnicodeString file = Win("P/Host/ProgramData/IDS/AWU_German.ids"),
                        place = Place("P/Host/ProgramData/IDS/AWU_German.ids");
    const struct {
        const char* texts;      // the table's file, or none
        const char* baseTexts;  // the base library's file, or none
        TUiLanguage language;
        UnicodeString text;
    } cases[] = {
        {nullptr, nullptr, TUiLanguage::English, u"IDS File \n'" + file + u"' (" + place + u")\n is missing."},
        {nullptr, nullptr, TUiLanguage::German,
         u"Die Textdatei\n„" + file + u"“ (" + place + u")\nist nicht vorhanden."},
        {nullptr, "[IDS]\r\n100000100=%s fehlt.\r\n", TUiLanguage::English, file + u" fehlt."},
        {"[IDS]\r\n000000007=seven\r\n", nullptr, TUiLanguage::English,
         u"IDS-Key '000000009' is missing in File \n'" + file + u"' (" + place + u")."},
        {"[IDS]\r\n000000007=seven\r\n", nullptr, TUiLanguage::German,
         u"Der Text mit der Nummer 000000009 fehlt in der Datei\n„" + file + u"“ (" + place + u")."},
        {"[IDS]\r\n000000007=seven\r\n", "[IDS]\r\n100000101=%s fehlt in %s.\r\n", TUiLanguage::English,
         u"000000009 fehlt in " + file + u"."},
        {"[IDS]\r\n000000009=\r\n", nullptr, TUiLanguage::English, u""},
    };
    std::vector<Platform::EImportFact> facts;
    const Platform::ImportFactWatcher previous =
        Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.ToUtf8());
        const UiLanguageGuard language(c.language);
        std::filesystem::remove_all(Native("P/Host/ProgramData/IDS"));
        if (c.texts) Write("P/Host/ProgramData/IDS/AWU_German.ids", c.texts);
        if (c.baseTexts) Write("P/Host/ProgramData/IDS/BTL_German.ids", c.baseTexts);
        ResetCaches();
        facts.clear();
        EXPECT_EQ(BTL::Ci18nIniFile(u"AWU", nullptr).Get(9), c.text);
        EXPECT_EQ(facts, c.texts ? std::vector<Platform::EImportFact>{}
                                 : std::vector<Platform::EImportFact>{Platform::EImportFact::FileMissing});
    }
    Platform::SetImportFactWatcher(previous);
}

// The base library's lines that name a texts file (the file missing, in a box; a text missing in it):
// in German they quote with „…“ and name the text by its number, the shipped file's as the built-in
// ones, which stand in where that file is missing too. The file is named where it is on this machine
// too, after its quoted name, whatever its drive: C: here, Z: in the tests above.
TEST_F(IdsTest, TheLinesThatNameATextsFileQuoteItAndSayWhereItIs) {
    const UnicodeString native = UnicodeString::FromUtf8(Native("c/Data/x.ids"));
    const UnicodeString english[] = {u"IDS File \n'C:\\Data\\x.ids' (" + native + u")\n is missing.",
                                     u"IDS-Key '000000009' is missing in File \n'C:\\Data\\x.ids' (" + native + u")."};
    const UnicodeString german[] = {
        u"Die Textdatei\n„C:\\Data\\x.ids“ (" + native + u")\nist nicht vorhanden.",
        u"Der Text mit der Nummer 000000009 fehlt in der Datei\n„C:\\Data\\x.ids“ (" + native + u")."};
    const struct {
        bool shipped;  // the base library's own file there
        TUiLanguage language;
        const UnicodeString* lines;  // the box, the missing text
    } cases[] = {
        {false, TUiLanguage::English, english},
        {false, TUiLanguage::German, german},
        {true, TUiLanguage::English, german},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.shipped ? "the shipped file, " : "built in, ") +
                     (c.language == TUiLanguage::German ? "German" : "English"));
        const UiLanguageGuard language(c.language);
        std::filesystem::remove_all(Native("P/Host/ProgramData/IDS"));
        std::filesystem::remove_all(Native("c/Data"));
        if (c.shipped)
            Write("P/Host/ProgramData/IDS/BTL_German.ids",
                  ks6test::FileBytes(std::string(KS6_BINARY_DIR) + "/IDS/BTL_German.ids"));
        ResetCaches();
        AssertAnswer answer(IDOK);
        BTL::AIDSFile table(0, u"x.ids", kTable);
        table.SetFolder(u"C:\\Data\\", true);
        ASSERT_EQ(answer.boxes.size(), 1u);
        EXPECT_EQ(answer.boxes[0].text, c.lines[0]);
        // The file there, without the text.
        Write("c/Data/x.ids", "[IDS]\r\n000000007=seven\r\n");
        BTL::CIDSIniFile texts;
        texts.Open(u"IDS", u"x.ids", u"C:\\Data\\");
        EXPECT_EQ(texts.Get(9), c.lines[1]);
    }
}

// A texts file that is there but cannot be read is no file without texts: whatever keeps it from
// being read (its permissions, a read fault, a folder under its name, a form that is not read), the
// check names it with the system's reason in an error box, once, the add-in notes a file of its own
// missing, and each text reads as the line that says so, the add-in's table and a table read per use
// alike, each naming the file where it is on this machine too.
TEST_F(IdsTest, ATextsFileThatCannotBeReadIsNamedWithWhy) {
    const UiLanguageGuard language(TUiLanguage::German);
    enum Cause { kPermissions, kReadFault, kFolder, kUtf32 };
    const struct {
        Cause cause;
        UnicodeString why;
    } cases[] = {
        {kPermissions, u"Zugriff verweigert."},
        {kReadFault, u"Das System kann nicht von dem angegebenen Gerät lesen."},
        {kFolder, u"Unter dem Namen steht ein Ordner, keine Datei."},
        {kUtf32, u"Sie ist in keiner Kodierung gespeichert, die hier gelesen wird (Codepage 1252, UTF-8 oder UTF-16)."},
    };
    const std::string texts = "[IDS]\r\n100000001=one\r\n000000009=nine\r\n";
    std::string utf32 = "\xFF\xFE";
    utf32.push_back('\0');
    utf32.push_back('\0');
    for (const char c : texts) utf32 += std::string(1, c) + std::string(3, '\0');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why.ToUtf8());
        for (const bool perUse : {false, true}) {
            SCOPED_TRACE(perUse ? "read per use" : "the add-in's table");
            const std::string rest = perUse ? "P/Host/ProgramData/IDS/AWU_German.ids" : "c/Data/x.ids";
            const UnicodeString file = perUse ? Win(rest) : UnicodeString(u"C:\\Data\\x.ids");
            std::filesystem::remove_all(Native(rest));
            if (c.cause == kFolder)
                std::filesystem::create_directories(Native(rest));
            else
                Write(rest, c.cause == kUtf32 ? utf32 : texts);
            if (c.cause == kPermissions) std::filesystem::permissions(Native(rest), std::filesystem::perms::none);
            ResetCaches();
            ks6test::CPermissionsHold hold;
            if (c.cause == kPermissions && !hold.Holds()) continue;  // file permissions do not hold here
            if (c.cause == kReadFault) Win32::FailProfileReads(EIO);
            AssertAnswer answer(IDOK);
            std::vector<Platform::EImportFact> facts;
            const Platform::ImportFactWatcher previous =
                Platform::SetImportFactWatcher([&facts](Platform::EImportFact fact) { facts.push_back(fact); });
            const UnicodeString named = u"„" + file + u"“ (" + Place(rest) + u")\nlässt sich nicht lesen: " + c.why;
            UnicodeString text;
            if (perUse) {
                text = BTL::Ci18nIniFile(u"AWU", nullptr).Get(9);
                EXPECT_EQ(text, u"Die Textdatei\n" + named);
                BTL::Ci18nIniFile(u"AWU", nullptr).Get(7);
            } else {
                BTL::AIDSFile table(0, u"x.ids", kTable);
                table.SetFolder(u"C:\\Data\\", true);
                EXPECT_FALSE(table.CheckFile());
                text = table.Get(0);
                EXPECT_EQ(text, u"Die Textdatei\n„x.ids“ (" + Place(rest) + u")\nlässt sich nicht lesen: " + c.why);
            }
            Win32::FailProfileReads(0);
            Platform::SetImportFactWatcher(previous);
            ASSERT_EQ(answer.boxes.size(), 1u);
            EXPECT_EQ(answer.boxes[0].text, u"Die Textdatei\n" + named);
            EXPECT_EQ(answer.boxes[0].type, MB_ICONERROR);
            EXPECT_FALSE(facts.empty());
            EXPECT_EQ(facts, std::vector<Platform::EImportFact>(facts.size(), Platform::EImportFact::FileMissing));
            EXPECT_EQ(BTL::MissingTextLine(), text);
            std::filesystem::permissions(Native(rest), std::filesystem::perms::owner_all);
        }
    }
}

// Each line given in place of a text is kept, so that nothing stores it as data: a text its file does
// not give, at each lookup of it; a text the file gives, empty too, is none. The first line stays until
// the lines are forgotten.
TEST_F(IdsTest, ALineGivenInPlaceOfATextIsKeptUntilForgotten) {
    Write("Data/x.ids", "[IDS]\r\n100000001=one\r\n100000003=\r\n");
    Write("P/Host/ProgramData/IDS/AWU_German.ids", "[IDS]\r\n000000007=seven\r\n000000008=\r\n");
    BTL::AIDSFile table(0, u"Data\\x.ids", kTable);
    table.SetFolder(Win(""), false);
    BTL::Ci18nIniFile perUse(u"AWU", nullptr);
    BTL::ForgetMissingTexts();
    EXPECT_EQ(table.Get(0), UnicodeString(u"one"));
    EXPECT_EQ(table.Get(2), UnicodeString());
    EXPECT_EQ(perUse.Get(7), UnicodeString(u"seven"));
    EXPECT_EQ(perUse.Get(8), UnicodeString());
    EXPECT_EQ(BTL::MissingTextLine(), UnicodeString());
    const UnicodeString first = table.Get(1);
    EXPECT_GT(first.Pos(u"100000002"), 0);
    EXPECT_GT(perUse.Get(9).Pos(u"000000009"), 0);
    EXPECT_EQ(BTL::MissingTextLine(), first);
    BTL::ForgetMissingTexts();
    EXPECT_EQ(BTL::MissingTextLine(), UnicodeString());
    // Loaded once, the table still gives the line at each lookup.
    EXPECT_EQ(table.Get(1), first);
    EXPECT_EQ(BTL::MissingTextLine(), first);
}

TEST_F(IdsTest, IniTablesByIdAndKeyFormat) {
    Write("P/Host/ProgramData/IDS/AWU_German.ids", "[IDS]\r\n000000007=seven\r\n7=short\r\nempty=\r\n000000008=\r\n");
    BTL::Ci18nIniFile texts(u"AWU", nullptr);
    EXPECT_EQ(texts.Get(7), UnicodeString(u"seven"));
    EXPECT_EQ(texts.Get(8, u"def"), UnicodeString(u""));  // present but empty: not the default
    EXPECT_EQ(texts.Get(9, u"def"), UnicodeString(u"def"));
    EXPECT_EQ(static_cast<BTL::AID_Strings&>(texts).AID_Strings::Get(8, u"def"), UnicodeString(u"def"));
    BTL::Ci18nIniFile plain(u"AWU", u"0");
    EXPECT_EQ(plain.Get(7), UnicodeString(u"short"));
}

TEST(Languages, NamesAndCodes) {
    EXPECT_EQ(BTL::LanguageNameToNo(u"german"), 1);
    EXPECT_EQ(BTL::LanguageNameToNo(u"KLINGON"), 7);
    EXPECT_EQ(BTL::LanguageNameToNo(u"Latin"), 0);
    EXPECT_EQ(BTL::LanguageNoToCode(4), UnicodeString(u"fre"));
    EXPECT_EQ(BTL::LanguageNoToCode(8), UnicodeString(u""));
    EXPECT_EQ(BTL::LanguageNoToCode(0), UnicodeString(u""));
    const UnicodeString texts[] = {u"Spannung", u"Voltage"};
    UnicodeString out;
    BTL::GetLanguageText(texts, out);
    EXPECT_EQ(out, UnicodeString(u"Spannung"));
}

}  // namespace
