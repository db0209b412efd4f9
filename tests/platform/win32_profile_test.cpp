#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Profile.h"
#include "tests/common/FileOperationLog.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() { file_ = Win32::WindowsPath(dir_ + "/a.ini"); }
    void Put(const std::string& bytes) {
        std::ofstream(dir_ + "/a.ini", std::ios::binary) << bytes;
        // Same size and second: make the change visible whatever the clock's grain.
        fs::last_write_time(dir_ + "/a.ini", fs::last_write_time(dir_ + "/a.ini") + std::chrono::seconds(++bump_));
    }
    std::string Bytes() const { return ks6test::FileBytes(dir_ + "/a.ini"); }
    UnicodeString Get(const char16_t* section, const char16_t* key, const char16_t* def = u"", DWORD size = 256) {
        std::u16string buffer(size, u'#');
        const DWORD n = GetPrivateProfileStringW(section, key, def, buffer.data(), size, file_.c_str());
        return UnicodeString(buffer.substr(0, n));
    }
    // The list buffer up to and including its double zero.
    std::u16string List(const char16_t* section, DWORD size, DWORD* result = nullptr) {
        std::u16string buffer(size, u'#');
        const DWORD n = GetPrivateProfileStringW(section, nullptr, u"", buffer.data(), size, file_.c_str());
        if (result) *result = n;
        return n + 2 == size ? buffer : buffer.substr(0, std::max<DWORD>(n + 1, 2));
    }

    ks6test::TempFolder folder_{"ks6-profile-"};
    const std::string dir_ = folder_.Native();
    UnicodeString file_;
    int bump_ = 0;
};

// What a call does to a file, as the Win32 functions do it: the file's bytes before (null: no
// file), the call, what it gives and the file's bytes after. A write's result is the value read
// back at once, which must be what a fresh process reads from the file.
enum class Op { Get, List, Write };
struct Call {
    Op op;
    const char16_t* section;
    const char16_t* key = nullptr;
    const char16_t* value = nullptr;  // a write's value; a read's default
    DWORD size = 256;
};
struct ProfileCase {
    const char* what;
    const char* in;
    Call call;
    std::u16string result;
    const char* out = nullptr;  // null: as before
};

using namespace std::string_literals;
const char kGeneral[] =
    "; comment=1\r\n[General]\r\n  Name  =  Value with blanks  \r\nQuoted=\"  kept  \"\r\n"
    "Single='x'\r\nHalf=\"x\r\nEmpty=\r\nNoEquals\r\nName=second\r\n;Hidden=1\r\nTabs=\v\t v \t\v\r\n";
const char kLists[] = "[One]\r\na=1\r\nbb=2\r\n[Two]\r\n[Three]\r\n";

// A file in UTF-16 as Windows writes it: its mark, then the code units in its byte order; without the
// mark as iconv or a script writes it.
std::string Utf16(std::u16string_view text, bool bigEndian = false, bool mark = true) {
    std::string bytes = !mark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : text) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// clang-format off
