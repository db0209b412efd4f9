#include "platform/win32/Advice.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/SysUtils.h"
#include "platform/win32/Account.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/InPlace.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Ownership.h"

namespace {

bool German() { return UiLanguage == TUiLanguage::German; }

// The folder above the path, as the walk up takes it: "/" stays the last.
std::string Parent(const std::string& path) {
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string("/") : parent;
}

// Whether path is within or a folder below it, both absolute and without "." or ".." parts.
bool Within(const std::string& path, const std::string& within) {
    const std::string top = std::filesystem::path(within).lexically_normal().string();
    const std::string looked = std::filesystem::path(path).lexically_normal().string();
    if (top.empty()) return false;
    if (looked == top) return true;
    const std::string below = top.ends_with('/') ? top : top + "/";
    return looked.starts_with(below);
}

// Words in the language's list form: "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 < words.size() ? ", " : German() ? " und " : " and ") + words[i];
    return list;
}

// What the rights let do, as the sentences name them: "read and write", "das Lesen und Schreiben".
std::string RightsWords(const std::string& rights) {
    std::vector<std::string> words;
    for (const char letter : rights)
        words.push_back(German() ? (letter == 'r'   ? "Lesen"
                                    : letter == 'w' ? "Schreiben"
                                                    : "Durchsuchen")
                                 : (letter == 'r'   ? "read"
                                    : letter == 'w' ? "write"
                                                    : "search"));
    return (German() ? "das " : "") + Listed(words);
}

// The thing as a sentence begins with it, and the German pronoun that stands for it.
struct CThingWords {
    const char *english, *german, *pronoun;
};
CThingWords WordsFor(Win32::EThing thing) {
    switch (thing) {
        case Win32::EThing::Folder:
            return {"The folder", "Der Ordner", "ihn"};
        case Win32::EThing::Device:
            return {"The device", "Das Gerät", "es"};
        case Win32::EThing::File:
            break;
    }
    return {"The file", "Die Datei", "sie"};
}

// "its group" or "the group team", as the take-over names the group the thing goes to.
std::string ItsGroup(const Win32::CAccessLook& look) {
    if (German()) return look.newGroup.empty() ? "seiner Gruppe" : "der Gruppe " + look.newGroup;
    return look.newGroup.empty() ? "its group" : "the group " + look.newGroup;
}

std::string Quoted(const std::string& command) { return Win32::CommandQuoted(command); }

// Whether the things of root's and of an old machine's account's that the mend names stay theirs, given
// the rights of the group that shares the data folder.
bool Shares(const Win32::CStrayMend& mend) {
    return !mend.sharedGroup.empty() && (mend.roots || !mend.foreignOwners.empty());
}

// Whether a folder's mode and group make it a group's shared folder: setgid, writable by its group, and
// the group neither root's nor the login group given (-1: none).
bool GroupsFolder(const struct stat& st, long long login) {
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP) && st.st_gid != 0 &&
           (login < 0 || st.st_gid != gid_t(login));
}

}  // namespace

Win32::CAccessLook Win32::AccountFor(const std::string& nativeFolder) {
    CAccessLook look;
    const uid_t me = ::geteuid();
    look.account = UserName(me);
    const long long login = LoginGroup(me);
    if (login < 0) look.accountGroup = std::to_string(::getegid());
    look.root = me == 0;
    // A thing in a folder of a group this account is in (a group's shared folder) keeps that group.
    struct stat folder {};
    if (::stat(nativeFolder.c_str(), &folder) == 0 && folder.st_gid != 0 &&
        (login < 0 || folder.st_gid != gid_t(login)) && InGroup(folder.st_gid))
        look.newGroup = GroupName(folder.st_gid);
    return look;
}

