#include "host/StoreReasons.h"

#include <string>
#include <system_error>

#include "host/HostWords.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileLocks.h"
#include "platform/rtl/Strings.h"
#include "platform/win32/Advice.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"

namespace QMHost {
namespace {

// Who holds the database at path locked: the first other process found holding a lock on it now,
// named (another qmhost by that name alone), else another program; and what to do: wait for it or end
// it, then start qmhost again where the lock kept the start from opening the database, else import again.
std::string LockedBy(const std::string& path, bool opening) {
    const std::vector<Posix::CLockHolder> holders = Posix::FileLocks(path).holders;
    const std::string again = opening ? Say("start qmhost again.", "starten Sie qmhost dann erneut.")
                                      : Say("import again.", "importieren Sie dann erneut.");
    const std::string waitForIt =
        Say(" Wait until it is done, or end it, then ", " Warten Sie, bis es fertig ist, oder beenden Sie es, und ") +
        again;
    if (holders.empty())
        return Say("Another program holds the database locked.", "Ein anderes Programm hält die Datenbank gesperrt.") +
               waitForIt;
    const Posix::CLockHolder& holder = holders.front();
    const std::string pid = std::to_string(holder.pid);
    if (holder.name == "qmhost")
        return Say("Another qmhost (process " + pid + ") holds the database locked.",
                   "Eine andere qmhost-Instanz (Prozess " + pid + ") hält die Datenbank gesperrt.") +
               Say(" Wait until it is done, or end it, then ",
                   " Warten Sie, bis sie fertig ist, oder beenden Sie sie, und ") +
               again;
    const std::string which = (holder.name.empty() ? "" : holder.name + ", ") + Say("process ", "Prozess ") + pid;
    return Say("Another program (" + which + ") holds the database locked.",
               "Ein anderes Programm (" + which + ") hält die Datenbank gesperrt.") +
           waitForIt;
}

// What to do about a file or folder whose permissions keep this account out of what it lacked there
// (Win32::Advice): whose it is and the command that mends it; empty where it cannot be looked at.
std::string MendKeptOut(const std::string& path, const std::string& lacked) {
    Win32::CAccessLook look;
    return Win32::LookAt(path, lacked, look) ? Win32::Advice(look) : std::string();
}

// A file the database needs that its permissions keep this account out of, named (the database by the
// line already), with what this account may not do there, whose it is and what to do. A folder where
// the database is still to be made (making) keeps it from being made, else a journal.
// The database's folder that keeps a journal from being made there.
std::string NoJournalThere() {
    return Say("The database's folder is write-protected: no journal can be made there.",
               "Der Ordner der Datenbank ist schreibgeschützt: Dort lässt sich keine Journaldatei anlegen.");
}

}  // namespace

std::string KeptOutReason(const Sqlite::CKeptOut& out, const std::string& path, bool making) {
    const Posix::CAccessLack& lack = out.lack;
    if (out.folder)
        return (making ? Say("The database's folder is write-protected: the database cannot be made there.",
                             "Der Ordner der Datenbank ist schreibgeschützt: Dort lässt sich die Datenbank nicht "
                             "anlegen.")
                       : NoJournalThere()) +
               MendKeptOut(out.file, lack.lacked);
    // Without its article, each of them feminine in German.
    const bool journal = out.file.ends_with("-journal");
    const std::string english = out.file == path ? "database file"
                                : journal        ? "database's journal " + out.file
                                                 : "database's file " + out.file;
    const std::string german = out.file == path ? "Datenbankdatei"
                               : journal        ? "Journaldatei " + out.file + " der Datenbank"
                                                : "Datei " + out.file + " der Datenbank";
    const std::string told =
        lack.lacked == "w"
            ? Say("The " + english + " is write-protected.", "Die " + german + " ist schreibgeschützt.")
            : Say("This account may " + std::string(lack.lacked == "r" ? "not read" : "neither read nor write") +
                      " the " + english + ".",
                  "Dieses Konto darf die " + german +
                      (lack.lacked == "r" ? " nicht lesen." : " weder lesen noch schreiben."));
    return told + MendKeptOut(out.file, lack.lacked);
}

std::string DatabaseReason(const Sqlite::Error& error, const std::string& path, bool opening) {
    if (!error.KeptOut().file.empty()) return KeptOutReason(error.KeptOut(), path);
    switch (error.Fault()) {
        case Sqlite::EFault::NotAFile:
            return (error.RefusedFile() == path ? std::string() : error.RefusedFile() + ": ") +
                   FileReason(error.RefusedCode());
        case Sqlite::EFault::ReadOnly:
            return Say("The database file is write-protected.", "Die Datenbankdatei ist schreibgeschützt.");
        case Sqlite::EFault::ReadOnlyFolder:
            return NoJournalThere();
        case Sqlite::EFault::ReadOnlyFileSystem:
            return Say(
                "The file system the database lies on is mounted read-only: nothing can be written there, "
                "whatever the file's permissions. Mount it for writing, or name another data folder with "
                "--home.",
                "Das Dateisystem, auf dem die Datenbank liegt, ist schreibgeschützt eingehängt: Dort lässt sich "
                "nichts schreiben, gleich welche Rechte die Datei hat. Hängen Sie es zum Schreiben ein, oder "
                "geben Sie mit --home einen anderen Datenordner an.");
        case Sqlite::EFault::Moved:
            return Say(
                "The database file was moved or removed while qmhost used it, so nothing more can be written "
                "to it. Put the file back under its name, then start qmhost again (without it, qmhost makes a "
                "new one).",
                "Die Datenbankdatei wurde verschoben oder entfernt, während qmhost sie verwendete; deshalb "
                "lässt sich nichts mehr in sie schreiben. Legen Sie die Datei wieder unter ihrem Namen ab, und "
                "starten Sie qmhost dann erneut (ohne sie legt qmhost eine neue an).");
        case Sqlite::EFault::Full:
            return Win32::SystemErrorText(ERROR_DISK_FULL).ToUtf8();
        case Sqlite::EFault::Busy:
            return LockedBy(path, opening);
        case Sqlite::EFault::NotADatabase:
            return Say("The file is not an SQLite database.", "Die Datei ist keine SQLite-Datenbank.");
        case Sqlite::EFault::Corrupt:
            return Say("The database is damaged.", "Die Datenbank ist beschädigt.");
        case Sqlite::EFault::NoMemory:
            return Win32::SystemErrorText(ERROR_NOT_ENOUGH_MEMORY).ToUtf8();
        default:
            break;
    }
    if (error.SystemError() != 0) return SystemReason(std::error_code(error.SystemError(), std::generic_category()));
    switch (error.Fault()) {
        case Sqlite::EFault::CannotOpen:
            return Say("The file can be neither opened nor made.", "Die Datei lässt sich weder öffnen noch anlegen.");
        case Sqlite::EFault::InputOutput:
            return Say("Reading or writing the file failed.", "Das Lesen oder Schreiben der Datei ist gescheitert.");
        default:
            return Say("The database refused the command (SQLite result code ",
                       "Die Datenbank hat den Befehl abgewiesen (SQLite-Fehlercode ") +
                   std::to_string(error.Code()) + ").";
    }
}

}  // namespace QMHost