const ProfileCase kProfileCases[] = {
    {"names and values lose their blanks", kGeneral, {Op::Get, u"general", u" NAME\t"}, u"Value with blanks"},
    {"one pair of quotes goes", kGeneral, {Op::Get, u"General", u"Quoted"}, u"  kept  "},
    {"single quotes too", kGeneral, {Op::Get, u"General", u"Single"}, u"x"},
    {"an unpaired quote stays", kGeneral, {Op::Get, u"General", u"Half"}, u"\"x"},
    {"an empty value is no default", kGeneral, {Op::Get, u"General", u"Empty", u"dflt"}, u""},
    {"tab and vertical tab are blanks of a value", kGeneral, {Op::Get, u"General", u"Tabs"}, u"v"},
    {"a line without = is not found", kGeneral, {Op::Get, u"General", u"NoEquals", u"dflt"}, u"dflt"},
    {"a comment is not found", kGeneral, {Op::Get, u"General", u";Hidden", u"dflt"}, u"dflt"},
    {"keys list without comments and lines without =", kGeneral, {Op::List, u"General"},
     u"Name\0Quoted\0Single\0Half\0Empty\0Name\0Tabs\0\0"s},
    {"a section of a line without = has no keys", "[S]\r\nNoEquals\r\n", {Op::List, u"S"}, u"\0\0"s},
    {"a tab stays on the section argument", "[S]\r\nk=1\r\n", {Op::Get, u"\tS", u"k", u"dflt"}, u"dflt"},
    {"spaces go from the section argument", "[S]\r\nk=1\r\n", {Op::Get, u" S ", u"k", u"dflt"}, u"1"},
    {"CR-only lines", "[A]\ra=1\r[B]\rc=3\r", {Op::Get, u"B", u"c"}, u"3"},
    {"CR-only sections", "[A]\ra=1\r\r[B]\rc=3", {Op::List, nullptr}, u"A\0B\0\0"s},
    {"LF-only lines in code page 1252", "[ other ]\nk=\xE9\xE0\x80\n", {Op::Get, u"OTHER", u"k"}, u"\u00e9\u00e0\u20ac"},
    {"missing key: the default without trailing blanks", kLists, {Op::Get, u"One", u"none", u"def  "}, u"def"},
    {"missing key, no default", kLists, {Op::Get, u"One", u"none", nullptr}, u""},
    {"a value is cut to size - 1", "[S]\r\nk=abcdef\r\n", {Op::Get, u"S", u"k", u"", 4}, u"abc"},
    {"section list", kLists, {Op::List, nullptr}, u"One\0Two\0Three\0\0"s},
    {"empty key list", kLists, {Op::List, u"Two"}, u"\0\0"s},
    {"a list cut inside a name", kLists, {Op::List, nullptr, nullptr, nullptr, 7}, u"One\0T\0\0"s},
    {"a section list one short of the size, then a name", "[AB]\r\n[CD]\r\n[EF]\r\n",
     {Op::List, nullptr, nullptr, nullptr, 7}, u"AB\0CD\0\0"s},
    {"a key list one short of the size, then a name", "[S]\r\nabc=1\r\nde=2\r\nx=3\r\n",
     {Op::List, u"S", nullptr, nullptr, 8}, u"abc\0de\0\0"s},

    {"a write creates the file in code page 1252", nullptr, {Op::Write, u"First", u"Key", u"\u00e9 \u20ac"},
     u"\u00e9 \u20ac", "[First]\r\nKey=\xE9 \x80\r\n"},
    {"a new section follows the last line", "[A]\r\na=1\r\n", {Op::Write, u"B", u"b", u"2"}, u"2",
     "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
    {"a new key follows the last key, before closing comments", "[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nb=2\r\n",
     {Op::Write, u"S", u"c", u"3"}, u"3", "[S]\r\na=1\r\nc=3\r\n; note\r\n\r\n[T]\r\nb=2\r\n"},
    {"a first key follows the header", "[S]\r\n; about S\r\n", {Op::Write, u"s", u"k", u"v"}, u"v",
     "[S]\r\nk=v\r\n; about S\r\n"},
    {"a changed key keeps its spelling and place", "[S]\r\nKey=old\r\nz=1\r\n", {Op::Write, u"s", u"KEY", u"new"},
     u"new", "[S]\r\nKey=new\r\nz=1\r\n"},
    {"a write puts CR LF line ends", "[A]\ra=1\r", {Op::Write, u"A", u"b", u"2"}, u"2", "[A]\r\na=1\r\nb=2\r\n"},
    {"a padded value reads trimmed at once", "[S]\r\n", {Op::Write, u"S", u"k", u" padded "}, u"padded",
     "[S]\r\nk= padded \r\n"},
    {"a quoted value reads unquoted at once", "[S]\r\n", {Op::Write, u"S", u"k", u"\"quoted\""}, u"quoted",
     "[S]\r\nk=\"quoted\"\r\n"},
    {"a padded key name", "[S]\r\n", {Op::Write, u"S", u" k\t", u"v"}, u"v", "[S]\r\nk=v\r\n"},
    {"a key written as a comment reads as one at once", "[S]\r\n", {Op::Write, u"S", u";k", u"v"}, u"",
     "[S]\r\n;k=v\r\n"},
    {"deleting a key keeps the comments", "[S]\r\n; c1\r\na=1\r\n; c2\r\nb=2\r\n", {Op::Write, u"S", u"a", nullptr},
     u"", "[S]\r\n; c1\r\n; c2\r\nb=2\r\n"},
    {"deleting a section keeps the comments", "[A]\r\na=1\r\n[B]\r\n; about B\r\nb=2\r\n[C]\r\nc=3\r\n",
     {Op::Write, u"b", nullptr, nullptr}, u"", "[A]\r\na=1\r\n; about B\r\n[C]\r\nc=3\r\n"},
    {"deleting what is not there", "[A]\r\na=1\r\n", {Op::Write, u"Gone", u"a", nullptr}, u"", nullptr},

    // Each line in the form it was written in: UTF-8 where its bytes above 127 form it, else code page
    // 1252; a leading byte-order mark is no text. A line with a byte code page 1252 leaves undefined
    // reads neither way: no key, kept as it was. A write keeps code page 1252 where every line reads
    // back the same in it, else the file becomes UTF-8.
    {"UTF-8 reads as UTF-8", "[S]\r\nk=Pr\xC3\xBC" "fung nach \xC3\x84nderung\r\n", {Op::Get, u"S", u"k"},
     u"Pr\u00fcfung nach \u00c4nderung"},
    {"a byte-order mark is no part of the first line", "\xEF\xBB\xBF[S]\nk=\xE2\x82\xAC \xCE\xA9\n",
     {Op::Get, u"S", u"k"}, u"\u20ac \u03a9"},
    {"code page 1252 reads as such", "[S]\r\nk=Pr\xFC" "fung nach \xC4nderung\r\n", {Op::Get, u"S", u"k"},
     u"Pr\u00fcfung nach \u00c4nderung"},
    {"a UTF-8 line among code page 1252 lines reads as UTF-8",
     "; f\xFCr alle\r\n[S]\r\nk=Wiederholungspr\xC3\xBC" "fung\r\nb=\xC3(\r\n", {Op::Get, u"S", u"k"},
     u"Wiederholungspr\u00fcfung"},
    {"a code page 1252 line among UTF-8 lines reads as code page 1252", "[S]\r\na=\xC3\xBC\r\nb=\xFC\r\n",
     {Op::Get, u"S", u"b"}, u"\u00fc"},
    {"a byte-order mark before code page 1252 is no text either",
     "\xEF\xBB\xBF[COMMUNICATION]\r\nMax. ports number=30\r\n; f\xFCr\r\n",
     {Op::Get, u"COMMUNICATION", u"Max. ports number"}, u"30"},
    {"a byte-order mark that starts another line is no text", "[S]\r\na=1\r\n\xEF\xBB\xBF[T]\r\nb=\xFC\r\n",
     {Op::Get, u"T", u"b"}, u"\u00fc"},
    {"an overlong form is no UTF-8", "[S]\r\nk=\xC0\xAF\r\n", {Op::Get, u"S", u"k"}, u"\u00c0\u00af"},
    {"an encoded surrogate is no UTF-8", "[S]\r\nk=\xED\xA0\x80\r\n", {Op::Get, u"S", u"k"}, u"\u00ed\u00a0\u20ac"},
    {"a sequence cut by the file's end is no UTF-8", "[S]\r\nk=\xC3", {Op::Get, u"S", u"k"}, u"\u00c3"},
    {"a line that reads neither way gives the default", "[S]\r\nk=Pr\x81" "fung\r\nk=\xC3\r\n",
     {Op::Get, u"S", u"k", u"dflt"}, u"\u00c3"},
    {"a line that reads neither way is no key", "[S]\r\nk=Pr\x81" "fung\r\nj=1\r\n", {Op::List, u"S"}, u"j\0\0"s},
    {"a write keeps a line that reads neither way", "[S]\r\nk=\xFC\x90\r\n; \x9D\r\n",
     {Op::Write, u"S", u"j", u"\u00fc"}, u"\u00fc", "[S]\r\nk=\xFC\x90\r\nj=\xFC\r\n; \x9D\r\n"},
    {"a write keeps a line that reads neither way with the mark of a file pasted on", "[S]\r\na=1\r\n\xEF\xBB\xBF; Pr\x81" "fung\r\n",
     {Op::Write, u"S", u"b", u"2"}, u"2", "[S]\r\na=1\r\nb=2\r\n\xEF\xBB\xBF; Pr\x81" "fung\r\n"},
    {"a write of its key replaces a line that reads neither way", "[S]\r\nK=Pr\x8D\r\nj=1\r\n",
     {Op::Write, u"S", u"k", u"neu"}, u"neu", "[S]\r\nK=neu\r\nj=1\r\n"},
    {"a write goes to the line its key reads from, past one that reads neither way",
     "[S]\r\nk=Pr\x8D\r\nk=alt\r\n", {Op::Write, u"S", u"k", u"neu"}, u"neu", "[S]\r\nk=Pr\x8D\r\nk=neu\r\n"},
    {"a write into UTF-8 keeps the other lines and writes UTF-8",
     "; f\xC3\xBCr alle\r\n[S]\r\na=\xC3\xBC\r\n\r\n[T]\r\nb=x\r\n", {Op::Write, u"T", u"b", u"\u00c4 \u03a9"},
     u"\u00c4 \u03a9", "; f\xC3\xBCr alle\r\n[S]\r\na=\xC3\xBC\r\n\r\n[T]\r\nb=\xC3\x84 \xCE\xA9\r\n"},
    {"a write into lines of both forms writes UTF-8", "; f\xFCr alle\r\n[S]\r\na=\xC3\xBC\r\n",
     {Op::Write, u"S", u"b", u"1"}, u"1", "; f\xC3\xBCr alle\r\n[S]\r\na=\xC3\xBC\r\nb=1\r\n"},
    {"a write keeps the byte-order mark and the section", "\xEF\xBB\xBF[COMMUNICATION]\r\na=\xFC\r\n",
     {Op::Write, u"COMMUNICATION", u"b", u"2"}, u"2", "\xEF\xBB\xBF[COMMUNICATION]\r\na=\xC3\xBC\r\nb=2\r\n"},
    {"a write into code page 1252 writes code page 1252", "[S]\r\na=\xFC\r\n", {Op::Write, u"S", u"b", u"\u00c4"},
     u"\u00c4", "[S]\r\na=\xFC\r\nb=\xC4\r\n"},
    {"a character code page 1252 lacks makes the file UTF-8", "[S]\r\na=\xFC\r\n",
     {Op::Write, u"S", u"b", u"Isolationspr\u00fcfung \u2265 1 M\u03a9"}, u"Isolationspr\u00fcfung \u2265 1 M\u03a9",
     "[S]\r\na=\xC3\xBC\r\nb=Isolationspr\xC3\xBC" "fung \xE2\x89\xA5 1 M\xCE\xA9\r\n"},
    {"a value that would read back as UTF-8 makes the file UTF-8", "[S]\r\n", {Op::Write, u"S", u"b", u"\u00c3\u00bc"},
     u"\u00c3\u00bc", "[S]\r\nb=\xC3\x83\xC2\xBC\r\n"},
    {"a byte code page 1252 leaves undefined makes the file UTF-8", "[S]\r\n", {Op::Write, u"S", u"b", u"x\u0081"},
     u"x\u0081", "[S]\r\nb=x\xC2\x81\r\n"},
    {"a write into ASCII writes code page 1252", "[S]\r\na=1\r\n", {Op::Write, u"S", u"b", u"\u00fc"}, u"\u00fc",
     "[S]\r\na=1\r\nb=\xFC\r\n"},
};
// clang-format on

TEST_F(ProfileTest, BehavesAsTheWin32Calls) {
    int number = 0;
    for (const ProfileCase& c : kProfileCases) {
        SCOPED_TRACE(c.what);
        const std::string native = dir_ + "/case" + std::to_string(++number) + ".ini";
        const UnicodeString file = Win32::WindowsPath(native);
        if (c.in) std::ofstream(native, std::ios::binary) << c.in;
        const Call& call = c.call;
        std::u16string buffer(call.size, u'#');
        std::u16string result;
        if (call.op == Op::Write) {
            ASSERT_TRUE(WritePrivateProfileStringW(call.section, call.key, call.value, file.c_str()));
            const char16_t* key = call.key ? call.key : u"b";
            DWORD n = GetPrivateProfileStringW(call.section, key, u"", buffer.data(), call.size, file.c_str());
            result = buffer.substr(0, n);
            Win32::ResetProfileCache();  // as a fresh process reads it
            n = GetPrivateProfileStringW(call.section, key, u"", buffer.data(), call.size, file.c_str());
            EXPECT_EQ(buffer.substr(0, n), result) << "after a restart";
        } else {
            const bool list = call.op == Op::List;
            const DWORD n = GetPrivateProfileStringW(call.section, list ? nullptr : call.key, call.value, buffer.data(),
                                                     call.size, file.c_str());
            // A list up to its closing zero: the two zeros of an empty or cut list, else the one
            // after the last name's.
            result = !list                ? buffer.substr(0, n)
                     : n + 2 == call.size ? buffer
                                          : buffer.substr(0, std::max<DWORD>(n + 1, 2));
            if (!list) {
                EXPECT_EQ(buffer[n], 0);
            }
        }
        EXPECT_EQ(UnicodeString(result), UnicodeString(c.result));
        EXPECT_EQ(ks6test::FileBytes(native), std::string(c.out ? c.out : c.in ? c.in : ""));
        EXPECT_EQ(std::filesystem::exists(native), c.in || c.out);
    }
}

// The lines that cannot be read are named with the file and their numbers, counted over every kind of
// line end and past a byte-order mark, in the user's language: those that read neither as UTF-8 nor in
// code page 1252, and in UTF-16 those with half a surrogate pair and the one the file ends inside. (What
// can be done about them follows; below.)
TEST_F(ProfileTest, NamesTheLinesThatReadNeitherWay) {
    // A line of 8-bit text appended to a file in UTF-16.
    const char16_t* const kAppended = u" is not UTF-16 text but a line of 8-bit text, as \"echo ... >>\" appends one.";
    const char16_t* const kAngehaengt =
        u" ist kein UTF-16-Text, sondern eine angeh\u00e4ngte Zeile 8-Bit-Text, wie \u201eecho \u2026 >>\u201c sie "
        u"anh\u00e4ngt.";
    const char16_t* const kNul = u" holds the code unit 0x0000 (NUL), which no line of text holds.";
    const char16_t* const kNulGerman = u" enth\u00e4lt die Codeeinheit 0x0000 (NUL), die in keiner Textzeile steht.";
    const char16_t* const kNuls = u" hold the code unit 0x0000 (NUL), which no line of text holds.";
    const char16_t* const kNulsGerman = u" enthalten die Codeeinheit 0x0000 (NUL), die in keiner Textzeile steht.";
    const struct {
        std::string in;
        const char16_t* english;  // before and after the file
        const char16_t* englishRest;
        const char16_t* german;
        const char16_t* germanRest;
    } cases[] = {
        {"[S]\r\nk=\xFC\r\nj=\xC3\xBC\r\n", nullptr, nullptr, nullptr, nullptr},
        {"\xEF\xBB\xBF[S]\rk=1\n\nk2=\xC3\x90\x90x\r\n", u"Line 4 of file",
         u" reads neither as UTF-8 nor as code page 1252; its byte 0x90 stands for no character in code page 1252.",
         u"Zeile 4 der Datei",
         u" l\u00e4sst sich weder als UTF-8 noch als Codepage 1252 lesen; ihr Byte 0x90 steht in Codepage 1252 "
         u"f\u00fcr kein Zeichen."},
        {"\x81\r\n\x8D\r\nok\r\n\x8F\x9D\r\n", u"Lines 1, 2 and 4 of file",
         u" read neither as UTF-8 nor as code page 1252; each holds a byte that stands for no character in code page "
         u"1252 (0x81, 0x8D, 0x8F, 0x90 or 0x9D).",
         u"Die Zeilen 1, 2 und 4 der Datei",
         u" lassen sich weder als UTF-8 noch als Codepage 1252 lesen; jede enth\u00e4lt ein Byte, das in Codepage "
         u"1252 f\u00fcr kein Zeichen steht (0x81, 0x8D, 0x8F, 0x90 oder 0x9D)."},
        {Utf16(u"[S]\r\nk=\U0001D11E \u00fc\r\n"), nullptr, nullptr, nullptr, nullptr},
        {Utf16(u"[S]\nk=\xD800x\r\nok=1\r\n"), u"Line 2 of file",
         u" is no valid UTF-16 text; its code unit 0xD800 is half of a surrogate pair whose other half is missing.",
         u"Zeile 2 der Datei",
         u" ist kein g\u00fcltiger UTF-16-Text; ihre Codeeinheit 0xD800 ist die H\u00e4lfte eines Surrogatpaars, "
         u"dessen andere H\u00e4lfte fehlt."},
        {Utf16(u"[S]\r\nk=1\rj=2", true) + "x", u"Line 3 of file",
         u" is cut off; the file ends inside a UTF-16 character.", u"Zeile 3 der Datei",
         u" ist abgeschnitten; die Datei endet mitten in einem UTF-16-Zeichen."},
        {Utf16(u"[S]\r\nk=1\r\n") + "Data file mode=from\n", u"Line 3 of file", kAppended, u"Zeile 3 der Datei",
         kAngehaengt},
        {Utf16(u"[S]\r\nk=1\r\n", true, false) + "Data file mode=via\n", u"Line 3 of file", kAppended,
         u"Zeile 3 der Datei", kAngehaengt},
        {Utf16(u"[S]\r\nk=1") + "Data file mode=from\n", u"Line 2 of file",
         u" ends in 8-bit text, as \"echo ... >>\" appends it to a file whose last line has no line end.",
         u"Zeile 2 der Datei",
         u" endet mit 8-Bit-Text, wie ihn \u201eecho \u2026 >>\u201c an eine Datei anh\u00e4ngt, deren letzte Zeile "
         u"kein Zeilenende hat."},
        // The code unit 0x0000, with the file's mark or without it.
        {Utf16(u"[S]\r\nk=1\0x\r\nj=2\r\n"s), u"Line 2 of file", kNul, u"Zeile 2 der Datei", kNulGerman},
        {Utf16(u"[S]\r\nk=1\r\nj=\0\r\n; \0\r\n"s, true, false), u"Lines 3 and 4 of file", kNuls,
         u"Die Zeilen 3 und 4 der Datei", kNulsGerman},
        // In big endian the last character of a line of UTF-16 may end so: its line reads.
        {Utf16(u"[S]\r\nk=1", true) + "Data file mode=from\n", nullptr, nullptr, nullptr, nullptr},
        {Utf16(u"\xDC00\r\nok\n\xD83D\r\nok\r\n", true) + "x", u"Lines 1 and 3 of file",
         u" are no valid UTF-16 text; each holds half of a surrogate pair whose other half is missing. Line 5 is cut "
         u"off; the file ends inside a UTF-16 character.",
         u"Die Zeilen 1 und 3 der Datei",
         u" sind kein g\u00fcltiger UTF-16-Text; jede enth\u00e4lt die H\u00e4lfte eines Surrogatpaars, dessen andere "
         u"H\u00e4lfte fehlt. Zeile 5 ist abgeschnitten; die Datei endet mitten in einem UTF-16-Zeichen."},
    };
    for (const auto& c : cases) {
        Put(c.in);
        SCOPED_TRACE(c.in);
        for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
            const UiLanguageGuard language(words);
            const bool german = words == TUiLanguage::German;
            const std::u16string named = Win32::UnreadableProfileLines(file_.c_str()).str();
            EXPECT_EQ(UnicodeString(named.substr(0, named.find(u"\n\n"))),
                      !c.english ? UnicodeString()
                      : german   ? c.german + UnicodeString(u" \u201e") + file_ + u"\u201c" + c.germanRest
                                 : c.english + UnicodeString(u" \"") + file_ + u"\"" + c.englishRest);
        }
    }
    fs::remove(dir_ + "/a.ini");
    EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
}