bool Win32::LookAt(const std::string& nativePath, const std::string& wanted, CAccessLook& look) {
    struct stat st {};
    if (nativePath.empty() || ::lstat(nativePath.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    look = AccountFor(Parent(nativePath));
    look.thing = S_ISDIR(st.st_mode)                          ? EThing::Folder
                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? EThing::Device
                                                              : EThing::File;
    look.path = nativePath;
    const uid_t me = ::geteuid();
    look.owner = UserName(st.st_uid);
    look.own = st.st_uid == me;
    look.ownerRoot = st.st_uid == 0;
    look.group = GroupName(st.st_gid);
    look.inGroup = InGroup(st.st_gid);
    for (const char letter : wanted) {
        const int mode = letter == 'r' ? R_OK : letter == 'w' ? W_OK : X_OK;
        const mode_t ownerBit = letter == 'r' ? S_IRUSR : letter == 'w' ? S_IWUSR : S_IXUSR;
        if ((st.st_mode & ownerBit) == 0) look.ownerLacks += letter;
        // Root passes the permissions (unless it gave up the rights to), but the read-only mark, which
        // the file layer honours for root too.
        if (::faccessat(AT_FDCWD, nativePath.c_str(), mode, AT_EACCESS) != 0 && errno == EACCES) {
            look.lacked += letter;
        } else if (look.root && letter == 'w' && (st.st_mode & ownerBit) == 0) {
            look.lacked += letter;
            look.markOnly = true;
        }
    }
    // A group the account's processes lack: the thing's, where the account is listed in it, else its
    // folder's where that is a group's shared folder.
    if (!look.root && !look.inGroup && st.st_gid != 0 && ListedIn(st.st_gid)) {
        look.wantedGroup = look.group;
        look.listed = true;
    } else if (struct stat folder{}; !look.root && ::stat(Parent(nativePath).c_str(), &folder) == 0 &&
                                     GroupsFolder(folder, LoginGroup(me)) && !InGroup(folder.st_gid)) {
        look.wantedGroup = GroupName(folder.st_gid);
        look.listed = ListedIn(folder.st_gid);
    }
    if (!look.own && !look.ownerRoot && !look.root) {
        if (look.inGroup && st.st_gid != 0) look.shared = look.group;
        for (const unsigned group : GroupsOf(st.st_uid)) {
            if (!look.shared.empty()) break;
            if (group != 0 && InGroup(group)) look.shared = GroupName(group);
        }
    }
    return true;
}

std::string Win32::OwnerAndGroup(const CAccessLook& look) {
    return ShellQuoted(look.account + ":" + (look.newGroup.empty() ? look.accountGroup : look.newGroup));
}

std::string Win32::OwnRightsCommand(const std::string& path, const std::string& rights) {
    return "chmod u+" + rights + " " + ShellQuoted(path);
}

std::string Win32::TakeOverCommand(const CAccessLook& look) {
    const std::string path = ShellQuoted(look.path);
    return std::string("sudo chown ") + (look.thing == EThing::Folder ? "-R " : "") + OwnerAndGroup(look) + " " + path +
           (look.ownerLacks.empty() ? "" : " && " + OwnRightsCommand(look.path, look.ownerLacks));
}

std::string Win32::GroupRightsCommand(const CAccessLook& look) {
    const std::string path = ShellQuoted(look.path);
    return (look.shared == look.group ? "" : "chgrp " + ShellQuoted(look.shared) + " " + path + " && ") + "chmod g+" +
           look.lacked + " " + path;
}

std::string Win32::JoinGroupCommand(const std::string& account, const std::string& group) {
    return "sudo adduser " + ShellQuoted(account) + " " + ShellQuoted(group);
}

std::string Win32::GroupLackAdvice(const std::string& account, const std::string& group, bool listed) {
    if (listed) {
        const std::string newgrp = Quoted("newgrp " + ShellQuoted(group));
        return German() ? " Dieses Konto gehört der Gruppe " + group +
                              " an, dieser Lauf aber nicht, vermutlich weil die Sitzung vor der Aufnahme in die "
                              "Gruppe begonnen hat: Melden Sie sich neu an, oder starten Sie mit " +
                              newgrp + " eine Shell in der Gruppe und darin qmhost."
                        : " This account is in the group " + group +
                              ", but this run is not, most likely as its session began before the account joined the "
                              "group: log in again, or start a shell in the group with " +
                              newgrp + " and run qmhost there.";
    }
    const std::string join = Quoted(JoinGroupCommand(account, group));
    return German() ? " Dieses Konto gehört der Gruppe " + group + " nicht an: Nehmen Sie es mit " + join +
                          " in die Gruppe auf, und melden Sie sich danach neu an."
                    : " This account is not in the group " + group + ": join it with " + join + ", then log in again.";
}

std::string Win32::GroupShareCommand(const std::string& folder, const std::string& group,
                                     const std::vector<std::string>& owners) {
    std::string which;
    for (const std::string& owner : owners) which += (which.empty() ? "" : " -o ") + ("-user " + ShellQuoted(owner));
    if (owners.size() > 1) which = "\\( " + which + " \\)";
    return "sudo find " + ShellQuoted(folder) + " " + which + " ! -type l -exec chgrp " + ShellQuoted(group) +
           " {} + -exec chmod g+rwX {} +";
}

std::string Win32::Advice(const CAccessLook& look) {
    const CThingWords thing = WordsFor(look.thing);
    const bool german = German();
    const bool folder = look.thing == EThing::Folder;
    if (look.own && !look.lacked.empty()) {
        const std::string chmod = Quoted(OwnRightsCommand(look.path, look.lacked));
        return german ? " " + std::string(thing.german) + " gehört diesem Konto: Geben Sie dem Konto mit " + chmod +
                            " seine Rechte daran zurück."
                      : " " + std::string(thing.english) +
                            " is this account's: give the account its rights to it back with " + chmod + ".";
    }
    // Root is no account that another's thing keeps out: it is told nothing but where it gave up the
    // rights that let it past the permissions, or where the owner's read-only mark holds it back.
    if (look.root && !look.own && look.markOnly) {
        const std::string chmod = Quoted(OwnRightsCommand(look.path, "w"));
        if (German())
            return " " + std::string(thing.german) + " ist schreibgeschützt und gehört dem Konto " + look.owner +
                   " und der Gruppe " + look.group + ": Soll " + thing.pronoun +
                   " überschrieben werden, heben Sie den Schreibschutz mit " + chmod + " auf.";
        return " " + std::string(thing.english) + " is read-only and belongs to the account " + look.owner +
               " and the group " + look.group + ": where it is to be written over, lift the mark with " + chmod + ".";
    }
    if (look.root && !look.own && look.lacked.empty()) return {};
    // Where the account's processes lack a group it needs here, the group is the mend: nothing is taken
    // from a colleague or out of the shared group.
    if (!look.wantedGroup.empty() && (!look.lacked.empty() || (look.own && !look.inGroup))) {
        std::string whose =
            look.own
                ? (german ? " " + std::string(thing.german) + " gehört diesem Konto und der Gruppe " + look.group + "."
                          : " " + std::string(thing.english) + " is this account's, in the group " + look.group + ".")
                : (german ? " " + std::string(thing.german) + " gehört dem Konto " + look.owner + " und der Gruppe " +
                                look.group + "."
                          : " " + std::string(thing.english) + " belongs to the account " + look.owner +
                                " and the group " + look.group + ".");
        if (look.wantedGroup != look.group)
            whose += german ? " Der Ordner darüber gehört der Gruppe " + look.wantedGroup + ", die ihn gemeinsam nutzt."
                            : " The folder it lies in is shared by the group " + look.wantedGroup + ".";
        return whose + GroupLackAdvice(look.account, look.wantedGroup, look.listed);
    }
    if (look.own) {
        if (look.inGroup) return {};
        const std::string chown =
            Quoted(std::string("chown ") + (folder ? "-R " : "") + OwnerAndGroup(look) + " " + ShellQuoted(look.path));
        if (german)
            return " " + std::string(thing.german) + " gehört diesem Konto, aber der Gruppe " + look.group +
                   ", der dieses Konto nicht angehört: Übergeben Sie " + thing.pronoun + " mit " + chown + " " +
                   (look.newGroup.empty() ? "der Gruppe dieses Kontos" : "der Gruppe " + look.newGroup) + ".";
        return " " + std::string(thing.english) + " is this account's, but in the group " + look.group +
               ", which this account is not in: give it " +
               (look.newGroup.empty() ? "this account's group" : "the group " + look.newGroup) + " with " + chown + ".";
    }
    if (!look.shared.empty()) {
        const std::string whose = german ? " " + std::string(thing.german) + " gehört dem Konto " + look.owner +
                                               ", das mit diesem Konto die Gruppe " + look.shared + " teilt"
                                         : " " + std::string(thing.english) + " belongs to the account " + look.owner +
                                               ", who shares the group " + look.shared + " with this account";
        if (look.lacked.empty()) return whose + ".";
        const std::string chmod = Quoted(GroupRightsCommand(look));
        return whose + (german ? ": " + look.owner + " kann der Gruppe mit " + chmod + " " + RightsWords(look.lacked) +
                                     " erlauben."
                               : ": " + look.owner + " can let the group " + RightsWords(look.lacked) + " it with " +
                                     chmod + ".");
    }
    const std::string chown = Quoted(TakeOverCommand(look));
    if (german)
        return " " + std::string(thing.german) + " gehört dem Konto " + look.owner + " und der Gruppe " + look.group +
               ": Übergeben Sie " + thing.pronoun + (folder ? " samt Inhalt" : "") + " mit " + chown +
               " diesem Konto und " + ItsGroup(look) + ".";
    return " " + std::string(thing.english) + " belongs to the account " + look.owner + " and the group " + look.group +
           ": give it " + (folder ? "and all in it " : "") + "to this account and " + ItsGroup(look) + " with " +
           chown + ".";
}

std::string Win32::DeviceAdvice(const CDeviceLook& look) {
    const bool german = German();
    if (look.own) {
        CAccessLook own;
        own.thing = EThing::Device;
        own.path = look.path;
        own.own = true;
        own.lacked = "rw";
        return Advice(own).substr(1);
    }
    if (look.groupMay) {
        const std::string join = Quoted(JoinGroupCommand(look.account, look.group));
        return german
                   ? "Die Gruppe " + look.group + " darf das Gerät öffnen: Nehmen Sie dieses Konto mit " + join +
                         " in die Gruppe auf, und melden Sie sich danach neu an."
                   : "The group " + look.group + " may open the device: join it with " + join + ", then log in again.";
    }
    std::string line = look.ownerMay
                           ? (german ? "Öffnen darf das Gerät nur sein Eigentümer " + look.owner + "."
                                     : "Only its owner " + look.owner + " may open the device.")
                           : (german ? "Die Zugriffsrechte des Geräts erlauben nur root das Lesen und Schreiben."
                                     : "Its permissions let only root read and write the device.");
    const std::string path = ShellQuoted(look.path);
    if (look.giveTo.empty()) {
        CAccessLook taken;
        taken.thing = EThing::Device;
        taken.path = look.path;
        taken.account = look.account;
        const std::string chown = Quoted(TakeOverCommand(taken));
        return line + (german ? " Übergeben Sie es mit " + chown + " diesem Konto und seiner Gruppe."
                              : " Give it to this account and its group with " + chown + ".");
    }
    const std::string give =
        Quoted((look.giveTo == look.group ? "" : "sudo chgrp " + ShellQuoted(look.giveTo) + " " + path + " && ") +
               "sudo chmod g+rw " + path);
    const std::string join = Quoted(JoinGroupCommand(look.account, look.giveTo));
    if (german)
        return line + " Erlauben Sie der Gruppe " + look.giveTo + " mit " + give + ", das Gerät zu öffnen" +
               (look.inGiveTo ? "."
                              : ", nehmen Sie dieses Konto mit " + join +
                                    " in die Gruppe auf, und melden Sie sich danach neu an.");
    return line + " Let the group " + look.giveTo + " open it with " + give +
           (look.inGiveTo ? "." : ", and join the group with " + join + ", then log in again.");
}

std::string Win32::StrayMendCommand(const CStrayMend& mend) {
    const std::string sudo = mend.roots || !mend.foreignOwners.empty() ? "sudo " : "";
    const std::string folder = ShellQuoted(mend.folder), to = OwnerAndGroup(mend.account);
    // In a group's shared folder root's things, and an old machine's account's, keep their owner and get the
    // group's rights.
    const bool share = Shares(mend);
    std::vector<std::string> owners;
    if (mend.roots) owners.push_back("root");
    owners.insert(owners.end(), mend.foreignOwners.begin(), mend.foreignOwners.end());
    const std::string shared = share ? GroupShareCommand(mend.folder, mend.sharedGroup, owners) : std::string();
    if (share && mend.foreignGroups.empty()) return shared;
    if (!mend.others && !share) return sudo + "chown -R " + to + " " + folder;
    // Root's things and an old machine's account's (where no group shares them), and the account's own in
    // the groups named: nothing of a colleague's, nor the data folder itself where it is none of them.
    std::vector<std::string> parts;
    if (!share)
        for (const std::string& owner : owners) parts.push_back("-user " + ShellQuoted(owner));
    if (!mend.foreignGroups.empty()) {
        std::string groups;
        for (const std::string& group : mend.foreignGroups)
            groups += (groups.empty() ? "" : " -o ") + std::string("-group ") + ShellQuoted(group);
        parts.push_back("-user " + ShellQuoted(mend.account.account) + " " +
                        (mend.foreignGroups.size() > 1 ? "\\( " + groups + " \\)" : groups));
    }
    std::string which;
    for (const std::string& part : parts) which += (which.empty() ? "" : " -o ") + part;
    if (parts.size() > 1) which = "\\( " + which + " \\)";
    const std::string depth = mend.topIncluded ? "" : "-mindepth 1 ";
    const std::string find =
        (share ? "" : sudo) + "find " + folder + " " + depth + which + " -exec chown -h " + to + " {} +";
    return share ? shared + " && " + find : find;
}

std::string Win32::StrayMendAdvice(const CStrayMend& mend) {
    const std::string command = Quoted(StrayMendCommand(mend));
    const bool one = mend.count == 1;
    const std::string them = one ? (mend.oneFolder ? "ihn" : "sie") : "sie alle";
    // In a group's shared folder root's things stay root's: the group is let use them.
    if (Shares(mend))
        return German()
                   ? "Geben Sie " + them + " mit " + command + " der Gruppe " + mend.sharedGroup + " frei"
                   : "Let the group " + mend.sharedGroup + " use " + (one ? "it" : "them all") + " with " + command;
    return German() ? "Übergeben Sie " + them + " mit " + command + " diesem Konto und " + ItsGroup(mend.account)
                    : std::string("Give ") + (one ? "it" : "them all") + " to this account and " +
                          ItsGroup(mend.account) + " with " + command;
}

namespace {

// A folder that keeps this account from making the folders on a path: the nearest folder above the
// path that exists (past what is missing, and past what a folder above that may not be searched keeps
// out of sight), which this account may not write in or search; the folder missing below it on the way.
struct CInTheWay {
    std::string folder, missing;
    std::string lacked;  // "w", "x" or "wx", as chmod names them; empty where nothing is in the way
};

CInTheWay FindInTheWay(const std::string& nativePath, const std::string& within) {
    CInTheWay found;
    std::string folder = Parent(nativePath), below = nativePath;
    struct stat st {};
    while (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT && errno != ENOTDIR && errno != EACCES) return {};
        const std::string parent = Parent(folder);
        if (parent == folder) return {};
        below = folder;
        folder = parent;
    }
    if (!Within(folder, within)) return {};
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0) found.lacked += 'w';
    if (::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0) found.lacked += 'x';
    if (found.lacked.empty()) return {};
    found.folder = folder;
    found.missing = below;
    return found;
}

// That this account may not make anything in the folder, and the advice for it.
std::string InTheFolder(const std::string& folder) {
    Win32::CAccessLook look;
    if (!Win32::LookAt(folder, "wx", look)) return {};
    const std::string advice = Win32::Advice(look);
    if (advice.empty()) return {};
    return (German() ? " Dieses Konto darf im Ordner " + folder + " nichts anlegen."
                     : " This account may not make anything in the folder " + folder + ".") +
           advice;
}

// That this account may make nothing in the folder of a file it may write, nor in the aside folder that keeps
// the old bytes of a save in place (SetAsideFolder), and the advice for the aside folder (the account's own
// temporary folder, where the folder of the file may be closed on purpose); InTheFolder where the aside
// folder lets the account in, or there is none.
std::string InTheFolders(const std::string& folder) {
    const std::string aside = Win32::AsideFolderPath();
    Win32::CAccessLook look;
    if (aside.empty() || aside == folder || !Win32::LookAt(folder, "wx", look) || look.lacked.empty() ||
        !Win32::LookAt(aside, "wx", look) || look.lacked.empty())
        return InTheFolder(folder);
    const std::string advice = Win32::Advice(look);
    return (German()
                ? " Dieses Konto darf weder im Ordner " + folder + " etwas anlegen noch im Ordner " + aside +
                      ", in dem sonst die bisherige Fassung der Datei aufbewahrt wird, bis die neue gespeichert ist."
                : " This account may not make anything in the folder " + folder + ", nor in the folder " + aside +
                      ", which otherwise keeps the file's earlier content until the new content is saved.") +
           advice;
}

}  // namespace

