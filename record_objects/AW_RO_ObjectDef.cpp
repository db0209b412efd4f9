/*
 * Takes a one-time copy of a host class definition and answers from it; only field numbers by name
 * and single field definitions go back to the host. The constructor links a handle, lets the host
 * fill a CRoObjectDefInit and copies that record, first cutting the counts that size or index an
 * array. Field definitions start as empty slots and are filled on first request. The field-number
 * lists and keys defined alongside carry key fields and key values to the host.
 */
#include "record_objects/AW_RO_ObjectDef.h"

#include <algorithm>

#include "BTL/BTL_Streams.h"
#include "framework/AW_XHostLink.h"

namespace AW {
namespace {

constinit CProxyClass gObjectDefClass{"_CRoObjectDef", {}, {}};
constexpr const char* kObjectDef = "_CRoObjectDef";

UnicodeString TextOf(const char16_t* text) { return text ? UnicodeString(text) : UnicodeString(); }

// Counts from the host are cut to the size of the array they index.
int Bounded(std::int32_t count, int limit) { return std::clamp<int>(count, 0, limit); }

}  // namespace

// --- field numbers ---

CRoFieldNos::CRoFieldNos(const int* numbers, int count) {
    if (!numbers) return;
    // A count of -1 cast straight to unsigned would reserve 4294967295 entries, so a negative
    // count is raised to 0 first; the loop then adds nothing.
    fNumbers.Reserve(std::uint32_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) fNumbers.Add(numbers[i]);
}

CRoFieldNos& CRoFieldNos::Add(int number) {
    fNumbers.Add(number);
    return *this;
}

int CRoFieldNos::At(int index) const {
    if (index < 0 || index >= Count()) return -1;
    return *const_cast<CIntVector&>(fNumbers).GetPtr(std::uint32_t(index));
}

int CRoFieldNos::Count() const { return int(fNumbers.Size()); }

const int* CRoFieldNos::Data() const { return Count() ? const_cast<CIntVector&>(fNumbers).GetPtr(0) : nullptr; }

// --- keys ---

template <class T>
CRoKey& CRoKey::Append(const T& value) {
    // Drops the value silently when all 16 slots are taken: a 17th leaves fCount at 16, so loops
    // up to fCount stay inside fValues.
    if (fCount < kMaxValues) fValues[fCount++] = value;
    return *this;
}

CRoKey& CRoKey::AddBool(bool value) { return Append(value ? 1 : 0); }
CRoKey& CRoKey::AddInt(std::int32_t value) { return Append(int(value)); }
CRoKey& CRoKey::AddInt64(std::int64_t value) { return Append(value); }
// An empty text is no value: the host compares it with NULL, not with an empty text.
CRoKey& CRoKey::AddString(const UnicodeString& text) { return text.IsEmpty() ? Append(UTL::CVariant()) : Append(text); }

void CRoKey::Write(BTL::COutStream& stream) const {
    if (fCount == 0) return;
    stream << "[";
    for (int i = 0; i < fCount; ++i) {
        if (i) stream << ",";
        fValues[i].Write(stream);
    }
    stream << "]";
}

// --- definitions ---

CRoObjectDef::CRoObjectDef(TLinkHandle handle, bool create) {
    fHandle = LinkStep(gObjectDefClass, handle, create, this);
    for (auto& reference : fReferences1) reference = -1;
    for (auto& reference : fReferences2) reference = -1;
    for (auto& lookup : fLookups) lookup = -1;

    UnicodeString text6;
    KW::CRoObjectDefInit init{};
    init.version = 8;
    init.text6 = &text6;
    static CHostFunction slot;
    // A constructor that throws does not get its own destructor run, so a handle made above has to
    // be given back here.
    try {
        CallRequired<void>(slot, kObjectDef, "Init", fHandle, &init);
    } catch (...) {
        // No half-made definition stays linked; a wrapped handle is the host's and stays with it.
        if (create && handle == 0) ReleaseInDestructor(gObjectDefClass, fHandle);
        throw;
    }
    CopyFrom(init);
    fTexts[5] = text6;
}

// Expects a fresh object: the owning pointers are overwritten without a delete, so a second call
// would leak the first arrays and lists.
void CRoObjectDef::CopyFrom(const KW::CRoObjectDefInit& init) {
    fInt1 = init.int1;
    fFlag1 = init.flag1;
    fInt2 = init.int2;
    fInt3 = init.int3;
    fKind = init.kind;
    fFlag2 = init.flag2;
    fFlag3 = init.flag3;
    fTexts[0] = TextOf(init.text1);
    fTexts[1] = TextOf(init.name);
    // The record stores text4 before text3; copying by member name keeps text n in fTexts[n - 1],
    // which GetText relies on.
    fTexts[2] = TextOf(init.text3);
    fTexts[3] = TextOf(init.text4);
    fTexts[4] = TextOf(init.text5);
    // A reported count of 5000 is cut to 4096, and -1 to 0. The slots start with a null name,
    // which GetFieldDef reads as not fetched.
    fFieldCount = Bounded(init.fieldCount, KW::CRoObjectDefInit::kMaxFields);
    fFieldDefs = new CRoFieldDef[std::size_t(fFieldCount)];
    fIndexCount = init.indexCount;
    // Both key lists are made even for a count of 0, because the key getters dereference the
    // pointers without a test.
    fPrimaryKey = new CRoFieldNos(init.primaryKey, Bounded(init.primaryKeyCount, KW::CRoObjectDefInit::kMaxKeyFields));
    fSecondaryKey =
        new CRoFieldNos(init.secondaryKey, Bounded(init.secondaryKeyCount, KW::CRoObjectDefInit::kMaxKeyFields));
    fText7 = TextOf(init.text7);
    fReferenceCount = Bounded(init.referenceCount, kMaxReferences);
    for (int i = 0; i < fReferenceCount; ++i) {
        fReferences1[i] = init.references1[i];
        fReferences2[i] = init.references2[i];
    }
    fLookupCount = init.flag1 ? Bounded(init.lookupCount, kMaxLookups) : 0;
    for (int i = 0; i < fLookupCount; ++i) fLookups[i] = init.lookups[i];
    fThirdCount = Bounded(init.thirdCount, kMaxThird);
    for (int i = 0; i < fThirdCount; ++i) fThird[i] = init.third[i];
}

CRoObjectDef::~CRoObjectDef() {
    ReleaseInDestructor(gObjectDefClass, fHandle);
    delete[] fFieldDefs;
    delete[] fIndexDefs;
    delete fPrimaryKey;
    delete fSecondaryKey;
    delete fPrimaryKeyDefs;
    delete fSecondaryKeyDefs;
    for (int i = 0; i < fReferenceCount; ++i) {
        delete fReferenceDefs[i];
        delete fReferenceFieldNos[i];
        delete fReferenceFieldDefs[i];
    }
    for (int i = 0; i < fLookupCount; ++i) {
        for (auto& lists : fLookupFieldNos) delete lists[i];
        for (auto& lists : fLookupFieldDefs) delete lists[i];
    }
    delete fAllReferenceDefs;
}

int CRoObjectDef::GetFieldNo(const UnicodeString& name) {
    static CHostFunction slot;
    return CallRequired<std::int32_t>(slot, kObjectDef, "GetFieldNo", fHandle, &name);
}

const CRoFieldDef* CRoObjectDef::GetFieldDef(int field) {
    if (field < 0 || field >= fFieldCount) return nullptr;
    CRoFieldDef& def = fFieldDefs[field];
    // The null name is the fetch marker: a filled slot is returned without a host call, while one
    // whose name the host left null is asked for again next time. The returned pointer leads into
    // fFieldDefs and ends with the definition.
    if (!def.name) {
        static CHostFunction slot;
        CallRequired<void>(slot, kObjectDef, "GetFieldDef", fHandle, std::int32_t(field), &def);
    }
    return &def;
}

void CRoObjectDef::WriteName(BTL::COutStream& stream) const {
    stream << GetName();
    if (fKind == 2) stream << ".S";
    if (fKind == 3) stream << ".L";
}

}  // namespace AW