// After the reasons, each kind of line gets what fits it: an entry whose key reads keeps its default
// until a value chosen in the options replaces the line, or the user corrects it; a header, a comment and
// other text (an entry whose key does not read among it) are for an editor; a line of 8-bit text in
// UTF-16 counts for nothing and no choice replaces it. In UTF-16 the editor must save UTF-16.
TEST_F(ProfileTest, EachLineThatCannotBeReadGetsTheAdviceThatFitsIt) {
    const std::string kEightBit =
        "[S]\r\nk=Pr\x81"
        "fung\r\n; f\x81r alle\r\n[T\x8D]\r\nNotiz \x90\r\n\x9D=1\r\nj=\x81\r\n";
    const struct {
        std::string in;
        const char16_t* english;
        const char16_t* german;
    } cases[] = {
        {kEightBit,
         u"For now, the entries on lines 2 and 7 have their default values.\nChoose the values in the options where "
         u"they can be set there; your choice replaces each line.\nOr correct the lines in a text editor.\n\n"
         u"Line 4 heads a section.\nCorrect the line in a text editor.\n\n"
         u"Line 3 is a comment, not a setting.\nCorrect it in a text editor.\nOr delete it there.\n\n"
         u"Lines 5 and 6 hold no entry that can be read.\nCorrect the lines in a text editor.\nOr delete them there.",
         u"F\u00fcr die Eintr\u00e4ge in den Zeilen 2 und 7 gelten vorerst die Standardwerte.\nW\u00e4hlen Sie die "
         u"Werte in den Optionen, soweit sie dort einstellbar sind; Ihre Wahl ersetzt die jeweilige Zeile.\nOder "
         u"berichtigen Sie die Zeilen in einem Texteditor.\n\n"
         u"Zeile 4 ist die \u00dcberschrift eines Abschnitts.\nBerichtigen Sie die Zeile in einem Texteditor.\n\n"
         u"Zeile 3 ist ein Kommentar, keine Einstellung.\nBerichtigen Sie ihn in einem Texteditor.\nOder l\u00f6schen "
         u"Sie ihn dort.\n\n"
         u"Die Zeilen 5 und 6 enthalten keinen Eintrag, der sich lesen l\u00e4sst.\nBerichtigen Sie die Zeilen in "
         u"einem Texteditor.\nOder l\u00f6schen Sie sie dort."},
        {"; \x81\r\n;\x8D\r\n[A\x81]\r\n[B\x81]\r\nk=\x81\r\n",
         u"For now, the entry on line 5 has its default value.\nChoose the value in the options if it can be set "
         u"there; your choice replaces the line.\nOr correct the line in a text editor.\n\n"
         u"Lines 3 and 4 head sections.\nCorrect the lines in a text editor.\n\n"
         u"Lines 1 and 2 are comments, not settings.\nCorrect them in a text editor.\nOr delete them there.",
         u"F\u00fcr den Eintrag in Zeile 5 gilt vorerst der Standardwert.\nW\u00e4hlen Sie den Wert in den Optionen, "
         u"wenn er dort einstellbar ist; Ihre Wahl ersetzt die Zeile.\nOder berichtigen Sie die Zeile in einem "
         u"Texteditor.\n\n"
         u"Die Zeilen 3 und 4 sind \u00dcberschriften von Abschnitten.\nBerichtigen Sie die Zeilen in einem "
         u"Texteditor.\n\n"
         u"Die Zeilen 1 und 2 sind Kommentare, keine Einstellungen.\nBerichtigen Sie sie in einem Texteditor.\nOder "
         u"l\u00f6schen Sie sie dort."},
        {Utf16(u"[S]\r\nk=\xD800\r\n\xDC00x=1\r\n") + "Data file mode=from\n",
         u"For now, the entry on line 2 has its default value.\nChoose the value in the options if it can be set "
         u"there; your choice replaces the line.\nOr correct the line in a text editor that saves the file in "
         u"UTF-16.\n\n"
         u"The entry on line 4 does not count, and the options do not replace the line.\nDelete the line in a text "
         u"editor that saves the file in UTF-16, and enter the value there.\nOr delete it there and choose the value "
         u"in the options.\n\n"
         u"Line 3 holds no entry that can be read.\nCorrect the line in a text editor that saves the file in "
         u"UTF-16.\nOr delete it there.",
         u"F\u00fcr den Eintrag in Zeile 2 gilt vorerst der Standardwert.\nW\u00e4hlen Sie den Wert in den Optionen, "
         u"wenn er dort einstellbar ist; Ihre Wahl ersetzt die Zeile.\nOder berichtigen Sie die Zeile in einem "
         u"Texteditor, der die Datei in UTF-16 speichert.\n\n"
         u"Der Eintrag in Zeile 4 gilt nicht, und die Optionen ersetzen die Zeile nicht.\nL\u00f6schen Sie die Zeile "
         u"in einem Texteditor, der die Datei in UTF-16 speichert, und tragen Sie den Wert dort ein.\nOder "
         u"l\u00f6schen Sie sie dort und w\u00e4hlen Sie den Wert in den Optionen.\n\n"
         u"Zeile 3 enth\u00e4lt keinen Eintrag, der sich lesen l\u00e4sst.\nBerichtigen Sie die Zeile in einem "
         u"Texteditor, der die Datei in UTF-16 speichert.\nOder l\u00f6schen Sie sie dort."},
        {Utf16(u"[S]\r\nk=1") + "Data file mode=from\n",
         u"The entry on line 2 does not count, and the options do not replace the line.\nDelete the line in a text "
         u"editor that saves the file in UTF-16, and enter the value there.\nOr delete it there and choose the value "
         u"in the options.",
         u"Der Eintrag in Zeile 2 gilt nicht, und die Optionen ersetzen die Zeile nicht.\nL\u00f6schen Sie die Zeile "
         u"in einem Texteditor, der die Datei in UTF-16 speichert, und tragen Sie den Wert dort ein.\nOder "
         u"l\u00f6schen Sie sie dort und w\u00e4hlen Sie den Wert in den Optionen."},
        {Utf16(u"[S]\r\n") + "a=1\n" + Utf16(u"\r\n", false, false) + "b=2\n" + Utf16(u"\r\n", false, false) + "; x\n",
         u"The entries on lines 2 and 3 do not count, and the options do not replace the lines.\nDelete the lines in "
         u"a text editor that saves the file in UTF-16, and enter the values there.\nOr delete them there and choose "
         u"the values in the options.\n\n"
         u"Line 4 is a comment, not a setting.\nCorrect it in a text editor that saves the file in UTF-16.\nOr delete "
         u"it there.",
         u"Die Eintr\u00e4ge in den Zeilen 2 und 3 gelten nicht, und die Optionen ersetzen die Zeilen nicht.\n"
         u"L\u00f6schen Sie die Zeilen in einem Texteditor, der die Datei in UTF-16 speichert, und tragen Sie die "
         u"Werte dort ein.\nOder l\u00f6schen Sie sie dort und w\u00e4hlen Sie die Werte in den Optionen.\n\n"
         u"Zeile 4 ist ein Kommentar, keine Einstellung.\nBerichtigen Sie ihn in einem Texteditor, der die Datei in "
         u"UTF-16 speichert.\nOder l\u00f6schen Sie ihn dort."},
    };
    for (const auto& c : cases) {
        Put(c.in);
        SCOPED_TRACE(testing::PrintToString(c.in));
        for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
            const UiLanguageGuard language(words);
            const std::u16string named = Win32::UnreadableProfileLines(file_.c_str()).str();
            ASSERT_NE(named.find(u"\n\n"), named.npos) << UnicodeString(named).ToUtf8();
            EXPECT_EQ(UnicodeString(named.substr(named.find(u"\n\n") + 2)),
                      UnicodeString(words == TUiLanguage::German ? c.german : c.english));
        }
    }
}

