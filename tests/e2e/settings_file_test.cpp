// The add-in's settings file as users leave it, through qmhost's real starts, imports and options: a
// line that cannot be read, and a file saved in UTF-16.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/Process.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/Sanitized.h"
#include "tests/common/HangLimit.h"
#include "tests/common/SqlRows.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"
#include "tests/e2e/SampleDownload.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = KS6_BINARY_DIR;
using ks6test::kHangLimit;

// qmhost in German on the home, with the user's answers; with asUser as a user for whom file permissions
// hold (root without the rights that let it past them).
Posix::ProcessResult QmHost(const ks6test::TempFolder& home, const std::vector<std::string>& command,
                            const std::string& answers, bool asUser = false) {
    std::vector<std::string> arguments = asUser ? ks6test::AsUser() : std::vector<std::string>();
    arguments.insert(arguments.end(),
                     {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", kBin + "/qmhost", "--home", home.Native()});
    arguments.insert(arguments.end(), command.begin(), command.end());
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    return Posix::RunProcess(program, arguments, answers, kHangLimit);
}

// The same under the umask, as the account the prefix runs it as (nothing: this one; else setpriv's or
// unshare's words, ks6test::OtherAccount) from the programs in bin.
Posix::ProcessResult QmHostAs(const std::string& home, const std::vector<std::string>& prefix, const std::string& bin,
                              const std::string& umask, const std::vector<std::string>& command,
                              const std::string& answers) {
    std::vector<std::string> arguments{"-c", "umask \"$0\" && exec \"$@\"", umask};
    arguments.insert(arguments.end(), prefix.begin(), prefix.end());
    arguments.insert(arguments.end(),
                     {"env", "LC_ALL=", "LC_MESSAGES=", "LANG=de_DE.UTF-8", bin + "/qmhost", "--home", home});
    arguments.insert(arguments.end(), command.begin(), command.end());
    return Posix::RunProcess("/bin/sh", arguments, answers, kHangLimit);
}

bool Holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The box on a settings file that cannot be read, with its reason, and the one on a save that could not
// be made, with its reason.
std::string UnreadableBox(const std::string& file, const std::string& why) {
    return "== QUILLMARK ==\nDie Einstellungen lassen sich aus der Datei\n" + file +
           "\nnicht lesen. Das AddIn verwendet vorerst seine Standardeinstellungen und speichert keine Einstellung in "
           "dieser Datei; sie bleibt unverändert.\n\nGrund: " +
           why;
}
std::string NotSavedBox(const std::string& file, const std::string& why) {
    return "== QUILLMARK ==\nDie Einstellungen konnten nicht in der Datei\n" + file +
           "\ngespeichert werden.\n\nGrund: " + why;
}

fs::path Settings(const ks6test::TempFolder& home) { return home.Path() / "UserData/Ini/ks6addin.ini"; }

// The names in a folder, sorted.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The text in UTF-16, little or big endian, with its mark or without.
std::string Utf16(const std::u16string& units, bool bigEndian, bool mark) {
    std::string bytes = !mark ? "" : bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : units) {
        const char high = char(c >> 8), low = char(c & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// The value of a key in the text of a settings file replaced.
void Set(std::u16string& text, const std::u16string& key, const std::u16string& value) {
    const std::size_t at = text.find(u"\n" + key + u"=") + key.size() + 2;
    text.replace(at, text.find(u'\r', at) - at, value);
}

// The text of the file a first start wrote, with the user's values: no read-me, the last download
// replayed, and a task kind of their own.
std::u16string UsersSettings(const ks6test::TempFolder& home) {
    std::u16string text = UnicodeString::FromUtf8(ks6test::FileBytes(Settings(home))).str();
    Set(text, u"Show first use dialog", u"0");
    Set(text, u"Data file mode", u"from");
    Set(text, u"TaskKind", u"Prüfung nach Änderung");
    return text;
}

// Notes that fill the first kilobyte of a file, before its settings: in Cyrillic, or in Chinese, where
// "上" (U+4E0A) holds the byte of a line feed and "一" (U+4E00) a zero byte on the side other than ASCII's.
const char16_t* const kCyrillicNote =
    u"; Распределительный щит в подвальном помещении: сопротивление изоляции соответствует требованиям";
const char16_t* const kChineseNote = u"; 地下室配电柜：绝缘电阻符合要求，上一次检查无异常";
std::u16string WithNotes(const char16_t* note, const std::u16string& settings) {
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += std::u16string(note) + u"\r\n";
    return text + settings;
}

// A line of the settings file that reads neither as UTF-8 nor in code page 1252 (a DOS editor's "ü")
// is named at each start, in a box that says what happens and what to do. Starts, an import and the
// options' OK without a pick keep it byte for byte, the import storing the default task kind; a task
// kind picked in the options replaces it, and the next start names nothing.
TEST(SettingsFileAsLeft, ALineThatCannotBeReadStaysUntilTheOptionsSetItsValue) {
    ks6test::TempFolder home("qmhost-settings-unread-");
    const ks6test::CSampleDownload sample;
    sample.WriteHome(home.Path(), true);
    ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);  // a used home: every key written
    std::string used = ks6test::FileBytes(Settings(home));
    const std::string written = "TaskKind=Torvane\r\n", unread =
                                                            "TaskKind=Wiederholungspr\x81"
                                                            "fung\r\n";
    ASSERT_NE(used.find(written), std::string::npos) << used;
    used.replace(used.find(written), written.size(), unread);
    Put(Settings(home), used);
    const std::string number = std::to_string(std::count(used.begin(), used.begin() + used.find(unread), '\n') + 1);

    // Enter on the box, then on the read-me.
    const Posix::ProcessResult start = QmHost(home, {}, "\n\n");
    ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
    const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
    EXPECT_NE(start.output.find(
                  "== QUILLMARK ==\nIn der Datei\n" + file +
                  "\nlässt sich eine Zeile nicht lesen. Das AddIn lässt sie unverändert stehen.\n\nGrund: Zeile " +
                  number + " der Datei „" + file + "“ (" + Settings(home).string() +
                  ") lässt sich weder als UTF-8 noch als Codepage 1252 lesen; ihr Byte 0x81 steht in Codepage 1252 "
                  "für kein Zeichen.\n\nFür den Eintrag in Zeile " +
                  number +
                  " gilt vorerst der Standardwert.\nWählen Sie den Wert in den Optionen, wenn er dort einstellbar "
                  "ist; Ihre Wahl ersetzt die Zeile.\nOder berichtigen Sie die Zeile in einem Texteditor.\n"),
              std::string::npos)
        << start.output;
    EXPECT_EQ(ks6test::FileBytes(Settings(home)), used);

    const Posix::ProcessResult import = QmHost(home, {"import"}, std::string(13, '\n'));
    ASSERT_EQ(import.exitCode, 0) << import.output << import.errors;
    EXPECT_EQ(ks6test::SqlRows((home.Path() / "Database/qmhost.db").string(),
                               "SELECT DISTINCT F_TASK_KIND FROM EI_TEST_REPORT"),
              (std::vector<std::vector<std::string>>{{"Torvane"}}));
    EXPECT_NE(ks6test::FileBytes(Settings(home)).find("\n" + unread), std::string::npos);

    // The box, the read-me, then the options: OK at once ("1" twice, as its lists have an entry 1); then
    // entry 2 picked and OK.
    const Posix::ProcessResult unpicked = QmHost(home, {"click", "205"}, "\n\n1\n1\n");
    ASSERT_EQ(unpicked.exitCode, 0) << unpicked.output << unpicked.errors;
    EXPECT_NE(ks6test::FileBytes(Settings(home)).find("\n" + unread), std::string::npos);
    const Posix::ProcessResult picked = QmHost(home, {"click", "205"}, "\n\n5 2\n1\n1\n");
    ASSERT_EQ(picked.exitCode, 0) << picked.output << picked.errors;
    EXPECT_NE(picked.output.find("    2. (*) Wiederholungsprüfung\n"), std::string::npos) << picked.output;
    const std::string saved = ks6test::FileBytes(Settings(home));
    EXPECT_NE(saved.find("\nTaskKind=Wiederholungspr\xFC"
                         "fung\r\n"),
              std::string::npos)
        << saved;
    const Posix::ProcessResult after = QmHost(home, {}, "\n");
    EXPECT_EQ(after.output.find("lassen sich nicht alle Zeilen lesen"), std::string::npos) << after.output;
}

// "Data file mode" on a line that cannot be read holds its default, "via"; picked in the options (the page
// "Kommunikation", F10, "via"), that same value replaces the line, and the next start names nothing.
TEST(SettingsFileAsLeft, TheDefaultDataFileModePickedInTheOptionsReplacesALineThatCannotBeRead) {
    ks6test::TempFolder home("qmhost-settings-mode-");
    ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
    std::string used = ks6test::FileBytes(Settings(home));
    const std::string written = "Data file mode=via\r\n", unread = "Data file mode=fro\x81\r\n";
    ASSERT_NE(used.find(written), std::string::npos) << used;
    used.replace(used.find(written), written.size(), unread);
    Put(Settings(home), used);

    // The box, the read-me, then the options.
    const Posix::ProcessResult picked = QmHost(home, {"click", "205"}, "\n\n4 1\nk F10\n6 3\n\n");
    ASSERT_EQ(picked.exitCode, 0) << picked.output << picked.errors;
    EXPECT_NE(picked.output.find("lässt sich eine Zeile nicht lesen"), std::string::npos) << picked.output;
    EXPECT_NE(picked.output.find("    3. (*) via\n"), std::string::npos) << picked.output;
    std::string saved = used;
    saved.replace(saved.find(unread), unread.size(), written);
    EXPECT_EQ(ks6test::FileBytes(Settings(home)), saved);
    const Posix::ProcessResult after = QmHost(home, {}, "\n");
    EXPECT_EQ(after.output.find("nicht lesen"), std::string::npos) << after.output;
}

// A settings file saved as UTF-16 with its mark, little or big endian, as Windows' editor saves
// "Unicode", or without the mark, as iconv or a script writes it: a start reads each value as written
// (the read-me stays closed, the task kind shows in the options), and writes the key it missed into the
// file in the same form, its mark or none, byte order and CR LF.
TEST(SettingsFileAsLeft, AUtf16FileKeepsItsValuesAndItsFormThroughAStart) {
    for (const bool bigEndian : {false, true})
        for (const bool mark : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << (bigEndian ? "big endian" : "little endian") << (mark ? "" : ", no mark"));
            ks6test::TempFolder home("qmhost-settings-utf16-");
            ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
            // The used file's text with the user's values; the key the start must write is taken out.
            const std::u16string text = UsersSettings(home);
            std::u16string missing = text;
            missing.erase(missing.find(u"AddIn is active=1\r\n"), 19);
            const auto utf16 = [bigEndian, mark](const std::u16string& units) { return Utf16(units, bigEndian, mark); };
            Put(Settings(home), utf16(missing));

            const Posix::ProcessResult start = QmHost(home, {}, "");
            ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
            EXPECT_EQ(start.output.find("Nicht mehr anzeigen"), std::string::npos) << start.output;
            EXPECT_EQ(ks6test::FileBytes(Settings(home)), utf16(text));
            const Posix::ProcessResult options = QmHost(home, {"click", "205"}, "");
            EXPECT_NE(options.output.find("<5> Auswahl: Prüfung nach Änderung („5 1“ wählt Eintrag 1)\n"),
                      std::string::npos)
                << options.output;
        }
}

// A settings file in UTF-16 without its mark whose first kilobyte is mostly notes in Cyrillic or Chinese is
// read in UTF-16, as its zero bytes show across the whole file: a start reads its values (no read-me), the
// options' OK and Cancel leave it byte for byte, an import replays the last download as "Data file
// mode=from" says and stores the file's task kind, and a task kind picked in the options changes only
// that value's code units.
TEST(SettingsFileAsLeft, AUtf16FileWithoutItsMarkFullOfNotesKeepsItsValuesAndItsBytes) {
    const ks6test::CSampleDownload sample;
    for (const char16_t* note : {kCyrillicNote, kChineseNote})
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << (note == kCyrillicNote ? "Cyrillic" : "Chinese")
                                            << (bigEndian ? ", big endian" : ", little endian"));
            ks6test::TempFolder home("qmhost-settings-notes-");
            sample.WriteHome(home.Path(), true);
            fs::remove(Settings(home));  // the file a first start writes
            ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
            const std::u16string text = WithNotes(note, UsersSettings(home));
            const std::string bytes = Utf16(text, bigEndian, false);
            Put(Settings(home), bytes);

            const Posix::ProcessResult start = QmHost(home, {}, "");
            ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
            EXPECT_EQ(start.output.find("Nicht mehr anzeigen"), std::string::npos) << start.output;
            EXPECT_EQ(start.output.find("== QUILLMARK =="), std::string::npos) << start.output;
            EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
            // OK at once, then Cancel.
            for (const std::string answers : {"\n", "k Esc\n"}) {
                const Posix::ProcessResult options = QmHost(home, {"click", "205"}, answers);
                EXPECT_NE(options.output.find("<5> Auswahl: Prüfung nach Änderung („5 1“ wählt Eintrag 1)\n"),
                          std::string::npos)
                    << options.output;
                EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes) << answers;
            }
            const Posix::ProcessResult import = QmHost(home, {"import"}, std::string(13, '\n'));
            ASSERT_EQ(import.exitCode, 0) << import.output << import.errors;
            EXPECT_EQ(ks6test::SqlRows((home.Path() / "Database/qmhost.db").string(),
                                       "SELECT DISTINCT F_TASK_KIND FROM EI_TEST_REPORT"),
                      (std::vector<std::vector<std::string>>{{"Prüfung nach Änderung"}}));
            EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
            // Entry 1 picked, then OK.
            const Posix::ProcessResult picked = QmHost(home, {"click", "205"}, "5 1\n\n");
            ASSERT_EQ(picked.exitCode, 0) << picked.output << picked.errors;
            std::u16string changed = text;
            Set(changed, u"TaskKind", u"Erstprüfung");
            EXPECT_EQ(ks6test::FileBytes(Settings(home)), Utf16(changed, bigEndian, false));
        }
}

