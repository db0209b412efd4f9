// What an import came to, as the add-in knows it (and whether it has all its own files to run one):
// the add-in notes each fact where it learns it,
// and the host stand-in that loaded the library watches them (Ks6HostWatchImportFacts) to tell
// its exit status. Nothing in the add-in reads them back.
#pragma once

#include <functional>

namespace Platform {

enum class EImportFact : int {
    NoInstrument = 1,     // the detection found no instrument
    Cancelled = 2,        // the user cancelled a dialog of the import
    Fault = 3,            // a fault cost tests: a transfer fault, a damaged or missing cache, ...
    NothingToImport = 4,  // the instrument, the chosen markers or the chosen nodes hold no test
    HandOverFailed = 5,   // the hand-over of the results to the module failed
    Incomplete = 6,       // what goes to the module lacks a part no source gave: an instrument field of the cache
    FileMissing = 7,      // a file of the add-in's own is missing or cannot be read: a file of its numbered texts
    InputEnded = 8,       // the user's input ended or could not be read: a dialog open then was cancelled
    NoCustomer = 9,       // the customer list had no customer to give: no new facility could be made
    TextMissing = 10,     // a text the import needed was missing or unreadable, so the add-in stored nothing
};

void NoteImportFact(EImportFact fact);

// Installs a watcher of the facts and returns the previous one.
using ImportFactWatcher = std::function<void(EImportFact)>;
ImportFactWatcher SetImportFactWatcher(ImportFactWatcher watcher);

}  // namespace Platform