UnicodeString Win32::FolderInTheWayNote(const std::string& nativeFolder, const std::string& within) {
    const CInTheWay way = FindInTheWay(nativeFolder, within);
    return way.lacked.empty() ? UnicodeString() : UnicodeString::FromUtf8(InTheFolder(way.folder));
}

UnicodeString Win32::OwnerNote(const std::string& nativePath, DWORD code, const std::string& wanted,
                               const std::string& within) {
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_OWNER_NOT_KEPT) || nativePath.empty()) return {};
    // The file, where its permissions kept the account out or its owner and group could not be kept.
    CAccessLook look;
    const bool file = LookAt(nativePath, wanted, look) && look.thing == EThing::File;
    if (file && (!look.lacked.empty() || code != ERROR_ACCESS_DENIED)) return UnicodeString::FromUtf8(Advice(look));
    // Nothing keeps the account from the file, or there is none: the folder it is to be made in may, and
    // for a file there, the aside folder its save in place needs too.
    const bool written = file && look.lacked.empty();
    const std::string folder = Parent(nativePath);
    if (code != ERROR_ACCESS_DENIED || within.empty() || !Within(folder, within)) return {};
    return UnicodeString::FromUtf8(written ? InTheFolders(folder) : InTheFolder(folder));
}

std::string Win32::FileSizeLimitNote() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return {};
    const std::string kib = std::to_string(limit.rlim_cur / 1024);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= limit.rlim_cur)
        return German() ? " Dieser Prozess darf keine Datei über " + kib +
                              " KiB hinaus schreiben (ulimit -f), und die Shell, die ihn gestartet hat, kann die "
                              "Grenze nicht erhöhen (ihre harte Grenze ist ebenso niedrig). Starten Sie das Programm "
                              "deshalb aus einer Shell mit einer höheren Grenze."
                        : " This process may write no file beyond " + kib +
                              " KiB (ulimit -f), and the shell that started it cannot raise the limit, as its hard "
                              "limit is no higher, so start the program from a shell with a higher limit.";
    return German() ? " Dieser Prozess darf keine Datei über " + kib +
                          " KiB hinaus schreiben (ulimit -f). Erhöhen Sie die Grenze in der Shell, die das Programm "
                          "startet, etwa mit " +
                          CommandQuoted("ulimit -f unlimited") + ", und starten Sie es erneut."
                    : " This process may write no file beyond " + kib +
                          " KiB (ulimit -f): raise the limit in the shell that starts the program, e.g. with " +
                          CommandQuoted("ulimit -f unlimited") + ", and start it again.";
}