// A settings file in UTF-32, as an editor may save it, with its mark or without (whatever notes fill its
// first kilobyte), cannot be read; nor can 8-bit text with a zero byte among it, whose zero bytes show no
// encoding. Every start names the file in a box of its own, with what to do, the add-in runs on its
// defaults, and no start, import or save writes the file; OK in the options says that the settings could
// not be saved, and why.
TEST(SettingsFileAsLeft, AFileInUtf32OrWithAStrayZeroByteIsNamedAndLeftByteForByte) {
    enum class Form { Utf32, Utf32Cyrillic, Utf32ChineseBigEndian, ZeroByte, CString };
    for (const Form form :
         {Form::Utf32, Form::Utf32Cyrillic, Form::Utf32ChineseBigEndian, Form::ZeroByte, Form::CString}) {
        SCOPED_TRACE(int(form));
        ks6test::TempFolder home("qmhost-settings-utf32-");
        ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
        const std::string used = ks6test::FileBytes(Settings(home));
        const bool bigEndian = form == Form::Utf32ChineseBigEndian;
        const std::u16string text = form == Form::Utf32Cyrillic ? WithNotes(kCyrillicNote, UsersSettings(home))
                                    : bigEndian                 ? WithNotes(kChineseNote, UsersSettings(home))
                                                                : UnicodeString::FromUtf8(used).str();
        std::string bytes = form == Form::Utf32 ? std::string("\xFF\xFE\0\0", 4) : std::string();
        for (const char16_t c : text)
            for (int i = 0; i < 4; ++i) bytes += char(char32_t(c) >> 8 * (bigEndian ? 3 - i : i));
        const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
        const std::string named = "Die Datei „" + file + "“ (" + Settings(home).string() + ")";
        const std::string removed =
            "Oder entfernen Sie die Datei; sie wird dann mit den Standardeinstellungen neu angelegt.\n";
        std::string why = named + " ist in UTF-32 gespeichert (" + (bigEndian ? "Big" : "Little") + " Endian, " +
                          (form == Form::Utf32 ? "mit" : "ohne") +
                          " Byte-Order-Mark); Einstellungen werden nur aus einer Datei in Codepage 1252, UTF-8 oder "
                          "UTF-16 gelesen.\n\nSpeichern Sie die Datei in einem Texteditor in UTF-8, UTF-16 oder "
                          "Codepage 1252 (ANSI).\n" +
                          removed;
        if (form == Form::ZeroByte || form == Form::CString) {
            // A stray zero byte, or the one a C string's end leaves after the last line end
            // (printf '[IMPORT]\n\0'); where the file reads whole as UTF-16 too (an even number of bytes,
            // no other zero byte), the box says what to do for either form.
            const std::size_t at = form == Form::CString ? 9 : used.find("Data file mode=via") + 18;
            bytes =
                form == Form::CString ? std::string("[IMPORT]\n\0", 10) : used.substr(0, at) + '\0' + used.substr(at);
            why = named + " enthält in Zeile " +
                  std::to_string(std::count(bytes.begin(), bytes.begin() + std::ptrdiff_t(at), '\n') + 1) +
                  " ein Nullbyte. 8-Bit-Text enthält keine Nullbytes, und " +
                  (bytes.size() % 2 == 0 ? "als UTF-16 ohne Byte-Order-Mark lässt sich die Datei nicht sicher als "
                                           "Einstellungsdatei lesen: Zu wenig von ihrem Inhalt ist als Einstellungen "
                                           "erkennbar.\n\nIst die Datei 8-Bit-Text, "
                                           "löschen Sie das Nullbyte in einem Texteditor.\nIst sie UTF-16-Text, "
                                           "speichern Sie sie in einem Texteditor in UTF-16 mit Byte-Order-Mark.\n"
                                         : "in UTF-16 oder UTF-32 lässt sich die Datei nicht lesen.\n\nLöschen Sie das "
                                           "Nullbyte in einem Texteditor.\n") +
                  removed;
        }
        Put(Settings(home), bytes);

        const Posix::ProcessResult start = QmHost(home, {}, "\n\n");
        ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_NE(start.output.find("== QUILLMARK ==\nDie Einstellungen lassen sich aus der Datei\n" + file +
                                    "\nnicht lesen. Das AddIn verwendet vorerst seine Standardeinstellungen und "
                                    "speichert keine Einstellung in dieser Datei; sie bleibt unverändert.\n\nGrund: " +
                                    why),
                  std::string::npos)
            << start.output;
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);

        const Posix::ProcessResult import = QmHost(home, {"import"}, std::string(6, '\n'));
        EXPECT_NE(import.output.find("lassen sich aus der Datei"), std::string::npos) << import.output;
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);

        // The box, the read-me, then "from" picked in the options and OK: the click fails, with a line that
        // names the file and why.
        const Posix::ProcessResult options = QmHost(home, {"click", "205"}, "\n\n4 1\nk F10\n6 4\n\n\n");
        EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
        EXPECT_NE(options.output.find(NotSavedBox(file, why)), std::string::npos) << options.output;
        EXPECT_TRUE(Holds(options.errors, Settings(home).string() + ")")) << options.errors;
        EXPECT_TRUE(options.output.ends_with("Ergebnis: fehlgeschlagen (Exit-Status 1)\n")) << options.output;
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
    }
}

