/*
 * Sorts what lies in a data folder held open as a descriptor by owner and group, and records what
 * is foreign to this account. Look is the one classifier. LookAtTheTop has to come first, since it
 * sets fShared and splits the top folders into fRest and fSwept. Deeper names then arrive either
 * from a sweep, as Seen followed by Swept, or from Walk. Both ways number a folder through
 * Reached, and PathOf and DepthOf climb the resulting fFolders entries.
 */
#include "platform/posix/Strays.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

#include "platform/win32/Account.h"
#include "platform/win32/FolderWalk.h"
#include "platform/win32/PosixError.h"

namespace Posix {
namespace {

// The folder this account's look stands for none: kDataFolder less one.
constexpr int kNotYet = -3;

}  // namespace

CStrays::CStrays(int held) : fHeld(held), fActive(::geteuid() != 0 && held >= 0) {
    if (!fActive) return;
    fMe = ::geteuid();
    // Added by itself because POSIX leaves open whether getgroups reports the effective group.
    fGroups.insert(::getegid());
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got; ++i) fGroups.insert(groups[std::size_t(i)]);
    }
    // fGroups holds what the process has, fListed what GroupsOf gives for the account. Wanted
    // reports groups that are in the second but not in the first.
    for (const unsigned group : Win32::GroupsOf(fMe)) fListed.insert(group);
}

bool CStrays::Wanted(unsigned group) {
    // The group is widened to long long so that an fShared of -1 matches none: group 4294967295
    // stays positive instead of turning into -1.
    if (group == 0 || Mine(group) || (!fListed.count(group) && static_cast<long long>(group) != fShared)) return false;
    if (std::find(fLacked.begin(), fLacked.end(), group) == fLacked.end()) fLacked.push_back(group);
    return true;
}

bool CStrays::Colleague(unsigned user, unsigned group) {
    // Tested before the cache because it depends on the thing's group, while fColleagues keeps one
    // answer per user whatever the group.
    if (Mine(group) || fListed.count(group) || static_cast<long long>(group) == fShared) return true;
    const auto known = fColleagues.find(user);
    if (known != fColleagues.end()) return known->second;
    bool shares = false;
    for (const unsigned theirs : Win32::GroupsOf(user)) shares = shares || Mine(theirs) || fListed.count(theirs);
    fColleagues[user] = shares;
    return shares;
}

// The order of the tests matters: each early return keeps a thing from becoming a stray. The
// result is true for whatever could be examined and is no link, plain files too; only isFolder
// tells folders apart.
bool CStrays::Look(int fd, const char* name, int folder, bool* isFolder) {
    struct stat st {};
    if (isFolder) *isFolder = false;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode)) return false;
    const bool dir = S_ISDIR(st.st_mode);
    if (isFolder) *isFolder = dir;
    // The account's own in its groups, the most of what a data folder holds, costs nothing more.
    if (st.st_uid == fMe && Mine(st.st_gid)) return true;
    // Root's, shared with a group of the account's that may use it all (a shared data folder): the
    // account's to use, and no one's to take.
    const mode_t groupAll = dir ? S_IRWXG : S_IRGRP | S_IWGRP;
    if (st.st_uid == 0 && Mine(st.st_gid) && (st.st_mode & groupAll) == groupAll) return true;
    // Of a group the account is in but its processes lack: the run lacks the group, and nothing of it is
    // anybody's to take.
    if (Wanted(st.st_gid)) return true;
    // False here also for the account's own things in a group it lacks, which are still kept as
    // strays, with neither root nor foreign set.
    const bool foreign = st.st_uid != fMe && st.st_uid != 0;
    if (foreign && Colleague(st.st_uid, st.st_gid)) {
        fOthers = true;
        return true;
    }
    CStray stray;
    stray.folder = folder;
    if (folder != kDataFolder) stray.name = name;
    stray.isFolder = dir;
    stray.root = st.st_uid == 0;
    stray.foreign = foreign;
    stray.owner = unsigned(st.st_uid);
    stray.group = unsigned(st.st_gid);
    // AT_EACCESS asks for the effective ids. Only EACCES counts as being kept out, so a name that
    // vanished meanwhile (ENOENT) leaves keepsOut false.
    if (stray.root)
        stray.keepsOut =
            ::faccessat(fd, name, dir ? R_OK | W_OK | X_OK : R_OK | W_OK, AT_EACCESS) != 0 && errno == EACCES;
    (folder == kNotYet ? fPending : fFound).push_back(std::move(stray));
    return true;
}

