#include "framework/AW_ExportGuard.h"

#include <iostream>
#include <new>

#include "platform/ExportFailures.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"

namespace AW {

namespace {
TFailureLog gFailureLog = nullptr;

UnicodeString FailureLine(const char* what) {
    return UnicodeString::FromUtf8(what) + u" failed: " + CaughtExceptionText();
}

// Inside a catch handler: what kind of thing is being handled.
Platform::EExportFailure CaughtKind() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Platform::EExportFailure::OutOfMemory;
    } catch (const std::exception&) {  // Sysutils::Exception among them
        return Platform::EExportFailure::Thrown;
    } catch (...) {
        return Platform::EExportFailure::Unknown;
    }
}
}  // namespace

void SetFailureLog(TFailureLog log) { gFailureLog = log; }

UnicodeString CaughtExceptionText() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Win32::SystemErrorText(ERROR_NOT_ENOUGH_MEMORY);
    } catch (const Sysutils::Exception& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return UnicodeString::FromUtf8(e.what());
    } catch (...) {
        return u"unknown exception";
    }
}

// The log itself may fail: that is told on standard error in the user's language (the reason is
// the file layer's line, which names the file), never thrown on.
void WriteFailureLog(const UnicodeString& line) {
    if (!gFailureLog) return;
    try {
        gFailureLog(line);
    } catch (...) {
        std::cerr << "ks6addin: "
                  << (UiLanguage == TUiLanguage::German ? "Eine Zeile des Protokolls ging verloren: "
                                                        : "a line of the log was lost: ")
                  << CaughtExceptionText().ToUtf8() << '\n';
    }
}

void PassOnLackOfMemory() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
    }
}

void LogCaughtFailure(const char* what) { WriteFailureLog(FailureLine(what)); }

void ReportFailure(const UnicodeString& line) {
    std::cerr << "ks6addin: " << line.ToUtf8() << '\n';
    WriteFailureLog(line);
}

void ReportCaughtFailure(const char* what) {
    std::cerr << "ks6addin: " << FailureLine(what).ToUtf8() << '\n';
    LogCaughtFailure(what);
}

void ReportExportFailure(const char* key) {
    try {
        const Platform::EExportFailure kind = CaughtKind();
        const std::string text = kind == Platform::EExportFailure::Thrown ? CaughtExceptionText().ToUtf8() : "";
        if (!Platform::NoteExportFailure(key, kind, text))
            std::cerr << "ks6addin: " << FailureLine(key).ToUtf8() << '\n';
        LogCaughtFailure(key);
    } catch (...) {
        // The words themselves found no memory: the failure is told without them.
        try {
            if (Platform::NoteExportFailure(key, Platform::EExportFailure::OutOfMemory, {})) return;
        } catch (...) {
        }
        std::cerr << "ks6addin: " << key << " failed: std::bad_alloc\n";
    }
}

}  // namespace AW
