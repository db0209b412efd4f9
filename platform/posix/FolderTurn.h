// Turns among processes that make and take away what lies in one folder: a process holds the turn
// from before it makes anything there until it has made all it needs or taken away what it made, so
// that no other process finds, uses or takes away what it is making meanwhile. The turn is a lock
// (flock) on the folder itself, opened once: every path that leads to the folder (a trailing slash,
// "." and ".." parts, symbolic links on the way) meets the same lock, and a process never waits for
// its own. The system lets go of it when the process ends, however it ends. No folder above is
// looked at.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Posix {

class CFolderTurn {
public:
    enum class EResult {
        Taken,
        Gone,        // no folder under the name: it was taken away (also the one locked), or never made
        Moved,       // the folder locked is no longer the one under the name, yet still there: held (Folder)
        Stopped,     // a stop signal came while the turn was waited for (Win32::StopSignalPending)
        TimedOut,    // another process held it longer than the wait
        Unreadable,  // the account may not read the folder, and a lock needs a folder opened to be read
        Failed,      // the folder cannot be opened for another reason (Error)
    };

    CFolderTurn() = default;
    ~CFolderTurn() { Release(); }
    CFolderTurn(const CFolderTurn&) = delete;
    CFolderTurn& operator=(const CFolderTurn&) = delete;

    // Waits for the turn on the folder, at most longest. Where another process holds it, waiting is
    // called once, at once, and the wait ends as soon as a stop signal comes. The folder held is the
    // one locked: where the name no longer leads to it once the lock is had, it was taken away (Gone)
    // or moved or replaced (Moved, the turn held on it). On a file system without locks the folder is
    // held without one.
    EResult Take(const std::string& folder, std::chrono::milliseconds longest, const std::function<void()>& waiting);
    // Lets the turn go; nothing where none is held.
    void Release();
    // Why the folder could not be opened, where Take gave Failed: the errno value.
    int Error() const { return fError; }
    // The folder the turn is held on, open to be read; -1 where none is held.
    int Folder() const { return fFolder; }

    // The one way a turn is taken: the folder under the name in at (a descriptor, or AT_FDCWD for a
    // path) opened to be read, waiting for nothing, a symbolic link followed only with followLink (-1
    // with errno where it cannot be), then locked without waiting (TryTurn): true where the turn is
    // had, or the file system has no locks; false where another holds it. name is what the turn
    // watcher is told.
    static int OpenForTurn(int at, const char* name, bool followLink);
    static bool TryTurn(int folder, const std::string& name);

private:
    int fFolder = -1;
    int fError = 0;
};

namespace Testing {
// Called with the folder's name each time a turn is about to be taken on an open folder (locked
// false) and once it is had (locked true); null for none.
void SetTurnWatcher(std::function<void(const std::string& folder, bool locked)> watcher);
}  // namespace Testing

}  // namespace Posix
