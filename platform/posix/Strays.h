// What a start finds in the data folder that is not this account's: root's files and folders (as
// "sudo cp -r" from an old machine leaves them), an account's that shares no group with this one (as "sudo
// cp -a" keeps the old machine's owner), and the account's own in a group it is not in (as "sudo chown -R
// me" leaves them); the groups this account needs there but its processes lack; and whether a colleague
// (an account sharing a group with this one) has anything there, so that the advice never takes that
// account's things. Looked at through the data folder the
// start holds, no symbolic link followed, each name once: the folders the start sweeps are looked at as
// the sweep reads them (Win32::RemoveEndedTempsBelow's seen), the rest on a walk of their own
// (Win32::CFolderWalk), so time and memory grow with the folders and files met.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/win32/FileApi.h"

namespace Posix {

class CStrays {
public:
    // For the data folder open as held (the caller's: it stays open). Nothing is looked at for root,
    // whom no permission keeps out (Active false).
    explicit CStrays(int held);
    bool Active() const { return fActive; }

    // A thing found, in the folder of that number (-1: the data folder; the data folder itself has the
    // number -2 and no name).
    struct CStray {
        int folder = -1;
        std::string name;
        bool isFolder = false;
        bool root = false;     // root's; else another machine's account's (owner), or the account's own in a
                               // group it is not in
        bool foreign = false;  // of an account that shares no group with this one (as "sudo cp -a" keeps it)
        unsigned owner = 0;
        bool keepsOut = false;  // root's, and this account may not read and write it (a folder: and search it)
        unsigned group = 0;
    };
    static constexpr int kDataFolder = -2;

    // The data folder itself and the names in it; a folder among them that is not in swept is walked by
    // LookAtTheRest, one in swept is left to the sweep (Seen, Reached). 0, or the errno value of a lack
    // of descriptors or memory.
    int LookAtTheTop(const std::vector<std::string>& swept);
    // For the sweep: each name read in the folder open as folder (a null name as it begins a folder).
    void Seen(int folder, const char* name);
    // For the sweep: the folder reached under the name in the folder the sweep numbered above (-1: the
    // data folder), which the sweep numbers number; the names seen since the folder began are its. The
    // sweep's numbers (the start's own, CMadeFiles::Reached) stay the sweep's: this look keeps its own
    // beside them and gives none out, so that every callback of the sweep sees one numbering.
    void Swept(int above, const std::string& name, int number);
    // Walks each folder of the top that the sweep does not reach, no link followed; a folder that cannot
    // be opened is left out. 0, the errno value of a lack of descriptors or memory, or EINTR where a stop
    // signal is pending.
    int LookAtTheRest();
    // The same for the folders of the top left to the sweep, where no sweep is to run (a start that ends
    // before it).
    int LookAtTheSwept();

    const std::vector<CStray>& Found() const { return fFound; }
    // Whether another account (neither this one nor root) that shares a group with this one has anything there.
    bool Others() const { return fOthers; }
    // The groups of things there that this account is listed in, or that share the data folder, but that
    // its processes lack (logged in before it joined the group, or not in it yet), in the order met.
    const std::vector<unsigned>& LackedGroups() const { return fLacked; }
    // The data folder's group where it is a group's shared folder (setgid, group-writable, neither root's
    // group nor the account's login group); -1 where it is none.
    long long SharedGroup() const { return fShared; }
    // The path of a thing found below the data folder ("" for the data folder itself), and how deep it
    // lies (the data folder 0, a name in it 1).
    std::string PathOf(const CStray& stray) const;
    std::size_t DepthOf(const CStray& stray) const;

private:
    struct CFolder {
        int above;
        std::string name;
        std::size_t depth;
    };
    // A folder reached under the name in the folder of the number above here (-1: the data folder); the
    // names seen since the folder began are its. Its number here.
    int Reached(int above, const std::string& name);
    // Looks at the name in the folder (a descriptor), and keeps it where it is a stray, for the folder
    // of that number; whether it is a folder to walk (no link).
    bool Look(int fd, const char* name, int folder, bool* isFolder = nullptr);
    bool Mine(unsigned group) const { return fGroups.count(group) != 0; }
    // Whether the account is in the group, or needs it where its processes lack it (noting it then).
    bool Wanted(unsigned group);
    // Whether the account of the user number shares a group with this one, or the thing's group is one.
    bool Colleague(unsigned user, unsigned group);

    int fHeld;
    bool fActive;
    unsigned fMe = 0;
    std::unordered_set<unsigned> fGroups, fListed;
    std::unordered_map<unsigned, bool> fColleagues;
    std::vector<unsigned> fLacked;
    long long fShared = -1;
    std::vector<CFolder> fFolders;
    // The number here of each folder by the sweep's number for it (Swept).
    std::unordered_map<int, int> fBySweep;
    std::vector<CStray> fFound, fPending;
    // Walks the folders of the top named so.
    int Walk(const std::vector<std::string>& tops);

    std::vector<std::string> fRest, fSwept;  // the folders of the top to walk, and those left to the sweep
    bool fOthers = false;
};

// The data folder's real path, by the folder held (/proc/self/fd/N), symbolic links resolved; the path
// given where it cannot be told.
std::string RealPathOf(int held, const std::string& path);

}  // namespace Posix
