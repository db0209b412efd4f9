// One walk through the folders below a folder, depth first, for the start's sweep of ended writers'
// temporary names (Win32::RemoveEndedTempsBelow) and its last look at the folders it reached
// (Posix::CMadeFiles::ChangedBelow) alike (platform-internal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/FileApi.h"

namespace Win32 {

// A walk below the folder open as root (the caller's: it stays open, and its place is not looked at).
// The walk stands in one folder at a time, reached from the root by the names of its way down, each
// opened from the one above it through no symbolic link, and holds only that folder and the one above
// it open, so that a few descriptors do at any depth and time and memory grow with the folders alone.
// The way back up to the folder above needs no search of the folder it leaves (that one is held); the
// way further up is "..", which must lead to the very folder it came down from (its identity). Where
// it does not, or cannot be taken, the walk reaches that folder again from the root by the names of
// its way, each held to what it was, and tells the first folder of the way that is no longer under its
// name there: moved away, replaced or removed.
class CFolderWalk {
public:
    explicit CFolderWalk(int root);
    ~CFolderWalk();
    CFolderWalk(const CFolderWalk&) = delete;
    CFolderWalk& operator=(const CFolderWalk&) = delete;

    // The folder the walk stands in (the root at first), and how many folders below the root.
    int At() const { return fAt; }
    std::size_t Depth() const { return fWay.size(); }
    // Opens the folder under the name in the folder the walk stands in, with the flags of open(2) and
    // O_DIRECTORY, O_NOFOLLOW and O_CLOEXEC, and takes what it is: its descriptor, the caller's until
    // it goes down into it; -1 with errno set where it cannot be opened or looked at.
    int Open(const std::string& name, int flags, CIdentity& what) const;
    // Goes down into the folder that Open gave as fd, under the name, as what: the walk holds it now.
    void Down(int fd, const std::string& name, const CIdentity& what);
    // Where a way up ended: the depth the walk stands in; the depth of the first folder of the way that
    // was no longer under its name when the walk went over the way again (0: none found), and whether
    // nothing stands under that name now or a symbolic link does, or whether the folder above it may no
    // longer be searched (shut: nothing is known of what is in it); and an errno value where that could
    // not be told for want of descriptors or memory (EMFILE, ENFILE, ENOMEM; the walk then stands in the
    // root).
    struct CUp {
        std::size_t depth = 0, gone = 0;
        bool nothing = false, link = false, shut = false;
        int error = 0;
    };
    // Goes back up to the folder of its way that depth levels below the root: there, or, where a
    // folder on the way there is gone, in the folder above it. A folder gone below that one is told
    // all the same.
    CUp Up(std::size_t depth);
    // Whether the folder it stands in is still where the walk came down to it: the names of the way
    // lead from the root to that very folder, through no symbolic link. False with errno set where it
    // is not, or where the look failed. The first call watches each folder of the way (inotify: moved
    // or removed), and the walk each folder it goes down into from then on, and looks again at the
    // name of each in the folder above once its watch is set; so a later call goes over the whole way
    // again only where the watches told of a folder moved since, or of more than their queue held, or a
    // folder of the way has no watch (no inotify instance or watch could be had, the system dropped it,
    // or its file system is not among those whose every rename this system is told of, RenamesTold),
    // and else looks up only a first name that is a path (no watch covers the folders on it): a few
    // calls, whatever the depth.
    bool InPlace();
    // Whether a stop signal is pending (StopSignalPending), asked at one call of kStopLook and kept
    // once it is.
    bool StopAsked();
    static constexpr int kStopLook = 32;

private:
    // A folder of the way: what it is, where its name ends in fNames, its watch (-1: none), and whether
    // its file system tells the watches of every rename.
    struct CStep {
        CIdentity what;
        std::size_t end;
        int watch = -1;
        bool told = false;
    };
    std::size_t NameStart(std::size_t depth) const { return depth == 0 ? 0 : fWay[depth - 1].end + 1; }
    // The name of the folder of the way at the index (its depth less 1).
    std::string Name(std::size_t index) const {
        return fNames.substr(NameStart(index), fWay[index].end - NameStart(index));
    }
    // Leaves the way at that depth.
    void Cut(std::size_t depth);
    // The folders of the way opened again from the root by their names, each held to what it was, down
    // to deepest: the descriptor of the folder depth levels down (the root for 0), or of the deepest
    // one above it that is still under its name where a folder on the way is not, that folder told in
    // up (gone, nothing, link, shut). -1, with errno set, for want of descriptors or memory.
    int Reach(std::size_t depth, std::size_t deepest, CUp& up) const;
    void Close(int fd) const;
    // The look over the whole way from the root, a name at a time where the system cannot take more.
    bool WayInPlace() const;
    // Watches each folder of the way, each reached from the root by its name and held to what it was.
    void WatchTheWay();
    // Watches the folder of the way at the index, open as fd (that very folder), and looks whether its
    // name in the folder above (open as above; the root for the first) still leads to it once the watch
    // is set.
    void Watch(std::size_t index, int fd, int above);
    // Reads what the watches told: false where a folder of the way may have moved since the way was
    // last looked at whole.
    bool Quiet();

