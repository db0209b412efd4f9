// Exported functions never let an exception cross the link: they report it and return the
// failure value their caller expects; the host that watches hears that the export failed.
#pragma once

#include <exception>

#include "platform/rtl/Strings.h"

namespace AW {

// Where caught failures leave a line: the traffic log of the running driver, set by whoever
// opens it; null (the default) writes nowhere.
using TFailureLog = void (*)(const UnicodeString& line);
void SetFailureLog(TFailureLog log);

// Inside a catch handler: the text of the exception being handled; for a lack of memory the system's
// words for it, never the exception's name.
UnicodeString CaughtExceptionText();
// Inside a catch handler that keeps a failure inside the add-in (a box, a fault noted): a lack of
// memory (std::bad_alloc) is no such failure and goes on, once what the handler must undo is undone,
// to the export's guard, which tells the host that the export failed for want of memory; anything
// else returns.
void PassOnLackOfMemory();
// One line of the failure log; a log that fails is told on standard error in the user's language,
// never thrown on, so it may be written inside a catch handler. Where a box tells the log's
// failure, the caller writes no line on it.
void WriteFailureLog(const UnicodeString& line);
// Inside a catch handler: "<what> failed: <text>" as a line of the failure log.
void LogCaughtFailure(const char* what);
// Inside a catch handler at an export's boundary: the host that watches the library's exports hears
// that the export failed, with what it threw (Platform::NoteExportFailure); where none watches, the
// line goes to standard error. The line goes to the failure log either way. A report that runs out of
// memory itself is still told, as a lack of memory.
void ReportExportFailure(const char* key);
// Inside a catch handler that keeps a failure inside the add-in (a destructor's): the line to standard
// error and to the failure log; no export failed.
void ReportCaughtFailure(const char* what);
// A failure found without an exception: the line to standard error and to the failure log.
void ReportFailure(const UnicodeString& line);

template <class R, class Body>
R GuardExport(const char* key, R failure, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        ReportExportFailure(key);
        return failure;
    }
}

template <class Body>
void GuardExportVoid(const char* key, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        ReportExportFailure(key);
    }
}

}  // namespace AW
