// The add-in's installation-tester module: the host starts imports through it and reads the
// identity of the instrument the results came from; the results import hands values through it.
#pragma once

#include <cstdint>

#include "framework/AW_AddIn.h"
#include "framework/AW_M_Tester.h"
#include "framework/AW_TesterInfo.h"
#include "framework/user/AWU_TestDevInfo.h"

namespace AW {
class CPwrInstResult;
}

namespace KS6 {

class CM_PwrInstTester : public AW::AM_PwrInstTester {
public:
    // Handle 0 asks the host for a link; any other handle is the link.
    explicit CM_PwrInstTester(AW::TLinkHandle handle);
    // Deletes the global import driver, so that it does not outlive the module.
    ~CM_PwrInstTester() override;

    UnicodeString GetCaption() override;
    UnicodeString GetVersionText() override;
    bool HasHelp() override { return true; }
    void ExecuteHelp(int) override;
    bool HasOptionsDialog() override { return true; }
    void ExecuteOptionsDialog() override;
    // Kinds 0 to 2: the live download, or the cache replay in data-file mode "from"; the global
    // driver is deleted when that fails.
    bool Import3(int kind) override;
    bool GetTesterInfo(AW::CTesterInfo* info) override;

    // The identity of a successful import; the firmware is not kept.
    void SetTesterInfo(AWU::CTestDevInfo info);

    // Forwarders of the results import to the host's module.
    static std::int32_t AddResult(CM_PwrInstTester* module, const AW::CPwrInstResult& result);
    static std::int32_t DefExtraValueField(CM_PwrInstTester* module, int field, const UnicodeString& text1,
                                           const UnicodeString& text2);
    static std::int32_t NewValueGroupFor(CM_PwrInstTester* module, int number, const void* group);

    // The meta module's factory: notes that it ran, then creates a module on the handle.
    static void* AW_STDCALL Factory(AW::TLinkHandle handle);
    static bool FactoryHasRun();

private:
    AW::CTesterInfo fTesterInfo;
};

// Load step of the module's unit: the meta module joins the list and registers the class.
void LoadModuleUnit();

namespace Testing {
// Forgets that the factory ran.
void ResetModuleFactory();
}  // namespace Testing

}  // namespace KS6
