#include "instrument/KS6_CAddIn.h"

#include <memory>

#include "framework/AW_ExportGuard.h"
#include "framework/AW_RegisteredClasses.h"

namespace KS6 {

namespace {

std::unique_ptr<CAddIn> gAddIn;

void* AW_STDCALL Factory(AW::TLinkHandle) {
    return AW::GuardExport<void*>("KS6::CAddIn factory", nullptr, [] { return static_cast<void*>(new CAddIn); });
}

}  // namespace

UnicodeString CAddIn::GetAddInName() { return u"Brannoc_Instruments::KESTA_6XX_VELTRONA"; }
UnicodeString CAddIn::GetVersionText() { return AW::EmptyString; }
UnicodeString CAddIn::GetCopyrightText() { return AW::EmptyString; }

void LoadAddInUnit() {
    AW::CRegisteredClasses::Register("KS6::CAddIn", &Factory);
    if (!gAddIn) gAddIn = std::make_unique<CAddIn>();
}

void UnloadAddInUnit() { gAddIn.reset(); }

}  // namespace KS6