// A file with the mark of UTF-16, little or big endian, as Windows reads and writes it: each line read in
// it, and the file written back with its mark, its byte order and CR LF, whatever a value holds. A line
// with half a surrogate pair, and the one the file ends inside a code unit of, cannot be read: no key,
// kept as the file holds it (the cut one last, so the code units after it stay in step) until a write
// of its key replaces it. The calls and the image alike; a write reads back as after a restart.
TEST_F(ProfileTest, AUtf16FileIsReadAndWrittenInItsForm) {
    const struct {
        const char* what;
        std::u16string in;
        const char* cut;  // a byte the file ends in after the text, inside a code unit
        Call call;
        std::u16string result;
        const char16_t* out = nullptr;  // the text written, then the cut byte where it stays (null: as before)
        bool cutStays = true;
    } cases[] = {
        {"each character as written",
         u"[S]\r\nk=Pr\u00fcfung \u2265 1 M\u03a9 \U0001D11E\r\n",
         nullptr,
         {Op::Get, u"s", u"K"},
         u"Pr\u00fcfung \u2265 1 M\u03a9 \U0001D11E"},
        {"LF and CR line ends, blanks and quotes",
         u"[A]\na=1\r[B]\n b = \" x \" ",
         nullptr,
         {Op::Get, u"B", u"b"},
         u" x "},
        {"a section list", u"[A]\r\n[B]\r\n", nullptr, {Op::List, nullptr}, std::u16string(u"A\0B\0\0", 5)},
        {"a write keeps mark, byte order and CR LF",
         u"[S]\nk=1\n",
         nullptr,
         {Op::Write, u"S", u"b", u"\u2265 \U0001D11E"},
         u"\u2265 \U0001D11E",
         u"[S]\r\nk=1\r\nb=\u2265 \U0001D11E\r\n"},
        {"a write into the mark alone",
         u"",
         nullptr,
         {Op::Write, u"S", u"b", u"\u00fc"},
         u"\u00fc",
         u"[S]\r\nb=\u00fc\r\n"},
        {"half a surrogate pair: no key",
         u"[S]\r\nk=\xD800x\r\nj=1\r\n",
         nullptr,
         {Op::Get, u"S", u"k", u"dflt"},
         u"dflt"},
        {"a write keeps a line with half a surrogate pair",
         u"[S]\r\nk=\xDC00\r\n",
         nullptr,
         {Op::Write, u"S", u"b", u"2"},
         u"2",
         u"[S]\r\nk=\xDC00\r\nb=2\r\n"},
        {"a write of its key replaces it",
         u"[S]\r\nb=x\xD83D\r\nj=1\r\n",
         nullptr,
         {Op::Write, u"S", u"b", u"neu"},
         u"neu",
         u"[S]\r\nb=neu\r\nj=1\r\n"},
        {"the line the file ends inside: no key", u"[S]\r\nj=1\r\nk=abc", "x", {Op::Get, u"S", u"k", u"dflt"}, u"dflt"},
        {"a key added goes before the line the file ends inside",
         u"[S]\r\nk=abc",
         "x",
         {Op::Write, u"S", u"b", u"2"},
         u"2",
         u"[S]\r\nb=2\r\nk=abc"},
        {"and before a byte after the last line end",
         u"[S]\r\nk=1\r\n",
         "x",
         {Op::Write, u"T", u"b", u"2"},
         u"2",
         u"[S]\r\nk=1\r\n[T]\r\nb=2\r\n"},
        {"a write of its key replaces the line the file ends inside",
         u"[S]\r\nb=ab",
         "x",
         {Op::Write, u"S", u"b", u"neu"},
         u"neu",
         u"[S]\r\nb=neu\r\n",
         false},
        {"a header the file ends inside starts no section: a write into it makes the section",
         u"[S]\r\nk=1\r\n[T",
         "x",
         {Op::Write, u"T", u"b", u"2"},
         u"2",
         u"[S]\r\nk=1\r\n[T]\r\nb=2\r\n[T"},
        {"and a write into the section before goes there",
         u"[S]\r\nk=1\r\n[T",
         "x",
         {Op::Write, u"S", u"b", u"2"},
         u"2",
         u"[S]\r\nk=1\r\nb=2\r\n[T"},
        {"a mark that starts another line is no text",
         u"[S]\r\na=1\r\n\uFEFF[T]\r\nb=2\r\n",
         nullptr,
         {Op::Get, u"T", u"b"},
         u"2"},
        {"a write keeps a line that cannot be read with the mark before it",
         u"[S]\r\na=1\r\n\uFEFFk=\xD800\r\n",
         nullptr,
         {Op::Write, u"S", u"b", u"2"},
         u"2",
         u"[S]\r\na=1\r\n\uFEFFk=\xD800\r\nb=2\r\n"},
        {"a line of 8-bit text added stays as it is",
         u"[S]\r\nk=1\r\n",
         "Data file mode=from\n",
         {Op::Write, u"S", u"b", u"2"},
         u"2",
         u"[S]\r\nk=1\r\nb=2\r\n"},
    };
    int number = 0;
    for (const auto& c : cases)
        for (const bool bigEndian : {false, true})
            for (const bool mark : {true, false})
                for (const bool image : {false, true}) {
                    if (!mark && c.in.empty()) continue;  // no zero byte tells an empty file's form
                    SCOPED_TRACE(testing::Message() << c.what << (bigEndian ? ", big endian" : ", little endian")
                                                    << (mark ? "" : ", no mark") << (image ? ", image" : ", calls"));
                    const std::string native = dir_ + "/utf16-" + std::to_string(++number) + ".ini";
                    const UnicodeString file = Win32::WindowsPath(native);
                    const std::string in = Utf16(c.in, bigEndian, mark) + (c.cut ? c.cut : "");
                    std::ofstream(native, std::ios::binary) << in;
                    Win32::ProfileImage held(file.c_str());
                    const Call& call = c.call;
                    std::u16string buffer(call.size, u'#');
                    const auto get = [&](LPCWSTR key, LPCWSTR def) {
                        const DWORD n = image ? held.GetString(call.section, key, def, buffer.data(), call.size)
                                              : GetPrivateProfileStringW(call.section, key, def, buffer.data(),
                                                                         call.size, file.c_str());
                        return key ? buffer.substr(0, n) : buffer.substr(0, n + 1);
                    };
                    if (call.op == Op::Write) {
                        ASSERT_TRUE(image
                                        ? held.WriteString(call.section, call.key, call.value)
                                        : WritePrivateProfileStringW(call.section, call.key, call.value, file.c_str()));
                        if (image) {
                            ASSERT_TRUE(held.Store());
                        }
                    }
                    EXPECT_EQ(UnicodeString(get(call.op == Op::List ? nullptr : call.key, call.value)),
                              UnicodeString(c.result));
                    EXPECT_EQ(ks6test::FileBytes(native),
                              c.out ? Utf16(c.out, bigEndian, mark) + (c.cut && c.cutStays ? c.cut : "") : in);
                    Win32::ResetProfileCache();  // as a fresh process reads it
                    if (call.op == Op::Write) {
                        EXPECT_EQ(UnicodeString(get(call.key, u"")), UnicodeString(c.result)) << "after a restart";
                    }
                }
}

