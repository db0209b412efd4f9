// Turns among processes that make a folder and what lies in it, or take it away again: a process
// holds the turn on the folder's path from before it makes anything there until it has made all it
// needs or taken away what it made, so that no other process finds, uses or takes away what it is
// making meanwhile. The turn is a lock (flock) on the deepest folder of the path that exists, which
// the system lets go when the process ends, however it ends. A turn held on a folder above the
// path's end covers the folders its holder makes below it: a process whose deepest folder lies below
// a folder held so waits for that holder too.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace Posix {

class CFolderTurn {
public:
    enum class EResult {
        Taken,
        Stopped,   // a stop signal came while the turn was waited for (Win32::StopSignalPending)
        TimedOut,  // another process held it longer than the wait
    };

    CFolderTurn() = default;
    ~CFolderTurn() { Release(); }
    CFolderTurn(const CFolderTurn&) = delete;
    CFolderTurn& operator=(const CFolderTurn&) = delete;

    // Waits for the turn on the folder (an absolute path; it and the folders above it need not
    // exist), at most longest. Where another process holds it, waiting is called once, with the
    // folder held, at once. A folder that cannot be opened or locked at all (no read access, a file
    // system without locks) gives the turn without a lock.
    EResult Take(const std::string& folder, std::chrono::milliseconds longest,
                 const std::function<void(const std::string& held)>& waiting);
    // The folder another process held when the wait ended without the turn.
    const std::string& Held() const { return fHeld; }
    // Lets the turn go; nothing where none is held.
    void Release();

private:
    int fLock = -1;
    std::string fHeld;
};

}  // namespace Posix