// The box on lines that cannot be read tells each line what fits it: a line of 8-bit text appended to a
// file in UTF-16 counts for nothing and no choice in the options replaces it; a comment that cannot be
// read is for an editor. Each way out stands on a line of its own.
TEST(SettingsFileAsLeft, TheBoxGivesEachLineThatCannotBeReadTheAdviceThatFitsIt) {
    ks6test::TempFolder home("qmhost-settings-advice-");
    ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
    const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
    const std::string named = " der Datei „" + file + "“ (" + Settings(home).string() + ")";
    const std::u16string text = UsersSettings(home);
    const struct {
        std::string bytes;
        std::string box;
    } cases[] = {
        {Utf16(text, false, true) + "Data file mode=via\n",
         "Zeile 21" + named +
             " ist kein UTF-16-Text, sondern eine angehängte Zeile 8-Bit-Text, wie „echo … >>“ sie anhängt.\n\n"
             "Der Eintrag in Zeile 21 gilt nicht, und die Optionen ersetzen die Zeile nicht.\n"
             "Löschen Sie die Zeile in einem Texteditor, der die Datei in UTF-16 speichert, und tragen Sie den Wert "
             "dort ein.\n"
             "Oder löschen Sie sie dort und wählen Sie den Wert in den Optionen.\n"},
        {"; f\xFCr den Keller \x81\r\n" + UnicodeString(text).ToUtf8(),
         "Zeile 1" + named +
             " lässt sich weder als UTF-8 noch als Codepage 1252 lesen; ihr Byte 0x81 steht in Codepage 1252 für kein "
             "Zeichen.\n\n"
             "Zeile 1 ist ein Kommentar, keine Einstellung.\n"
             "Berichtigen Sie ihn in einem Texteditor.\n"
             "Oder löschen Sie ihn dort.\n"},
    };
    for (const auto& c : cases) {
        Put(Settings(home), c.bytes);
        const Posix::ProcessResult start = QmHost(home, {}, "\n");
        ASSERT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_NE(start.output.find("== QUILLMARK ==\nIn der Datei\n" + file +
                                    "\nlässt sich eine Zeile nicht lesen. Das AddIn lässt sie unverändert stehen.\n\n"
                                    "Grund: " +
                                    c.box + "<1> [OK]"),
                  std::string::npos)
            << start.output;
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), c.bytes);
    }
}

