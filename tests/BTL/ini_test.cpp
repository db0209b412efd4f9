/*
 * Checks the INI file classes and the string lists against what ends up on disk. The INI tests
 * mostly write raw bytes into the scratch installation and read them back through the typed calls,
 * or call a writer and compare the file's exact text. Two classes are covered: one reached mainly
 * through its `Imp()` object, which keeps a current section that calls without a section argument
 * use, and `WIN::CIniFileW`, which is called directly. The list tests at the end need no files.
 */
#include <gtest/gtest.h>

#include <cfloat>

#include "BTL/BTL_Ini.h"
#include "BTL/BTL_StringList.h"
#include "BTL/UTL_Assert.h"
#include "BTL/WIN_Error.h"
#include "BTL/WIN_IniFileW.h"
#include "BtlFixture.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/FileApi.h"

namespace {

// Swaps the global decimal separator for one scope. The initializer of `saved` runs before the
// constructor body, so it holds the old value by the time the new one is set; the destructor puts
// it back even when a test leaves early.
struct SeparatorGuard {
    char16_t saved = FormatSettings.DecimalSeparator;
    explicit SeparatorGuard(char16_t sep) { FormatSettings.DecimalSeparator = sep; }
    ~SeparatorGuard() { FormatSettings.DecimalSeparator = saved; }
};

class IniTest : public BtlFixture {
protected:
    // The base fixture is constructed first, so `Win` can already be used here. No file is written
    // at this point: each test supplies its own a.ini, and calls without a section go to S.
    IniTest() : file(Win("a.ini"), u"S") {}
    BTL::AIniImp& Imp() { return *file.Imp(); }
    BTL::CWIN_IniFile file;
};

TEST_F(IniTest, TypedReads) {
    Write("a.ini",
          "[S]\r\none=1\r\nzero=0\r\ntwo=2\r\nminus=-1\r\ntext=abc\r\ncomma=2,5\r\npoint=2.5\r\n"
          "max=+oo\r\nmin=-oo\r\nhex=2e\r\nhexBlanks=   1F\r\nzz=zz\r\nbig=123456789012\r\nch=\xE9x\r\n");
    struct BoolCase {
        const char16_t* key;
        bool def;
        bool want;
    };
    // Any number but 0 reads as true, -1 and 2 included. A value that is not a number gives the
    // default, which is why `text` is tried with both.
    const BoolCase bools[] = {{u"one", false, true},   {u"zero", true, false}, {u"two", false, true},
                              {u"minus", false, true}, {u"text", true, true},  {u"text", false, false},
                              {u"none", true, true}};
    for (const auto& c : bools) EXPECT_EQ(Imp().ReadBool(c.key, c.def), c.want) << UnicodeString(c.key);

    struct FloatCase {
        const char16_t* key;
        double want;
    };
    // Comma and point are both accepted as the decimal sign, and +oo and -oo stand for the largest
    // and smallest double. Text that is no number gives the default, as a missing key does.
    const FloatCase floats[] = {{u"comma", 2.5},    {u"point", 2.5}, {u"max", DBL_MAX},
                                {u"min", -DBL_MAX}, {u"text", -7},   {u"none", -7}};
    for (const auto& c : floats) EXPECT_EQ(Imp().ReadFloat(c.key, -7), c.want) << UnicodeString(c.key);

    struct HexCase {
        const char* key;
        int want;
    };
    // Read without a prefix and in either case: 2e is 2*16+14 = 46, and 1F after blanks is 31. The
    // default 99 comes back for the unreadable zz, but a missing key gives 0.
    const HexCase hexes[] = {{"hex", 46}, {"hexBlanks", 31}, {"zz", 99}, {"none", 0}};
    for (const auto& c : hexes) EXPECT_EQ(file.ReadHex(c.key, 99), c.want) << c.key;

    EXPECT_EQ(Imp().ReadInteger(u"minus", 5), -1);
    EXPECT_EQ(Imp().ReadInteger(u"none", 5), 5);
    EXPECT_EQ(Imp().ReadInt64(u"big", 0), 123456789012LL);
    EXPECT_EQ(Imp().ReadInt64(u"text", 4), 4);
    EXPECT_EQ(Imp().ReadChar(u"ch", 'q'), char(0xE9));
    EXPECT_EQ(Imp().ReadChar(u"none", 'q'), 'q');
    EXPECT_EQ(Imp().ReadWideChar(u"ch", u'q'), u'\u00e9');
}

TEST_F(IniTest, TypedWritesReadBackUnderAnyLocale) {
    {
        // The separator in force at the write decides the text, so 2.5 is stored as 2,5. The inner
        // block ends the guard before the other writes; the read below then copes with the comma
        // although the separator is a point.
        SeparatorGuard german(u',');
        Imp().WriteFloat(u"f", 2.5);
    }
    Imp().WriteBool(u"yes", true);
    Imp().WriteBool(u"no", false);
    Imp().WriteInteger(u"i", -12);
    Imp().WriteInt64(u"l", 1LL << 40);
    Imp().WriteChar(u"c", 'x');
    EXPECT_EQ(Read("a.ini"), "[S]\r\nf=2,5\r\nyes=1\r\nno=0\r\ni=-12\r\nl=1099511627776\r\nc=x\r\n");
    SeparatorGuard english(u'.');
    EXPECT_EQ(Imp().ReadFloat(u"f", 0), 2.5);
}

TEST_F(IniTest, SectionsKeysAndExistence) {
    Write("a.ini", "[S]\r\nempty=\r\none=x\r\n[Header only]\r\n[T]\r\nk=v\r\n");
    EXPECT_TRUE(file.Exists());
    EXPECT_FALSE(Imp().ValueExists(u"S", u"empty"));  // an empty value counts as missing
    EXPECT_TRUE(Imp().ValueExists(u"one"));
    // A header without keys does not count as an existing section, yet `ReadSections` below still
    // lists it. Section names match in either case: t finds [T].
    EXPECT_FALSE(Imp().SectionExists(u"Header only"));
    EXPECT_TRUE(Imp().SectionExists(u"t"));

    BTL::CStringList list;
    Imp().ReadSections(list.List());
    EXPECT_EQ(list.List()->CommaText(), UnicodeString(u"S,\"Header only\",T"));
    // The list still holds the section names here; reading the lines replaces them instead of
    // appending.
    Imp().ReadSectionLines(u"S", list.List());
    EXPECT_EQ(list.List()->CommaText(), UnicodeString(u"empty=,one=x"));
    EXPECT_EQ(Imp().Section(), UnicodeString(u"S"));

    Imp().EraseAllSections();
    EXPECT_EQ(Read("a.ini"), "");
    BTL::CWIN_IniFile missing(Win("none.ini"));
    EXPECT_FALSE(missing.Exists());
}

TEST_F(IniTest, WriteMissingLinesKeepsExistingKeys) {
    Write("a.ini", "[S]\r\nA=old\r\n");
    BTL::CStringList lines;
    lines.List()->Add(u" a = 1");
    lines.List()->Add(u"b=2");
    lines.List()->Add(u"no equals");
    Imp().SetSection(u"");
    // Blanks around key and value are dropped and keys match in either case, so " a = 1" finds A
    // and leaves its old value. b is new and gets added; the line without an equals sign is
    // skipped.
    Imp().WriteMissingLines(u"S", lines.List());
    EXPECT_EQ(Read("a.ini"), "[S]\r\nA=old\r\nb=2\r\n");
    EXPECT_EQ(Imp().Section(), UnicodeString(u""));  // the empty section comes back
    // Unlike the call above, this one overwrites: A becomes 1 but keeps the spelling it has in the
    // file.
    Imp().WriteLines(u"S", lines.List());
    EXPECT_EQ(Read("a.ini"), "[S]\r\nA=1\r\nb=2\r\n");
}

TEST_F(IniTest, ReadOnlyFileRaisesTheNumberedWriteText) {
    Write("a.ini", "[S]\r\nk=v\r\n");
    SetFileAttributesW(Win("a.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(Imp().IsReadOnly());
    try {
        Imp().WriteString(u"k", u"new");
        FAIL() << "no exception";
    } catch (const Sysutils::Exception& e) {
        // No text file in the scratch installation: the text says that the file is missing.
        EXPECT_EQ(e.Message, u"IDS File \n'BTL_German.ids' (" +
                                 UnicodeString::FromUtf8(Native("P/Host/ProgramData/IDS/BTL_German.ids")) +
                                 u")\n is missing.");
    }
    // Deleting a key reports failure by its result, whereas writing a string and erasing a section
    // raise.
    EXPECT_EQ(Imp().DeleteKey(u"k"), FALSE);
    EXPECT_THROW(Imp().EraseSection(u"S"), Sysutils::Exception);
    EXPECT_EQ(Imp().MakeWritable(), TRUE);
    EXPECT_FALSE(Imp().IsReadOnly());
    Imp().WriteString(u"k", u"new");
    EXPECT_EQ(Imp().ReadString(u"k", u""), UnicodeString(u"new"));
}

TEST_F(IniTest, FileNameParts) {
    BTL::CWIN_IniFile ini(u"C:\\x\\y\\..\\f.ini");
    EXPECT_EQ(ini.Imp()->Directory(), UnicodeString(u"C:\\x\\"));
    EXPECT_EQ(ini.GetFilePart(), UnicodeString(u"f.ini"));
    BTL::CWIN_IniFile bare(u"f.ini");
    EXPECT_EQ(bare.Imp()->Directory(), UnicodeString(u""));
    bare.Open(u"Sec", u"g.ini", u"C:\\d\\");
    EXPECT_EQ(bare.Imp()->FileName(), UnicodeString(u"C:\\d\\g.ini"));
    EXPECT_EQ(bare.Imp()->Section(), UnicodeString(u"Sec"));
}

TEST_F(IniTest, BracketedTextsKeepBlanks) {
    WIN::CIniFileW ini(u"S", u"a.ini", Win(""));
    ASSERT_TRUE(ini.WriteBracketedString(u"b", u"  x"));
    EXPECT_EQ(Read("a.ini"), "[S]\r\nb=[  x]\r\n");
    Write("a.ini", "[S]\r\nb=[  x]\r\nopen=[\r\nempty=[]\r\nplain=  y \r\nn=12\r\n");
    struct Case {
        const char16_t* key;
        const char16_t* want;
    };
    // Brackets protect leading blanks, which a plain value loses. A lone [ is no pair and comes
    // back as it is, while [] is a present, empty text and not the default.
    const Case cases[] = {{u"b", u"  x"}, {u"open", u"["}, {u"empty", u""}, {u"plain", u"y"}, {u"none", u"d"}};
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadBracketedString(c.key, u"d"), UnicodeString(c.want)) << UnicodeString(c.key);
    UnicodeString out;
    EXPECT_FALSE(ini.ReadString(u"empty2", out, u""));
    EXPECT_EQ(ini.ReadInteger(u"n", 0), 12);
    ASSERT_TRUE(ini.WriteInteger(u"n", 13));
    EXPECT_EQ(ini.ReadInteger(u"n", 0), 13);
}

TEST_F(IniTest, WinIniWithoutFileAndWriteFailure) {
    // The folder has to exist before the write below, which creates win.ini in it.
    std::filesystem::create_directories(Native("c/windows"));
    // With an empty file name the folder argument has no effect and the write goes to win.ini,
    // while `FileName` stays empty.
    WIN::CIniFileW win(u"Sec", u"", u"C:\\ignored\\");
    EXPECT_EQ(win.FileName(), UnicodeString(u""));
    ASSERT_TRUE(win.WriteString(u"k", u"v"));
    EXPECT_EQ(Read("c/windows/win.ini"), "[Sec]\r\nk=v\r\n");

    WIN::CIniFileW noFolder(u"S", u"x.ini", Win("none") + u"\\");
    EXPECT_THROW(noFolder.WriteString(u"k", u"v"), WIN::XLastError);
}

TEST_F(IniTest, OpenFileWantsAnExtension) {
    WIN::CIniFileW ini;
    EXPECT_NO_THROW(ini.OpenFile(u"S", u""));
    // The dot belongs to the folder, not to the file name, so this path counts as having no
    // extension.
    EXPECT_THROW(ini.OpenFile(u"S", u"C:\\dir.x\\noext"), UTL::XAssert);  // the box's default answer raises
    EXPECT_NO_THROW(ini.OpenFile(u"S", u"C:\\f.ini"));
    EXPECT_EQ(ini.FileName(), UnicodeString(u"C:\\f.ini"));
}

TEST(StringLists, SortedFindAndCommaText) {
    BTL::CSortedStringList sorted(Classes::dupIgnore);
    // A and a are equal to the sorted list, so the four additions leave three entries.
    for (const char16_t* s : {u"b", u"A", u"a", u"c"}) sorted.List()->Add(s);
    EXPECT_EQ(sorted.Count(), 3);
    EXPECT_TRUE(sorted.Find(u"B"));
    EXPECT_FALSE(sorted.Find(u"d"));
    BTL::CSortedStringList strict(Classes::dupError);
    strict.List()->Add(u"x");
    EXPECT_THROW(strict.List()->Add(u"X"), Classes::EStringListError);

    // Splits into 64, 120, a "b", an empty item, last, and another empty item after the final
    // comma. The blank after a comma is skipped and doubled quotes stand for one.
    BTL::CStringList list(u"64, 120,\"a \"\"b\"\"\",,last,");
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Get(1), UnicodeString(u"120"));
    EXPECT_EQ(list.Get(2), UnicodeString(u"a \"b\""));
    EXPECT_EQ(list.Get(3), UnicodeString(u""));
    EXPECT_EQ(list.Get(5), UnicodeString(u""));
    EXPECT_EQ(list.List()->CommaText(), UnicodeString(u"64,120,\"a \"\"b\"\"\",,last,"));
}

}  // namespace
