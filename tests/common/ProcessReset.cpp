// Linked into every test program: each test starts from the same process state, the one a test
// run alone starts from (the library loaded), whatever the test before it left and whatever the
// user's locale says. The resets live in one place.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "BTL/BTL_Folders.h"
#include "framework/AW_LoadOrder.h"
#include "instrument/KS6_DownloadCache.h"
#include "measurements/KS6_Texts.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/Beep.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/Module.h"
#include "platform/win32/Profile.h"
#include "platform/win32/SerialPortMap.h"
#include "platform/win32/Shell.h"
#include "platform/win32/Sound.h"
#include "tests/common/TempFolder.h"

namespace {

// The built-in settings: a test that needs others sets them (SeparatorGuard).
void ResetFormats() {
    FormatSettings = TFormatSettings();
    UiLanguage = TUiLanguage::English;
}

void ResetProcess() {
    AW::Testing::ResetProcessState();
    BTL::ResetFolderCaches();
    Win32::ResetProfileCache();
    Win32::FailProfileReads(0);
    Win32::ResetFileFaults();
    Win32::SetFileOperationObserver(nullptr);
    Win32::SetProcessImagePath("");
    Win32::ClearSerialPortMappings();
    Win32::SetTtyClassFolder("/sys/class/tty");
    Win32::ClearShellRequests();
    Win32::SetShellLaunchEnabled(true);
    Win32::ClearBeepRequests();
    Win32::ClearSoundRequests();
    KS6::Testing::SetCacheLockTimeout(0);
    Screen->Width = 1024;
    Screen->Height = 768;
    ResetFormats();
    // As the library's load left it before the first test: its registrations and global add-in.
    AW::RunLoadRegistrations();
}

// The home and data folder every program a test starts inherits (HOME, XDG_DATA_HOME): a qmhost
// that a test starts without a data folder of the test's own would otherwise write into the
// tester's ~/.local/share/qmhost. A data folder of qmhost's made there fails the test that made it.
ks6test::TempFolder& ScratchHome() {
    static ks6test::TempFolder folder("ks6-test-home-");
    return folder;
}

void CheckNoQmHostFolderInScratchHome() {
    for (const std::filesystem::path& made :
         {ScratchHome().Path() / "data/qmhost", ScratchHome().Path() / "home/.local/share/qmhost"}) {
        std::error_code error;
        if (!std::filesystem::exists(made, error)) continue;
        ADD_FAILURE() << "a qmhost run of this test made its data folder in the test program's home: " << made.string()
                      << " (every qmhost a test starts needs --home or a HOME of the test's)";
        std::filesystem::remove_all(made, error);
    }
}

class ProcessReset : public testing::EmptyTestEventListener {
    void OnTestProgramStart(const testing::UnitTest&) override {
        // Until an add-in's start names its folder, its texts are read from "Data\" under the
        // current folder: the build folder, which holds them, wherever the program was started.
        std::filesystem::current_path(KS6_BINARY_DIR);
        // Without its texts, a check that built its expected words from them would pass on empty ones.
        if (KS6::GetIDSString(0) != u"Info")
            ADD_FAILURE() << "the add-in's texts are not found in " << KS6_BINARY_DIR << "/Data";
    }
    void OnTestStart(const testing::TestInfo&) override { ResetFormats(); }
    void OnTestEnd(const testing::TestInfo&) override {
        CheckNoQmHostFolderInScratchHome();
        ResetProcess();
    }
};

[[maybe_unused]] const bool gInstalled = [] {
    // The programs the tests start (qmhost, ks6sim) take the built-in settings too, and the stop
    // signals' default: one ignored as the test program started (under nohup, as a script's
    // background job) would pass to them, which keep it ignored.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM}) std::signal(signal, SIG_DFL);
    setenv("LC_ALL", "C", 1);
    setenv("HOME", (ScratchHome().Path() / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (ScratchHome().Path() / "data").c_str(), 1);
    testing::UnitTest::GetInstance()->listeners().Append(new ProcessReset);
    return true;
}();

}  // namespace
