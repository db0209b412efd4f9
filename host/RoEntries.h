// The record-object service's host functions, as the add-in calls them, by the file that
// defines them; host/RecordObjects.cpp offers them under their host classes and names.
#pragma once

#include <cstdint>

#include "host/RoBoundary.h"
#include "host/RoService.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variants.h"

namespace QMHost {
namespace Ro {

// host/RoObjects.cpp: databases and record objects.
TLinkHandle AW_STDCALL DatabaseNewLink(TLinkHandle hostHandle, void* proxy);
void AW_STDCALL DatabaseDelLink(TLinkHandle handle);
// Returns the add-in's object, not a handle; no row is stored until ObjectSave.
void* AW_STDCALL CreateRecord(TLinkHandle db, Int classNo);
TLinkHandle AW_STDCALL RecordNewLink(TLinkHandle hostHandle, void* proxy);
TLinkHandle AW_STDCALL ContainerNewLink(TLinkHandle hostHandle, void* proxy);
// Serves records and containers alike, and saves nothing: unsaved changes go with the object.
void AW_STDCALL ObjectDelLink(TLinkHandle handle);
// The flag is only reported and does not change how the record is saved.
void AW_STDCALL ObjectSave(TLinkHandle handle, bool flag);
// The object outlives its row and can be saved again as a new one.
void AW_STDCALL ObjectDelete(TLinkHandle handle);
Int AW_STDCALL ObjectGetFieldCount(TLinkHandle handle);
// The text result comes back through the first parameter, ahead of the handle; it is assigned to,
// so it must point to a constructed string.
void AW_STDCALL ObjectGetFieldName(UnicodeString* out, TLinkHandle handle, Int field);
void AW_STDCALL ObjectGetTypeName(UnicodeString* out, TLinkHandle handle);

// host/RoReferences.cpp: references and containers.
void* AW_STDCALL RecordGetObject(TLinkHandle handle, Int reference);
void AW_STDCALL RecordSetObject(TLinkHandle handle, Int reference, TLinkHandle target);
Int AW_STDCALL ContainerGetCount(TLinkHandle handle);
void* AW_STDCALL ContainerGetItem(TLinkHandle handle, Int index);
void AW_STDCALL ContainerAddItem(TLinkHandle handle, TLinkHandle item);

// host/RoKeys.cpp: look-ups by key and cursors.
void* AW_STDCALL GetRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key);
// fields holds count field numbers, and key[i] is the value wanted in fields[i]. They need not be
// the primary key, which GetRecord takes for granted.
void* AW_STDCALL LoadRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key, const Int* fields);
TLinkHandle AW_STDCALL CursorNewLink(TLinkHandle hostHandle, void* proxy);
void AW_STDCALL CursorDelLink(TLinkHandle handle);
// The order of calls is Init, Open1, then isEof, getCurRecord and Next in turn, and Close; Init
// gives the cursor the class that Open1 reads.
void AW_STDCALL CursorInit(TLinkHandle cursor, TLinkHandle db, Int classNo);
void AW_STDCALL CursorOpen1(TLinkHandle cursor, Int number, bool flag);
// Also true for a cursor that is not open, so a loop over it ends at once.
bool AW_STDCALL CursorIsEof(TLinkHandle cursor);
// Null when the cursor is closed or past its last row.
void* AW_STDCALL CursorGetCurRecord(TLinkHandle cursor);
void AW_STDCALL CursorNext(TLinkHandle cursor);
void AW_STDCALL CursorClose(TLinkHandle cursor);

// host/RoTransactions.cpp: transactions, caches, SQL and number generators.
void AW_STDCALL StartTransaction(TLinkHandle db);
void AW_STDCALL Commit(TLinkHandle db);
void AW_STDCALL Rollback(TLinkHandle db);
void AW_STDCALL ClearCaches(TLinkHandle db);
void AW_STDCALL Refresh(TLinkHandle db, Int classNo);
void AW_STDCALL ExecSQL(TLinkHandle db, const UnicodeString* statement, bool flag);
void AW_STDCALL GenFacilityNo(UnicodeString* out, TLinkHandle db, std::int64_t customer);
void AW_STDCALL GenFacilityPartNo(UnicodeString* out, TLinkHandle db, std::int64_t facility, Int kind);

// host/RoValues.cpp: field values.
void AW_STDCALL ObjectGetVariant(System::Variant* out, TLinkHandle handle, Int field);
void AW_STDCALL ObjectGetString(UnicodeString* out, TLinkHandle handle, Int field);
void AW_STDCALL ObjectGetWString(UnicodeString* out, TLinkHandle handle, Int field);
bool AW_STDCALL ObjectGetBoolean(TLinkHandle handle, Int field);
Int AW_STDCALL ObjectGetInteger(TLinkHandle handle, Int field);
std::int64_t AW_STDCALL ObjectGetInt64(TLinkHandle handle, Int field);
void AW_STDCALL ObjectSetWString(TLinkHandle handle, Int field, const UnicodeString* text);
void AW_STDCALL ObjectSetBoolean(TLinkHandle handle, Int field, bool value);
void AW_STDCALL ObjectSetInteger(TLinkHandle handle, Int field, Int value);
void AW_STDCALL ObjectSetInt64(TLinkHandle handle, Int field, std::int64_t value);
// The date-time travels as a double, as it does in key values of kind 5.
void AW_STDCALL ObjectSetDateTime(TLinkHandle handle, Int field, double value);
bool AW_STDCALL ObjectIsNull(TLinkHandle handle, Int field);
void AW_STDCALL ObjectClear(TLinkHandle handle, Int field);

// host/RoDefinitions.cpp: object definitions.
void* AW_STDCALL ObjectGetObjectDef(TLinkHandle handle);
TLinkHandle AW_STDCALL DefinitionNewLink(TLinkHandle hostHandle, void* proxy);
void AW_STDCALL DefinitionDelLink(TLinkHandle handle);
// Has to run before DefinitionGetFieldDef, which hands out the names collected here. The record's
// version must be kObjectDefInitVersion.
void AW_STDCALL DefinitionInit(TLinkHandle handle, CObjectDefInit* init);
// Returns -1 for a null name or a definition of no class.
Int AW_STDCALL DefinitionGetFieldNo(TLinkHandle handle, const UnicodeString* name);
// Writes only the name and the type code and leaves the other members as they were; the name is
// borrowed from the definition.
void AW_STDCALL DefinitionGetFieldDef(TLinkHandle handle, Int field, CFieldDefRecord* out);

}  // namespace Ro
}  // namespace QMHost
