/*
 * Checks that the files an add-in installation ships with are in place, readable and whole, and
 * words what is wrong in English or German. InstallationLack walks the fixed table of folders and
 * files, first asking what kind of thing stands under each name, then looking into it.
 * LookAtShippedFile reads just the ends of a file that its extension calls for and records an
 * error code or a damage text; ShippedFileLine turns that record into a sentence. Throughout, an
 * empty string means that nothing is wrong, so callers test for emptiness and stop at the first
 * line with text.
 */
#include "host/ShippedFiles.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <vector>
#include <string_view>

#include "host/HostWords.h"
#include "host/OwnLack.h"
#include "platform/win32/FileEnds.h"

namespace QMHost {

namespace fs = std::filesystem;

namespace {

using namespace std::string_view_literals;

// The last bytes of a PNG picture: its IEND chunk, of no data, with its checksum.
constexpr std::string_view kPngEnd = "\0\0\0\0IEND\xAE\x42\x60\x82"sv;
// The length of this constant is also the number of bytes asked from the start of the file, so the
// comparison is of equal lengths unless the file is shorter.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1A\n"sv;
// A PDF document's end mark lies in its last 1024 bytes.
constexpr std::size_t kPdfTail = 1024;

// Lets an extension such as .PNG match the lower-case kinds below. The lambda takes unsigned char
// because std::tolower is undefined for negative values, which a plain char above 127 may have.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Both arguments are clauses without closing punctuation, since the ending is appended here.
std::string CutShort(const char* english, const char* german) {
    return Say(std::string(english) + ", so the file was cut short.",
               std::string(german) + "; die Datei wurde also abgeschnitten.");
}

// How the groups of an RTF text end: 0 where each closes, more where some stay open, less than 0 where
// one closes that was never opened. A control word \binN is followed by N bytes of data, which may
// hold anything.
long long OpenGroups(std::string_view text) {
    long long depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // Stops at the first surplus brace, because a later opening one would hide it: "}{"
            // would otherwise come out as 0.
            if (--depth < 0) return depth;
        } else if (c == '\\') {
            // The digit is required so that a longer control word beginning with "bin" is not
            // taken for binary data. With "{\rtf1\bin3 }}}}" the count is 3, the next three braces
            // are skipped as data, and the fourth closes the group, giving 0.
            if (text.substr(at + 1, 3) == "bin" && at + 4 < text.size() &&
                std::isdigit(static_cast<unsigned char>(text[at + 4]))) {
                std::size_t next = at + 4;
                std::uint64_t bytes = 0;
                // The limit ends the loop before the number can overflow: a value below it, times
                // ten plus a digit, still fits in 64 bits.
                while (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next])) &&
                       bytes < std::numeric_limits<std::uint32_t>::max())
                    bytes = bytes * 10 + std::uint64_t(text[next++] - '0');
                // One space after the number only ends the control word and is not counted as
                // data; a second space would already be data.
                if (next < text.size() && text[next] == ' ') ++next;
                // Data that the file ends in leaves its group open.
                if (bytes > text.size() - next) return depth + 1;
                // Points at the last byte of the data, since the loop's own ++at then moves to the
                // first byte after it. With a count of 0 it points just before next, which is
                // right too.
                at = next + std::size_t(bytes) - 1;
            } else {
                // Stepping over the character keeps \{ and \} out of the count, and makes \\{ an
                // escaped backslash followed by a real brace.
                ++at;  // an escaped character, or the first letter of a control word: no brace
            }
        }
    }
    return depth;
}

