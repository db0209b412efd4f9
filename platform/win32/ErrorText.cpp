/*
 * Turns error codes into sentences in the language UiLanguage holds at the moment of the call,
 * German or else English. FileErrorText and ErrorCodeText settle on a code and ask SystemErrorText
 * (FileErrorText asks FileFailureReason instead where advice is wanted); that goes through
 * FormatMessageW to TextOf, which searches the table and then the range of errno values. A code
 * without text comes back as length 0 and ends as a sentence with its number. The tables are
 * constant, so the state shared is UiLanguage, which is read, and the last error, which a failed
 * lookup overwrites: a caller must fetch its own code first.
 */
#include "platform/win32/ErrorText.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/Advice.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

// One row of the table that TextOf searches from the top. The order of the rows does not matter,
// but each code may stand once: a second row of the same code would never be reached.
struct SystemText {
    DWORD code;
    // Stored without a line end, which FormatMessageW adds. It must not be empty, in either
    // language, since TextOf tells an unknown code by an empty text.
    std::u16string_view english;
    std::u16string_view german;
};

// clang-format off
constexpr SystemText kSystemTexts[] = {
    {0, u"The operation completed successfully.", u"Der Vorgang wurde erfolgreich beendet."},
    {1, u"Incorrect function.", u"Unzulässige Funktion."},
    {2, u"The system cannot find the file specified.", u"Das System kann die angegebene Datei nicht finden."},
    {3, u"The system cannot find the path specified.", u"Das System kann den angegebenen Pfad nicht finden."},
    {4, u"The system cannot open the file.", u"Das System kann die Datei nicht öffnen."},
    {5, u"Access is denied.", u"Zugriff verweigert."},
    {6, u"The handle is invalid.", u"Das Handle ist ungültig."},
    {8, u"Not enough memory resources are available to process this command.",
        u"Es sind nicht genügend Speicherressourcen verfügbar, um diesen Befehl zu verarbeiten."},
    {17, u"The system cannot move the file to a different disk drive.",
         u"Das System kann die Datei nicht auf ein anderes Laufwerk verschieben."},
    {19, u"The media is write protected.", u"Der Datenträger ist schreibgeschützt."},
    {21, u"The device is not ready.", u"Das Gerät ist nicht bereit."},
    {22, u"The device does not recognize the command.", u"Das Gerät erkennt den Befehl nicht."},
    {29, u"The system cannot write to the specified device.", u"Das System kann nicht auf das angegebene Gerät schreiben."},
    {30, u"The system cannot read from the specified device.", u"Das System kann nicht von dem angegebenen Gerät lesen."},
    {31, u"A device attached to the system is not functioning.",
         u"Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {32, u"The process cannot access the file because it is being used by another process.",
         u"Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird."},
    {33, u"The process cannot access the file because another process has locked a portion of the file.",
         u"Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt hat."},
    {50, u"The request is not supported.", u"Die Anforderung wird nicht unterstützt."},
    {55, u"The specified network resource or device is no longer available.",
         u"Die angegebene Netzwerkressource bzw. das angegebene Gerät ist nicht mehr verfügbar."},
    {80, u"The file exists.", u"Die Datei ist vorhanden."},
    {87, u"The parameter is incorrect.", u"Falscher Parameter."},
    {109, u"The pipe has been ended.", u"Die Pipe wurde beendet."},
    {112, u"There is not enough space on the disk.", u"Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
    {121, u"The semaphore timeout period has expired.", u"Das Zeitlimit für die Semaphore wurde erreicht."},
    {122, u"The data area passed to a system call is too small.",
          u"Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
    {123, u"The filename, directory name, or volume label syntax is incorrect.",
          u"Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch."},
    {132, u"The file pointer cannot be set on the specified device or file.",
          u"Der Dateizeiger kann auf dem angegebenen Gerät oder der angegebenen Datei nicht gesetzt werden."},
    {145, u"The directory is not empty.", u"Das Verzeichnis ist nicht leer."},
    {170, u"The requested resource is in use.", u"Die angeforderte Ressource wird bereits verwendet."},
    {183, u"Cannot create a file when that file already exists.",
          u"Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
    {206, u"The filename or extension is too long.", u"Der Dateiname oder die Erweiterung ist zu lang."},
    {223, u"The file size exceeds the limit allowed and cannot be saved.",
          u"Die Dateigröße überschreitet den zulässigen Grenzwert und kann nicht gespeichert werden."},
    {234, u"More data is available.", u"Weitere Daten sind verfügbar."},
    {259, u"No more data is available.", u"Es sind keine weiteren Daten vorhanden."},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2.",
          u"Das System kann den Meldungstext für die Meldungsnummer 0x%1 in der Meldungsdatei für %2 nicht finden."},
    {336, u"An operation is not supported on a directory.", u"Ein Vorgang wird für ein Verzeichnis nicht unterstützt."},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request.",
          u"Der E/A-Vorgang wurde wegen eines Threadendes oder einer Anwendungsanforderung abgebrochen."},
    {1117, u"The request could not be performed because of an I/O device error.",
           u"Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden."},
    {1142, u"An attempt was made to create more links on a file than the file system supports.",
           u"Es wurde versucht, mehr Links für eine Datei zu erstellen, als das Dateisystem unterstützt."},
    {1167, u"The device is not connected.", u"Das Gerät ist nicht angeschlossen."},
    {1314, u"A required privilege is not held by the client.", u"Dem Client fehlt ein erforderliches Recht."},
    {1460, u"This operation returned because the timeout period expired.",
           u"Dieser Vorgang wurde wegen Ablauf der Zeitlimitperiode zurückgegeben."},
    // This layer's own (LastError.h).
    {ERROR_NAME_IS_PIPE, u"The name stands for a named pipe, not a file.",
                         u"Unter dem Namen steht eine benannte Pipe, keine Datei."},
    {ERROR_NAME_IS_SOCKET, u"The name stands for a socket, not a file.",
                           u"Unter dem Namen steht ein Socket, keine Datei."},
    {ERROR_NAME_IS_DEVICE, u"The name stands for a device, not a file.",
                           u"Unter dem Namen steht ein Gerät, keine Datei."},
    {ERROR_LINK_LOOP, u"A symbolic link on the path leads round in a loop, never to a file.",
                      u"Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei."},
    {ERROR_LINK_LEADS_NOWHERE, u"The name is a symbolic link that leads nowhere: what it points to does not exist.",
                               u"Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht."},
    {ERROR_NOT_PERMITTED, u"Operation not permitted.", u"Vorgang nicht zulässig."},
    {ERROR_TEMPORARILY_UNAVAILABLE, u"The resource is temporarily unavailable.",
                                    u"Die Ressource ist vorübergehend nicht verfügbar."},
    {ERROR_NAME_IS_LINK, u"The name stands for a symbolic link, not for the file itself.",
                         u"Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst."},
    {ERROR_NAME_IS_FOLDER, u"There is a folder under the name, not a file.",
                           u"Unter dem Namen steht ein Ordner, keine Datei."},
    {ERROR_PATH_PART_IS_FILE, u"A part of the path is a file, not a folder.",
                              u"Ein Teil des Pfades ist eine Datei, kein Ordner."},
    {ERROR_NAME_IS_FILE, u"There is a file under the name, not a folder.",
                         u"Unter dem Namen steht eine Datei, kein Ordner."},
    {ERROR_PIPE_NOT_FOLDER, u"The name stands for a named pipe, not a folder.",
                            u"Unter dem Namen steht eine benannte Pipe, kein Ordner."},
    {ERROR_SOCKET_NOT_FOLDER, u"The name stands for a socket, not a folder.",
                              u"Unter dem Namen steht ein Socket, kein Ordner."},
    {ERROR_DEVICE_NOT_FOLDER, u"The name stands for a device, not a folder.",
                              u"Unter dem Namen steht ein Gerät, kein Ordner."},
    {ERROR_LINK_NOT_FOLDER, u"The name stands for a symbolic link, not a folder.",
                            u"Unter dem Namen steht eine symbolische Verknüpfung, kein Ordner."},
    {ERROR_UNREADABLE_TEXT_FORM, u"The file is not saved in an encoding that is read here, so it is not written over.",
                                 u"Die Datei ist in keiner Kodierung gespeichert, die hier gelesen wird; deshalb wird sie nicht überschrieben."},
    {ERROR_OWNER_NOT_KEPT, u"This account cannot give a new copy of the file the owner and group of the old one, so the file is not replaced.",
                           u"Dieses Konto kann einer neuen Fassung der Datei nicht Eigentümer und Gruppe der bisherigen geben; deshalb wird die Datei nicht ersetzt."},
    {ERROR_COPY_ASIDE_STANDS, u"A copy of the file's earlier content, left by a save that was cut off midway, cannot be matched with the file, so the file is not written over while that copy stands (the start names the copy).",
                              u"Eine Kopie des früheren Inhalts der Datei, die ein mittendrin abgebrochenes Speichern hinterlassen hat, lässt sich der Datei nicht zuordnen; deshalb wird die Datei nicht überschrieben, solange diese Kopie besteht (der Start nennt die Kopie)."},
    {ERROR_COPY_NAME_TAKEN, u"Something else stands under the name of the copy a save keeps of the file, so the file is not written.",
                            u"Unter dem Namen der Kopie, die beim Speichern von der Datei angelegt wird, steht etwas anderes; deshalb wird die Datei nicht geschrieben."},
    {ERROR_SAVE_NAME_REPLACED, u"While the file was saved, another file was put under its name, or it was taken away; what is under the name now stays as it is.",
                               u"Während die Datei gespeichert wurde, hat jemand eine andere Datei unter ihren Namen gelegt oder sie entfernt; was jetzt unter dem Namen steht, bleibt, wie es ist."},
};
// clang-format on

bool German() { return UiLanguage == TUiLanguage::German; }

// The text of a code in the user's language; empty for a code without one. An errno value with no
// code of its own is told by the C library's words, in German by its name.
std::u16string TextOf(DWORD code) {
    // The table goes first, so a code with a row of its own gets that wording even if its number
    // lay in the errno range below. Placeholders such as the %1 in the text of 317 are handed on
    // as they stand.
    for (const SystemText& entry : kSystemTexts)
        if (entry.code == code) return std::u16string(German() ? entry.german : entry.english);
    // The codes that CodeFromErrno makes in its default case, ERROR_ERRNO_BASE plus the errno
    // value. The base itself would be errno 0, which is success and has its row under code 0, so
    // the range takes in the values 1 to 65535.
    if (code <= ERROR_ERRNO_BASE || code > ERROR_ERRNO_BASE + 0xFFFF) return std::u16string();
    const int error = int(code - ERROR_ERRNO_BASE);
    if (German()) {
        // ENOSYS, for one, has no case in CodeFromErrno and arrives here as the base plus 38,
        // which gives "Systemfehler ENOSYS (Nummer 38)." For a number the C library does not know
        // the name is null; an empty one takes its place, and the number tells the error.
        const char* name = ::strerrorname_np(error);
        return u"Systemfehler " + UnicodeString::FromUtf8(name ? name : "").str() + u" (Nummer " +
               IntToStr(error).str() + u").";
    }
    // The C library's messages have no full stop; it is added so that they read like the rows of
    // the table.
    return UnicodeString::FromUtf8(std::generic_category().message(error)).str() + u".";
}

using Win32::FileAction;

// The verb of each file action, at the place of its action.
struct Verb {
    // Not needed for the lookup, which goes by position: it is there for EachVerbAtItsAction to
    // check the position against.
    FileAction action;
    const char16_t* english;
    // An infinitive, because FileErrorText sets it at the end of the German sentence, after "lässt
    // sich nicht".
    const char16_t* german;
};
constexpr Verb kVerbs[] = {
    {FileAction::Create, u"create", u"anlegen"}, {FileAction::Open, u"open", u"öffnen"},
    {FileAction::Write, u"write", u"schreiben"}, {FileAction::Rename, u"rename", u"umbenennen"},
    {FileAction::Lock, u"lock", u"sperren"},     {FileAction::Read, u"read", u"lesen"},
};
// Finds two rows that have changed places, which the count of rows alone would not show. It is
// constexpr so that the static_assert below can run it while compiling.
constexpr bool EachVerbAtItsAction() {
    for (std::size_t i = 0; i < std::size(kVerbs); ++i)
        if (kVerbs[i].action != FileAction(i)) return false;
    return true;
}
// kFileActions is counted from Read, so an action added after Read would pass both checks and
// still have no row, and FileErrorText would then read past the table.
static_assert(std::size(kVerbs) == Win32::kFileActions, "a verb for each file action");
static_assert(EachVerbAtItsAction(), "each verb at the place of its action");

}  // namespace