int CStrays::LookAtTheTop(const std::vector<std::string>& swept) {
    if (!fActive) return 0;
    struct stat top {};
    const long long login = Win32::LoginGroup(fMe);
    // Has to precede the first Look, which compares groups with fShared. Mode 02775 with group
    // 1005 and login group 1000 gives 1005; a negative login skips the login test.
    if (::fstat(fHeld, &top) == 0 && (top.st_mode & S_ISGID) && (top.st_mode & S_IWGRP) && top.st_gid != 0 &&
        (login < 0 || top.st_gid != gid_t(login)))
        fShared = top.st_gid;
    // The data folder itself, by its name in itself.
    Look(fHeld, ".", kDataFolder);
    // Opening "." anew gives a read position of its own, where a duplicate would share that of
    // fHeld.
    const int fd = ::openat(fHeld, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Win32::OwnLack(errno) ? errno : 0;
    const int error = Win32::ReadNames(fd, [&](const char* name) {
        bool isFolder = false;
        Look(fd, name, -1, &isFolder);
        if (isFolder) (std::find(swept.begin(), swept.end(), name) == swept.end() ? fRest : fSwept).emplace_back(name);
    });
    ::close(fd);
    return error != 0 && Win32::OwnLack(error) ? error : 0;
}

void CStrays::Seen(int folder, const char* name) {
    if (!fActive) return;
    // Strays left from a folder that never got its Swept call are dropped here, so the next folder
    // does not inherit them.
    if (!name) {
        fPending.clear();
        return;
    }
    // The folder has no number yet, so strays wait in fPending until Swept supplies one through
    // Reached.
    Look(folder, name, kNotYet);
}

void CStrays::Swept(int above, const std::string& name, int number) {
    if (!fActive) return;
    // -1 is the data folder; so is a number not given here (none where the start holds the data folder).
    const auto found = fBySweep.find(above);
    fBySweep[number] = Reached(found == fBySweep.end() ? -1 : found->second, name);
}

int CStrays::Reached(int above, const std::string& name) {
    const int number = int(fFolders.size());
    // The number is the index in fFolders. A parent is entered before its children, so following
    // above always leads to smaller numbers and ends at -1.
    fFolders.push_back({above, name, (above < 0 ? 0 : fFolders[std::size_t(above)].depth) + 1});
    for (CStray& stray : fPending) {
        stray.folder = number;
        fFound.push_back(std::move(stray));
    }
    fPending.clear();
    return number;
}

int CStrays::LookAtTheRest() { return fActive ? Walk(fRest) : 0; }

// Stands in for the sweep: fFound is appended to without a check for duplicates, so running both
// would record the same things twice.
int CStrays::LookAtTheSwept() { return fActive ? Walk(fSwept) : 0; }

int CStrays::Walk(const std::vector<std::string>& tops) {
    // Names left waiting by a sweep would otherwise be given to the first folder numbered here.
    fPending.clear();
    for (const std::string& top : tops) {
        // Depth first, each folder opened once and read once, as the sweep walks; the names of the folders
        // still to look at in each folder of the way, the next last.
        Win32::CFolderWalk walk(fHeld);
        struct CLevel {
            int number;
            std::vector<std::string> folders;
        };
        std::vector<CLevel> levels;
        int lacked = 0;
        for (std::string opening = top; !opening.empty(); opening = Win32::NextDown(walk, levels, lacked)) {
            if (walk.StopAsked()) return EINTR;
            Win32::CIdentity what;
            const int fd = walk.Open(opening, O_RDONLY | O_NONBLOCK, what);
            if (fd < 0) {
                // A lack of descriptors or memory ends the whole walk; other failures skip just
                // this folder.
                if (Win32::OwnLack(errno)) return errno;
                continue;
            }
            const int above = levels.empty() ? -1 : levels.back().number;
            CLevel level{Reached(above, opening), {}};
            const int error = Win32::ReadNames(fd, [&](const char* name) {
                bool isFolder = false;
                Look(fd, name, level.number, &isFolder);
                if (isFolder) level.folders.emplace_back(name);
            });
            // The folder keeps its number and the strays read so far, but its subfolders are not
            // walked. It never reached walk.Down, so it is closed here.
            if (error != 0) {
                ::close(fd);
                if (Win32::OwnLack(error)) return error;
                continue;
            }
            // Names read as a, b, c are stored as c, b, a, so that a, at the back, comes next.
            std::reverse(level.folders.begin(), level.folders.end());
            // Down and push_back go together, keeping the walk and levels at the same depth.
            walk.Down(fd, opening, what);
            levels.push_back(std::move(level));
        }
        if (lacked != 0) return lacked;
    }
    return 0;
}

std::string CStrays::PathOf(const CStray& stray) const {
    if (stray.folder == kDataFolder) return {};
    // Collected from the thing upwards and joined in reverse: c in folder b, itself in a, gives c,
    // b, a and then "a/b/c".
    std::vector<const std::string*> names{&stray.name};
    for (int at = stray.folder; at >= 0; at = fFolders[std::size_t(at)].above)
        names.push_back(&fFolders[std::size_t(at)].name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += (path.empty() ? "" : "/") + **name;
    return path;
}

std::size_t CStrays::DepthOf(const CStray& stray) const {
    if (stray.folder == kDataFolder) return 0;
    return stray.folder < 0 ? 1 : fFolders[std::size_t(stray.folder)].depth + 1;
}

std::string RealPathOf(int held, const std::string& path) {
    char buffer[PATH_MAX];
    const std::string through = "/proc/self/fd/" + std::to_string(held);
    const ssize_t length = ::readlink(through.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without an error and adds no terminator, so a completely filled
    // buffer counts as unknown.
    if (length <= 0 || std::size_t(length) >= sizeof buffer || buffer[0] != '/') return path;
    return std::string(buffer, std::size_t(length));
}

}  // namespace Posix