std::string PdfDamage(const Win32::CFileEnds& ends) {
    if (!ends.head.starts_with("%PDF-"))
        return Say("it does not begin as a PDF document does.", "Sie beginnt nicht wie ein PDF-Dokument.");
    // Searches from the back, as a PDF that was updated in place can hold several end marks and
    // only the last one counts.
    const std::size_t mark = ends.tail.rfind("%%EOF");
    // After the five characters of the mark only white space or zero bytes may follow. The
    // explicit length 6 is needed to keep the zero byte in the set, which a plain literal would
    // lose.
    const bool ended = mark != std::string::npos &&
                       ends.tail.find_first_not_of(std::string_view(" \t\r\n\f\0", 6), mark + 5) == std::string::npos;
    if (ended) return {};
    return CutShort("it lacks the end mark of a PDF document (%%EOF) at its end",
                    "Ihr fehlt am Ende die Endmarke eines PDF-Dokuments (%%EOF)");
}

std::string BmpDamage(const Win32::CFileEnds& ends) {
    if (ends.head.size() < 6 || !ends.head.starts_with("BM"))
        return Say("it does not begin as a BMP picture does.", "Sie beginnt nicht wie ein BMP-Bild.");
    std::uint64_t said = 0;
    // The size is stored with its lowest byte first, at offsets 2 to 5, so the loop runs from the
    // highest down. Bytes 36 00 01 00 (hex) give 0x00010036, or 65590.
    for (int i = 5; i >= 2; --i) said = said << 8 | static_cast<unsigned char>(ends.head[std::size_t(i)]);
    // A file longer than its header says is refused as well as a shorter one, hence the message
    // with both numbers instead of CutShort.
    if (said == ends.size) return {};
    const std::string size = std::to_string(said), holds = std::to_string(ends.size);
    return Say("its header gives a size of " + size + " bytes, but it holds " + holds + ".",
               "Laut ihrem Kopf ist sie " + size + " Bytes groß, sie enthält aber " + holds + " Bytes.");
}

}  // namespace

// The extension alone decides which checks apply. A kind not named here asks for no bytes of
// either end and is checked only for being readable and not empty.
CShippedLook LookAtShippedFile(const std::string& nativePath) {
    const std::string kind = Lower(std::filesystem::path(nativePath).extension().string());
    // What each kind needs of its ends: an RTF text is read whole.
    std::size_t head = 0, tail = 0;
    if (kind == ".ids") tail = 1;
    if (kind == ".png") head = kPngSignature.size(), tail = kPngEnd.size();
    if (kind == ".bmp") head = 6;
    // Braces can be balanced only over the whole text, so the head is given no limit.
    if (kind == ".rtf") head = std::numeric_limits<std::size_t>::max();
    if (kind == ".pdf") head = 5, tail = kPdfTail;
    const Win32::CFileEnds ends = Win32::ReadFileEnds(nativePath, head, tail);
    CShippedLook look{ends.code, {}};
    // A file that could not be read gets no damage text; the code alone tells the caller, and
    // nothing below may judge its bytes.
    if (ends.code != ERROR_SUCCESS) return look;
    // The order matters: emptiness comes first, or an empty file would be told as lacking its
    // beginning or end. The variable open, declared in the middle of the chain, stays visible in
    // the later branches and is 0 for other kinds, so a .pdf passes both tests of it.
    if (ends.size == 0)
        look.damage = Say("it is empty.", "Sie ist leer.");
    else if (kind == ".ids" && ends.tail != "\n")
        look.damage = CutShort("its last line has no line end", "Ihre letzte Zeile hat kein Zeilenende");
    else if (kind == ".png" && ends.head != kPngSignature)
        look.damage = Say("it does not begin as a PNG picture does.", "Sie beginnt nicht wie ein PNG-Bild.");
    else if (kind == ".png" && ends.tail != kPngEnd)
        look.damage = CutShort("it lacks the end of a PNG picture (its IEND chunk)",
                               "Ihr fehlt das Ende eines PNG-Bildes (der Block IEND)");
    else if (kind == ".bmp")
        look.damage = BmpDamage(ends);
    else if (kind == ".rtf" && !ends.head.starts_with("{\\rtf"))
        look.damage = Say("it does not begin as an RTF text does.", "Sie beginnt nicht wie ein RTF-Text.");
    else if (const long long open = kind == ".rtf" ? OpenGroups(ends.head) : 0; open > 0)
        look.damage = CutShort("not every group of its RTF text closes",
                               "Nicht jede Gruppe ihres RTF-Textes wird "
                               "geschlossen");
    else if (open < 0)
        look.damage = Say("its RTF text closes a group that it never opened.",
                          "Ihr RTF-Text schließt eine Gruppe, die er nie geöffnet hat.");
    else if (kind == ".pdf")
        look.damage = PdfDamage(ends);
    return look;
}