// Notes that fill a file's first kilobyte: Cyrillic, and Chinese with "上" (U+4E0A, the byte 0x0A beside
// 0x4E) and "一" (U+4E00, a zero byte on the other side of its code unit than ASCII's), then the settings.
std::u16string WithNotes(const char16_t* note, std::u16string_view settings) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += std::u16string(u"; ") + note + u"\r\n";
    return text + std::u16string(settings);
}
const char16_t* const kCyrillic =
    u"\u0420\u0430\u0441\u043f\u0440\u0435\u0434\u0435\u043b\u0438\u0442\u0435\u043b\u044c\u043d\u044b\u0439 "
    u"\u0449\u0438\u0442 \u0432 \u043f\u043e\u0434\u0432\u0430\u043b\u044c\u043d\u043e\u043c "
    u"\u043f\u043e\u043c\u0435\u0449\u0435\u043d\u0438\u0438: \u0441\u043e\u043f\u0440\u043e\u0442\u0438\u0432"
    u"\u043b\u0435\u043d\u0438\u0435 \u0438\u0437\u043e\u043b\u044f\u0446\u0438\u0438 \u0441\u043e\u043e\u0442"
    u"\u0432\u0435\u0442\u0441\u0442\u0432\u0443\u0435\u0442 \u0442\u0440\u0435\u0431\u043e\u0432\u0430\u043d"
    u"\u0438\u044f\u043c";
const char16_t* const kChinese =
    u"\u5730\u4e0b\u5ba4\u914d\u7535\u67dc\uff1a\u7edd\u7f18\u7535\u963b\u7b26\u5408\u8981\u6c42\uff0c\u4e0a"
    u"\u4e00\u6b21\u68c0\u67e5\u65e0\u5f02\u5e38";

// A file without its mark is read in the form its zero bytes show, decided by the whole file: in UTF-16,
// little or big endian, where no code unit is two zero bytes and its line ends are code units, however
// many notes in Cyrillic or Chinese fill its first kilobyte. Its values read, no line is named, and a
// write changes its value's code units only; the calls and an image alike.
TEST_F(ProfileTest, AFileWithoutItsMarkIsReadInTheFormItsZeroBytesShowAcrossTheWholeFile) {
    const std::u16string settings =
        u"[IMPORT]\r\nData file mode=from\r\n[SPECIFIC]\r\nTaskKind=Pr\u00fcfung nach \u00c4nderung\r\n";
    const std::u16string changed = u"[IMPORT]\r\nData file mode=from\r\n[SPECIFIC]\r\nTaskKind=Erstpr\u00fcfung\r\n";
    for (const char16_t* note : {kCyrillic, kChinese})
        for (const bool bigEndian : {false, true})
            for (const bool image : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << (note == kCyrillic ? "Cyrillic" : "Chinese")
                             << (bigEndian ? ", big endian" : ", little endian") << (image ? ", image" : ", calls"));
                const std::string in = Utf16(WithNotes(note, settings), bigEndian, false);
                Put(in);
                Win32::ProfileImage held(file_.c_str());
                char16_t buffer[64];
                const auto get = [&](LPCWSTR section, LPCWSTR key) {
                    const DWORD n = image ? held.GetString(section, key, u"dflt", buffer, 64)
                                          : GetPrivateProfileStringW(section, key, u"dflt", buffer, 64, file_.c_str());
                    return UnicodeString(std::u16string(buffer, n));
                };
                EXPECT_EQ(get(u"IMPORT", u"Data file mode"), UnicodeString(u"from"));
                EXPECT_EQ(get(u"SPECIFIC", u"TaskKind"), UnicodeString(u"Pr\u00fcfung nach \u00c4nderung"));
                EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
                EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()), UnicodeString());
                if (image) {
                    ASSERT_TRUE(held.WriteString(u"IMPORT", u"Data file mode", u"from"));
                    EXPECT_FALSE(held.Changed());
                    ASSERT_TRUE(held.WriteString(u"SPECIFIC", u"TaskKind", u"Erstpr\u00fcfung"));
                    ASSERT_TRUE(held.Store());
                } else {
                    ASSERT_TRUE(WritePrivateProfileStringW(u"IMPORT", u"Data file mode", u"from", file_.c_str()));
                    EXPECT_EQ(Bytes(), in);
                    ASSERT_TRUE(
                        WritePrivateProfileStringW(u"SPECIFIC", u"TaskKind", u"Erstpr\u00fcfung", file_.c_str()));
                }
                EXPECT_EQ(Bytes(), Utf16(WithNotes(note, changed), bigEndian, false));
            }
}

// A file without its mark whose code units are well formed is read in UTF-16, whatever bytes its characters
// hold: notes in Japanese with "「" and "」" (U+300C/D) or in Chinese with "上" and "不" (U+4E0A/D), whose bytes
// 0x0D and 0x0A outnumber its line ends, with LF line ends; and a note line longer than a kilobyte before
// the first line end: the form is decided by the whole file, not by its start.
TEST_F(ProfileTest, AFileWithoutItsMarkIsReadInUtf16WhateverBytesItsCharactersHold) {
    const std::u16string settings = u"[IMPORT]\nData file mode=from\n[SPECIFIC]\nTaskKind=Pr\u00fcfung\n";
    const auto notes = [](const char16_t* note) {
        std::u16string text;
        for (int i = 0; i < 20; ++i) text += std::u16string(note) + u"\n";
        return text;
    };
    const std::u16string texts[] = {
        notes(u"; \u300c\u5206\u96fb\u76e4\u300d\u300c\u5730\u4e0b\u5ba4\u300d\u300c\u7d76\u7e01\u62b5\u6297\u300d"
              u"\u300c\u826f\u300d") +
            settings,
        notes(u"; \u4e0a\u4e0d\u4e0a\u4e0d\uff0c\u4e0a\u6b21\u4e0d\u5408\u683c") + settings,
        u"; " + std::u16string(700, u'\u65e5') + u"\n" + settings,
    };
    for (const std::u16string& text : texts)
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << text.size() << " characters" << (bigEndian ? ", big endian" : ", little endian"));
            Put(Utf16(text, bigEndian, false));
            EXPECT_EQ(Get(u"IMPORT", u"Data file mode"), UnicodeString(u"from"));
            EXPECT_EQ(Get(u"SPECIFIC", u"TaskKind"), UnicodeString(u"Pr\u00fcfung"));
            EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()), UnicodeString());
            EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
        }
}

// A file in UTF-32, with its mark or without (known by its zero bytes, however many notes fill its first
// kilobyte), cannot be read as a whole: it reads as no entry, is named as such with what to do, and no
// write goes to it, the calls' nor an image's, which keeps its changes; the reason names its encoding.
TEST_F(ProfileTest, AFileInUtf32IsNamedAndNeverWritten) {
    const auto utf32 = [](std::u16string_view text, bool bigEndian, bool mark) {
        std::string bytes;
        for (const char32_t c : (mark ? u"\uFEFF" : u"") + std::u16string(text))
            for (int i = 0; i < 4; ++i) bytes += char(c >> 8 * (bigEndian ? 3 - i : i));
        return bytes;
    };
    for (const std::u16string& text : {std::u16string(u"[S]\r\nk=1\r\n"), WithNotes(kCyrillic, u"[S]\r\nk=1\r\n")})
        for (const bool bigEndian : {false, true})
            for (const bool mark : {true, false}) {
                SCOPED_TRACE(testing::Message() << (bigEndian ? "big endian" : "little endian")
                                                << (mark ? "" : ", no mark") << ", " << text.size() << " characters");
                const std::string in = utf32(text, bigEndian, mark);
                Put(in);
                EXPECT_EQ(Get(u"S", u"k", u"dflt"), UnicodeString(u"dflt"));
                EXPECT_EQ(List(nullptr, 10), std::u16string(u"\0\0", 2));
                SetLastError(0);
                EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"2", file_.c_str()));
                EXPECT_EQ(GetLastError(), ERROR_UNREADABLE_TEXT_FORM);
                Win32::ProfileImage image(file_.c_str());
                ASSERT_TRUE(image.WriteString(u"S", u"k", u"2"));
                EXPECT_FALSE(image.Store());
                EXPECT_EQ(GetLastError(), ERROR_UNREADABLE_TEXT_FORM);
                EXPECT_TRUE(image.Changed());
                EXPECT_EQ(Bytes(), in);
                EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
                for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
                    const UiLanguageGuard language(words);
                    const UnicodeString endian = bigEndian ? u"ig" : u"ittle";
                    EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()),
                              words == TUiLanguage::German
                                  ? u"Die Datei \u201e" + file_ + u"\u201c ist in UTF-32 gespeichert (" +
                                        (bigEndian ? u"B" : u"L") + endian + u" Endian, " + (mark ? u"mit" : u"ohne") +
                                        u" Byte-Order-Mark); Einstellungen werden nur aus einer Datei in Codepage "
                                        u"1252, UTF-8 oder UTF-16 gelesen.\n\nSpeichern Sie die Datei in einem "
                                        u"Texteditor in UTF-8, UTF-16 oder Codepage 1252 (ANSI).\nOder entfernen Sie "
                                        u"die Datei; sie wird dann mit den Standardeinstellungen neu angelegt."
                                  : u"File \"" + file_ + u"\" is in UTF-32 (" + (bigEndian ? u"b" : u"l") + endian +
                                        u" endian, " + (mark ? u"with" : u"without") +
                                        u" its byte-order mark); settings are read only from a file in code page "
                                        u"1252, UTF-8 or UTF-16.\n\nSave the file in a text editor in UTF-8, UTF-16 "
                                        u"or code page 1252 (ANSI).\nOr remove the file; it is then made anew with the "
                                        u"default settings.");
                    EXPECT_EQ(Win32::SystemErrorText(ERROR_UNREADABLE_TEXT_FORM),
                              UnicodeString(words == TUiLanguage::German
                                                ? u"Die Datei ist in keiner Kodierung gespeichert, die hier gelesen "
                                                  u"wird; deshalb wird sie nicht \u00fcberschrieben."
                                                : u"The file is not saved in an encoding that is read here, so it is "
                                                  u"not written over."));
                }
            }
}

