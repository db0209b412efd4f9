// What this account can do about a file, a folder or a device it is kept from, in one place and in one
// wording per language: whose it is, and the one command that mends it. The account's own thing gets
// its rights back ("chmod u+rw F"), or its group back where it lies in a group the account is not in
// ("chown me: F"); another account's, where the two share a group, gets what its owner can give that
// group ("chmod g+w F"), so that nobody takes a colleague's file; any other is taken over, owner and
// group, with what its owner's own bits lack ("sudo chown me: F && chmod u+w F", "sudo chown -R me: D"
// for a folder and all in it); a device gets a group that may open it ("sudo adduser me dialout"). An
// account whose processes lack the group a shared folder needs is told to log in again or "newgrp team"
// ("sudo adduser me team" first where it is not in it); a file of the installation is let read by all
// ("sudo chmod a+r F"); root in a group's shared folder is told how to run instead ("sudo -u anna"). Every
// line of the add-in and of qmhost that advises such a command takes it here. The account is named by
// its name (by its number, "1234:1234", where the password database has none), never as $USER.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

namespace Win32 {

enum class EThing { File, Folder, Device };

// What a look at a file or a folder found (LookAt), from this account's side; a test may make one up.
struct CAccessLook {
    EThing thing = EThing::File;
    std::string path;          // the native path, as a command names it
    std::string account;       // this account: its name, or its number where the password database has none
    std::string accountGroup;  // its login group's number where it has no name, for "1234:1234"; else empty
    bool root = false;         // this account is root
    std::string owner;         // the owner's name (its number where it has none)
    bool own = false;          // the owner is this account
    bool ownerRoot = false;    // the owner is root
    std::string group;         // the thing's group by name
    bool inGroup = false;      // this account is in the thing's group
    // Of another account's thing (not root's): a group that its owner and this account share, the
    // thing's own group first; empty where they share none.
    std::string shared;
    // The group a thing of the account's own, or one taken over, is to have: empty for the account's
    // login group ("me:"), else the group of the folder it lies in, where this account is in it and it
    // is neither root's group nor the login group.
    std::string newGroup;
    std::string lacked;      // of the access wanted, what this account may not do there ("r", "w", "x")
    std::string ownerLacks;  // of the access wanted, what the owner's own permission bits grant not
    bool markOnly = false;   // for root: nothing but the read-only mark (the owner's write bit off) keeps it out
    // A group this account needs here that its processes lack: the thing's group where the account is
    // listed in it, else the group of the folder it lies in where that is a group's shared folder (setgid,
    // group-writable, neither root's group nor the account's login group); and whether the account is
    // listed in it (then a new login or newgrp gives it the group, else the group must take it in first).
    std::string wantedGroup;
    bool listed = false;
};

// This account as a command names it (account, accountGroup, root), and the group a thing made or taken
// over in the folder at the native path is to have (newGroup).
CAccessLook AccountFor(const std::string& nativeFolder);

// Looks at what stands under the native path, no symbolic link followed (a link is looked at as no
// thing: false), for the access wanted ("r", "w", "x" in chmod's order): what this account may not do
// there (faccessat with AT_EACCESS; for root also the write that the owner's bits grant not, the
// read-only mark that the file layer honours for root too). False where nothing can be looked at.
bool LookAt(const std::string& nativePath, const std::string& wanted, CAccessLook& look);

// The advice for what the look found, in the language of the user interface, beginning with a blank:
// - the account's own thing that it lacks rights on: that it is its own, and "chmod u+…";
// - the account's own thing in a group it is not in: which group, and "chown me: …" (a folder "-R");
// - another account's that shares a group with this account: whose it is, the group, and what its owner
//   can give the group ("chmod g+w F", "chgrp team F && chmod g+w F"); where this account lacks nothing
//   there, whose it is alone;
// - any other account's, root's among them: whose it is and its group, and the take-over ("sudo chown
//   me: F", "sudo chown -R me: D", with "&& chmod u+w F" where the owner's own bits lack what is wanted);
// Empty where nothing is to be told: for the account's own thing that it may use, and for root on
// another account's thing that nothing but the read-only mark keeps it from (root is kept out by no
// permission, unless it gave up the rights that let it past them).
std::string Advice(const CAccessLook& look);

// The commands themselves, each word quoted as a shell takes it (ShellQuoted), unquoted as a whole.
// "me:" or "me:team" (OwnerAndGroup), for chown.
std::string OwnerAndGroup(const CAccessLook& look);
// "chmod u+rw F".
std::string OwnRightsCommand(const std::string& path, const std::string& rights);
// "sudo chown me: F" for a file, "sudo chown -R me: D" for a folder and all in it, each with
// "&& chmod u+… F" where the owner's own bits lack what is wanted.
std::string TakeOverCommand(const CAccessLook& look);
// "chmod g+w F", or "chgrp team F && chmod g+w F" where the shared group is not the thing's.
std::string GroupRightsCommand(const CAccessLook& look);
// "sudo adduser me dialout".
std::string JoinGroupCommand(const std::string& account, const std::string& group);

// What an account whose processes lack the group (listed: it is in the group, but logged in before it
// was added) does, in the language of the user interface, beginning with a blank: log in again or
// "newgrp team"; where it is not in the group, "sudo adduser me team", then log in again. Never a
// chown or chgrp: the shared folder's things stay its colleagues' and the group's.
std::string GroupLackAdvice(const std::string& account, const std::string& group, bool listed);

// "sudo find D -user root ! -type l -exec chgrp team {} + -exec chmod g+rwX {} +": gives the group of a
// shared data folder its rights to root's things there, each kept root's, nothing of anybody else's touched.
// With owners besides root ("\( -user root -o -user 4711 \)"), theirs too.
std::string GroupShareCommand(const std::string& folder, const std::string& group,
                              const std::vector<std::string>& owners = {"root"});

// Where a file of the installation (a shipped file, the add-in's library) keeps this account from
// reading it: whose it is and "sudo chmod a+r F" (or installing again), as every account reads the
// installation and none takes it over; the account's own installation gets its own advice (OwnerNote).
// In the language of the user interface, beginning with a blank; " Install the add-in again." where
// nothing is found.
UnicodeString InstalledFileNote(const std::string& nativePath, DWORD code);

// Where qmhost runs as root: the line (without "qmhost: ") that refuses the data folder home, or where
// it is missing the nearest folder above it that exists (there), as what the run made there would be
// root's: another account's folder, with "sudo -u that-account" before qmhost; a group's shared folder
// (setgid, group-writable, not root's group), with "sudo -u" and a member of the group, and where root's
// things lie in it already, GroupShareCommand. Empty where root may go on (root's own folder, or a file
// where a folder must be, which the make that follows tells).
struct COwned;
std::string RootRunRefusal(const std::string& home, const COwned& there);

// A device this account may not open for reading and writing (Posix::DeviceAccess), from its side.
struct CDeviceLook {
    std::string path;
    std::string account;  // this account's name, or its number
    std::string owner, group;
    bool own = false;       // this account is the device's owner
    bool ownerMay = false;  // its permissions let its owner read and write it
    bool groupMay = false;  // its permissions let its group read and write it
    bool inGroup = false;   // this account is in the device's group
    // A group to let open the device: dialout where the machine has it, else the device's group where
    // it is not root's; empty where there is none. And whether this account is in it.
    std::string giveTo;
    bool inGiveTo = false;
};

// Who may open the device, and what to do, in the language of the user interface, without a leading
// blank: the account's own device that its permissions shut out, its rights back ("chmod u+rw DEV");
// a group that may open it, how to join it ("sudo adduser me dialout", then log in again); a device that
// only its owner, or only root, may open, how to let a group open it ("sudo chgrp dialout DEV && sudo
// chmod g+rw DEV", and the join where the account is not in it), or where no group is there, the
// take-over ("sudo chown me: DEV").
std::string DeviceAdvice(const CDeviceLook& look);

// Where a start finds things in the data folder that are not the account's: root's (as sudo cp -r
// leaves them), an old machine's account's (as sudo cp -a keeps them), and the account's own in groups it
// is not in. The one command that mends them all, owner and group, and never takes a colleague's: "sudo
// chown -R me: D" where the data folder holds nothing of a colleague's (nor anything the look could not
// read), else one that finds root's things, the old account's and the account's own in those groups alone
// ("sudo find D -mindepth 1 \( -user root -o -user me -group root \) -exec chown -h me: {} +", the data
// folder itself only where it is among them); without sudo where root and no old account has anything
// there. In a group's shared folder root's things and the old account's keep their owner and get the
// group's rights (GroupShareCommand), followed by the find for the account's own.
struct CStrayMend {
    std::string folder;                      // the data folder's real path
    CAccessLook account;                     // account, accountGroup and newGroup: who the things go to
    bool roots = false;                      // root's things are among them
    std::vector<std::string> foreignGroups;  // the groups of the account's own things among them
    bool others = false;                     // the data folder holds things of other accounts
    std::size_t count = 0;                   // how many things are named: one is "it", in German by its kind
    bool oneFolder = false;                  // the one thing is a folder
    // The data folder's shared group where it is a group's shared folder that this account's processes
    // have: root's things there are given that group's rights (GroupShareCommand), not taken.
    std::string sharedGroup;
    // The owners of other accounts' things that share no group with this account (an old machine's
    // account, as "sudo cp -a" keeps it): taken with root's, all at once.
    std::vector<std::string> foreignOwners;
    bool topIncluded = false;  // the data folder itself is among the things named
};
std::string StrayMendCommand(const CStrayMend& mend);
// "Give them all to this account and its group with "…"" ("Give it …" for one thing) in the language of the
// user interface, without a leading blank and without the full stop.
std::string StrayMendAdvice(const CStrayMend& mend);

// Whose the plain file at the native path is and what mends it (Advice, for the access wanted), where
// code tells that this account was kept from it (ERROR_ACCESS_DENIED, ERROR_OWNER_NOT_KEPT), in the
// language of the user interface, beginning with a blank; where the file lacks nothing and its folder
// within within keeps the account from making a file there, that folder (FolderInTheWayNote's words);
// empty otherwise.
UnicodeString OwnerNote(const std::string& nativePath, DWORD code, const std::string& wanted = "w",
                        const std::string& within = {});

// Why this account could not make the folder at the native path for want of rights, where the folder in
// the way lies in within or is within itself: the nearest folder above it that exists, which this
// account may not write in or search, named, with Advice for it; in the language of the user interface,
// beginning with a blank; empty where no such folder is found.
UnicodeString FolderInTheWayNote(const std::string& nativeFolder, const std::string& within);

// Where this process may write no file beyond a size (the soft limit RLIMIT_FSIZE, ulimit -f), that
// limit in KiB and how to raise it (or, where the hard limit is no higher, to start from another shell), in
// the language of the user interface, beginning with a blank; empty where there is no such limit.
std::string FileSizeLimitNote();
// Where the bytes of a save of the file at the native path are kept whose name was replaced meanwhile
// (ERROR_SAVE_NAME_REPLACED, KeptSaveOf), or that they could not be kept; beginning with a blank.
std::string KeptSaveNote(const std::string& nativePath);

// The reason a file at the Windows path could not be made or opened, for code (for a file beyond the size
// allowed, ERROR_FILE_TOO_LARGE, with FileSizeLimitNote; for a save whose name was replaced meanwhile, with
// KeptSaveNote): the system's text,
// with OwnerNote where this account was kept from it (for the access wanted); but where a folder on its
// way is missing (ERROR_PATH_NOT_FOUND) because this account may not make it in the data folder (drive
// C:), that the folder is missing and cannot be made, with the system's text of access denied and
// FolderInTheWayNote.
UnicodeString FileFailureReason(const UnicodeString& windowsPath, DWORD code, const std::string& wanted = "w");

}  // namespace Win32