std::string ShippedFileLine(const std::string& nativePath, const CShippedLook& look) {
    // Both conditions are needed, since a damaged file also carries ERROR_SUCCESS.
    if (look.code == ERROR_SUCCESS && look.damage.empty()) return {};
    const std::string again = Say(" Install the add-in again.", " Installieren Sie das AddIn erneut.");
    if (look.code == ERROR_SUCCESS)
        return Say("the add-in's file ", "die AddIn-Datei ") + nativePath + Say(" is damaged: ", " ist beschädigt: ") +
               look.damage + again;
    return FailedStepLine(
        OwnLackOf(look.code),
        {"looked at the add-in's file " + nativePath, "die AddIn-Datei " + nativePath + " prüfte"}, [&] {
            // The verb stands before the path in English and after it in German, so one of the two
            // pieces around the path is empty in English.
            return Say("cannot read the add-in's file ", "die AddIn-Datei ") + nativePath +
                   Say("", " lässt sich nicht lesen") + ": " + Win32::SystemErrorText(look.code).ToUtf8() +
                   ShippedUnreadableNote(nativePath, look.code);
        });
}

std::string ShippedUnreadableNote(const std::string& nativePath, DWORD code) {
    std::error_code error;
    // Resolves links and relative parts so that the note is about the file really meant. The
    // error_code form does not throw; where resolving fails, the path is used as given.
    const std::filesystem::path file = std::filesystem::canonical(nativePath, error);
    return Win32::InstalledFileNote(error ? nativePath : file.string(), code).ToUtf8();
}

std::string ShippedFolderLine(const std::string& folder, std::error_code error) {
    // An error handed in is told as it is, without touching the folder. Otherwise the iterator is
    // built only to see whether the folder opens; its entries are not walked.
    if (!error) std::filesystem::directory_iterator listing(folder, error);
    if (!error) return {};
    return FailedStepLine(
        OwnLackOfErrno(error.value()),
        {"listed the add-in's folder " + folder, "den Ordner " + folder + " des AddIns auflistete"}, [&] {
            return Say("cannot list the folder ", "der Ordner ") + folder +
                   Say(" of the add-in's installation: ", " der AddIn-Installation lässt sich nicht auflisten: ") +
                   SystemReason(error) + Say(" Install the add-in again.", " Installieren Sie das AddIn erneut.");
        });
}

namespace {

// Each second entry is a path relative to the folder that holds the add-in library. The order here
// is the order of checking, and so decides which of several lacks is told. A file added with a new
// extension needs its own branch in LookAtShippedFile to be checked for more than emptiness.
const CShippedFolder kShipped[] = {
    {"Data", "AddIns/Data", {"AddIn_KESTA_6XX_VELTRONA_German.ids", "Hint_Display640.png", "Hint_Transfer.png"}},
    {"Docs", "AddIns/Docs", {"Hints_ger.rtf", "Manual_ger.pdf", "Readme_ger.rtf"}},
    {"IDS", "ProgramData/IDS", {"AWU_German.ids", "BTL_German.ids"}},
};

}  // namespace

// The span refers to a static table, so it stays valid as long as the program runs.
std::span<const CShippedFolder> ShippedFolders() { return kShipped; }

