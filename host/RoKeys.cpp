// The record-object service's look-ups: records by key ("_CRoDatabase") and cursors over a class
// ("_CRoCursor").

#include <string>
#include <vector>

#include "host/RoEntries.h"
#include "host/RoObjects.h"

namespace QMHost {
namespace Ro {
namespace {

// A key value of the add-in, read through its layout.
CValue KeyValue(const CKeyValue& key) {
    // A value without an implementation object counts as kind 0, no value. Booleans and both
    // integer kinds all become 64-bit integers, and date-times stay doubles.
    switch (key.imp ? key.imp->typeIndex : 0) {
        case 0:
            return std::monostate{};
        case 1:
            return std::int64_t(key.payload.boolean);
        case 2:
            return std::int64_t(key.payload.int32);
        case 3:
            return key.payload.int64;
        case 4:
        case 5:
            return key.payload.number;
        case 6:
            // 8-bit text is widened to UTF-16, so both text kinds reach the store in the same
            // form.
            return UnicodeString(AnsiString(static_cast<const char*>(key.payload.text.chars), key.payload.text.length))
                .str();
        case 7:
            // Null characters mean empty text; a string must not be built from a null pointer and
            // a length.
            return key.payload.text.chars ? std::u16string(static_cast<const char16_t*>(key.payload.text.chars),
                                                           std::size_t(key.payload.text.length))
                                          : std::u16string();
        default:
            Fail(std::string("a key value of an unusable kind"));
    }
}

// Checks the count before the array is read: -1 and 17 fail, 2 with a null array fails, and 0 with
// a null array gives an empty key.
std::vector<CValue> KeyValues(Int count, const CKeyValue* values) {
    if (count < 0 || count > 16 || (count > 0 && !values)) Fail("a key of " + Num(count) + " values");
    std::vector<CValue> result;
    for (Int i = 0; i < count; ++i) result.push_back(KeyValue(values[i]));
    return result;
}

void* FindRecord(TLinkHandle db, int classNo, const std::vector<int>& fields, const std::vector<CValue>& values) {
    const CClassDef& cls = ClassDef(classNo);
    if (cls.IsContainer()) Fail("class " + Num(classNo) + " is a container");
    // In LoadRecord the field numbers come straight from the add-in, so they are checked before
    // the store uses them as positions.
    for (int field : fields)
        if (field < 0 || std::size_t(field) >= cls.fields.size())
            Fail("class " + Num(classNo) + " has no field " + Num(field));
    const std::int64_t rowid = ReadStore().Find(cls, fields, values);
    // Row id 0 means that no row matched. RowObject gives the same object for the same row each
    // time, and ObjectOf notes that it was handed out.
    return rowid ? ObjectOf(RowObject(db, classNo, rowid)) : nullptr;
}

CCursor& Cursor(TLinkHandle handle) { return Existing(State().cursors, handle, "cursor"); }

}  // namespace

// --- "_CRoDatabase" ---

void* AW_STDCALL GetRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key) {
    Enter(kDatabase, "GetRecord", db, classNo, count);
    const std::vector<int> primaryKey = ClassDef(classNo).PrimaryKey();
    // A key of the wrong length is a miss, not a failure. A negative count becomes a huge unsigned
    // number here and misses as well.
    if (std::size_t(count) != primaryKey.size()) return nullptr;
    return FindRecord(db, classNo, primaryKey, KeyValues(count, key));
}

void* AW_STDCALL LoadRecord(TLinkHandle db, Int classNo, Int count, const CKeyValue* key, const Int* fields) {
    Enter(kDatabase, "LoadRecord", db, classNo, count);
    // A statement of its own, because it checks count before the next line computes fields +
    // count; the order in which arguments are evaluated is not fixed.
    const std::vector<CValue> values = KeyValues(count, key);
    return FindRecord(db, classNo, std::vector<int>(fields, fields + count), values);
}

// --- "_CRoCursor" ---

TLinkHandle AW_STDCALL CursorNewLink(TLinkHandle hostHandle, void* proxy) {
    Enter(kCursor, "NewLink", hostHandle);
    const TLinkHandle handle = Host().NewObject(kCursor, proxy);
    // The bare index creates the entry; without it Cursor() would not find the handle.
    State().cursors[handle];
    return handle;
}

void AW_STDCALL CursorDelLink(TLinkHandle handle) {
    Enter(kCursor, "DelLink", handle);
    State().cursors.erase(handle);
    Host().DeleteObject(handle);
}

void AW_STDCALL CursorInit(TLinkHandle cursor, TLinkHandle db, Int classNo) {
    Enter(kCursor, "Init", cursor, db, classNo);
    if (ClassDef(classNo).IsContainer()) Fail("class " + Num(classNo) + " is a container");
    // Replaces the whole state, so a second Init also closes the cursor and drops its rows.
    Cursor(cursor) = {db, classNo, {}, 0, false};
}

void AW_STDCALL CursorOpen1(TLinkHandle cursor, Int number, bool flag) {
    Enter(kCursor, "Open1", cursor, number, flag);
    CCursor& state = Cursor(cursor);
    // The row ids are fetched once, here, and the cursor walks this list; opening again fetches a
    // new list and starts at the first row.
    state.rows = ReadStore().Rows(ClassDef(state.cls));
    state.position = 0;
    state.open = true;
}

bool AW_STDCALL CursorIsEof(TLinkHandle cursor) {
    Enter(kCursor, "isEof", cursor);
    const CCursor& state = Cursor(cursor);
    return !state.open || state.position >= state.rows.size();
}

void* AW_STDCALL CursorGetCurRecord(TLinkHandle cursor) {
    Enter(kCursor, "getCurRecord", cursor);
    const CCursor& state = Cursor(cursor);
    if (!state.open || state.position >= state.rows.size()) return nullptr;
    // Record objects are made only for the rows the add-in looks at, not for the whole list.
    return ObjectOf(RowObject(state.database, state.cls, state.rows[state.position]));
}

void AW_STDCALL CursorNext(TLinkHandle cursor) {
    Enter(kCursor, "Next", cursor);
    // May step past the end; the tests use >= and so still hold.
    ++Cursor(cursor).position;
}

void AW_STDCALL CursorClose(TLinkHandle cursor) {
    Enter(kCursor, "Close", cursor);
    // Rows and position stay behind but are out of reach until Open1 replaces them.
    Cursor(cursor).open = false;
}

}  // namespace Ro
}  // namespace QMHost
