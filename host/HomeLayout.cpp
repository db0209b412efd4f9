#include "host/HomeLayout.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "host/HostWords.h"
#include "host/OwnLack.h"
#include "instrument/KS6_CacheNames.h"
#include "platform/posix/FolderTurn.h"
#include "platform/win32/Advice.h"
#include "platform/win32/Environment.h"

namespace QMHost {

namespace fs = std::filesystem;

// The data folder's layout below it, in one place: the folders a start makes, the folders the add-in
// makes below UserData as it starts (by their Windows paths: BTL_Folders, the instrument's cache
// folder), and the files the start and the add-in write by their names. The folders come before the
// names in them.
std::vector<std::string> StartFolders() {
    // The user's desktop on drive C: (C:\users\<login>\Desktop), where the about box leaves its
    // support package.
    std::string desktop = Win32::UserProfileFolder().ToUtf8().substr(3) + "\\Desktop";
    std::replace(desktop.begin(), desktop.end(), '\\', '/');
    // The add-in derives its folders from the program's place: Application.ini in
    // <root>\ProgramData\Product\, the user data in the folder that file names.
    return {"Bin", "AddIns", "Database", "Log", "ProgramData/Product", "UserData", desktop};
}
namespace {

// The database (DatabasePath) and the folders the add-in's files are copied into (InstallAddInData).
constexpr const char* kDatabaseFile = "Database/qmhost.db";
constexpr const char* kCopiedInto[] = {"AddIns/Data", "AddIns/Docs", "ProgramData/IDS"};
constexpr const char* kAddInFolders[] = {"UserData/Ini", "UserData/FormIni", "UserData/Log", "UserData/Temp"};
constexpr const char* kLayoutFiles[] = {
    "ProgramData/Product/Application.ini", "Log/qmhost.log",
    "UserData/Ini/ks6addin.ini",  // AddInSettingsPath
    "UserData/Log/ks6addin.log",  // the traffic log
};
// The download cache's folder in UserData/Temp and its files (the pair, the new files of a
// replacement, its commit name, its lock), by the names the add-in writes them under.
std::string CacheName(const char* file = nullptr) {
    const std::string folder = std::string("UserData/Temp/") + KS6::CacheNames::kFolder;
    return file ? folder + "/" + file : folder;
}
// The names the looks for symbolic links look at: the add-in's folders and the files. The folders the
// start makes it reaches through no link as it makes them, and the last look holds them to what it
// reached (Posix::CMadeFiles::ChangedBelow).
std::vector<Posix::CMadeFiles::CBelow> LayoutNames() {
    std::vector<Posix::CMadeFiles::CBelow> names;
    for (const char* folder : kAddInFolders) names.push_back({folder, true});
    names.push_back({CacheName(), true});
    for (const char* file : kLayoutFiles) names.push_back({file, false});
    for (const char* file : KS6::CacheNames::kFiles) names.push_back({CacheName(file), false});
    return names;
}

// Whether no symbolic link stands under a name of the layout below the data folder that made holds, or
// on the way to one (Posix::CMadeFiles::LinkAmong); where one does, tells which and what to do
// instead: as found at the start's first look, or as put there while the start ran (meanwhile).
bool NoLinkAmongTheLayout(const CMadeAtStart& made, std::ostream& errors, bool meanwhile) {
    std::vector<Posix::CMadeFiles::CBelow> names = LayoutNames();
    // At the last look also every file the start wrote (Application.ini, the log, the add-in's copies),
    // which the add-in then reads by its path.
    if (meanwhile) names.insert(names.end(), made.Written().begin(), made.Written().end());
    const Posix::CMadeFiles::CLink link = made.LinkAmong(names);
    if (link.path.empty()) return true;
    const std::string line = FailedStepLine(link.error, {"looked at " + link.path, link.path + " prüfte"}, [&] {
        if (!meanwhile)
            return (link.folder ? Say("cannot use the folder ", "der Ordner ")
                                : Say("cannot use the file ", "die Datei ")) +
                   link.path + Say("", " lässt sich nicht verwenden") + ": " +
                   FileReason(link.folder ? ERROR_LINK_NOT_FOLDER : ERROR_NAME_IS_LINK);
        return Say("a symbolic link was put under the name " + link.path +
                       " while qmhost set up the data folder, so qmhost stopped and made nothing where the link "
                       "leads; put the " +
                       (link.folder ? "folder" : "file") + " itself there",
                   "unter dem Namen " + link.path +
                       " wurde eine symbolische Verknüpfung angelegt, während qmhost den Datenordner einrichtete; "
                       "qmhost hat deshalb abgebrochen und dort, wohin die Verknüpfung führt, nichts angelegt. Legen "
                       "Sie dort " +
                       (link.folder ? "den Ordner selbst an" : "die Datei selbst ab")) +
               OrAnotherDataFolder();
    });
    // A link found at the first look is told as any refused file; a lack, or a link put there meanwhile,
    // where no stop signal waits.
    if (link.error == 0 && !meanwhile)
        errors << "qmhost: " << line << '\n';
    else
        TellWhyItEnds(line, errors);
    return false;
}

}  // namespace

bool UsedBelowTheDataFolder(const std::string& path) {
    if (path.empty()) return true;
    // The name itself, or a folder on the way to it.
    const auto onTheWay = [&path](const std::string& name) { return name == path || name.starts_with(path + "/"); };
    std::vector<std::string> names = StartFolders();
    for (const Posix::CMadeFiles::CBelow& below : LayoutNames()) names.push_back(below.path);
    for (const char* beside : {"", "-journal", "-wal", "-shm"}) names.push_back(std::string(kDatabaseFile) + beside);
    if (std::any_of(names.begin(), names.end(), onTheWay)) return true;
    return std::any_of(std::begin(kCopiedInto), std::end(kCopiedInto), [&](const char* folder) {
        return onTheWay(folder) || path.starts_with(std::string(folder) + "/");
    });
}

std::string MovedAwayLine(const std::string& home) {
    return Say("the data folder " + home +
                   " was moved away, replaced or removed while qmhost set it up, so qmhost stopped; start it again.",
               "der Datenordner " + home +
                   " wurde verschoben, ersetzt oder entfernt, während qmhost ihn einrichtete; qmhost hat deshalb "
                   "abgebrochen. Starten Sie qmhost erneut.");
}

bool StillTheDataFolder(const CMadeAtStart& made, const std::string& home, std::ostream& errors) {
    if (!made.Moved()) return true;
    TellWhyItEnds(MovedAwayLine(home), errors);
    return false;
}

bool NoLinkInTheLayout(const CMadeAtStart& made, std::ostream& errors) {
    return NoLinkAmongTheLayout(made, errors, false);
}

namespace {

// The line that tells that this account may no longer search a folder that the start or the add-in
// uses, with whose it is and what gives the account back what it may not do there (Win32::Advice).
std::string NoLongerSearched(const std::string& folder) {
    Win32::CAccessLook look;
    const std::string mend = Win32::LookAt(folder, "rwx", look) ? Win32::Advice(look) : std::string();
    return Say("this account may no longer search the folder " + folder +
                   ", which qmhost uses: its permissions were changed while qmhost set up the data folder, so qmhost "
                   "stopped.",
               "dieses Konto darf den Ordner " + folder +
                   ", den qmhost verwendet, nicht mehr durchsuchen: Die Rechte des Ordners wurden geändert, während "
                   "qmhost den Datenordner einrichtete; qmhost hat deshalb abgebrochen.") +
           mend + Say(" Then start qmhost again.", " Starten Sie qmhost danach erneut.");
}

// The line that tells how a folder below the data folder changed while the start ran, as the last look
// found it (not for a look that lacked the process's own means).
std::string ChangedLine(const Posix::CMadeFiles::CChanged& changed) {
    if (changed.shut) return NoLongerSearched(changed.path);
    if (changed.link)
        return Say("the folder " + changed.path +
                       " was exchanged for a symbolic link while qmhost set up the data folder, so qmhost stopped and "
                       "made nothing where the link leads; put the folder itself there again",
                   "der Ordner " + changed.path +
                       " wurde durch eine symbolische Verknüpfung ersetzt, während qmhost den Datenordner einrichtete; "
                       "qmhost hat deshalb abgebrochen und dort, wohin die Verknüpfung führt, nichts angelegt. Legen "
                       "Sie dort wieder den Ordner selbst an") +
               OrAnotherDataFolder();
    return Say("the folder " + changed.path +
                   " was moved away, replaced or removed while qmhost set up the data folder, so qmhost stopped; "
                   "start it again.",
               "der Ordner " + changed.path +
                   " wurde verschoben, ersetzt oder entfernt, während qmhost den Datenordner einrichtete; qmhost "
                   "hat deshalb abgebrochen. Starten Sie qmhost erneut.");
}

}  // namespace

bool StillAsSetUp(const CMadeAtStart& made, const std::string& home, std::ostream& errors) {
    if (!StillTheDataFolder(made, home, errors)) return false;
    // What the start and the add-in use must stay; any other folder may go meanwhile (a user's, another
    // program's), but not be replaced.
    std::vector<std::string> kept = StartFolders();
    kept.insert(kept.end(), std::begin(kAddInFolders), std::end(kAddInFolders));
    kept.push_back(CacheName());
    for (const Posix::CMadeFiles::CBelow& file : made.Written())
        kept.push_back(fs::path(file.path).parent_path().string());
    const Posix::CMadeFiles::CChanged changed = made.ChangedBelow(kept);
    if (changed.stopped) return false;  // the signal's line tells it
    if (changed.path.empty()) return NoLinkAmongTheLayout(made, errors, true);
    TellWhyItEnds(FailedStepLine(changed.error,
                                 {"looked at the folder " + changed.path + " again",
                                  "den Ordner " + changed.path + " erneut prüfte"},
                                 [&] { return ChangedLine(changed); }),
                  errors);
    return false;
}

}  // namespace QMHost
