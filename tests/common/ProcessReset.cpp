// Linked into every test program: each test starts from the same process state, whatever the
// test before it left and whatever the user's locale says. The resets live in one place.
#include <gtest/gtest.h>

#include <cstdlib>

#include "framework/AW_LoadOrder.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Profile.h"

namespace {

// The built-in settings: a test that needs others sets them (SeparatorGuard).
void ResetFormats() { FormatSettings = TFormatSettings(); }

class ProcessReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetFormats(); }
    void OnTestEnd(const testing::TestInfo&) override {
        AW::Testing::ResetProcessState();
        Win32::ResetProfileCache();
        ResetFormats();
    }
};

[[maybe_unused]] const bool gInstalled = [] {
    // The programs the tests start (qmhost, ks6sim) take the built-in settings too.
    setenv("LC_ALL", "C", 1);
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessReset);
    return true;
}();

}  // namespace
