// The instrument add-in's load order: the units registered at load, assembled above the framework.
#include "framework/AW_LoadOrder.h"

#include "BTL/BTL_FindDLG.h"
#include "BTL/BTL_IDS.h"
#include "BTL/BTL_ProgressDLG.h"
#include "framework/AW_AddIn.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_HostFunction.h"
#include "framework/AW_HostStreams.h"
#include "framework/AW_LinkSupport.h"
#include "framework/AW_M_Tester.h"
#include "framework/AW_RegisteredClasses.h"
#include "framework/KW_FunctionExportMap.h"
#include "framework/user/AWU_FileDataStream.h"
#include "framework/user/AWU_FirstUseInfo.h"
#include "framework/user/AWU_InfoDlg.h"
#include "framework/user/AWU_ReadMe.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgCom.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_M_PwrInstTester.h"
#include "measurements/KS6_Texts.h"
#include "record_objects/AW_RO_Record.h"
#include "record_objects/tables/QXRO_Database.h"
#include "record_objects/tables/QXRO_Support.h"
#include "resources/KS6_VersionResource.h"

namespace AW {

namespace {

bool gLoaded = false;

using TLoadStep = void (*)();

// Link order of the units: the instrument add-in leads; the proxy units follow in the order
// in which the host receives their classes.
constexpr TLoadStep kLoadSteps[] = {
    &KS6::RegisterVersionResource,  // read by the add-in object when it is built
    &KS6::LoadAddInUnit,
    &KS6::LoadModuleUnit,
    &BTL::LoadProgressDLGUnit,
    &BTL::LoadFindDLGUnit,
    &AWU::LoadFirstUseInfoUnit,
    &AWU::LoadReadMeUnit,
    &AWU::LoadInfoDlgUnit,
    &RegisterAddInExports,
    &RegisterModuleExports,
    &RegisterProxyUnit_CLST_Machine,
    &RegisterProxyUnit_CLST_VDE_0100,
    &RegisterProxyUnit_AIniData,
    &RegisterProxyUnit_CMenuItem,
    &RegisterProxyUnit_CLST_Customer,
    &RegisterProxyUnit_CEvalItems,
    &RegisterProxyUnit_CResults,
    &RegisterTransferStreamUnit,
    &RegisterProxyUnit_CTransfers,
    &RegisterProxyUnit_CValues,
    &RegisterProxyUnit_CLST,
    &RegisterProxyUnit_CScript,
    &RegisterRecordObjectUnits,
    &QXRO::RegisterDatabaseClass,
    &KS6::LoadDlgComUnit,
    &KS6::LoadDlgProgBarUnit,
};

}  // namespace

void RunLoadRegistrations() {
    if (gLoaded) return;
    gLoaded = true;
    for (TLoadStep step : kLoadSteps) step();
}

void Testing::ResetProcessState() {
    AWU::UnloadInfoDlgUnit();
    AWU::UnloadReadMeUnit();
    AWU::UnloadFirstUseInfoUnit();
    KS6::UnloadAddInUnit();
    KS6::Testing::ResetModuleFactory();
    SetLinkRecord(nullptr);
    KW::CFunctionExportMap::Destroy();
    CRegisteredClasses::Destroy();
    ForgetHostFunctions();
    QXRO::Testing::ForgetFieldNumbers();
    ResetAddInState();
    KS6::UnloadDlgComUnit();
    KS6::UnloadDlgProgBarUnit();
    BTL::UnloadProgressDLGUnit();
    gLoaded = false;
    // The test seams, back to the real thing.
    SetFailureLog(nullptr);
    KS6::Testing::ResetAddInTexts();
    BTL::ForgetMissingTexts();
    KS6::TDLG_PROGBAR::OverridePauses(-1);
    KS6::CCom_Port::OverrideReadTimeout(0);
    AWU::CFileDataStream::OverrideNow(std::nullopt);
}

}  // namespace AW