// Gives relative paths with forward slashes, such as AddIns/Docs/Manual_ger.pdf.
std::vector<std::string> InstallationFiles() {
    std::vector<std::string> files;
    for (const auto& folder : kShipped)
        for (const char* file : folder.files) files.push_back(std::string(folder.beside) + "/" + file);
    return files;
}

namespace {

// What stands under a name, with its article.
std::string KindOf(fs::file_type type) {
    // The caller has already dealt with names that are missing or could not be looked at, so these
    // do not reach the default branch.
    switch (type) {
        case fs::file_type::directory:
            return Say("a folder", "ein Ordner");
        case fs::file_type::regular:
            return Say("a file", "eine Datei");
        case fs::file_type::fifo:
            return Say("a named pipe", "eine benannte Pipe");
        case fs::file_type::socket:
            return Say("a socket", "ein Socket");
        case fs::file_type::block:
        case fs::file_type::character:
            return Say("a device", "ein Gerät");
        default:
            return Say("something that is neither file nor folder", "etwas, das weder Datei noch Ordner ist");
    }
}

}  // namespace

std::string InstallationLack(const std::string& addInLibrary) {
    const fs::path beside = fs::path(addInLibrary).parent_path();
    // What is not there, or is no folder or file of its kind, the installation lacks; what cannot be
    // looked at is told with the system's reason.
    const auto lack = [](const fs::path& path, fs::file_type kind) -> std::string {
        std::error_code error;
        // This form of status follows links and reports failure through the type instead of
        // throwing: none where the look failed, not_found where nothing is there. The type is
        // therefore what is tested, and error serves only for the reason.
        const fs::file_type found = fs::status(path, error).type();
        if (found == kind) return {};
        const bool folder = kind == fs::file_type::directory;
        if (found == fs::file_type::none)
            return (folder ? Say("cannot read the add-in's folder ", "der Ordner des AddIns ")
                           : Say("cannot read the add-in's file ", "die AddIn-Datei ")) +
                   path.string() + Say("", " lässt sich nicht lesen") + ": " + SystemReason(error);
        if (found == fs::file_type::not_found)
            return std::string(Say("the add-in's installation lacks the ", "der Installation des AddIns fehlt ")) +
                   (folder ? Say("folder ", "der Ordner ") : Say("file ", "die Datei ")) + path.string() +
                   Say(", which ships with it; install the add-in again.",
                       folder ? ", der zum Lieferumfang des AddIns gehört. Installieren Sie das AddIn erneut."
                              : ", die zum Lieferumfang des AddIns gehört. Installieren Sie das AddIn erneut.");
        // Something else stands under the name: told as what it is.
        const std::string what = KindOf(found);
        // The found kind is already worded in the user's language, and is put into both sentences
        // although just one is shown.
        return Say("the add-in's installation has " + what + " where its " + (folder ? "folder " : "file ") +
                       path.string() + " belongs; install the add-in again.",
                   std::string("an der Stelle ") + (folder ? "des Ordners " : "der Datei ") + path.string() +
                       (folder ? ", der" : ", die") + " zum Lieferumfang des AddIns gehört, steht " + what +
                       ". Installieren Sie das AddIn erneut.");
    };
    for (const auto& folder : kShipped) {
        // The kind is tested before the listing, so that a missing folder is told as missing and
        // not as one that cannot be listed.
        if (std::string line = lack(beside / folder.beside, fs::file_type::directory); !line.empty()) return line;
        // The copy lists the folder, and takes nothing from one damaged or not to be read.
        if (std::string line = ShippedFolderLine((beside / folder.beside).string()); !line.empty()) return line;
        for (const char* file : folder.files) {
            const std::string path = (beside / folder.beside / file).string();
            if (std::string line = lack(path, fs::file_type::regular); !line.empty()) return line;
            // Reached only for a regular file, so the contents are never read from a folder or
            // device standing under the name.
            if (std::string line = ShippedFileLine(path, LookAtShippedFile(path)); !line.empty()) return line;
        }
    }
    return {};
}

}  // namespace QMHost
