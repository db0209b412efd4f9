// A failure that reaches the host boundary is reported to the host that watches the exports, else on
// standard error, and in the failure log, and the host gets the failure value.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/AW_ExportGuard.h"
#include "platform/ExportFailures.h"
#include "platform/rtl/SysUtils.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

std::vector<std::string> gLines;
void CollectLine(const UnicodeString& line) { gLines.push_back(line.ToUtf8()); }

struct FailureLogScope {
    FailureLogScope() {
        gLines.clear();
        AW::SetFailureLog(&CollectLine);
    }
    ~FailureLogScope() { AW::SetFailureLog(nullptr); }
};

TEST(ExportGuard, AFailureGoesToStandardErrorAndTheLog) {
    struct Case {
        void (*raise)();
        std::string line;
    } cases[] = {
        {[] { throw Sysutils::Exception(u"no port"); }, "SORVA failed: no port"},
        {[] { throw std::runtime_error("bad record"); }, "SORVA failed: bad record"},
        {[] { throw 42; }, "SORVA failed: unknown exception"},
    };
    for (const Case& c : cases) {
        FailureLogScope log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(AW::GuardExport("SORVA", -1,
                                  [&] {
                                      c.raise();
                                      return 0;
                                  }),
                  -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ks6addin: " + c.line + "\n");
        EXPECT_EQ(gLines, std::vector<std::string>{c.line});
    }
}

TEST(ExportGuard, WithoutALogOnlyStandardErrorHearsOfIt) {
    AW::SetFailureLog(nullptr);
    testing::internal::CaptureStderr();
    AW::GuardExportVoid("Lookup", [] { throw std::runtime_error("x"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ks6addin: Lookup failed: x\n");
}

// With a host watching the exports, a failure is handed to it by the export's key, the kind of what
// it threw and its text, and standard error hears nothing of it; the failure log gets its line as
// ever. A report that finds no memory for its words still reaches the host, as a lack of memory. A
// failure kept inside the add-in (a destructor's) is no export's: the host hears nothing of it.
TEST(ExportGuard, AWatchingHostHearsOfEachExportThatFailedAndOfWhat) {
    using Platform::EExportFailure;
    struct Heard {
        std::string key;
        EExportFailure kind;
        std::string text;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    bool recordFails = false;
    const Platform::ExportFailureWatcher previous =
        Platform::SetExportFailureWatcher([&](const char* key, EExportFailure kind, const std::string& text) {
            if (std::exchange(recordFails, false)) throw std::bad_alloc();
            heard.push_back({key, kind, text});
        });
    struct Case {
        void (*raise)();
        Heard told;
        std::string line;
        bool recordFails = false;
    } cases[] = {
        {[] { throw Sysutils::Exception(u"kein Port"); },
         {"AAddIn.Init", EExportFailure::Thrown, "kein Port"},
         "AAddIn.Init failed: kein Port"},
        {[] { throw std::runtime_error("bad record"); },
         {"AAddIn.Init", EExportFailure::Thrown, "bad record"},
         "AAddIn.Init failed: bad record"},
        {[] { throw std::bad_alloc(); },
         {"AAddIn.Init", EExportFailure::OutOfMemory, ""},
         "AAddIn.Init failed: Not enough memory resources are available to process this command."},
        {[] { throw 42; }, {"AAddIn.Init", EExportFailure::Unknown, ""}, "AAddIn.Init failed: unknown exception"},
        {[] { throw std::runtime_error("bad record"); }, {"AAddIn.Init", EExportFailure::OutOfMemory, ""}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FailureLogScope log;
        heard.clear();
        recordFails = c.recordFails;
        testing::internal::CaptureStderr();
        AW::GuardExportVoid("AAddIn.Init", c.raise);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(heard, std::vector<Heard>{c.told});
        EXPECT_EQ(gLines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    }
    heard.clear();
    testing::internal::CaptureStderr();
    try {
        throw std::runtime_error("x");
    } catch (...) {
        AW::ReportCaughtFailure("DelLink");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ks6addin: DelLink failed: x\n");
    EXPECT_EQ(heard, std::vector<Heard>{});
    Platform::SetExportFailureWatcher(previous);
}

// A failure log that fails itself (a full disk under the traffic log) is told on standard error in
// the user's language, with the file layer's line; nothing is thrown on.
TEST(ExportGuard, AFailureLogThatFailsIsToldInTheUsersLanguage) {
    AW::SetFailureLog([](const UnicodeString&) { throw Sysutils::Exception(u"C:\\a.log: full"); });
    for (const bool german : {false, true}) {
        const UiLanguageGuard language(german ? TUiLanguage::German : TUiLanguage::English);
        testing::internal::CaptureStderr();
        AW::WriteFailureLog(u"Import failed: x");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  german ? "ks6addin: Eine Zeile des Protokolls ging verloren: C:\\a.log: full\n"
                         : "ks6addin: a line of the log was lost: C:\\a.log: full\n");
    }
    AW::SetFailureLog(nullptr);
}

// A failure that the add-in keeps inside (a box, a fault noted) is no place for a lack of memory: it goes
// on to the export's guard, which tells the host that the export failed for want of memory; any other
// failure stays where it was caught. Where the add-in shows or logs what it caught, a lack of memory is
// told in the system's words, never by the exception's name.
TEST(ExportGuard, ALackOfMemoryGoesOnToTheGuard) {
    const auto keptInside = [](void (*raise)()) {
        try {
            raise();
        } catch (...) {
            AW::PassOnLackOfMemory();
            return AW::CaughtExceptionText().ToUtf8();
        }
        return std::string();
    };
    EXPECT_EQ(keptInside([] { throw std::runtime_error("bad record"); }), "bad record");
    EXPECT_EQ(keptInside([] { throw 42; }), "unknown exception");
    EXPECT_THROW(keptInside([] { throw std::bad_alloc(); }), std::bad_alloc);
    const UiLanguageGuard language(TUiLanguage::German);
    try {
        throw std::bad_alloc();
    } catch (...) {
        EXPECT_EQ(AW::CaughtExceptionText().ToUtf8(),
                  "Es sind nicht genügend Speicherressourcen verfügbar, um diesen Befehl zu verarbeiten.");
    }
}

}  // namespace
