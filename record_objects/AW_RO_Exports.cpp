// What the host reaches of the record-object layer: the export keys through which it wraps and
// drops proxies, the registered classes it may create, and the entry SORVA_RO.
#include <cstring>

#include "framework/AW_RegisteredClasses.h"
#include "platform/Export.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "record_objects/AW_RO_Record.h"

namespace AW {
namespace {

using Handle = TLinkHandle;

// The database pointer is not used here or in the next function, so a null one gets the same
// answer.
std::int32_t AW_STDCALL DatabaseGetVersion(CRoDatabase*) { return kRoVersion; }
std::int32_t AW_STDCALL DatabaseGetAddInDBDefNo(CRoDatabase*) { return kAddInDBDefNo; }

// The host gets the new object's handle, not its address; 0 stands for a null database or an
// object that was not made.
Handle AW_STDCALL DatabaseNewRoObject(CRoDatabase* database, std::int32_t classNo) {
    return GuardExport<Handle>("CRoDatabase.NewRoObject", 0, [&]() -> Handle {
        ARoObject* object = database ? database->NewRoObject(classNo) : nullptr;
        return object ? object->GetHandle() : 0;
    });
}

// The copier's hooks, called by the host.
template <auto Hook, class... Args>
std::int32_t AW_STDCALL CopierHook(CRoDbToDbDataCopier* copier, Args... args) {
    // The hook is a template argument, so each one yields a plain function whose address can be
    // registered. The call through the member pointer still reaches an override where the hook is
    // virtual. A null copier gives 0.
    return GuardExport<std::int32_t>("CRoDbToDbDataCopier hook", 0,
                                     [&] { return copier ? (copier->*Hook)(args...) : 0; });
}

template <class T>
void RegisterClassOf(const char* typeName) {
    // Class names are registered with their namespace, "AW::CRoCursor", while the export keys use
    // the bare "CRoCursor". The two spellings must not be mixed.
    CRegisteredClasses::Register(typeName, &FactoryExport<T>);
}

void RegisterCopierUnit() {
    const char* c = "CRoDbToDbDataCopier";
    using C = CRoDbToDbDataCopier;
    // Class name and function name together identify an export. They are plain strings, so
    // renaming a C++ method does not change them, and changing one here changes what the host must
    // ask for.
    KW::CFunctionExportMap::Register(&NewObjectExport<C>, c, "NewObject");
    KW::CFunctionExportMap::Register(&DelObjectExport<C>, c, "DelObject");
    // The types after the hook must repeat its parameters, as they form the exported signature:
    // this one takes the copier, an ARoObject* and a bool.
    KW::CFunctionExportMap::Register(&CopierHook<&C::DoCopyRecord, ARoObject*, bool>, c, "DoCopyRecord");
    KW::CFunctionExportMap::Register(&CopierHook<&C::DoAfterCopyRecord, ARoObject*, ARoObject*>, c,
                                     "DoAfterCopyRecord");
    KW::CFunctionExportMap::Register(&CopierHook<&C::DoCopyFields, ARoObject*, ARoObject*>, c, "DoCopyFields");
    KW::CFunctionExportMap::Register(&CopierHook<&C::DoCopyReferences, ARoObject*, ARoObject*>, c, "DoCopyReferences");
    KW::CFunctionExportMap::Register(&CopierHook<&C::DoCopyReference, ARoObject*, ARoObject*, int>, c,
                                     "DoCopyReference");
    // No types follow the hook, so the exported function takes the copier alone.
    KW::CFunctionExportMap::Register(&CopierHook<&C::BeforeCommit>, c, "BeforeCommit");
    RegisterClassOf<C>("AW::CRoDbToDbDataCopier");
}

void RegisterCursorUnit() {
    KW::CFunctionExportMap::Register(&NewObjectExport<CRoCursor>, "CRoCursor", "NewObject");
    KW::CFunctionExportMap::Register(&DelObjectExport<CRoCursor>, "CRoCursor", "DelObject");
    RegisterClassOf<CRoCursor>("AW::CRoCursor");
}

void RegisterDatabaseUnit() {
    const char* c = "CRoDatabase";
    KW::CFunctionExportMap::Register(&NewObjectExport<CRoDatabase>, c, "NewObject");
    KW::CFunctionExportMap::Register(&DelObjectExport<CRoDatabase>, c, "DelObject");
    KW::CFunctionExportMap::Register(&DatabaseGetVersion, c, "GetVersion");
    KW::CFunctionExportMap::Register(&DatabaseGetAddInDBDefNo, c, "GetAddInDBDefNo");
    // Goes through the wrapper above rather than a method of CRoDatabase, because the host needs a
    // handle back.
    KW::CFunctionExportMap::Register(&DatabaseNewRoObject, c, "NewRoObject");
    RegisterClassOf<CRoDatabase>("AW::CRoDatabase");
}

void RegisterObjectDefUnit() {
    KW::CFunctionExportMap::Register(&NewObjectExport<CRoObjectDef>, "CRoObjectDef", "NewObject");
    KW::CFunctionExportMap::Register(&DelObjectExport<CRoObjectDef>, "CRoObjectDef", "DelObject");
    RegisterClassOf<CRoObjectDef>("AW::CRoObjectDef");
}

// Only DelObject is registered, with neither NewObject nor a class name, so this unit offers the
// host no way to create a bare ARoObject.
void RegisterObjectUnit() { KW::CFunctionExportMap::Register(&DelObjectExport<ARoObject>, "ARoObject", "DelObject"); }

// Registers NewObject but no DelObject under its own name, as does the record unit below; the
// cursor, database, definition and copier units register both.
void RegisterContainerUnit() {
    KW::CFunctionExportMap::Register(&NewObjectExport<CRoContainer>, "CRoContainer", "NewObject");
    RegisterClassOf<CRoContainer>("AW::CRoContainer");
}

void RegisterRecordUnit() {
    KW::CFunctionExportMap::Register(&NewObjectExport<CRoRecord>, "CRoRecord", "NewObject");
    RegisterClassOf<CRoRecord>("AW::CRoRecord");
}

}  // namespace

// None of these exports or classes is registered until this has run, so it must come before the
// host's first lookup. The units share no keys with each other, and a new unit has to be added to
// this list to be reachable.
void RegisterRecordObjectUnits() {
    RegisterCopierUnit();
    RegisterCursorUnit();
    RegisterDatabaseUnit();
    RegisterObjectDefUnit();
    RegisterObjectUnit();
    RegisterContainerUnit();
    RegisterRecordUnit();
}

}  // namespace AW

// The host learns the add-in's database definition number from the 32-bit field at byte 40 of
// its record; nothing else of the record is touched. No record, nothing to do.
KS6_EXPORT_C void AW_STDCALL SORVA_RO(void* record) {
    if (!record) return;
    const std::int32_t number = AW::kAddInDBDefNo;
    // Writes bytes 40 to 43, so the record must be at least 44 bytes long. Copying bytewise makes
    // no demand on its alignment.
    std::memcpy(static_cast<unsigned char*>(record) + 40, &number, sizeof number);
}
