/*
 * Lets the add-in's database object be created by class name: registration pairs the name with a
 * factory, which builds the object on the handle it receives.
 */
#include "record_objects/tables/QXRO_Database.h"

#include "framework/AW_ExportGuard.h"
#include "framework/AW_RegisteredClasses.h"
#include "record_objects/tables/QXRO_HostClasses.h"

namespace QXRO {
namespace {

// Ownership leaves with the returned pointer; nothing here deletes the object.
void* AW_STDCALL DatabaseFactory(AW::TLinkHandle handle) {
    return AW::GuardExport<void*>("factory", nullptr, [&] { return static_cast<void*>(new AwCDatabase(handle)); });
}

}  // namespace

AwCDatabase::AwCDatabase(AW::TLinkHandle handle) : AW::CRoDatabase(handle, true) {}

AwCDatabase::~AwCDatabase() = default;

AW::ARoObject* AwCDatabase::NewRoObject(int classNo) { return MakeTableObject(classNo); }

void RegisterDatabaseClass() { AW::CRegisteredClasses::Register("QXRO::AwCDatabase", &DatabaseFactory); }

}  // namespace QXRO
