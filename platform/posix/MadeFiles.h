// What a process made in the file system where nothing stood, so that it can take it away again and
// nothing else: each folder and file is recorded by the folder it was made in, held open, its name
// there and what it is (its identity, Win32::CIdentity: device, inode and birth time), and is taken
// away through that folder, never by a path looked up again. So nothing another process put under
// such a name since, and nothing that a folder moved or replaced meanwhile holds under the same path,
// is taken away; a folder goes only where it is empty and while no other process holds its turn
// (CFolderTurn).
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/FileApi.h"
#include "platform/win32/windef.h"

namespace Posix {

class CMadeFiles {
public:
    using CIdentity = Win32::CIdentity;
    CMadeFiles() = default;
    ~CMadeFiles() { Forget(); }
    CMadeFiles(const CMadeFiles&) = delete;
    CMadeFiles& operator=(const CMadeFiles&) = delete;

    // From now on the paths in the folder named so (an absolute path, as the calls below give it) are
    // reached through the folder open as the descriptor (the one the caller's turn locked, kept open
    // here by a descriptor of its own), each folder below it through no symbolic link: what is made
    // there is made in that folder, also where another stands under its name since.
    void Hold(int folder, const std::string& name);
    // Makes the folder (an absolute path) and every folder on the way that is missing, each relative
    // to the one above it, a symbolic link on the way followed but below the folder held, and records
    // each one made, also where a deeper one then fails; a folder on the way that is taken away
    // meanwhile is made again (but the held one). True where the folder stands; false with why: the
    // system's reason, or what stands where a folder must (Win32::KindCode for a folder: a file, a
    // named pipe, a socket, a device, below the folder held a symbolic link too, or a symbolic link
    // that leads nowhere), after the path of that part where it is not the folder itself. With code,
    // also the code of why.
    bool MakeFolders(const std::string& folder, std::string& why, DWORD* code = nullptr);
    // Opens the folder at the path as MakeFolders reaches it, making nothing: held open for the
    // caller; none, with code set, where it cannot be reached. With where, also the path of the
    // folder on the way whose name the code tells of (a symbolic link below the folder held:
    // ERROR_LINK_NOT_FOLDER), empty where the code tells of no name of the way.
    Win32::CHeldFolder OpenFolder(const std::string& folder, DWORD& code, std::string* where = nullptr);
    // Runs make with a name that reaches the file at the path through its folder, opened as OpenFolder
    // opens it (Win32::NameThrough; the path itself where the system has no such name), which makes
    // the file or puts a whole new one in its place, and records the file where nothing stood under its
    // name before and a plain file stands there after; gives what make gave, or why the folder cannot
    // be reached (where as for OpenFolder). Where a symbolic link stands under the file's name, whatever
    // it leads to, make is not run: ERROR_NAME_IS_LINK.
    DWORD MakeFile(const std::string& path, const std::function<DWORD(const std::string& name)>& make,
                   std::string* where = nullptr);
    // Opens the plain file at the path to read it, through its folder as OpenFolder opens it and
    // through no symbolic link: held open for the caller, whose name for the open file itself (Through
    // of an empty name) reads that very file, whatever stands under its name since. None, with code
    // set, where it cannot be: ERROR_NAME_IS_LINK for a symbolic link under its name, whatever it leads
    // to; what else stands there (Win32::KindCode); or the system's reason; or why its folder cannot be
    // reached (where as for OpenFolder).
    Win32::CHeldFolder OpenFile(const std::string& path, DWORD& code, std::string* where = nullptr);
    // A name below the folder held, by its path there ("UserData/Ini"), and whether a folder belongs
    // under it (else a file).
    struct CBelow {
        std::string path;
        bool folder;
    };
    // A symbolic link found below the folder held: its path (the folder held's name and the path below
    // it; empty where none is found), and whether it stands where a folder belongs. With error (an errno
    // value) no link: the look at that path failed for want of descriptors or memory (EMFILE, ENFILE,
    // ENOMEM), so nothing is known of what stands there.
    struct CLink {
        std::string path;
        bool folder = false;
        int error = 0;
    };
    // The first of the names where a symbolic link stands, under the name itself or on the way to it,
    // whatever it leads to: each looked at from the folder held part by part, through no symbolic link
    // (O_NOFOLLOW, AT_SYMLINK_NOFOLLOW), each folder on the way opened once. A name that is missing, or
    // lies below something that is no folder, is passed over; the first look that fails for want of
    // descriptors or memory ends the looks (CLink::error). None where no folder is held.
    CLink LinkAmong(const std::vector<CBelow>& names) const;
    // The files below the folder held that MakeFile wrote (its make gave ERROR_SUCCESS), by their paths
    // there, in the order written.
    const std::vector<CBelow>& Written() const { return fWritten; }
    // Takes what was recorded away, newest first, and forgets it: each through the folder it was made
    // in and only where its name there still leads to what was made; a file by unlink, a folder by
    // rmdir alone, so that one that is not empty stays, and only while this process holds its turn
    // (CFolderTurn::TryTurn, without waiting where the folder is not the one held): a folder that
    // another process holds stays, as it uses it. A folder that this account may not read takes no
    // turn, neither for this process nor for another: it goes where it is the one made.
    void Undo();
    // Forgets what was recorded, leaving it where it is, and lets go of the folders held open.
    void Forget();
    // Whether the folder held is no longer the one under its name: moved away, replaced or removed
    // since it was held. False where none is held.
    bool Moved() const;
    // No folder reached below the folder held, as Reached gives it.
    static constexpr int kNotReached = -2;
    // Records the folder open as the descriptor as reached under the name in the folder reached as above
    // (a number Reached gave; -1: the folder held), and gives its number, to be given so for the folders
    // in it; kNotReached where no folder is held or above is kNotReached. MakeFolders and OpenFolder
    // record every folder they pass below the folder held so.
    int Reached(int folder, int above, const std::string& name);
    // The same for a folder whose identity was taken as it was opened.
    int Reached(const CIdentity& what, int above, const std::string& name);
    // A folder below the folder held that was reached there and is no longer the one under its name
    // there, looked at from the folder held through no symbolic link: moved away, replaced or removed
    // since, or reached again as another meanwhile; with link where a symbolic link stands there; with
    // shut, a folder (the folder held too) that this account may no longer search, so that nothing is
    // known of what is in it. With error (an errno value), where the look at that folder failed for
    // want of descriptors or memory (EMFILE, ENFILE, ENOMEM), so nothing is known of it. With stopped, a
    // stop signal cut the looks short (Win32::StopSignalPending), and nothing is known of the folders.
    struct CChanged {
        std::string path;  // the folder's path; empty where every folder reached is still the one
        bool link = false;
        int error = 0;
        bool stopped = false;
        bool shut = false;
    };
    // The first such folder, parents before the folders in them, but for a folder that neither is
    // among kept (paths below the folder held, each with the folders on the way to it) nor was made
    // here: where nothing or anything but a symbolic link stands under its name now (it was removed,
    // moved out, or replaced by another folder), or where it may no longer be searched, that one is
    // passed over with the folders in it.
    // Depth first, on a walk that holds a few folders open at any depth and goes back up by "..", at
    // once to the nearest folder with more to look at in it, where it must meet the folder it came
    // down from (else, gone over again from the folder held, the folder on the way that was moved
    // meanwhile: Win32::CFolderWalk); a folder with none reached in it is looked at from the one above,
    // not opened. So a few descriptors do at any depth, and time and memory grow with the folders
    // reached alone. A stop signal pending is looked for every few folders.
    CChanged ChangedBelow(const std::vector<std::string>& kept = {}) const;
    // The folder held (a descriptor that serves to reach what lies in it), -1 for none.
    int Held() const { return fHeld; }
    // The path of a folder reached (a number Reached gave; the folder held for a number below 0): the
    // folder held's name and the names below it.
    std::string ReachedPath(int reached) const;

private:
    struct CMade {
        int folder;  // where it was made: one of fFolders
        std::string name, path;
        CIdentity what;
        bool isFolder;
    };
    // Where a walk failed: why, the path to the part where it failed, whether that is the last, and
    // whether why tells what stands there (to be named with its path where it is not the last).
    struct CWalkFailure {
        DWORD code;
        std::string path;
        bool last;
        bool there;
    };
    // The folder at the path, opened (O_PATH) part by part through the held folder where it lies in
    // it, through no symbolic link there, else from the root, a symbolic link followed; with make each
    // missing folder made and recorded. -1 where it cannot be, with why.
    int Walk(const std::string& folder, bool make, CWalkFailure& failure);
    // The folder of the file at the path, opened as OpenFolder opens it, and the file's name in it.
    Win32::CHeldFolder OpenFolderOf(const std::string& path, std::string& name, DWORD& code, std::string* where);
    // The descriptor kept for the folder, through which what is made in it is taken away again (one a
    // folder), with room for one record more: had before anything is made, and the record itself made
    // then too (a CMade of the folder kept, with its names), so that nothing is made that could not be
    // taken away. -1 with errno set where none can be had (EMFILE, ENOMEM).
    int Keep(int folder);
    // Takes away one thing made, where the name still leads to it (held: the folder held's identity).
    void UndoOne(const CMade& made, const CIdentity* held) const;
    // Records what was made under its name in the folder kept (Keep), the record made before it was: moved
    // into the room Keep had, so that recording it needs no memory.
    void Record(CMade&& made);
    // A folder reached below the folder held: the one above it (an index of fReached, -1 for the folder
    // held), its name there and what it was when first reached.
    struct CReached {
        int above;
        std::string name;
        CIdentity what;
        bool changed;  // reached again as another
    };
    // Reached, what the folder is given where it could be looked at (else null: it counts as changed).
    int Reach(const CIdentity* what, int above, const std::string& name);

    std::vector<CMade> fMade;
    std::vector<CBelow> fWritten;
    std::vector<CReached> fReached;
    // The index in fReached by the folder above and the name: "<above>/<name>".
    std::unordered_map<std::string, int> fReachedIn;
    std::vector<int> fFolders;
    int fHeld = -1;
    std::string fHeldName;
};

// The most files this process may have open at once (the soft limit RLIMIT_NOFILE, ulimit -n), of
// which the errors EMFILE of the looks above speak; -1 for none.
long OpenFilesLimit();

namespace Testing {
// Called with the folder's path each time MakeFolders has made it or found it, and each time
// OpenFolder (MakeFile too) has opened it, before anything is done in it; null for none.
void SetFolderWatcher(std::function<void(const std::string& folder)> watcher);
// Called each time Moved looks at a folder held, before it looks; null for none.
void SetLookWatcher(std::function<void()> watcher);
// Called each time ChangedBelow is about to go back up, before it does; null for none.
void SetUpWatcher(std::function<void()> watcher);
// Called with the file's path each time MakeFile has looked at what stands under the file's name and
// is about to run its writer; null for none.
void SetMakeFileWatcher(std::function<void(const std::string& path)> watcher);
}  // namespace Testing

}  // namespace Posix