// What a file is as the system keeps it: owner, group, mode and inode.
struct Kept {
    ks6test::FileOwner owner;
    ino_t inode;
    bool operator==(const Kept&) const = default;
};
Kept KeptOf(const fs::path& path) { return {ks6test::FileOwnerOf(path), ks6test::InodeOf(path)}; }
void PrintTo(const Kept& k, std::ostream* out) { *out << ks6test::Shown(k.owner) << " inode " << k.inode; }

// A settings file this account may not read (mode 000, or another account's of mode 600, as a run under sudo
// leaves it) is named at each start with the system's reason; the run goes on the defaults (the read-me
// shows), the options' OK says that nothing could be saved, and why, and the click ends failed with a line
// that names the file and the cause. The file keeps its bytes, its owner and its mode.
TEST(SettingsFileAsLeft, AFileThisAccountMayNotReadIsNamedAndKeepsItsBytesOwnerAndMode) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    for (const bool others : {false, true}) {
        if (others && ::geteuid() != 0) continue;  // only root gives a file to another account
        SCOPED_TRACE(others ? "another account's, mode 600" : "mode 000");
        ks6test::TempFolder home("qmhost-settings-denied-");
        ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
        const std::string bytes = UnicodeString(UsersSettings(home)).ToUtf8();
        const std::string path = Settings(home).string();
        Put(path, bytes);
        if (others) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 4321), 0);
            fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        } else {
            fs::permissions(path, fs::perms::none);
        }
        const Kept before = KeptOf(path);
        const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
        // The account's own file gets the command that gives the account its rights back.
        // Root gives the file away: the account that would take it back is root.
        const std::string mend =
            others ? "Die Datei gehört dem Konto 4321 und der Gruppe 4321: Übergeben Sie sie mit „sudo chown root: " +
                         path + "“ diesem Konto und seiner Gruppe."
                   : "Die Datei gehört diesem Konto: Geben Sie dem Konto mit „chmod u+rw " + path +
                         "“ seine Rechte daran zurück.";
        const std::string why = "Die Datei „" + file + "“ (" + path +
                                ") lässt sich nicht lesen: Zugriff verweigert.\n\n" + mend +
                                "\nOder entfernen Sie die Datei; sie wird dann mit den Standardeinstellungen neu "
                                "angelegt.\n";

        // The box, then the read-me, which the defaults show.
        const Posix::ProcessResult start = QmHost(home, {}, "\n\n", true);
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_TRUE(Holds(start.output, UnreadableBox(file, why))) << start.output;
        EXPECT_TRUE(Holds(start.output, "Nicht mehr anzeigen")) << start.output;
        // The box, the read-me, then "via" picked in the options and OK.
        const Posix::ProcessResult options = QmHost(home, {"click", "205"}, "\n\n4 1\nk F10\n6 3\n\n\n", true);
        EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
        EXPECT_TRUE(Holds(options.output, NotSavedBox(file, why))) << options.output;
        EXPECT_TRUE(Holds(options.errors, path + ") lässt sich nicht lesen: Zugriff verweigert.")) << options.errors;
        EXPECT_TRUE(options.output.ends_with("Ergebnis: fehlgeschlagen (Exit-Status 1)\n")) << options.output;

        EXPECT_EQ(KeptOf(path), before);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ks6test::FileBytes(path), bytes);
    }
}

