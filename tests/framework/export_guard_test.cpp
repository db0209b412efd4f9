// A failure that reaches the host boundary is reported on standard error and in the failure log,
// and the host gets the failure value.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/AW_ExportGuard.h"
#include "platform/rtl/SysUtils.h"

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

}  // namespace