// Text of 8 bits holds no zero byte, and zero bytes among it (a stray one wherever it stands, a file
// padded with them, one after the last line end as a C string's end leaves it, "\n\0\0\0" at a 4-byte
// boundary, or after a mark of UTF-8) show no encoding: no file of settings in UTF-16 or UTF-32 reads so.
// Such a file is named with the line of the first zero byte, reads as no entry, and no write goes to it.
// Where it also reads whole as UTF-16 without a mark, the box says what to do for either form.
TEST_F(ProfileTest, AFileWhoseZeroBytesShowNoEncodingIsNamedAndNeverWritten) {
    struct Case {
        std::string in;
        int line;
        bool several = false;
        bool utf16Too = false;  // its code units read whole as UTF-16, too few of them ASCII
    };
    std::vector<Case> cases = {
        {std::string("k=1\0", 4), 1, false, true},
        {std::string("[S]\r\nk=\xFC\r\n") + std::string(8, '\0'), 3, true},
        {std::string("\xEF\xBB\xBF[S]\r\nk=1\0\r\n", 13), 2},
        {std::string("[S]\r\0\nk=1\r\n", 11), 2},  // the CR before it ends a line
        {std::string("[IMPORT]\n\0", 10), 2, false, true},
        {std::string("[IMPORT]\n\0\0\0", 12), 2, true},
    };
    const std::string text = "[S]\r\nk=1\r\nj=2\r\n";
    for (std::size_t at = 0; at <= text.size(); ++at)
        if (at == 0 || text[at - 1] != '\r')
            cases.push_back({text.substr(0, at) + '\0' + text.substr(at),
                             1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n')), false, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        Put(c.in);
        EXPECT_EQ(Get(u"S", u"k", u"dflt"), UnicodeString(u"dflt"));
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"2", file_.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_UNREADABLE_TEXT_FORM);
        Win32::ProfileImage image(file_.c_str());
        ASSERT_TRUE(image.WriteString(u"S", u"b", u"2"));
        EXPECT_FALSE(image.Store());
        EXPECT_EQ(Bytes(), c.in);
        EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
        const UnicodeString line = IntToStr(c.line);
        {
            const UiLanguageGuard english(TUiLanguage::English);
            const UnicodeString zero = c.several ? u"zero bytes" : u"zero byte";
            EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()),
                      u"File \"" + file_ + u"\" holds " +
                          (c.several ? u"zero bytes, the first on line " + line + u"."
                                     : u"a zero byte on line " + line + u".") +
                          (c.utf16Too ? u" 8-bit text holds no zero bytes, and as UTF-16 without a byte-order mark "
                                        u"the file cannot safely be read as a settings file: too little of it can be "
                                        u"recognised as settings.\n\nIf the file is 8-bit text, delete the " +
                                            zero +
                                            u" in a text editor.\nIf it is UTF-16 text, save it in a text editor in "
                                            u"UTF-16 with its byte-order mark."
                                      : u" 8-bit text holds no zero bytes, and the file does not read as UTF-16 or "
                                        u"UTF-32.\n\nDelete the " +
                                            zero + u" in a text editor.") +
                          u"\nOr remove the file; it is then made anew with the default settings.");
        }
        const UiLanguageGuard german(TUiLanguage::German);
        const UnicodeString zero = c.several ? u"die Nullbytes" : u"das Nullbyte";
        EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()),
                  u"Die Datei \u201e" + file_ + u"\u201c enth\u00e4lt " +
                      (c.several ? u"Nullbytes, das erste in Zeile " + line + u"."
                                 : u"in Zeile " + line + u" ein Nullbyte.") +
                      (c.utf16Too ? u" 8-Bit-Text enth\u00e4lt keine Nullbytes, und als UTF-16 ohne Byte-Order-Mark "
                                    u"l\u00e4sst sich die Datei nicht sicher als Einstellungsdatei lesen: Zu wenig von "
                                    u"ihrem Inhalt ist als Einstellungen erkennbar.\n\nIst die Datei 8-Bit-Text, "
                                    u"l\u00f6schen Sie " +
                                        zero +
                                        u" in einem Texteditor.\nIst sie UTF-16-Text, speichern Sie sie in einem "
                                        u"Texteditor in UTF-16 mit Byte-Order-Mark."
                                  : u" 8-Bit-Text enth\u00e4lt keine Nullbytes, und in UTF-16 oder UTF-32 l\u00e4sst "
                                    u"sich die Datei nicht lesen.\n\nL\u00f6schen Sie " +
                                        zero + u" in einem Texteditor.") +
                      u"\nOder entfernen Sie die Datei; sie wird dann mit den Standardeinstellungen neu angelegt.");
    }
}

