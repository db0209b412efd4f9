#include "record_objects/QXRO_TaskKind.h"

#include "framework/AW_RegisteredClasses.h"
#include "framework/AW_XHostLink.h"
#include "record_objects/AW_RO_ObjectDef.h"

namespace QXRO {
namespace {

// A field number the host does not know is reported, never used.
int KnownField(AW::ARoObject& record, const char16_t* name) {
    const int field = record.GetFieldNo(name);
    if (field == AW::kNoField) throw AW::XHostLink(UnicodeString(u"The host knows no field ") + name);
    return field;
}

void* AW_STDCALL NewDatabase(AW::TLinkHandle handle) {
    return AW::GuardExport<void*>("factory", nullptr, [&] { return static_cast<void*>(new AwCDatabase(handle)); });
}

}  // namespace

// Each accessor finds its field number on its first call and keeps it.
UnicodeString AwATaskKind::Get_F_DSGN(AW::ARoObject& record) {
    static const int field = KnownField(record, u"F_DSGN");
    return record.GetWString(field);
}

std::int32_t AwCEI_TaskKind::Get_F_CATEGORY(AW::ARoObject& record) {
    static const int field = KnownField(record, u"F_CATEGORY");
    return record.GetInteger(field);
}

void RegisterDatabaseClass() {
    AW::CRegisteredClasses::Register("QXRO::AwCDatabase", &NewDatabase);
}

}  // namespace QXRO