std::string Win32::KeptSaveNote(const std::string& nativePath) {
    const std::string kept = KeptSaveOf(nativePath);
    if (kept.empty())
        return German() ? " Der gespeicherte Inhalt ließ sich nicht aufbewahren."
                        : " The content saved could not be kept.";
    return German() ? " Der gespeicherte Inhalt liegt in " + kept + "." : " The content saved is kept in " + kept + ".";
}

UnicodeString Win32::FileFailureReason(const UnicodeString& windowsPath, DWORD code, const std::string& wanted) {
    if (code == ERROR_FILE_TOO_LARGE) return SystemErrorText(code) + UnicodeString::FromUtf8(FileSizeLimitNote());
    const std::string native = NativePath(windowsPath), data = DriveFolder(u'C');
    if (code == ERROR_SAVE_NAME_REPLACED) return SystemErrorText(code) + UnicodeString::FromUtf8(KeptSaveNote(native));
    if (code != ERROR_PATH_NOT_FOUND) return SystemErrorText(code) + OwnerNote(native, code, wanted, data);
    const CInTheWay way = native.empty() || data.empty() ? CInTheWay() : FindInTheWay(native, data);
    const std::string note = way.lacked.empty() ? std::string() : InTheFolder(way.folder);
    if (note.empty()) return SystemErrorText(code);
    return UnicodeString::FromUtf8(German() ? "Der Ordner " + way.missing + " fehlt und lässt sich nicht anlegen: "
                                            : "The folder " + way.missing + " is missing and cannot be made: ") +
           SystemErrorText(ERROR_ACCESS_DENIED) + UnicodeString::FromUtf8(note);
}

