// An export of the add-in that failed: its guard caught what the call threw and gave the host the
// failure value. The host stand-in that loaded the library watches them (Ks6HostWatchExportFailures)
// to end its run failed and say what failed and why; without a watcher the guard says it itself.
#pragma once

#include <functional>
#include <string>

namespace Platform {

enum class EExportFailure : int {
    Thrown = 0,       // an exception with a text of its own
    OutOfMemory = 1,  // std::bad_alloc: the process ran out of memory
    Unknown = 2,      // something thrown that tells nothing of itself
};

// The export by its key ("AAddIn.Init"), the kind of what it threw and its text (UTF-8; empty for
// OutOfMemory and Unknown). False where nobody watches.
bool NoteExportFailure(const char* key, EExportFailure kind, const std::string& text);

// Installs a watcher of the failures and returns the previous one.
using ExportFailureWatcher = std::function<void(const char* key, EExportFailure kind, const std::string& text)>;
ExportFailureWatcher SetExportFailureWatcher(ExportFailureWatcher watcher);

}  // namespace Platform