// The options' OK saves the settings as a file that keeps the owner, the group and the mode of the one it
// replaces, whatever the umask takes from a new file (0664 under 022, 0644 under 077), also where root
// saves over an account's (0600 or 0644, as the account left it).
TEST(SettingsFileAsLeft, TheOptionsSaveKeepsTheFilesOwnerGroupAndModeWhateverTheUmask) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        const char* umask;
        mode_t mode;
        bool accounts;  // another account's, saved over by root
    } cases[] = {
        {"0664 under umask 022", "022", 0664, false},
        {"0644 under umask 077", "077", 0644, false},
        {"an account's 0600, saved by root", "022", 0600, true},
        {"an account's 0644, saved by root under umask 077", "077", 0644, true},
    };
    for (const auto& c : cases) {
        if (c.accounts && !root) continue;  // only root gives a file to another account
        SCOPED_TRACE(c.label);
        ks6test::TempFolder home("qmhost-settings-kept-");
        ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
        Put(Settings(home), UnicodeString(UsersSettings(home)).ToUtf8());
        ASSERT_EQ(::chmod(Settings(home).c_str(), c.mode), 0);
        if (c.accounts) {
            ASSERT_EQ(::chown(Settings(home).c_str(), 4321, 4321), 0);
        }
        const Kept before = KeptOf(Settings(home));
        // "via" picked in the options, and OK.
        const Posix::ProcessResult options =
            QmHostAs(home.Native(), {}, kBin, c.umask, {"click", "205"}, "4 1\nk F10\n6 3\n\n");
        EXPECT_EQ(options.exitCode, 0) << options.output << options.errors;
        EXPECT_TRUE(Holds(ks6test::FileBytes(Settings(home)), "Data file mode=via\r\n"));
        Kept after = KeptOf(Settings(home));
        EXPECT_NE(after.inode, before.inode) << "replaced whole";
        after.inode = before.inode;
        EXPECT_EQ(after, before);
    }
}