UnicodeString Win32::InstalledFileNote(const std::string& nativePath, DWORD code) {
    const std::string again = German() ? " Installieren Sie das AddIn erneut." : " Install the add-in again.";
    CAccessLook look;
    if (code != ERROR_ACCESS_DENIED || !LookAt(nativePath, "r", look) || look.thing != EThing::File || look.own ||
        look.root || look.lacked.empty()) {
        const UnicodeString owner = OwnerNote(nativePath, code, "r");
        return owner.IsEmpty() ? UnicodeString::FromUtf8(again) : owner;
    }
    const std::string chmod = Quoted("sudo chmod a+r " + ShellQuoted(nativePath));
    return UnicodeString::FromUtf8(
        German() ? " Die Datei gehört dem Konto " + look.owner + " und der Gruppe " + look.group +
                       " und ist Teil der Installation, die jedes Konto lesen muss: Geben Sie sie mit " + chmod +
                       " allen Konten zum Lesen frei, oder installieren Sie das AddIn erneut."
                 : " The file belongs to the account " + look.owner + " and the group " + look.group +
                       " and is part of the installation, which every account must read: let every account read "
                       "it with " +
                       chmod + ", or install the add-in again.");
}

namespace {

// Whether a thing of root's lies below the folder (the folder itself not counted), no link followed; the
// walk stops at the first.
bool HoldsRoots(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator
             entry(folder, std::filesystem::directory_options::skip_permission_denied, error),
         end;
         !error && entry != end; entry.increment(error)) {
        struct stat st {};
        if (::lstat(entry->path().c_str(), &st) == 0 && st.st_uid == 0) return true;
    }
    return false;
}

}  // namespace