// The source, the language and the inserts are not looked at. On failure the buffer stays
// untouched; on success the last error stays as it was.
DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*) {
    // FORMAT_MESSAGE_IGNORE_INSERTS may be given or left out with the same result, as no insert is
    // ever filled in. Any other flag beside FORMAT_MESSAGE_FROM_SYSTEM is refused, and so is a
    // null buffer, before the code is looked up.
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string text = TextOf(messageId);
    if (text.empty()) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::size_t length = text.size() + 2;  // with "\r\n"
    // size counts characters, not bytes, and must hold the closing zero too, which the returned
    // length leaves out. "Access is denied." has 17 characters: with the line end the length is
    // 19, so a size of 20 is enough and 19 fails. The length needed is not reported. The unchecked
    // writes below rely on this test.
    if (length + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    LPWSTR p = buffer;
    for (char16_t c : text) *p++ = c;
    *p++ = u'\r';
    *p++ = u'\n';
    *p = u'\0';
    return DWORD(length);
}

// For a code without text the last error is ERROR_MR_MID_NOT_FOUND afterwards, so a caller that
// still needs the earlier one must have read it before.
UnicodeString Win32::SystemErrorText(DWORD code) {
    // Room for a text of 509 characters beside the line end and the zero. A longer row in the
    // table would make FormatMessageW fail, and its code would then be told by number like an
    // unknown one.
    char16_t buffer[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 512, nullptr);
    if (length > 0) return UnicodeString(buffer, int(length)).TrimRight();
    // Reached for whatever reason FormatMessageW gave 0; the last error is not asked which it was.
    return (German() ? u"Systemfehler. Code: " : u"System error. Code: ") + IntToStr(int(code)) + u".";
}

// Adds the outer marks and nothing else: quotes inside the command stay as they are.
std::string Win32::CommandQuoted(const std::string& command) {
    return German() ? "„" + command + "“" : "\"" + command + "\"";
}

UnicodeString Win32::ErrorCodeText(const std::error_code& error) {
    // On POSIX systems the values of both categories are errno values, so one mapping serves them:
    // ENOSPC becomes ERROR_DISK_FULL and reads "There is not enough space on the disk." No path is
    // known here, so ENOENT is told as a missing file, where ErrorFromErrno with a path can also
    // tell a missing folder or a link that leads nowhere.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return SystemErrorText(CodeFromErrno(error.value()));
    return UnicodeString::FromUtf8(error.message());
}

UnicodeString Win32::FileErrorText(FileAction action, const UnicodeString& path, DWORD code,
                                   const UnicodeString& newPath, bool advise) {
    // Indexed by the action's number without a check at run time; the static_asserts above vouch
    // for the table, and the caller must pass one of the enum's values.
    const Verb& verb = kVerbs[static_cast<int>(action)];
    const bool rename = action == FileAction::Rename;
    // The access the action wants of the file, for the advice on a file this account was kept from.
    const char* wanted = action == FileAction::Read                                 ? "r"
                         : action == FileAction::Open || action == FileAction::Lock ? "rw"
                                                                                    : "w";
    // wanted matters just on the way through FileFailureReason. Create, Write and Rename ask for
    // "w", Open and Lock for "rw", as they both read and write.
    const UnicodeString reason = advise ? FileFailureReason(path, code, wanted) : SystemErrorText(code);
    // The verb closes the German sentence, so the new name comes before it: Die Datei „C:\a“ lässt
    // sich nicht in „C:\b“ umbenennen: Zugriff verweigert. NativePathNote follows the closing mark
    // directly and so has to bring its own leading space. newPath is left out for any action but
    // Rename.
    if (German())
        return u"Die Datei „" + path + u"“" + NativePathNote(path) + u" lässt sich nicht " +
               (rename ? u"in „" + newPath + u"“" + NativePathNote(newPath) + u" " : UnicodeString()) + verb.german +
               u": " + reason;
    // The same parts in English order, the verb first and the new name last: Cannot rename file
    // "C:\a" to "C:\b". Access is denied. The reason is a sentence of its own here, hence the full
    // stop where the German has a colon.
    return u"Cannot " + UnicodeString(verb.english) + u" file \"" + path + u"\"" + NativePathNote(path) +
           (rename ? u" to \"" + newPath + u"\"" + NativePathNote(newPath) : UnicodeString()) + u". " + reason;
}