// A settings file this account may not write (another account's of mode 644, as "sudo cp" leaves it, or
// another account's read-only one, for root too) is never replaced, whatever writes it: the options' OK
// fails with status 1 and a line that names the file and the cause, and a mere start after an older
// add-in's version, which saves the new one, says in a box that nothing could be saved. The file keeps
// its bytes, its owner and its mode exactly: the read-only mark is its owner's, and stays.
TEST(SettingsFileAsLeft, ASettingsFileThisAccountMayNotWriteStaysAsItIs) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another account";
    const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
    const struct {
        const char* label;
        mode_t mode;
        bool asRoot;  // else root without the rights past file permissions
        bool start;   // else the options' OK
    } cases[] = {
        {"another account's 644, the options", 0644, false, false},
        {"another account's 644, a start after an older version", 0644, false, true},
        {"another account's read-only 444, the options of root", 0444, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ks6test::TempFolder scratch("qmhost-settings-others-");
        const std::string home = scratch.Native() + "/home";
        const std::vector<std::string> prefix = c.asRoot ? std::vector<std::string>() : ks6test::AsUser();
        ASSERT_EQ(QmHostAs(home, prefix, kBin, "022", {}, "").exitCode, 0);
        const fs::path settings = home + "/UserData/Ini/ks6addin.ini";
        std::u16string text = UnicodeString::FromUtf8(ks6test::FileBytes(settings)).str();
        Set(text, u"Show first use dialog", u"0");
        Set(text, u"Data file mode", u"from");
        if (c.start) Set(text, u"Version", u"1.0.0");
        const std::string bytes = UnicodeString(text).ToUtf8();
        Put(settings, bytes);
        ASSERT_EQ(::chown(settings.c_str(), 4321, 4321), 0);
        ASSERT_EQ(::chmod(settings.c_str(), c.mode), 0);
        const Kept before = KeptOf(settings);
        // Whose it is and the take-over: root as the account that saves takes the file with its login group.
        const std::string why = c.asRoot ? std::string("Zugriff verweigert.")
                                         : "Zugriff verweigert. Die Datei gehört dem Konto 4321 und der Gruppe 4321: "
                                           "Übergeben Sie sie mit „sudo chown root: " +
                                               settings.string() + "“ diesem Konto und seiner Gruppe.";
        const std::string line =
            "Die Datei „" + file + "“ (" + settings.string() + ") lässt sich nicht schreiben: " + why;
        const std::vector<std::string> command =
            c.start ? std::vector<std::string>{} : std::vector<std::string>{"click", "205"};
        const Posix::ProcessResult run =
            QmHostAs(home, prefix, kBin, "022", command, c.start ? "\n" : "4 1\nk F10\n6 3\n\n\n");
        EXPECT_TRUE(Holds(run.output, NotSavedBox(file, line))) << run.output;
        if (c.start) {
            EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
            EXPECT_TRUE(Holds(run.errors, line)) << run.errors;
            EXPECT_TRUE(run.output.ends_with("Ergebnis: fehlgeschlagen (Exit-Status 1)\n")) << run.output;
        }
        EXPECT_EQ(KeptOf(settings), before);
        EXPECT_EQ(ks6test::FileBytes(settings), bytes);
        EXPECT_EQ(std::distance(fs::directory_iterator(settings.parent_path()), {}), 1);
    }
}

// A start that writes nothing changes nothing: a read-only settings file stays so (0444, 0400, and as
// root 0000). The mark is taken off only for a save that writes, and where that save fails (neither the
// settings folder nor the add-in's temporary folder, which would keep the old bytes of a save in place,
// may be written) it is back, and neither folder holds anything new.
TEST(SettingsFileAsLeft, AStartThatWritesNothingLeavesAReadOnlySettingsFileReadOnly) {
    const struct {
        const char* label;
        mode_t mode;
        bool asUser, olderVersion;
    } cases[] = {
        {"0444", 0444, true, false},
        {"0400", 0400, true, false},
        {"0000, as root", 0000, false, false},
        {"0444, its save failing", 0444, true, true},
    };
    for (const auto& c : cases) {
        if (!c.asUser && ::geteuid() != 0) continue;  // only root reads a file of mode 0000
        if (c.asUser && !ks6test::CanRunAsUser()) continue;
        SCOPED_TRACE(c.label);
        ks6test::TempFolder home("qmhost-settings-readonly-");
        ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
        std::u16string text = UsersSettings(home);
        if (c.olderVersion) Set(text, u"Version", u"1.0.0");
        const std::string bytes = UnicodeString(text).ToUtf8();
        Put(Settings(home), bytes);
        ASSERT_EQ(::chmod(Settings(home).c_str(), c.mode), 0);
        const fs::path folder = Settings(home).parent_path(), temp = home.Path() / "UserData/Temp";
        const std::vector<fs::path> closed =
            c.olderVersion ? std::vector<fs::path>{folder, temp} : std::vector<fs::path>{};
        for (const fs::path& shut : closed) fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
        const Kept before = KeptOf(Settings(home));
        const std::vector<std::string> inTemp = Names(temp);
        const Posix::ProcessResult start = QmHost(home, {}, "\n", c.asUser);
        for (const fs::path& shut : closed) fs::permissions(shut, fs::perms::owner_all);
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_EQ(Holds(start.output, "\ngespeichert werden.\n\nGrund: "), c.olderVersion) << start.output;
        EXPECT_EQ(Holds(start.output, " noch im Ordner " + temp.string() + ", "), c.olderVersion) << start.output;
        EXPECT_EQ(KeptOf(Settings(home)), before);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"ks6addin.ini"});
        EXPECT_EQ(Names(temp), inTemp);
        ASSERT_EQ(::chmod(Settings(home).c_str(), 0644), 0);
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
    }
}

