#include "host/HomeFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "host/HomeLayout.h"
#include "host/HostWords.h"
#include "host/RecordObjects.h"
#include "host/ShippedFiles.h"
#include "host/StartNotes.h"
#include "platform/posix/Strays.h"
#include "platform/rtl/Strings.h"
#include "platform/sqlite/Sqlite.h"
#include "platform/win32/Account.h"
#include "platform/win32/Advice.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"

namespace QMHost {

namespace fs = std::filesystem;

Win32::CDataHome DefaultHomeFolder(TLookupEnvironment lookup, Win32::TAccountHome accountHome) {
    Win32::CDataHome found = Win32::FindXdgDataHome(lookup, accountHome);
    if (!found.folder.empty()) found.folder = Win32::JoinNativePath(found.folder, "qmhost");
    return found;
}

namespace {

// The longest path of the database a start uses: a first start makes it under a temporary name
// (Win32::kLongestTempSuffix longer) that SQLite opens too, journal and all.
std::size_t LongestStartDatabasePath() { return Sqlite::LongestDatabasePath() - Win32::kLongestTempSuffix; }

// Why SQLite cannot open the database at the path, or the name a first start makes it under, as it is
// too long; empty when it can. It is measured as SQLite opens it: with the symbolic links on the way
// followed, else as it is given (the open then tells why it has none).
std::string TooLongForTheDatabase(const std::string& database) {
    const Sqlite::CFullPathname full = Sqlite::FullPathname(database);
    const std::string opened = full.path.empty() ? database : full.path;
    if (!full.tooLong && opened.size() <= LongestStartDatabasePath()) return {};
    const std::string bytes = std::to_string(opened.size()), longest = std::to_string(LongestStartDatabasePath()),
                      bound = std::to_string(Sqlite::kLongestSystemPath);
    const std::string why =
        full.tooLong
            ? Say("its path is too long. Once SQLite follows the symbolic links on the way, the path of the "
                  "database in it (" +
                      database + ") would be longer than " + bound + " bytes",
                  "Sein Pfad ist zu lang. Da SQLite die symbolischen Verknüpfungen im Pfad auflöst, wäre der Pfad "
                  "der Datenbank darin (" +
                      database + ") länger als " + bound + " Bytes")
        : opened == fs::path(database).lexically_normal().string()
            ? Say("its path is too long. The path of the database in it (" + opened + ") would be " + bytes +
                      " bytes long",
                  "Sein Pfad ist zu lang. Der Pfad der Datenbank darin (" + opened + ") wäre " + bytes + " Bytes lang")
            : Say("its path is too long. Once SQLite follows the symbolic links on the way, the path of the "
                  "database in it (" +
                      database + ") would be " + opened + ", " + bytes + " bytes long",
                  "Sein Pfad ist zu lang. Da SQLite die symbolischen Verknüpfungen im Pfad auflöst, wäre der Pfad "
                  "der Datenbank darin (" +
                      database + ") " + opened + " und damit " + bytes + " Bytes lang");
    const std::string sqliteLongest = std::to_string(Sqlite::LongestDatabasePath()),
                      suffix = std::to_string(Win32::kLongestTempSuffix);
    return why +
           Say(", but may be at most " + longest + " bytes long, as SQLite opens no path longer than " + sqliteLongest +
                   " bytes and qmhost first makes the database under a name up to " + suffix + " bytes longer",
               ", darf aber höchstens " + longest + " Bytes lang sein, denn SQLite öffnet keinen Pfad, der " +
                   "länger als " + sqliteLongest +
                   " Bytes ist, und qmhost legt die Datenbank zuerst unter einem bis zu " + suffix +
                   " Bytes längeren Namen an");
}

}  // namespace

std::string UnusableHomeFolder(const std::string& home, Win32::EDataHomeSource from) {
    std::error_code error;
    const std::string path = fs::absolute(home, error).string();
    if (error || home.empty()) return {};  // told where the folder is made
    std::string why;
    if (path.find('\\') != std::string::npos)
        why = Say("its path holds a backslash (\\), which the add-in takes for a folder separator",
                  "Sein Pfad enthält einen Backslash (\\), den das AddIn als Ordnertrennzeichen liest");
    else if (UnicodeString::FromUtf8(path).ToUtf8() != path)
        why = Say("its path is no UTF-8 text, and the add-in would read another name",
                  "Sein Pfad ist kein gültiger UTF-8-Text, sodass das AddIn einen anderen Namen lesen würde");
    else
        why = TooLongForTheDatabase(DatabasePath(path));
    if (why.empty()) return {};
    const char* source = from == Win32::EDataHomeSource::XdgDataHome
                             ? Say(" (from XDG_DATA_HOME)", " (aus XDG_DATA_HOME)")
                         : from == Win32::EDataHomeSource::Home ? Say(" (from HOME)", " (aus HOME)")
                         : from == Win32::EDataHomeSource::AccountHome
                             ? Say(" (in the account's home folder)", " (im Home-Verzeichnis des Kontos)")
                             : Say(" (from --home)", " (aus --home)");
    return Say("the data folder ", "der Datenordner ") + path + source +
           Say(" cannot be used: ", " kann nicht verwendet werden: ") + why +
           Say("; name another with --home.", "; geben Sie mit --home einen anderen Ordner an.");
}

std::string AccountHomeNote(const Win32::CDataHome& found) {
    if (found.source != Win32::EDataHomeSource::AccountHome) return {};
    return Say("The folder lies in ", "Der Ordner liegt in ") + found.home +
           Say(", the account's home folder in the password database, as HOME is not set, empty or not an "
               "absolute path; name a data folder with --home.",
               ", dem Home-Verzeichnis des Kontos laut Passwortdatenbank, weil HOME nicht gesetzt, leer oder kein "
               "absoluter Pfad ist. Geben Sie mit --home einen Datenordner an.");
}

std::string HomeFolderPath(const std::string& home, std::ostream& errors) {
    // An empty name would lay the folders out wherever qmhost was started.
    if (home.empty()) {
        errors << "qmhost: "
               << Say("the data folder (--home) has no name.", "der Datenordner (--home) hat keinen Namen.") << '\n';
        return {};
    }
    std::error_code error;
    const fs::path root = fs::absolute(home, error);
    if (error) {
        errors << "qmhost: " << Say("cannot make the data folder ", "der Datenordner ") << home
               << Say("", " lässt sich nicht anlegen") << ": " << SystemReason(error) << '\n';
        return {};
    }
    return root.string();
}

std::string RootDataFolderLine(const std::string& home) {
    return Say("as root, qmhost uses the data folder " + home +
                   ", which is root's: what this run stores goes there, not into another account's data folder.",
               "als root verwendet qmhost den Datenordner " + home +
                   ", der root gehört: Was dieser Lauf speichert, landet dort und nicht im Datenordner eines anderen "
                   "Kontos.");
}

void TellWhyItEnds(const std::string& line, std::ostream& errors) {
    if (!Win32::StopSignalPending()) errors << "qmhost: " << line << '\n';
}

namespace {

// Why the folder below the data folder home cannot be made, as MakeFolders tells it, with what to do
// instead where a symbolic link stands in the way below the folder made holds (a folder not reached
// through a folder held is reached through links: one there that leads nowhere is no link refused), or
// where the account may not make it there: whose folder is in the way, and what mends it.
std::string FolderReason(const CMadeAtStart& made, const std::string& folder, const std::string& home,
                         const std::string& why, DWORD code) {
    if (code == ERROR_ACCESS_DENIED) return why + Win32::FolderInTheWayNote(folder, home).ToUtf8();
    return why + (made.Held() >= 0 ? LinkHint(code) : std::string());
}

// Tells that this account may not read the data folder, which a lock needs, with whose it is and what
// lets the account do all a start needs that it may not (Win32::Advice): read the folder (for the lock),
// write in it and search it (to make and open what lies in it).
void TellUnreadable(const std::string& home, std::ostream& errors) {
    Win32::CAccessLook look;
    const bool looked = Win32::LookAt(home, "rwx", look);
    if (looked && look.lacked.find('r') == std::string::npos) look.lacked.insert(0, "r");
    const std::string lacked = looked ? look.lacked : "r";
    // What the set-up needs beyond reading, in the language's list form: "a", "a and b".
    std::vector<std::string> needs;
    for (const char letter : lacked)
        if (letter != 'r')
            needs.push_back(Say(letter == 'w' ? "write in it" : "search it",
                                letter == 'w' ? "in ihn schreiben" : "ihn durchsuchen"));
    const std::string listed = needs.size() == 2 ? needs[0] + Say(" and ", " und ") + needs[1]
                               : needs.empty()   ? std::string()
                                                 : needs[0];
    // German puts the pronoun before "außerdem" where it alone precedes the verb: "ihn außerdem durchsuchen".
    const std::string also =
        needs.empty() ? ""
                      : Say(" To set it up, qmhost must also be able to " + listed + ".",
                            needs == std::vector<std::string>{"ihn durchsuchen"}
                                ? std::string(" Um ihn einzurichten, muss qmhost ihn außerdem durchsuchen können.")
                                : " Um ihn einzurichten, muss qmhost außerdem " + listed + " können.");
    errors << "qmhost: "
           << Say("this account may not read the data folder " + home +
                      ". qmhost locks the folder as it starts, and it needs to read the folder for that.",
                  "dieses Konto darf den Datenordner " + home +
                      " nicht lesen. qmhost sperrt den Ordner beim Start und muss ihn dafür lesen können.")
           << also << (looked ? Win32::Advice(look) : std::string())
           << Say(" Or name another data folder with --home.",
                  " Oder geben Sie mit --home einen anderen Datenordner an.")
           << '\n';
}

// Where qmhost runs as root: whether the folder there (the data folder, else the nearest folder above
// it that exists, where the data folder would be made) is another account's or a group's shared folder.
// If so, tells that what the start made or changed there would be root's, and how to run instead.
bool RefusedAsRoot(const std::string& home, const Win32::COwned& there, std::ostream& errors) {
    const std::string line = Win32::RootRunRefusal(home, there);
    if (line.empty()) return false;
    errors << "qmhost: " << line << '\n';
    return true;
}

}  // namespace

EStartTurn TakeStartTurn(Posix::CFolderTurn& turn, const std::string& home, CMadeAtStart& made, std::ostream& errors,
                         const std::string& note, std::chrono::milliseconds longest) {
    const std::string wait = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(longest).count());
    const auto tell = [&errors](const std::string& english, const std::string& german) {
        errors << "qmhost: " << Say(english, german) << '\n';
    };
    // As root, nothing is made in another account's folder nor in a group's: its owner is looked at before,
    // where the data folder would be made, and on the folder the turn locked.
    const bool root = Win32::RunsAsRoot();
    if (root && RefusedAsRoot(home, Win32::NearestThere(home), errors)) return EStartTurn::Refused;
    const auto deadline = std::chrono::steady_clock::now() + longest;
    DWORD code = ERROR_SUCCESS;
    for (bool told = false, lastLook = false;;) {
        if (std::string why; !made.MakeFolders(home, why, &code)) {
            errors << "qmhost: "
                   << FailedStepLine(OwnLackOf(code),
                                     {"made or opened the data folder " + home,
                                      "den Datenordner " + home + " anlegte oder öffnete"},
                                     [&] {
                                         return Say("cannot make the data folder ", "der Datenordner ") + home +
                                                Say("", " lässt sich nicht anlegen") + ": " + why +
                                                (note.empty() ? "" : " " + note);
                                     })
                   << '\n';
            // Only folders above the data folder, which is not there: each is taken away where it is
            // empty and no other start holds it, and another start that meets one gone makes it again.
            made.Undo();
            return EStartTurn::Failed;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        using EResult = Posix::CFolderTurn::EResult;
        // The holder may be any program that locks the folder: a start of qmhost holds it while it makes
        // or takes away what lies in it.
        const EResult result = turn.Take(home, std::max(left, std::chrono::milliseconds(0)), [&] {
            if (!std::exchange(told, true))
                tell("another program, perhaps another start of qmhost, holds the data folder " + home +
                         " locked; qmhost waits at most " + wait + " seconds for it.",
                     "ein anderes Programm, vielleicht eine andere qmhost-Instanz, hält den Datenordner " + home +
                         " gesperrt; qmhost wartet höchstens " + wait + " Sekunden, bis er wieder frei ist.");
        });
        // The folder held is the one locked: one moved or replaced since is told, and what was made
        // is taken away by the caller.
        if (result == EResult::Taken || result == EResult::Moved) {
            made.Hold(turn.Folder(), home);
            if (root && RefusedAsRoot(home, Win32::OwnedThere(turn.Folder(), home), errors)) {
                made.Undo();
                return EStartTurn::Refused;
            }
            if (result == EResult::Taken) return EStartTurn::Taken;
            TellWhyItEnds(MovedAwayLine(home), errors);
            return EStartTurn::Failed;
        }
        // Taken away by another meanwhile: made again, within the wait, and once more after it.
        if (result == EResult::Gone && (left.count() > 0 || !std::exchange(lastLook, true))) {
            if (!Win32::StopSignalPending()) continue;
            made.Undo();
            return EStartTurn::Failed;
        }
        if (result == EResult::Unreadable) {
            TellUnreadable(home, errors);
            made.Undo();
            return EStartTurn::Refused;
        }
        if (result == EResult::Failed) {
            const int error = turn.Error();
            errors << "qmhost: "
                   << FailedStepLine(OwnLackOfErrno(error),
                                     {"opened the data folder " + home, "den Datenordner " + home + " öffnete"},
                                     [&] {
                                         return Say("cannot open the data folder ", "der Datenordner ") + home +
                                                Say("", " lässt sich nicht öffnen") + ": " +
                                                SystemReason(std::error_code(error, std::generic_category()));
                                     })
                   << '\n';
            made.Undo();
            return EStartTurn::Failed;
        }
        // Another holds the folder: what this start made on the way is in its hands now.
        made.Forget();
        if (result == EResult::Stopped) return EStartTurn::Failed;
        const bool gone = result == EResult::Gone;
        tell("the data folder " + home + " cannot be set up now: " +
                 (gone ? "another program took it away each time qmhost made it again, for " + wait + " seconds"
                       : "another program, perhaps another start of qmhost, has held it locked for " + wait +
                             " seconds") +
                 "; try again once that program has ended.",
             "der Datenordner " + home + " lässt sich jetzt nicht einrichten: " +
                 (gone ? "Ein anderes Programm hat ihn " + wait +
                             " Sekunden lang jedes Mal wieder entfernt, wenn qmhost ihn neu angelegt hatte."
                       : "Ein anderes Programm, vielleicht eine andere qmhost-Instanz, hält ihn seit " + wait +
                             " Sekunden gesperrt.") +
                 " Versuchen Sie es erneut, sobald dieses Programm beendet ist.");
        return EStartTurn::Failed;
    }
}

namespace {

// Copies the folder's files and folders into target, each file by the file layer's copy, whole or not
// at all (a copy cut short by a full disk is told as a full disk), but for a copy that holds the same
// bytes already, which a start leaves as it is; a copy is compared and written through no symbolic
// link. The line that tells what failed, with the file or folder and the system's reason, or that the
// data folder home was moved away; empty when all is copied.
std::string CopyFolder(const fs::path& source, const fs::path& target, CMadeAtStart& made, const std::string& home) {
    const CDoing copying{"copied the add-in's files to " + target.string(),
                         "die AddIn-Dateien nach " + target.string() + " kopierte"};
    const auto folderFailed = [&copying](const fs::path& folder, const std::string& reason, DWORD code = 0) {
        return FailedStepLine(OwnLackOf(code), copying, [&] {
            return Say("cannot copy the add-in's files to ", "die AddIn-Dateien lassen sich nicht nach ") +
                   folder.string() + Say("", " kopieren") + ": " + reason;
        });
    };
    DWORD code = ERROR_SUCCESS;
    if (std::string why; !made.MakeFolders(target.string(), why, &code))
        return folderFailed(target, FolderReason(made, target.string(), home, why, code), code);
    std::error_code error;
    // The folder listed last: the source, else the last folder met, which the walk goes into next.
    fs::path listed = source;
    for (fs::recursive_directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path copy = target / entry->path().lexically_relative(source);
        if (entry->is_directory(error)) {
            listed = entry->path();
            if (std::string why; !made.MakeFolders(copy.string(), why, &code))
                return folderFailed(copy, FolderReason(made, copy.string(), home, why, code), code);
        } else if (made.Moved()) {
            return MovedAwayLine(home);
        } else if (entry->is_regular_file(error)) {
            // Into the folder held, by a name through its folder there.
            const std::string shipped = entry->path().string();
            std::string failed, where;
            // The account reads its copy whatever the shipped file's mode: the copy gets its owner's read
            // and write, also one an earlier start left without them.
            code = made.MakeFile(
                copy.string(),
                [&](const std::string& name) {
                    const DWORD copied = Win32::SameBytesNative(shipped, name)
                                             ? DWORD(ERROR_SUCCESS)
                                             : Win32::CopyFileNative(shipped, name, false, &failed, false);
                    return copied == ERROR_SUCCESS ? Win32::LetOwnerReadAndWrite(name) : copied;
                },
                &where);
            if (code == ERROR_SUCCESS) continue;
            // The source where it could not be read, else the copy.
            return FailedStepLine(OwnLackOf(code), copying, [&] {
                return failed != shipped
                           ? Say("cannot copy the add-in's file to ", "die AddIn-Datei lässt sich nicht nach ") +
                                 copy.string() + Say("", " kopieren") + ": " + FileReason(code, where, copy.string())
                           : ShippedFileLine(failed, {code, {}});
            });
        }
    }
    // A folder of the installation that cannot be listed is told as such, not as the copies' folder.
    return error ? ShippedFolderLine(listed.string(), error) : std::string();
}

// The folders below the data folder where a start or the add-in writes whole files: the add-in's files,
// the database, the host's and the add-in's settings.
const std::vector<std::string> kSwept = {"AddIns", "Database", "ProgramData", "UserData"};
// Where a save in place keeps the old bytes of a file whose folder refuses this account a new file.
constexpr char kAsideFolder[] = "UserData/Temp";

// Takes away the temporary names that writers killed meanwhile left (Win32::RemoveEndedTempsBelow) in each
// folder of kSwept and below, and in the support package's folder on the desktop (by the first folder of
// its way below the data folder); and puts back what a save written in place that was cut off kept
// aside where the put-back's one rule lets it (Win32::LookAtCopy), each thing under a copy's name told. Each folder is
// reached from the data folder made holds, through no symbolic link, and recorded there as reached; what each holds is
// looked at for strays as the sweep reads it. 0, or the errno value where the sweep ran out of descriptors or memory,
// EINTR where a stop signal ended it.
int TakeAwayEndedWrites(CMadeAtStart& made, Posix::CStrays& strays, const std::string& desktop, std::ostream& errors) {
    // A copy in the aside folder comes by its path; one beside its file by its name.
    const Win32::TSweepCopy told = [&](int, int number, const std::string& file, const std::string& copy,
                                       Win32::ECopyAside what, DWORD why) {
        const std::string folder = number >= 0 ? made.ReachedPath(number) + "/" : std::string();
        TellCopyAside(folder + file, copy.find('/') == std::string::npos ? folder + copy : copy, what, why, errors);
    };
    std::vector<std::string> aside = Win32::AsideCopiesLeft();
    std::vector<std::string> subs = kSwept;
    subs.push_back(desktop.substr(0, desktop.find('/')));
    for (const std::string& sub : subs) {
        // The desktop's folder is looked at for strays with the rest, not by the sweep.
        const bool looked = strays.Active() && sub != subs.back();
        // The sweep numbers each folder by made's numbers, in every callback (told's too); the look for
        // strays keeps its own beside them.
        const int lacked = Win32::RemoveEndedTempsBelow(
            made.Held(), sub,
            [&](const Win32::CIdentity& what, int above, const std::string& name) {
                const int number = made.Reached(what, above, name);
                if (looked) strays.Swept(above, name, number);
                return number;
            },
            -1,
            looked ? Win32::TSweepSeen([&strays](int folder, const char* name) { strays.Seen(folder, name); })
                   : Win32::TSweepSeen(),
            told, &aside);
        if (lacked != 0) return lacked;
    }
    Win32::TellAsideLeft(aside, told);
    return 0;
}

}  // namespace

std::string PrepareHomeFolder(const std::string& home, CMadeAtStart& made, std::ostream& errors,
                              const std::string& note) {
    const std::string absolute = HomeFolderPath(home, errors);
    if (absolute.empty()) return {};
    const fs::path root(absolute);
    const std::string noted = note.empty() ? std::string() : " " + note;
    // What in the data folder is not this account's: the data folder itself and the folders the sweep does
    // not reach are looked at now, those it reaches as the sweep reads them (below).
    Posix::CStrays strays(made.Held());
    const auto lackTold = [&](int lacked) {
        // A look that a stop signal ended tells nothing: the signal's line follows.
        if (lacked != EINTR)
            TellWhyItEnds(OwnLackLine(lacked, "went through the folders below the data folder " + absolute,
                                      "die Ordner unterhalb des Datenordners " + absolute + " durchging"),
                          errors);
        return std::string();
    };
    int lacked = strays.LookAtTheTop(kSwept);
    if (lacked == 0) lacked = strays.LookAtTheRest();
    if (lacked != 0) return lackTold(lacked);
    const std::vector<std::string> folders = StartFolders();
    for (const std::string& sub : folders) {
        DWORD code = ERROR_SUCCESS;
        if (std::string why; !made.MakeFolders((root / sub).string(), why, &code)) {
            // Where root's things keep the account from making it, they are told all together with the
            // one command that mends them, the folders left to the sweep looked at too, as none runs.
            if (code == ERROR_ACCESS_DENIED && strays.Active()) {
                if (const int more = strays.LookAtTheSwept(); more != 0) return lackTold(more);
                if (!TellStrays(strays, made, absolute, errors, true)) return {};
            }
            const std::string folder = (root / sub).string();
            errors << "qmhost: "
                   << FailedStepLine(
                          OwnLackOf(code),
                          {"made or opened the folder " + folder, "den Ordner " + folder + " anlegte oder öffnete"},
                          [&] {
                              return Say("cannot make ", "der Ordner ") + folder +
                                     Say("", " lässt sich nicht anlegen") + ": " +
                                     FolderReason(made, folder, absolute, why, code) + noted;
                          })
                   << '\n';
            return {};
        }
    }
    // A save in place of a file whose folder refuses this account a new file keeps its copy aside in the
    // add-in's temporary folder, which the sweep reaches.
    if (made.Held() >= 0) {
        Win32::SetAsideFolder(made.Held(), kAsideFolder, (root / kAsideFolder).string());
        lacked = TakeAwayEndedWrites(made, strays, folders.back(), errors);
    }
    if (lacked != 0) return lackTold(lacked);
    if (!StillTheDataFolder(made, absolute, errors) || !TellStrays(strays, made, absolute, errors)) return {};
    // Whole or not at all: a file cut short (a full disk) would count as one that points nowhere. An
    // empty one, as an earlier version left on a full disk, is written anew. Looked at and written
    // through no symbolic link: one put under its name since MakeFile looked is refused, not taken for
    // a file.
    const fs::path appIni = root / "ProgramData/Product/Application.ini";
    std::string where;
    const DWORD code = made.MakeFile(
        appIni.string(),
        [](const std::string& name) {
            std::error_code error;
            const fs::file_status status = fs::symlink_status(name, error);
            if (fs::is_symlink(status)) return DWORD(ERROR_NAME_IS_LINK);
            const bool empty = fs::is_regular_file(status) && fs::file_size(name, error) == 0 && !error;
            if (fs::exists(status) && !empty) return DWORD(ERROR_SUCCESS);
            return Win32::StoreFileNative(name, "[Application]\r\nUserDataPath=C:\\UserData\\\r\n", false);
        },
        &where);
    if (code != ERROR_SUCCESS) {
        errors << "qmhost: "
               << FailedStepLine(OwnLackOf(code),
                                 {"set up " + appIni.string(), "die Datei " + appIni.string() + " einrichtete"},
                                 [&] {
                                     return Say("cannot write ", "die Datei ") + appIni.string() +
                                            Say("", " lässt sich nicht schreiben") + ": " +
                                            FileReason(code, where, appIni.string()) + noted;
                                 })
               << '\n';
        return {};
    }
    return root.string();
}

bool InstallAddInData(const std::string& preparedHome, const std::string& addInLibrary, CMadeAtStart& made,
                      std::ostream& errors) {
    for (const CShippedFolder& folder : ShippedFolders()) {
        const fs::path source = fs::path(addInLibrary).parent_path() / folder.beside;
        std::error_code error;
        if (!fs::is_directory(source, error)) continue;
        const fs::path target = fs::path(preparedHome) / folder.target;
        const std::string failed = CopyFolder(source, target, made, preparedHome);
        if (!failed.empty()) {
            // A copy that a stop signal cut short goes untold: the signal's own line follows.
            TellWhyItEnds(failed, errors);
            return false;
        }
    }
    return true;
}

std::string HostLogPath(const std::string& preparedHome) {
    return (fs::path(preparedHome) / "Log/qmhost.log").string();
}

std::string HostProgramPath(const std::string& preparedHome) {
    return (fs::path(preparedHome) / "Bin/qmhost.exe").string();
}

}  // namespace QMHost
