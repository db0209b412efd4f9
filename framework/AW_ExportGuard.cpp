#include "framework/AW_ExportGuard.h"

#include <iostream>

#include "platform/rtl/SysUtils.h"

namespace AW {

namespace {
TFailureLog gFailureLog = nullptr;

UnicodeString FailureLine(const char* what) {
    return UnicodeString::FromUtf8(what) + u" failed: " + CaughtExceptionText();
}
}  // namespace

void SetFailureLog(TFailureLog log) { gFailureLog = log; }

UnicodeString CaughtExceptionText() {
    try {
        throw;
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

void LogCaughtFailure(const char* what) { WriteFailureLog(FailureLine(what)); }

void ReportFailure(const UnicodeString& line) {
    std::cerr << "ks6addin: " << line.ToUtf8() << '\n';
    WriteFailureLog(line);
}

void ReportExportFailure(const char* key) {
    std::cerr << "ks6addin: " << FailureLine(key).ToUtf8() << '\n';
    LogCaughtFailure(key);
}

}  // namespace AW
