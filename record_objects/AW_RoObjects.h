// Proxies of the host's record-object service: the database, a cursor over the rows of one
// host class, record objects and their class definitions. Each holds the host handle of its
// counterpart; a host function the host does not offer raises an exception.
//
// Until the host hands typed add-in records to the cursor, a cursor wraps the host's record
// handle of the current row in a record of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/AW_LinkSupport.h"
#include "platform/rtl/Strings.h"

namespace AW {

class CRoDatabase : public CLinkedProxy {
public:
    CRoDatabase(TLinkHandle handle, bool create);
    ~CRoDatabase();
    CRoDatabase(const CRoDatabase&) = delete;
    CRoDatabase& operator=(const CRoDatabase&) = delete;
};

class CRoObjectDef : public CLinkedProxy {
public:
    explicit CRoObjectDef(TLinkHandle handle) { fHandle = handle; }
    int GetFieldNo(const UnicodeString& name);
};

class ARoObject : public CLinkedProxy {
public:
    explicit ARoObject(TLinkHandle handle) { fHandle = handle; }
    virtual ~ARoObject() = default;

    // The definition of the object's class, asked anew on every call.
    CRoObjectDef GetObjectDef();
    int GetFieldNo(const UnicodeString& name);
    UnicodeString GetWString(int field);
    std::int32_t GetInteger(int field);
};

class CRoCursor : public CLinkedProxy {
public:
    CRoCursor(CRoDatabase& database, int classNo);
    ~CRoCursor();
    CRoCursor(const CRoCursor&) = delete;
    CRoCursor& operator=(const CRoCursor&) = delete;

    void Open1(int number, bool flag);
    bool isEof();
    // Valid until the cursor moves or closes.
    ARoObject* getCurRecord();
    void Next();
    void Close();

private:
    std::unique_ptr<ARoObject> fCurrent;
};

}  // namespace AW