// A settings folder this account may not search (UserData/Ini of mode 000 or 444) is named at the start
// with the cause and the command that gives the account its rights back, not taken for one without a
// settings file; the run goes on the defaults (the read-me shows), the options' OK fails with status 1
// and a line that names the folder, and nothing is written.
TEST(SettingsFileAsLeft, ASettingsFolderThatMayNotBeSearchedIsNamedWithTheCommandThatMendsIt) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    const std::string file = "C:\\UserData\\Ini\\ks6addin.ini";
    for (const fs::perms mode :
         {fs::perms::none, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read}) {
        SCOPED_TRACE(mode == fs::perms::none ? "mode 000" : "mode 444");
        ks6test::TempFolder home("qmhost-settings-folder-");
        ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
        const std::string bytes = UnicodeString(UsersSettings(home)).ToUtf8();
        Put(Settings(home), bytes);
        const fs::path folder = Settings(home).parent_path();
        fs::permissions(folder, mode);
        const std::string line = "Der Ordner „C:\\UserData\\Ini“ (" + folder.string() + ") auf dem Weg zur Datei „" +
                                 file + "“ lässt sich nicht durchsuchen: Zugriff verweigert.";
        // What the account lacks there: reading too, in a folder of mode 000.
        const std::string why = line + "\n\nDer Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+" +
                                (mode == fs::perms::none ? "rwx " : "wx ") + folder.string() +
                                "“ seine Rechte daran zurück.\n";
        // The box, then the read-me, which the defaults show.
        const Posix::ProcessResult start = QmHost(home, {}, "\n\n", true);
        EXPECT_EQ(start.exitCode, 0) << start.output << start.errors;
        EXPECT_TRUE(Holds(start.output, UnreadableBox(file, why))) << start.output;
        EXPECT_TRUE(Holds(start.output, "Nicht mehr anzeigen")) << start.output;
        EXPECT_FALSE(Holds(start.output, "gespeichert werden")) << start.output;
        // The box, the read-me, then "via" picked in the options and OK.
        const Posix::ProcessResult options = QmHost(home, {"click", "205"}, "\n\n4 1\nk F10\n6 3\n\n\n", true);
        EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
        EXPECT_TRUE(Holds(options.output, NotSavedBox(file, why))) << options.output;
        EXPECT_TRUE(Holds(options.errors, line)) << options.errors;
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1);
        EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
    }
}

// An Application.ini that cannot be read (in UTF-32, or of mode 000) is named at the start, as the settings
// file is, and left byte for byte: its UserDataPath, another folder, is not taken, and the import that
// then replays the cache of the folder of the defaults runs only after that word.
TEST(SettingsFileAsLeft, AnApplicationIniThatCannotBeReadIsNamedAndLeftByteForByte) {
    const ks6test::CSampleDownload sample;
    for (const bool denied : {false, true}) {
        if (denied && !ks6test::CanRunAsUser()) continue;
        SCOPED_TRACE(denied ? "mode 000" : "UTF-32");
        ks6test::TempFolder home("qmhost-settings-appini-");
        sample.WriteHome(home.Path(), true);
        ASSERT_EQ(QmHost(home, {}, "\n").exitCode, 0);
        const fs::path appIni = home.Path() / "ProgramData/Product/Application.ini";
        fs::create_directories(home.Path() / "Andere/Ini");
        std::string bytes;
        for (const char c : std::string("[Application]\r\nUserDataPath=C:\\Andere\\\r\n"))
            bytes += denied ? std::string{c} : std::string{c, 0, 0, 0};
        Put(appIni, bytes);
        if (denied) fs::permissions(appIni, fs::perms::none);

        const Posix::ProcessResult import = QmHost(home, {"import"}, std::string(14, '\n'), denied);
        const std::size_t named = import.output.find("\nDie Einstellungen lassen sich aus der Datei\n");
        EXPECT_NE(named, std::string::npos) << import.output;
        EXPECT_TRUE(Holds(import.output, "Application.ini\nnicht lesen.")) << import.output;
        EXPECT_TRUE(
            Holds(import.output, denied ? "lässt sich nicht lesen: Zugriff verweigert." : "in UTF-32 gespeichert"))
            << import.output;
        EXPECT_EQ(import.output.find("== QUILLMARK ==") + std::string("== QUILLMARK ==").size(), named)
            << "named before anything else";
        if (denied) fs::permissions(appIni, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ks6test::FileBytes(appIni), bytes);
    }
}