std::string Win32::RootRunRefusal(const std::string& home, const COwned& there) {
    // A file (a pipe, a device) where a folder must be holds nothing that could be made there: the make
    // that follows tells what stands there, whoever it belongs to.
    if (there.path.empty() || !S_ISDIR(mode_t(there.mode))) return {};
    const bool made = there.path != home;
    struct stat st {};
    st.st_mode = mode_t(there.mode);
    st.st_gid = gid_t(there.group);
    const bool shared = there.group > 0 && GroupsFolder(st, -1);
    if (there.owner <= 0 && !shared) return {};
    const bool german = German();
    if (!shared) {
        const std::string account = UserName(unsigned(there.owner));
        // sudo takes a user number without a name as "#N".
        const std::string user = account == std::to_string(there.owner) ? "#" + account : account;
        const std::string sudo = Quoted("sudo -u " + ShellQuoted(user));
        return german ? (made ? "der Datenordner " + home + " würde in " + there.path + " angelegt, der dem Konto " +
                                    account + " gehört"
                              : "der Datenordner " + home + " gehört dem Konto " + account) +
                            ", und qmhost läuft als root: Was qmhost dort anlegte oder änderte, gehörte root, und "
                            "qmhost könnte es bei späteren Starts unter dem Konto " +
                            account + " nicht mehr ändern. Starten Sie qmhost unter diesem Konto, mit " + sudo +
                            " davor, oder geben Sie mit --home einen Datenordner an, der root gehört."
                      : (made ? "the data folder " + home + " would be made in " + there.path + ", which belongs"
                              : "the data folder " + home + " belongs") +
                            " to the account " + account +
                            ", and qmhost runs as root: what it made or changed there would be root's, and qmhost "
                            "could not change it in that account's later starts. Run qmhost as that account, with " +
                            sudo + " before it, or name a data folder of root's own with --home.";
    }
    const std::string group = GroupName(unsigned(there.group));
    const std::string member = MemberOf(unsigned(there.group));
    const std::string sudo =
        Quoted("sudo -u " + (member.empty() ? std::string(german ? "KONTO" : "ACCOUNT") : ShellQuoted(member)));
    const std::string which =
        member.empty() ? (german ? " (KONTO ist ein Konto der Gruppe)" : " (ACCOUNT being an account of the group)")
                       : std::string();
    // What runs as root before this one left there: the group's rights to it given back.
    const std::string mend = !made && HoldsRoots(home) ? Quoted(GroupShareCommand(home, group)) : std::string();
    if (german)
        return (made ? "der Datenordner " + home + " würde in " + there.path + " angelegt, den"
                     : "der Datenordner " + home + " ist ein Ordner, den") +
               " die Gruppe " + group +
               " gemeinsam nutzt, und qmhost läuft als root: Was qmhost dort anlegte oder änderte, gehörte root, und "
               "die Gruppe könnte es nicht mehr ändern. Starten Sie qmhost unter einem Konto der Gruppe, mit " +
               sudo + " davor" + which + "." +
               (mend.empty() ? ""
                             : " Was frühere Läufe als root dort hinterlassen haben, geben Sie der Gruppe mit " + mend +
                                   " zurück.");
    return (made ? "the data folder " + home + " would be made in " + there.path + ", which"
                 : "the data folder " + home + " is a folder that") +
           " the group " + group +
           " shares, and qmhost runs as root: what it made or changed there would be root's, and the group could "
           "not change it. Run qmhost as an account of the group, with " +
           sudo + " before it" + which + "." +
           (mend.empty() ? "" : " Give the group back what earlier runs as root left there with " + mend + ".");
}
