/*
 * Passes each noted fact straight to the one installed watcher.
 */
#include "platform/ImportFacts.h"

#include <utility>

namespace Platform {
namespace {

ImportFactWatcher& Watcher() {
    static ImportFactWatcher watcher;
    return watcher;
}

}  // namespace

void NoteImportFact(EImportFact fact) {
    // Without a watcher the fact is dropped, not stored.
    if (Watcher()) Watcher()(fact);
}

ImportFactWatcher SetImportFactWatcher(ImportFactWatcher watcher) {
    return std::exchange(Watcher(), std::move(watcher));
}

}  // namespace Platform
