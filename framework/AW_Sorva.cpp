// The library's entry: the host's handshake.
#include "framework/AW_AddIn.h"
#include "framework/AW_AddInLink.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_LoadOrder.h"
#include "framework/AW_RegisteredClasses.h"
#include "platform/Export.h"

namespace {
// The one static initialiser of the library: everything registers in load order.
[[maybe_unused]] const bool gRegisteredAtLoad = (AW::RunLoadRegistrations(), true);
}  // namespace

KS6_EXPORT_C void AW_STDCALL SORVA(AW::CAddInLink* link) {
    AW::GuardExportVoid("SORVA", [&] {
        // The returns in here leave only the lambda; the host sees a normal return from SORVA.
        if (!link || !link->services || !link->services->CheckInterface) return;
        // When the host refuses the tag and version, nothing is stored and the record stays
        // unchanged.
        if (!link->services->CheckInterface(AW::kInterfaceTag, AW::kInterfaceVersion)) return;
        AW::SetLinkRecord(link);
        AW::AAddIn* addIn = AW::GetAddIn();
        if (!addIn) return;
        link->interfaceTag = AW::kInterfaceTag;
        link->interfaceVersion = AW::kInterfaceVersion;
        if (link->addInName) *link->addInName = addIn->GetAddInName();
        // The hand-over comes last and depends on Connect returning true, because PassToHost
        // deletes the registry once the host has the classes.
        if (addIn->Connect()) AW::CRegisteredClasses::PassToHost(link);
    });
}
