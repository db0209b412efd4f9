// Proxies of the host's record-object service: the database, cursors over one record class,
// record objects (records and containers) and the database-to-database copier. A proxy holds the
// host handle of its counterpart; every operation resolves one host function by (host class,
// method) once per process and calls it with the handle first. A host function the host does not
// offer raises AW::XHostLink; nothing is ever called through an empty slot.
//
// Record objects that the host returns (CreateRecord, GetRecord, LoadRecord, getCurRecord,
// GetItem, _GetObject) belong to the host, which deletes them through "ARoObject.DelObject".
#pragma once

#include <cstdint>

#include "framework/AW_LinkSupport.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace BTL {
class COutStream;
}
namespace System {
class Variant;
}

namespace AW {

class CRoObjectDef;
class CRoKey;
class CRoFieldNos;

class ARoObject : public CLinkedProxy {
public:
    virtual ~ARoObject();
    ARoObject(const ARoObject&) = delete;
    ARoObject& operator=(const ARoObject&) = delete;

    // Dumps: heading " : {Key : [..]}" and heading " : {name:value,...}\r\n".
    virtual void DumpKey(BTL::COutStream& stream);
    virtual void DumpFields(BTL::COutStream& stream);
    // "Type" + the host's type name, then ", name=value" (", name= NULL") per field.
    virtual UnicodeString GetTypeName();

    void Save(bool flag);
    // The definition of the object's class, asked anew on every call; the host keeps it.
    CRoObjectDef* GetObjectDef();
    int GetFieldCount();
    UnicodeString GetFieldName(int field);
    // The field number of a name through the definition.
    int GetFieldNo(const UnicodeString& name);

    System::Variant GetVariant(int field);
    // The value as text, whatever the field's type.
    UnicodeString GetString(int field);
    UnicodeString GetWString(int field);
    bool GetBoolean(int field);
    std::int32_t GetInteger(int field);
    std::int64_t GetInt64(int field);

    void SetWString(int field, const UnicodeString& text);
    void SetBoolean(int field, bool value);
    void SetInteger(int field, std::int32_t value);
    void SetInt64(int field, std::int64_t value);
    // 0.0 clears the field instead of writing it (all three).
    void SetDateTime(int field, TDateTime value);
    void SetDate(int field, TDateTime value);
    void SetTime(int field, TDateTime value);

    bool IsNull(int field);
    bool IsNullByName(const UnicodeString& name);
    void Clear(int field);

    // A key of GetString of the listed fields (the first 16).
    CRoKey MakeKey(const CRoFieldNos& fields);
    // Assigns the primary key of the object to `key`.
    void GetKey(CRoKey& key);

protected:
    // Keeps the handle; the record and container constructors link.
    explicit ARoObject(TLinkHandle handle) { fHandle = handle; }

    // Writes the definition's name and kind suffix.
    void WriteHeading(BTL::COutStream& stream);
};

class CRoRecord : public ARoObject {
public:
    // With create and handle 0 the host makes a new counterpart ("_CRoRecord"/"NewLink").
    CRoRecord(TLinkHandle handle, bool create);
    ~CRoRecord() override;

    // heading " : {PK : [..]" [", SK : [..]"] "}"
    void DumpKey(BTL::COutStream& stream) override;

    CRoKey GetPrimaryKey();
    CRoKey GetSecondaryKey();

    // The referenced record or container, none when the reference is empty.
    ARoObject* _GetObject(int reference);
    // Sets the reference, or clears it for none (handle 0).
    void _SetObject(int reference, const ARoObject* record);
};

class CRoContainer : public ARoObject {
public:
    // With create and handle 0 the host makes a new counterpart ("_CRoContainer"/"NewLink").
    CRoContainer(TLinkHandle handle, bool create);
    ~CRoContainer() override;

    // heading " : {Key : [..],Items : [..]}\r\n"
    void DumpFields(BTL::COutStream& stream) override;

    int GetCount();
    // The item at a 0-based index, none when the host has none.
    ARoObject* GetItem(int index);
    // The record becomes an item of the container (none passes handle 0).
    void AddItem(const ARoObject* record);
};

class CRoDatabase : public CLinkedProxy {
public:
    CRoDatabase(TLinkHandle handle, bool create);
    virtual ~CRoDatabase();
    CRoDatabase(const CRoDatabase&) = delete;
    CRoDatabase& operator=(const CRoDatabase&) = delete;

    // The add-in object for a row of a class; this class makes none.
    virtual ARoObject* NewRoObject(int classNo);

    void StartTransaction();
    void Commit();
    void Rollback();
    // Skipped when the host has no such function.
    void ClearCaches();
    UnicodeString GenFacilityNo(std::int64_t customerId);
    UnicodeString GenFacilityPartNo(std::int64_t facilityId, int partKind);
    ARoObject* CreateRecord(int classNo);
    // By primary key.
    ARoObject* GetRecord(int classNo, const CRoKey& key);
    // By the listed fields, value i on field i; none without asking the host when the counts differ.
    ARoObject* LoadRecord(int classNo, const CRoKey& key, const CRoFieldNos& fields);
    void ExecSQL(const UnicodeString& statement, bool flag);
    void Refresh(int classNo);
};

class CRoCursor : public CLinkedProxy {
public:
    // Links a new host cursor and initialises it on the class of the database.
    CRoCursor(CRoDatabase& database, int classNo);
    CRoCursor(TLinkHandle handle, bool create);
    ~CRoCursor();
    CRoCursor(const CRoCursor&) = delete;
    CRoCursor& operator=(const CRoCursor&) = delete;

    void Open1(int number, bool flag);
    bool isEof();
    ARoObject* getCurRecord();
    void Next();
    void Close();
};

class CRoDbToDbDataCopier : public CLinkedProxy {
public:
    CRoDbToDbDataCopier(TLinkHandle handle, bool create);
    virtual ~CRoDbToDbDataCopier();
    CRoDbToDbDataCopier(const CRoDbToDbDataCopier&) = delete;
    CRoDbToDbDataCopier& operator=(const CRoDbToDbDataCopier&) = delete;

    // Hooks the host calls; each passes on to the host's function of the same name.
    virtual int DoCopyRecord(ARoObject* record, bool flag);
    virtual int DoAfterCopyRecord(ARoObject* record, ARoObject* other);
    virtual int DoCopyFields(ARoObject* source, ARoObject* target);
    virtual int DoCopyReferences(ARoObject* source, ARoObject* target);
    virtual int DoCopyReference(ARoObject* source, ARoObject* target, int reference);
    virtual int BeforeCommit();

private:
    // The host's words and texts of the copier; the add-in never reads them.
    [[maybe_unused]] std::int32_t fWord1 = 0;
    [[maybe_unused]] std::int32_t fWord2 = 0;
    [[maybe_unused]] std::int32_t fWord3 = 0;
    UnicodeString fText1;
    UnicodeString fText2;
    [[maybe_unused]] std::int32_t fWord4 = 0;
};

// Database definition number of the add-in ("CRoDatabase.GetAddInDBDefNo", SORVA_RO).
constexpr std::int32_t kAddInDBDefNo = 11000;
// "CRoDatabase.GetVersion".
constexpr std::int32_t kRoVersion = 110;

// Export keys and registered classes of the record-object units, in load order: copier, cursor,
// database, object definition, record object, container, record.
void RegisterRecordObjectUnits();

}  // namespace AW