// A file that is there but cannot be read (this account may not read it or search its folder, or the disk
// fails to give its bytes) reads as no entry and is named with the system's reason and what to do: the
// command that gives the account back its rights where the file or the folder is its own, else whom to
// ask; no write goes to it, the calls' nor an image's, and it keeps its bytes and its mode. Once it can be
// read, it reads.
TEST_F(ProfileTest, AFileThatCannotBeReadIsNamedWithTheSystemsReasonAndNeverWritten) {
    const std::string in = "[S]\r\nk=1\r\n";
    enum class Kept { File, Folder, Disk };
    const std::string name = dir_ + "/a.ini";
    const UnicodeString folder = Win32::WindowsPath(dir_);
    // The line, and what mends it: given in the box in a paragraph of its own, and after the line where the
    // reason alone is asked for (advised); else the box's way out alone.
    const auto fileLine = [&](bool german) {
        const UiLanguageGuard language(german ? TUiLanguage::German : TUiLanguage::English);
        return Win32::FileErrorText(Win32::FileAction::Read, file_, ERROR_ACCESS_DENIED, UnicodeString(), false);
    };
    const UnicodeString folderEnglish =
        u"Cannot search folder \"" + folder + u"\" on the way to file \"" + file_ + u"\". Access is denied.";
    const UnicodeString folderGerman = u"Der Ordner \u201e" + folder + u"\u201c auf dem Weg zur Datei \u201e" + file_ +
                                       u"\u201c l\u00e4sst sich nicht durchsuchen: Zugriff verweigert.";
    const auto ownEnglish = [](const std::string& thing, const std::string& command) {
        return UnicodeString::FromUtf8(
            "The " + thing + " is this account's: give the account its rights to it back with \"" + command + "\".");
    };
    const auto ownGerman = [](const std::string& thing, const std::string& command) {
        return UnicodeString::FromUtf8(thing + " gehört diesem Konto: Geben Sie dem Konto mit „" + command +
                                       "“ seine Rechte daran zurück.");
    };
    const struct {
        const char* what;
        Kept kept;
        fs::perms mode;
        uid_t owner;
        DWORD code;
        UnicodeString english, englishMend, german, germanMend;
        bool advised;
    } cases[] = {
        {"mode 000", Kept::File, fs::perms::none, ::geteuid(), ERROR_ACCESS_DENIED, fileLine(false),
         ownEnglish("file", "chmod u+rw " + name), fileLine(true), ownGerman("Die Datei", "chmod u+rw " + name), true},
        {"another account's, mode 600", Kept::File, fs::perms::owner_read | fs::perms::owner_write, 4321,
         ERROR_ACCESS_DENIED, fileLine(false),
         UnicodeString::FromUtf8("The file belongs to the account 4321 and the group 4321: give it to this account and "
                                 "its group with \"sudo chown root: " +
                                 name + "\"."),
         fileLine(true),
         UnicodeString::FromUtf8("Die Datei gehört dem Konto 4321 und der Gruppe 4321: Übergeben Sie sie mit „sudo "
                                 "chown root: " +
                                 name + "“ diesem Konto und seiner Gruppe."),
         true},
        {"its folder of mode 000", Kept::Folder, fs::perms::none, ::geteuid(), ERROR_ACCESS_DENIED, folderEnglish,
         ownEnglish("folder", "chmod u+rwx " + dir_), folderGerman, ownGerman("Der Ordner", "chmod u+rwx " + dir_),
         true},
        {"its folder of mode 444", Kept::Folder, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
         ::geteuid(), ERROR_ACCESS_DENIED, folderEnglish, ownEnglish("folder", "chmod u+wx " + dir_), folderGerman,
         ownGerman("Der Ordner", "chmod u+wx " + dir_), true},
        {"a read fault", Kept::Disk, fs::perms::none, ::geteuid(), ERROR_READ_FAULT,
         Win32::FileErrorText(Win32::FileAction::Read, file_, ERROR_READ_FAULT),
         u"Check the drive that holds the file, then try again.",
         u"Die Datei \u201e" + file_ +
             u"\u201c l\u00e4sst sich nicht lesen: Das System kann nicht von dem angegebenen Ger\u00e4t lesen.",
         u"Pr\u00fcfen Sie das Laufwerk, auf dem die Datei liegt, und versuchen Sie es dann erneut.", false},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && ::geteuid() != 0) continue;  // only root gives a file to another account
        SCOPED_TRACE(c.what);
        Put(in);
        const fs::perms fileMode = fs::status(name).permissions(), folderMode = fs::status(dir_).permissions();
        if (c.owner != ::geteuid()) {
            ASSERT_EQ(::chown(name.c_str(), c.owner, c.owner), 0);
        }
        if (c.kept != Kept::Disk) fs::permissions(c.kept == Kept::File ? name : dir_, c.mode);
        if (c.kept == Kept::Disk) Win32::FailProfileReads(EIO);
        {
            const ks6test::CPermissionsHold hold;
            if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
            EXPECT_EQ(Get(u"S", u"k", u"dflt"), UnicodeString(u"dflt"));
            EXPECT_EQ(GetLastError(), c.code);
            EXPECT_EQ(List(nullptr, 10), std::u16string(u"\0\0", 2));
            SetLastError(0);
            EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"2", file_.c_str()));
            EXPECT_EQ(GetLastError(), c.code);
            {
                Win32::ProfileImage image(file_.c_str());
                ASSERT_TRUE(image.WriteString(u"S", u"k", u"2"));
                SetLastError(0);
                EXPECT_FALSE(image.Store());
                EXPECT_EQ(GetLastError(), c.code);
            }
            EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()), UnicodeString());
            for (const TUiLanguage words : {TUiLanguage::English, TUiLanguage::German}) {
                const UiLanguageGuard language(words);
                const bool german = words == TUiLanguage::German;
                const UnicodeString line = german ? c.german : c.english, mend = german ? c.germanMend : c.englishMend;
                EXPECT_EQ(Win32::UnreadableProfileReason(file_.c_str()), c.advised ? line + u" " + mend : line);
                // Removing the file helps only where its folder may be searched.
                EXPECT_EQ(Win32::UnreadableProfileFile(file_.c_str()),
                          line + u"\n\n" + mend +
                              (c.kept == Kept::Folder ? u""
                               : german               ? u"\nOder entfernen Sie die Datei; sie wird dann mit den "
                                          u"Standardeinstellungen neu angelegt."
                                        : u"\nOr remove the file; it is then made anew with the default "
                                          u"settings."));
            }
        }
        Win32::FailProfileReads(0);
        fs::permissions(dir_, folderMode);
        EXPECT_EQ(fs::status(name).permissions(), c.kept == Kept::File ? c.mode : fileMode);
        fs::permissions(name, fileMode);
        EXPECT_EQ(Bytes(), in);
        EXPECT_EQ(Get(u"S", u"k", u"dflt"), UnicodeString(u"1"));
        ASSERT_EQ(::chown(name.c_str(), ::geteuid(), ::getegid()), 0);
    }
}

// A line that cannot be read gives the default for its key; a write of that default puts back nothing
// the user chose, so the line stays byte for byte. A write of another value, a write that no read came
// before, and (in the image) a write of a value chosen, replace it. The calls and the image alike.
TEST_F(ProfileTest, AWriteOfTheDefaultAReadGaveKeepsALineThatCannotBeRead) {
    const std::string cp1252 =
        "[S]\r\nk=Pr\x81"
        "fung\r\nj=1\r\n";
    const std::string utf16 = Utf16(u"[S]\r\nk=\xD800\r\nj=1\r\n");
    // 8-bit text appended to the last line: the line stays last, byte for byte, and a value written for its key
    // goes on a line of its own before it.
    const std::string appended = Utf16(u"[S]\r\nj=1\r\nk=x") + "Data file mode=from\n";
    const struct {
        const char* what;
        std::string in;
        const char16_t* read;  // the default of the read before the write (null: no read)
        const char16_t* value;
        bool chosen;
        std::string out;  // empty: the file as before
    } cases[] = {
        {"the default a read gave", cp1252, u"dflt", u"dflt", false, ""},
        {"the default a read gave, in UTF-16", utf16, u"dflt", u"dflt", false, ""},
        {"another value", cp1252, u"dflt", u"neu", false, "[S]\r\nk=neu\r\nj=1\r\n"},
        {"no read before", cp1252, nullptr, u"dflt", false, "[S]\r\nk=dflt\r\nj=1\r\n"},
        {"the default chosen", cp1252, u"dflt", u"dflt", true, "[S]\r\nk=dflt\r\nj=1\r\n"},
        {"the default chosen, in UTF-16", utf16, u"dflt", u"dflt", true, Utf16(u"[S]\r\nk=dflt\r\nj=1\r\n")},
        {"the default a read gave, 8-bit text appended to the last line", appended, u"dflt", u"dflt", false, ""},
        {"the default chosen, 8-bit text appended to the last line", appended, u"dflt", u"dflt", true,
         Utf16(u"[S]\r\nj=1\r\nk=dflt\r\nk=x") + "Data file mode=from\n"},
        {"another value, 8-bit text appended to the last line", appended, u"dflt", u"neu", false,
         Utf16(u"[S]\r\nj=1\r\nk=neu\r\nk=x") + "Data file mode=from\n"},
    };
    for (const auto& c : cases)
        for (const bool image : {false, true}) {
            if (c.chosen && !image) continue;
            SCOPED_TRACE(testing::Message() << c.what << (image ? ", image" : ", calls"));
            Put(c.in);
            Win32::ResetProfileCache();
            Win32::ProfileImage held(file_.c_str());
            if (c.read) {
                std::u16string buffer(64, u'#');
                const DWORD n = image ? held.GetString(u"S", u"K", c.read, buffer.data(), 64)
                                      : GetPrivateProfileStringW(u"S", u"K", c.read, buffer.data(), 64, file_.c_str());
                EXPECT_EQ(buffer.substr(0, n), std::u16string(c.read));
            }
            EXPECT_EQ(held.Unreadable(u" S ", u" K\t"), true);
            if (c.chosen) held.Chosen(u"s", u"k");
            if (image) {
                ASSERT_TRUE(held.WriteString(u"S", u"k", c.value));
                ASSERT_TRUE(held.Store());
            } else {
                ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", c.value, file_.c_str()));
            }
            EXPECT_EQ(Bytes(), c.out.empty() ? c.in : c.out);
            EXPECT_EQ(Win32::UnreadableProfileLines(file_.c_str()).IsEmpty(), !c.out.empty() && c.in != appended);
            if (image) {
                EXPECT_EQ(held.Unreadable(u"S", u"k"), c.out.empty());
            }
        }
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    fs::remove(dir_ + "/a.ini");
    EXPECT_EQ(Get(u"S", u"k", u"d"), UnicodeString(u"d"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(List(nullptr, 10), std::u16string(u"\0\0", 2));
    EXPECT_EQ(GetPrivateProfileIntW(u"S", u"k", -3, file_.c_str()), UINT(-3));
}

TEST_F(ProfileTest, IntegerReads) {
    Put("[S]\r\na=42\r\nb=-5\r\nc=12abc\r\nd=abc\r\ne=\r\n");
    struct Case {
        const char16_t* key;
        UINT value;
    };
    const Case cases[] = {{u"a", 42}, {u"b", UINT(-5)}, {u"c", 12}, {u"d", 0}, {u"e", 99}, {u"f", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPrivateProfileIntW(u"S", c.key, 99, file_.c_str()), c.value) << UnicodeString(c.key);
}

// The file held in memory gives what the calls give and, on Store, leaves the file as they do,
// in one write, and in none when nothing changed; until then the file is untouched.
TEST_F(ProfileTest, AnImageBehavesAsTheCallsAndStoresInOneWrite) {
    int number = 0;
    for (const ProfileCase& c : kProfileCases) {
        SCOPED_TRACE(c.what);
        const std::string native = dir_ + "/image" + std::to_string(++number) + ".ini";
        const UnicodeString file = Win32::WindowsPath(native);
        if (c.in) std::ofstream(native, std::ios::binary) << c.in;
        Win32::ProfileImage image(file.c_str());
        const Call& call = c.call;
        std::u16string buffer(call.size, u'#');
        std::u16string result;
        if (call.op == Op::Write) {
            ASSERT_TRUE(image.WriteString(call.section, call.key, call.value));
            const DWORD n = image.GetString(call.section, call.key ? call.key : u"b", u"", buffer.data(), call.size);
            result = buffer.substr(0, n);
            EXPECT_EQ(std::filesystem::exists(native), c.in != nullptr);
        } else {
            const bool list = call.op == Op::List;
            const DWORD n =
                image.GetString(call.section, list ? nullptr : call.key, call.value, buffer.data(), call.size);
            result = !list                ? buffer.substr(0, n)
                     : n + 2 == call.size ? buffer
                                          : buffer.substr(0, std::max<DWORD>(n + 1, 2));
        }
        EXPECT_EQ(UnicodeString(result), UnicodeString(c.result));
        const bool changes = c.out && std::string(c.out) != (c.in ? c.in : "");
        EXPECT_EQ(image.Changed(), changes);
        Win32::ResetFileFaults();
        ASSERT_TRUE(image.Store());
        EXPECT_EQ(Win32::FileOperationCount(Win32::FileOperation::Flush), changes ? 1u : 0u);
        EXPECT_EQ(ks6test::FileBytes(native), std::string(c.out ? c.out : c.in ? c.in : ""));
        EXPECT_FALSE(image.Changed());
    }
}

// A store that fails leaves the file as it was and the image's changes for the next store.
TEST_F(ProfileTest, AFailedStoreOfAnImageKeepsFileAndChanges) {
    Put("[S]\r\nk=old\r\n");
    Win32::ProfileImage image(file_.c_str());
    ASSERT_TRUE(image.WriteString(u"S", u"k", u"new"));
    Win32::FailFileOperation(Win32::FileOperation::Rename, 1);
    SetLastError(0);
    EXPECT_FALSE(image.Store());
    Win32::ResetFileFaults();
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
    EXPECT_TRUE(image.Changed());
    EXPECT_TRUE(image.Store());
    EXPECT_EQ(Bytes(), "[S]\r\nk=new\r\n");
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"new"));
}

TEST_F(ProfileTest, WriteFailures) {
    const UnicodeString noFolder = Win32::WindowsPath(dir_ + "/none/b.ini");
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", noFolder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(fs::exists(dir_ + "/none"));

    Put("[S]\r\nk=old\r\n");
    ASSERT_TRUE(SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY));
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"old"));
    EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
    SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Only a plain file is replaced, or made where nothing is. A named pipe, a socket, a folder or a
