#include "host/RecordObjects.h"

#include <cstdint>
#include <string>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "host/HostStandIn.h"

namespace QMHost {
namespace {

using AW::TLinkHandle;

CHost& Host() { return *CHost::Current(); }
std::string Num(std::int64_t value) { return std::to_string(value); }

struct CClassRows {
    std::vector<std::u16string> fields;  // field number = position
    std::vector<CRow> rows;
};

struct CCursor {
    int classNo = 0;
    std::size_t row = 0;
    bool open = false;
};

std::map<int, CClassRows>& Classes() {
    static std::map<int, CClassRows> classes;
    return classes;
}
std::map<TLinkHandle, CCursor>& Cursors() {
    static std::map<TLinkHandle, CCursor> cursors;
    return cursors;
}

// Record handles carry their class and row; definition handles are the class number.
constexpr TLinkHandle kRecordBase = 1'000'000;
TLinkHandle RecordHandle(int classNo, std::size_t row) { return kRecordBase * classNo + TLinkHandle(row) + 1; }
int ClassOfRecord(TLinkHandle record) { return int(record / kRecordBase); }
const CRow* RowOfRecord(TLinkHandle record) {
    auto found = Classes().find(ClassOfRecord(record));
    const std::size_t row = std::size_t(record % kRecordBase) - 1;
    return found != Classes().end() && row < found->second.rows.size() ? &found->second.rows[row] : nullptr;
}
UnicodeString FieldValue(TLinkHandle record, std::int32_t field) {
    const CRow* row = RowOfRecord(record);
    const auto& fields = Classes()[ClassOfRecord(record)].fields;
    if (!row || field < 0 || std::size_t(field) >= fields.size()) return UnicodeString();
    auto value = row->find(fields[std::size_t(field)]);
    return value == row->end() ? UnicodeString() : value->second;
}

template <const char* Class>
TLinkHandle AW_STDCALL NewLink(TLinkHandle hostHandle, void* proxy) {
    TLinkHandle handle = Host().NewObject(Class, proxy);
    Host().Record(Class, "NewLink", {Num(hostHandle), Num(handle)});
    return handle;
}
template <const char* Class>
void AW_STDCALL DelLink(TLinkHandle handle) {
    Host().Record(Class, "DelLink", {Num(handle)});
    Cursors().erase(handle);
    Host().DeleteObject(handle);
}

constexpr char kDatabase[] = "_CRoDatabase";
constexpr char kCursor[] = "_CRoCursor";

void AW_STDCALL CursorInit(TLinkHandle cursor, TLinkHandle database, std::int32_t classNo) {
    Host().Record(kCursor, "Init", {Num(cursor), Num(database), Num(classNo)});
    Cursors()[cursor] = {classNo, 0, false};
}
void AW_STDCALL CursorOpen1(TLinkHandle cursor, std::int32_t number, bool flag) {
    Host().Record(kCursor, "Open1", {Num(cursor), Num(number), Num(flag)});
    Cursors()[cursor].open = true;
    Cursors()[cursor].row = 0;
}
bool AW_STDCALL CursorIsEof(TLinkHandle cursor) {
    const CCursor& state = Cursors()[cursor];
    return !state.open || state.row >= Classes()[state.classNo].rows.size();
}
TLinkHandle AW_STDCALL CursorGetCurRecord(TLinkHandle cursor) {
    return CursorIsEof(cursor) ? 0 : RecordHandle(Cursors()[cursor].classNo, Cursors()[cursor].row);
}
void AW_STDCALL CursorNext(TLinkHandle cursor) { ++Cursors()[cursor].row; }
void AW_STDCALL CursorClose(TLinkHandle cursor) {
    Host().Record(kCursor, "Close", {Num(cursor)});
    Cursors()[cursor].open = false;
}

TLinkHandle AW_STDCALL GetObjectDef(TLinkHandle record) { return ClassOfRecord(record); }
std::int32_t AW_STDCALL GetFieldNo(TLinkHandle definition, const UnicodeString* name) {
    const auto& fields = Classes()[int(definition)].fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name->str()) return std::int32_t(i);
    return -1;
}
void AW_STDCALL GetWString(UnicodeString* out, TLinkHandle record, std::int32_t field) {
    *out = FieldValue(record, field);
}
std::int32_t AW_STDCALL GetInteger(TLinkHandle record, std::int32_t field) {
    return FieldValue(record, field).ToIntDef(0);
}

void* Address(auto* function) { return reinterpret_cast<void*>(function); }

}  // namespace

void AddRow(int classNo, const CRow& row) {
    CClassRows& rows = Classes()[classNo];
    for (const auto& [field, value] : row) {
        bool known = false;
        for (const auto& name : rows.fields) known = known || name == field;
        if (!known) rows.fields.push_back(field);
    }
    rows.rows.push_back(row);
}

void ClearRows() {
    Classes().clear();
    Cursors().clear();
}

void OfferRecordObjectFunctions(CHost& host) {
    const struct {
        const char* hostClass;
        const char* method;
        void* function;
    } table[] = {
        {kDatabase, "NewLink", Address(&NewLink<kDatabase>)},
        {kDatabase, "DelLink", Address(&DelLink<kDatabase>)},
        {kCursor, "NewLink", Address(&NewLink<kCursor>)},
        {kCursor, "DelLink", Address(&DelLink<kCursor>)},
        {kCursor, "Init", Address(&CursorInit)},
        {kCursor, "Open1", Address(&CursorOpen1)},
        {kCursor, "isEof", Address(&CursorIsEof)},
        {kCursor, "getCurRecord", Address(&CursorGetCurRecord)},
        {kCursor, "Next", Address(&CursorNext)},
        {kCursor, "Close", Address(&CursorClose)},
        {"_ARoObject", "GetObjectDef", Address(&GetObjectDef)},
        {"_ARoObject", "GetWString", Address(&GetWString)},
        {"_ARoObject", "GetInteger", Address(&GetInteger)},
        {"_CRoObjectDef", "GetFieldNo", Address(&GetFieldNo)},
    };
    for (const auto& entry : table) host.Offer(entry.hostClass, entry.method, entry.function);
}

}  // namespace QMHost