    int fWatches = -1;  // the inotify instance, once InPlace was first asked
    bool fWatchesTried = false;
    std::size_t fUnwatched = 0;                     // the folders of the way without a watch
    bool fMoved = false;                            // a watch told of a move since the way was last looked at whole
    std::unordered_map<int, std::size_t> fWatched;  // each watch of the way: the index of its folder

    int fRoot;
    int fAt;
    int fAbove = -1;  // the folder above the one it stands in, where held
    std::vector<CStep> fWay;
    std::string fNames;  // the names of the way, each after the first behind a "/"
    int fAsked = 0;
    bool fStopped = false;
};

// Whether this system makes every rename on a file system of that type (statfs's f_type), and so tells
// the watches of each: the file systems of its own disks and of memory. A network's or FUSE's tells
// none made elsewhere, and an overlay's none made in its lower layers.
bool RenamesTold(std::uint32_t type);

// Reads every name of the folder open as fd but "." and "..", straight into a buffer of its own (no second
// descriptor), handing each to look: 0, or the errno value where the read failed.
int ReadNames(int fd, const std::function<void(const char* name)>& look);

// The name of the folder a depth-first walk opens next, where levels holds for each folder of the walk's
// way the names of the folders in it still to walk (in .folders, the next last): one in the folder the walk
// stands in, else in the nearest folder above with one left, the walk gone back up there (a folder on the
// way there gone meanwhile: to the one above it, the folders left in it unwalked). Empty where none is
// left, or where the way up failed for want of descriptors or memory (error set to its errno value).
template <class TLevel>
std::string NextDown(CFolderWalk& walk, std::vector<TLevel>& levels, int& error) {
    while (!levels.empty()) {
        if (std::vector<std::string>& folders = levels.back().folders; !folders.empty()) {
            std::string next = std::move(folders.back());
            folders.pop_back();
            return next;
        }
        std::size_t depth = levels.size();
        while (depth > 0 && levels[depth - 1].folders.empty()) --depth;
        if (depth == 0) break;
        const CFolderWalk::CUp up = walk.Up(depth);
        if (up.error != 0) {
            error = up.error;
            break;
        }
        levels.resize(up.depth);
    }
    return {};
}

namespace Testing {
// Called each time InPlace goes over the whole way from the root, with its depth; empty: none.
void SetWayLookWatcher(std::function<void(std::size_t depth)> watcher);
// Whether InPlace may watch the folders of the way (as it does unless told otherwise); without, each
// call goes over the whole way.
void SetWayWatches(bool allowed);
}  // namespace Testing

}  // namespace Win32
