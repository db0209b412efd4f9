/*
 * Keeps one watcher for the process, which noting a failure calls and installing another replaces.
 */
#include "platform/ExportFailures.h"

#include <utility>

namespace Platform {
namespace {

ExportFailureWatcher& Watcher() {
    static ExportFailureWatcher watcher;
    return watcher;
}

}  // namespace

bool NoteExportFailure(const char* key, EExportFailure kind, const std::string& text) {
    if (!Watcher()) return false;
    // A null key reaches the watcher as an empty string.
    Watcher()(key ? key : "", kind, text);
    return true;
}

ExportFailureWatcher SetExportFailureWatcher(ExportFailureWatcher watcher) {
    return std::exchange(Watcher(), std::move(watcher));
}

}  // namespace Platform
