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
        Gone,        // no folder under the name: it was taken away, or never made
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
    // called once, at once, and the wait ends as soon as a stop signal comes. A folder taken away and
    // made anew under the name while the turn is waited for is looked at again: the turn is the one on
    // the folder under the name once it is had. On a file system without locks the folder is held
    // without one.
    EResult Take(const std::string& folder, std::chrono::milliseconds longest, const std::function<void()>& waiting);
    // Lets the turn go; nothing where none is held.
    void Release();
    // Why the folder could not be opened, where Take gave Failed: the errno value.
    int Error() const { return fError; }
    // The folder the turn is held on, open to be read; -1 where none is held.
    int Folder() const { return fFolder; }

private:
    int fFolder = -1;
    int fError = 0;
};

namespace Testing {
// Called with the folder each time a wait has opened it and is about to lock it; null for none.
void SetTurnWatcher(std::function<void(const std::string& folder)> watcher);
}  // namespace Testing

}  // namespace Posix
