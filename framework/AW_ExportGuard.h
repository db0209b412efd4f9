// Exported functions never let an exception cross the link: they report it and return the
// failure value their caller expects.
#pragma once

#include <exception>

namespace AW {

// Writes the key and the exception's text to standard error.
void ReportExportFailure(const char* key);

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
