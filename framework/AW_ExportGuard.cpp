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

// The log itself may fail: that is left to standard error, never thrown on.
void WriteFailureLog(const UnicodeString& line) {
    if (!gFailureLog) return;
    try {
        gFailureLog(line);
    } catch (...) {
        std::cerr << "ks6addin: the failure log failed: " << CaughtExceptionText().ToUtf8() << '\n';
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
