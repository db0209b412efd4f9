/*
 * Forwards the calls on record-object proxies to host functions, which are found by class and
 * method name and called through a pointer cast to the signature written beside each call. Each
 * forwarding method keeps its own static lookup cache and passes its handle along. Reading a field
 * takes two steps: the object's definition turns the name into a number, and GetWString or
 * GetInteger takes that number.
 */
#include "record_objects/AW_RoObjects.h"

#include <string>

#include "platform/rtl/SysUtils.h"

namespace AW {
namespace {

CProxyClass databaseClass{"_CRoDatabase", {}, {}};
CProxyClass cursorClass{"_CRoCursor", {}, {}};

// The host's function, or an exception naming what the host lacks.
template <class F>
F Required(CHostFunction& cache, const char* hostClass, const char* method) {
    void* function = ResolveHostFunction(cache, hostClass, method);
    if (!function)
        throw Sysutils::Exception(u"The host offers no " + UnicodeString::FromUtf8(hostClass) + u"." +
                                  UnicodeString::FromUtf8(method));
    // The cast is unchecked, so F must match the host function's parameters, return type and
    // calling convention exactly.
    return reinterpret_cast<F>(function);
}

}  // namespace

// The handle is set in the body because fHandle belongs to the base class and cannot stand in this
// initializer list.
CRoDatabase::CRoDatabase(TLinkHandle handle, bool create) { fHandle = LinkStep(databaseClass, handle, create, this); }

CRoDatabase::~CRoDatabase() { ReleaseInDestructor(databaseClass, fHandle); }

int CRoObjectDef::GetFieldNo(const UnicodeString& name) {
    static CHostFunction cache;
    using F = std::int32_t(AW_STDCALL*)(TLinkHandle, const UnicodeString*);
    return Required<F>(cache, "_CRoObjectDef", "GetFieldNo")(fHandle, &name);
}

CRoObjectDef ARoObject::GetObjectDef() {
    static CHostFunction cache;
    using F = TLinkHandle(AW_STDCALL*)(TLinkHandle);
    return CRoObjectDef(Required<F>(cache, "_ARoObject", "GetObjectDef")(fHandle));
}

// Costs two host calls, one for the definition and one for the number, so code that reads many
// rows does well to keep the result.
int ARoObject::GetFieldNo(const UnicodeString& name) { return GetObjectDef().GetFieldNo(name); }

UnicodeString ARoObject::GetWString(int field) {
    static CHostFunction cache;
    using F = void(AW_STDCALL*)(UnicodeString*, TLinkHandle, std::int32_t);
    // The host fills this local string through its address, which goes first, ahead of the handle.
    UnicodeString text;
    Required<F>(cache, "_ARoObject", "GetWString")(&text, fHandle, field);
    return text;
}

std::int32_t ARoObject::GetInteger(int field) {
    static CHostFunction cache;
    using F = std::int32_t(AW_STDCALL*)(TLinkHandle, std::int32_t);
    return Required<F>(cache, "_ARoObject", "GetInteger")(fHandle, field);
}

CRoCursor::CRoCursor(CRoDatabase& database, int classNo) {
    // Linking comes before Init, which needs the cursor's own handle to tie it to the database and
    // class number.
    fHandle = LinkStep(cursorClass, 0, true, this);
    static CHostFunction cache;
    using F = void(AW_STDCALL*)(TLinkHandle, TLinkHandle, std::int32_t);
    Required<F>(cache, "_CRoCursor", "Init")(fHandle, database.GetHandle(), classNo);
}

CRoCursor::~CRoCursor() { ReleaseInDestructor(cursorClass, fHandle); }

void CRoCursor::Open1(int number, bool flag) {
    static CHostFunction cache;
    using F = void(AW_STDCALL*)(TLinkHandle, std::int32_t, bool);
    Required<F>(cache, "_CRoCursor", "Open1")(fHandle, number, flag);
}

bool CRoCursor::isEof() {
    static CHostFunction cache;
    using F = bool(AW_STDCALL*)(TLinkHandle);
    return Required<F>(cache, "_CRoCursor", "isEof")(fHandle);
}

ARoObject* CRoCursor::getCurRecord() {
    static CHostFunction cache;
    using F = TLinkHandle(AW_STDCALL*)(TLinkHandle);
    const TLinkHandle record = Required<F>(cache, "_CRoCursor", "getCurRecord")(fHandle);
    // Each call replaces the wrapper, so a pointer from an earlier call dies even if the cursor
    // has not moved. A zero handle gives null.
    fCurrent = record ? std::make_unique<ARoObject>(record) : nullptr;
    return fCurrent.get();
}

void CRoCursor::Next() {
    static CHostFunction cache;
    // Dropped before the host moves, so no wrapper of the old row is left even if the lookup
    // throws.
    fCurrent.reset();
    Required<void(AW_STDCALL*)(TLinkHandle)>(cache, "_CRoCursor", "Next")(fHandle);
}

void CRoCursor::Close() {
    static CHostFunction cache;
    fCurrent.reset();
    Required<void(AW_STDCALL*)(TLinkHandle)>(cache, "_CRoCursor", "Close")(fHandle);
}

}  // namespace AW
