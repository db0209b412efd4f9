// A failure that reaches the host boundary is reported on standard error and in the failure log,
// and the host gets the failure value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/AW_ExportGuard.h"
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

}  // namespace