// symbolic link that leads nowhere under the name reads as no file, is never opened, and stays as it
// is: a write is refused with what is there; so is a write whose temporary file's name is taken by a
// pipe or a link. A symbolic link to a plain file is read and written through and stays a link. A new file
// gets the usual mode: 0666 less the umask.
TEST_F(ProfileTest, OnlyAPlainFileOrNothingIsReadOrWritten) {
    const std::string name = dir_ + "/a.ini";
    const auto refusedWrite = [&](const std::string& taken) {
        SCOPED_TRACE(taken);
        auto write = std::async(std::launch::async, [&] {
            SetLastError(0);
            const BOOL written = WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str());
            return std::pair{written, GetLastError()};
        });
        if (write.wait_for(ks6test::kHangLimit) != std::future_status::ready) {
            ADD_FAILURE() << "the write waits on the pipe";
            std::ifstream(taken).get();  // a reader sets it free
        }
        const auto [written, error] = write.get();
        EXPECT_FALSE(written);
        EXPECT_EQ(error, Win32::PlainOrAbsent(Win32::WindowsPath(taken).c_str()));
        EXPECT_NE(error, DWORD(ERROR_SUCCESS));
    };
    const std::function<bool(const std::string&)> kinds[] = {
        [](const std::string& path) { return ks6test::MakePipe(path); },
        [](const std::string& path) { return ks6test::MakeSocket(path); },
        [](const std::string& path) { return fs::create_directory(path); },
        [this](const std::string& path) {
            fs::create_symlink(dir_ + "/gone.ini", path);
            return true;
        },
    };
    for (const auto& make : kinds) {
        ASSERT_TRUE(make(name));
        const fs::file_type kind = fs::symlink_status(name).type();
        SCOPED_TRACE(int(kind));
        EXPECT_EQ(Get(u"S", u"k", u"default"), UnicodeString(u"default"));
        refusedWrite(name);
        EXPECT_EQ(fs::symlink_status(name).type(), kind);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
        fs::remove(name);
    }

    Put("[S]\r\nk=old\r\n");
    const std::string temp = Win32::NativePath(Win32::ProfileTempFile(file_.c_str()));
    EXPECT_EQ(temp, name + ".~wr" + std::to_string(::getpid()));
    ASSERT_TRUE(ks6test::MakePipe(temp));
    refusedWrite(temp);
    EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
    EXPECT_TRUE(fs::is_fifo(temp));
    fs::remove(temp);
    // The temporary file is made new: a link planted under its name, also one to a plain file, is
    // neither written through nor renamed into place. A file an earlier process left there goes.
    std::ofstream(dir_ + "/elsewhere") << "other";
    for (const std::string& target : {dir_ + "/elsewhere", dir_ + "/gone"}) {
        fs::create_symlink(target, temp);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
        EXPECT_EQ(GetLastError(), Win32::PlainOrAbsent(Win32::WindowsPath(temp).c_str(), false));
        EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
        EXPECT_TRUE(fs::is_symlink(temp));
        fs::remove(temp);
    }
    EXPECT_EQ(Win32::PlainOrAbsent(Win32::WindowsPath(dir_ + "/elsewhere").c_str(), false), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(ks6test::FileBytes(dir_ + "/elsewhere"), "other");
    EXPECT_FALSE(fs::exists(dir_ + "/gone"));
    std::ofstream(temp) << "left by a process stopped half way";
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(Bytes(), "[S]\r\nk=new\r\n");
    EXPECT_FALSE(fs::exists(temp));
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"old", file_.c_str()));

    // Through a link to a plain file, which a write replaces with the file beside it.
    fs::rename(name, dir_ + "/target.ini");
    fs::create_symlink(dir_ + "/target.ini", name);
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"old"));
    EXPECT_EQ(Win32::ProfileTempFile(file_.c_str()),
              Win32::WindowsPath(dir_ + "/target.ini.~wr") + IntToStr(::getpid()));
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(ks6test::FileBytes(dir_ + "/target.ini"), "[S]\r\nk=new\r\n");
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"new"));
    fs::remove(name);

    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"v", file_.c_str()));
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0666 & ~mask));
}

// A settings save that fails at its write, its flush or its rename reports the failure and leaves
// the file as it was, with no temporary file beside it.
TEST_F(ProfileTest, EveryFailurePointKeepsThePreviousFile) {
    using Win32::FileOperation;
    struct Case {
        FileOperation operation;
        DWORD error;
    };
    for (const Case& c : {Case{FileOperation::Write, ERROR_DISK_FULL}, Case{FileOperation::Flush, ERROR_DISK_FULL},
                          Case{FileOperation::Rename, ERROR_ACCESS_DENIED}}) {
        SCOPED_TRACE(int(c.operation));
        Put("[S]\r\nk=old\r\n");
        Win32::FailFileOperation(c.operation, 1);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
        Win32::ResetFileFaults();
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Bytes(), "[S]\r\nk=old\r\n");
        EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"old"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    }
}

// The new file reaches the disk before its name does, and its name before the call returns.
TEST_F(ProfileTest, AStoreFlushesTheFileBeforeItsRenameAndTheFolderAfterIt) {
    Put("[S]\r\nk=old\r\n");
    ks6test::FileOperationLog log;
    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{"write a.ini.~wr", "flush a.ini.~wr", "rename to a.ini",
                                                     "flush folder " + fs::path(dir_).filename().string()}));
    EXPECT_EQ(Bytes(), "[S]\r\nk=new\r\n");
}

TEST_F(ProfileTest, AnotherWritersTemporaryFileDoesNotBreakAWrite) {
    Put("[S]\r\nk=old\r\n");
    fs::create_directory(dir_ + "/a.ini.~wr");  // the name a writer without its own suffix would take
    EXPECT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"new", file_.c_str()));
    EXPECT_EQ(Bytes(), "[S]\r\nk=new\r\n");
    EXPECT_TRUE(fs::is_directory(dir_ + "/a.ini.~wr"));
}

TEST_F(ProfileTest, ParsedOnceUntilTheFileChanges) {
    Put("[S]\r\nk=1\r\n");
    Get(u"S", u"k");
    const std::size_t before = Win32::ProfileParseCount();
    for (int i = 0; i < 300; ++i) Get(u"S", u"k");
    EXPECT_EQ(Win32::ProfileParseCount(), before);

    ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"2", file_.c_str()));  // our write refreshes the cache
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"2"));
    EXPECT_EQ(Win32::ProfileParseCount(), before);

    Put("[S]\r\nk=3\r\n");  // another program's write
    EXPECT_EQ(Get(u"S", u"k"), UnicodeString(u"3"));
    EXPECT_EQ(Win32::ProfileParseCount(), before + 1);
}

TEST_F(ProfileTest, WinIniWithoutFileName) {
    const std::string savedC = Win32::DriveFolder(u'C');
    Win32::SetDriveFolder(u'C', dir_);
    fs::create_directories(dir_ + "/windows");
    EXPECT_TRUE(WriteProfileStringW(u"Ports", u"COM1:", u"9600,n,8,1"));
    char16_t buffer[32];
    EXPECT_EQ(GetProfileStringW(u"ports", u"com1:", u"", buffer, 32), 10u);
    EXPECT_EQ(GetProfileIntW(u"ports", u"com1:", 0), 9600u);
    EXPECT_TRUE(fs::exists(dir_ + "/windows/win.ini"));
    Win32::SetDriveFolder(u'C', savedC);
}

}  // namespace
