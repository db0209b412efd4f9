/*
 * Connects the host's module interface to the import driver. The factory creates the module,
 * Import3 picks live download or cache replay, and a live import stores the instrument's identity
 * here for GetTesterInfo to hand out. The driver is global, made on the first import that needs it
 * and reused after a success; a failure or the module's end deletes it.
 */
#include "instrument/KS6_M_PwrInstTester.h"

#include "BTL/BTL_IDS.h"
#include "framework/AW_ExportGuard.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_IniFile.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_INIFile.h"
#include "instrument/import/CachedDownload.h"
#include "platform/rtl/Files.h"
#include "platform/win32/Shell.h"

namespace KS6 {

namespace {

bool gFactoryHasRun = false;

constinit AW::GMetaModule<CM_PwrInstTester> gMetaModule;

constexpr int kOptionsCommand = 205;

}  // namespace

CM_PwrInstTester::CM_PwrInstTester(AW::TLinkHandle handle) : AW::AM_PwrInstTester(handle, true) {}

// Without a driver this deletes null, which does nothing.
CM_PwrInstTester::~CM_PwrInstTester() { delete GetDriver(); }

UnicodeString CM_PwrInstTester::GetCaption() {
    AW::AAddIn* addIn = AW::GetAddIn();
    return addIn ? addIn->GetCaption() : UnicodeString();
}

UnicodeString CM_PwrInstTester::GetVersionText() {
    AWU::AAddIn* addIn = AWU::GetAddIn();
    return addIn ? addIn->GetFileVersion() : UnicodeString();
}

void CM_PwrInstTester::ExecuteHelp(int) {
    AWU::AAddIn* addIn = AWU::GetAddIn();
    if (!addIn) return;
    const UnicodeString path = addIn->GetHelpFilePath();
    if (FileExists(path)) ShellExecuteW(nullptr, u"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CM_PwrInstTester::ExecuteOptionsDialog() {
    if (CAddIn* addIn = GetAddIn()) addIn->DoCommand(kOptionsCommand);
}

bool CM_PwrInstTester::Import3(int kind) {
    // What the import hands over is checked against the texts it looks up from now on.
    BTL::ForgetMissingTexts();
    int dataFileMode = AWU::DataFileModeNone;
    {
        // The inner scope drops the settings object before the import starts; just the mode is
        // kept.
        CINIFile settings;
        dataFileMode = settings.DataFileMode;
    }
    // Leaves before the driver is touched, so a call with kind 3 returns false yet keeps an
    // existing driver.
    if (kind < 0 || kind > 2) return false;
    CDriver* driver = GetDriver();
    if (!driver) driver = new CDriver;  // becomes the global driver
    const bool result = dataFileMode == AWU::DataFileModeFrom ? ShowCachedDownloadWithTesterInfo(*driver, *this, kind)
                                                              : driver->ImportToModule(this, kind);
    // A failed import starts the next one with a new driver and a new detection.
    if (!result) delete driver;
    // False also covers a user's cancel. True does not promise a full download: a live run that
    // broke off after detection still returns true with the tests that arrived.
    return result;
}

// Returns true even for a null pointer or before an import has set an identity.
bool CM_PwrInstTester::GetTesterInfo(AW::CTesterInfo* info) {
    if (info) *info = fTesterInfo;
    return true;
}

// The cast selects the base part, so the assignment copies just those fields.
void CM_PwrInstTester::SetTesterInfo(AWU::CTestDevInfo info) { fTesterInfo = static_cast<AW::CTesterInfo&>(info); }

std::int32_t CM_PwrInstTester::AddResult(CM_PwrInstTester* module, const AW::CPwrInstResult& result) {
    // The qualified name is needed: a plain AddResult would find this static function, which hides
    // the inherited one.
    return module->AW::AM_PwrInstTester::AddResult(&result);
}

std::int32_t CM_PwrInstTester::DefExtraValueField(CM_PwrInstTester* module, int field, const UnicodeString& text1,
                                                  const UnicodeString& text2) {
    const UnicodeString first = text1;
    const UnicodeString second = text2;
    // The pointers refer to the local copies and are valid only until this function returns.
    return module->AW::AM_PwrInstTester::DefExtraValueField(field, &first, &second);
}

std::int32_t CM_PwrInstTester::NewValueGroupFor(CM_PwrInstTester* module, int number, const void* group) {
    return module->AW::AM_PwrInstTester::NewValueGroupFor(number, group);
}

void* AW_STDCALL CM_PwrInstTester::Factory(AW::TLinkHandle handle) {
    return AW::GuardExport<void*>("KS6::CM_PwrInstTester factory", nullptr, [&] {
        // Set before the constructor runs, so it stays true even when construction throws.
        gFactoryHasRun = true;
        return static_cast<void*>(new CM_PwrInstTester(handle));
    });
}

bool CM_PwrInstTester::FactoryHasRun() { return gFactoryHasRun; }

void LoadModuleUnit() { gMetaModule.Install("KS6::CM_PwrInstTester"); }

void Testing::ResetModuleFactory() { gFactoryHasRun = false; }

}  // namespace KS6