// OK in the options whose save fails (neither the settings folder nor the add-in's temporary folder, which
// would keep the old bytes of a save in place, may be written) is told in one box, and the click ends
// failed with a line that names the file, both folders and the command that lets the save through; the
// file and both folders stay as they were.
TEST(SettingsFileAsLeft, OptionsWhoseSaveFailsEndTheClickFailedAfterOneBox) {
    if (!ks6test::CanRunAsUser()) GTEST_SKIP() << "no way to run qmhost where file permissions hold";
    ks6test::TempFolder home("qmhost-settings-readonly-");
    ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
    const std::string bytes = UnicodeString(UsersSettings(home)).ToUtf8();
    Put(Settings(home), bytes);
    const fs::path folder = Settings(home).parent_path(), temp = home.Path() / "UserData/Temp";
    const std::vector<std::string> inTemp = Names(temp);
    for (const fs::path& shut : {folder, temp}) fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
    // "via" picked in the options, OK, then Enter on the box.
    const Posix::ProcessResult options = QmHost(home, {"click", "205"}, "4 1\nk F10\n6 3\n\n\n", true);
    for (const fs::path& shut : {folder, temp}) fs::permissions(shut, fs::perms::owner_all);
    const std::string line = "Die Datei „C:\\UserData\\Ini\\ks6addin.ini“ (" + Settings(home).string() +
                             ") lässt sich nicht schreiben: Zugriff verweigert. Dieses Konto darf weder im Ordner " +
                             folder.string() + " etwas anlegen noch im Ordner " + temp.string() +
                             ", in dem sonst die bisherige Fassung der Datei aufbewahrt wird, bis die neue gespeichert "
                             "ist. Der Ordner gehört diesem Konto: Geben Sie dem Konto mit „chmod u+w " +
                             temp.string() + "“ seine Rechte daran zurück.";
    EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
    EXPECT_EQ(Count(options.output, "== QUILLMARK =="), 1u) << options.output;
    EXPECT_TRUE(Holds(options.output, NotSavedBox("C:\\UserData\\Ini\\ks6addin.ini", line + "\n"))) << options.output;
    EXPECT_TRUE(Holds(options.errors, line)) << options.errors;
    EXPECT_TRUE(options.output.ends_with("Ergebnis: fehlgeschlagen (Exit-Status 1)\n")) << options.output;
    EXPECT_EQ(ks6test::FileBytes(Settings(home)), bytes);
    EXPECT_EQ(Names(folder), std::vector<std::string>{"ks6addin.ini"});
    EXPECT_EQ(Names(temp), inTemp);
}

// A settings file of 4.5 MB, and the options opened, "via" picked and OK with ever more address space
// allowed (ulimit -v), from where qmhost speaks to where the save gets through: each run ends with status
// 1 and the line that no memory was left for qmhost, or with the file saved, never in the runtime's abort
// nor with the name of an exception on the screen; and the file is whole each time, as it was or saved.
TEST(SettingsFileAsLeft, TheOptionsShortOfMemoryAreToldAsQmhostsOwnLackAndLeaveTheFileWhole) {
    if (ks6test::kSanitized) GTEST_SKIP() << "a limit on the address space cannot be set under AddressSanitizer";
    ks6test::TempFolder home("qmhost-settings-memory-");
    ASSERT_EQ(QmHost(home, {}, "").exitCode, 0);
    std::string bytes = UnicodeString(UsersSettings(home)).ToUtf8();
    for (int note = 0; note < 75000; ++note)
        bytes += "Note " + std::to_string(note) + "=a note of the settings file, one of many many more\r\n";
    std::string saved = bytes;
    saved.replace(saved.find("Data file mode=from"), 19, "Data file mode=via");
    const auto runUnder = [&](int kib) {
        Put(Settings(home), bytes);
        return Posix::RunProcess(
            "/bin/sh",
            {"-c", "ulimit -v " + std::to_string(kib) + " && export LC_ALL=C && exec \"$0\" --home \"$1\" click 205",
             kBin + "/qmhost", home.Native()},
            "4 1\nk F10\n6 3\n\n", kHangLimit);
    };
    bool spoke = false, told = false;
    for (int kib = 4000; kib < 400000; kib += spoke ? 500 : 2000) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        const Posix::ProcessResult run = runUnder(kib);
        ASSERT_FALSE(run.timedOut);
        spoke = spoke || Holds(run.output, "outcome: ");
        if (!spoke) continue;
        EXPECT_FALSE(Holds(run.errors, "terminate called")) << run.errors;
        EXPECT_FALSE(Holds(run.output + run.errors, "bad_alloc")) << run.output << run.errors;
        const std::string after = ks6test::FileBytes(Settings(home));
        EXPECT_TRUE(after == bytes || after == saved) << after.size() << " bytes";
        if (run.exitCode == 0 && after == saved) break;
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_TRUE(Holds(run.errors, "qmhost: no memory was left for qmhost as it ")) << run.errors;
        EXPECT_TRUE(run.output.ends_with("outcome: failed (exit status 1)\n")) << run.output;
        told = told || Holds(run.errors, "menu command 205");
    }
    EXPECT_TRUE(told) << "no run found no memory for the options";
}

}  // namespace
