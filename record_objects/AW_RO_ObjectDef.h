// The add-in's copy of a host class definition, the records the host fills for it, field-number
// lists and keys. The host fills KW::CRoObjectDefInit and AW::CRoFieldDef in place, so their field
// order is fixed; their 32-bit offsets are checked where pointers are 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BTL/UTL_CVariant.h"
#include "BTL/UTL_SV_GSimpleVector.h"
#include "framework/AW_LinkSupport.h"
#include "platform/rtl/Strings.h"

namespace BTL {
class COutStream;
}

namespace KW {

// Filled by "_CRoObjectDef"/"Init". The texts behind the pointers belong to the host.
struct CRoObjectDefInit {
    static constexpr int kMaxKeyFields = 16;
    static constexpr int kMaxReferences = 128;
    static constexpr int kMaxLookups = 128;
    static constexpr int kMaxThird = 32;
    // Not a limit of the record: a bound on what a broken host can make the add-in allocate.
    static constexpr int kMaxFields = 4096;

    std::int32_t version;
    std::int32_t int1;
    std::uint8_t flag1;  // 0: the lookup count is not taken
    std::uint8_t pad1[3];
    std::int32_t int2;
    std::int32_t int3;
    std::int32_t kind;  // 2 set, 3 list, else record
    std::uint8_t flag2;
    std::uint8_t pad2[3];
    const char16_t* text1;
    const char16_t* name;
    const char16_t* text4;
    const char16_t* text3;
    const char16_t* text5;
    std::int32_t fieldCount;
    std::int32_t indexCount;
    std::int32_t primaryKeyCount;
    std::int32_t primaryKey[kMaxKeyFields];
    std::int32_t secondaryKeyCount;
    std::int32_t secondaryKey[kMaxKeyFields];
    const char16_t* text7;  // may be null
    std::int32_t referenceCount;
    std::int32_t references1[kMaxReferences];
    std::int32_t lookupCount;
    std::int32_t lookups[kMaxLookups];
    std::int32_t thirdCount;
    std::int32_t third[kMaxThird];
    std::uint8_t flag3;
    std::uint8_t pad3[3];
    std::int32_t references2[kMaxReferences];
    // The add-in's text variable, which the host may assign.
    UnicodeString* text6;
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CRoObjectDefInit, flag1) == 8);
static_assert(offsetof(CRoObjectDefInit, kind) == 20);
static_assert(offsetof(CRoObjectDefInit, text1) == 28);
static_assert(offsetof(CRoObjectDefInit, name) == 32);
static_assert(offsetof(CRoObjectDefInit, text4) == 36);
static_assert(offsetof(CRoObjectDefInit, text3) == 40);
static_assert(offsetof(CRoObjectDefInit, fieldCount) == 48);
static_assert(offsetof(CRoObjectDefInit, primaryKeyCount) == 56);
static_assert(offsetof(CRoObjectDefInit, primaryKey) == 60);
static_assert(offsetof(CRoObjectDefInit, secondaryKeyCount) == 124);
static_assert(offsetof(CRoObjectDefInit, secondaryKey) == 128);
static_assert(offsetof(CRoObjectDefInit, text7) == 192);
static_assert(offsetof(CRoObjectDefInit, referenceCount) == 196);
static_assert(offsetof(CRoObjectDefInit, references1) == 200);
static_assert(offsetof(CRoObjectDefInit, lookupCount) == 712);
static_assert(offsetof(CRoObjectDefInit, lookups) == 716);
static_assert(offsetof(CRoObjectDefInit, thirdCount) == 1228);
static_assert(offsetof(CRoObjectDefInit, third) == 1232);
static_assert(offsetof(CRoObjectDefInit, flag3) == 1360);
static_assert(offsetof(CRoObjectDefInit, references2) == 1364);
static_assert(offsetof(CRoObjectDefInit, text6) == 1876);
static_assert(sizeof(CRoObjectDefInit) == 1880);
#endif

}  // namespace KW

namespace AW {

// Filled by "_CRoObjectDef"/"GetFieldDef"; the add-in reads the name and the type code only.
struct CRoFieldDef {
    std::int32_t int0 = 2;
    std::int32_t int1 = -1;
    const char16_t* name = nullptr;  // null: not fetched yet
    std::int32_t int3 = 0;
    std::int32_t int4 = 0;
    std::int32_t int5 = 0;
    std::int32_t int6 = 0;
    std::int32_t typeCode = 0;
    std::int32_t int8 = 0;
    std::uint8_t flag = 0;
    std::uint8_t pad1[3] = {};
    std::int32_t int10 = 0;
    std::int32_t int11 = -1;
    std::uint8_t flags17[3] = {};
    std::uint8_t flags = 0;
    std::uint8_t pad2[4] = {};
    // The default value, a platform variant the host may fill; empty (all zero) as preset.
    alignas(8) std::uint8_t defaultValue[16] = {};

    // Type codes that the field dump leaves out (binary and long fields).
    bool IsDumpedWithoutValue() const { return typeCode >= 14 && typeCode <= 18; }
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(CRoFieldDef, name) == 8);
static_assert(offsetof(CRoFieldDef, typeCode) == 28);
static_assert(offsetof(CRoFieldDef, flag) == 36);
static_assert(offsetof(CRoFieldDef, int11) == 44);
static_assert(offsetof(CRoFieldDef, flags17) == 48);
static_assert(offsetof(CRoFieldDef, flags) == 51);
static_assert(offsetof(CRoFieldDef, defaultValue) == 56);
static_assert(sizeof(CRoFieldDef) == 72);
#endif

// An ordered list of field numbers.
class CRoFieldNos {
public:
    CRoFieldNos() = default;
    // The first `count` numbers of the array; no array gives an empty list.
    CRoFieldNos(const int* numbers, int count);

    CRoFieldNos& Add(int number);
    // -1 outside the list.
    int At(int index) const;
    int Count() const;
    // The contiguous numbers handed to the host (null when empty).
    const int* Data() const;

private:
    [[maybe_unused]] std::int32_t fUnused = 0;
    CIntVector fNumbers;
};

// Up to 16 values; further additions are ignored. The host reads the count and the consecutive
// value slots, so the slots keep the layout of UTL::CVariant.
class CRoKey {
public:
    static constexpr int kMaxValues = 16;

    CRoKey() = default;

    CRoKey& AddBool(bool value);  // the integer 1 or 0
    CRoKey& AddInt(std::int32_t value);
    CRoKey& AddInt64(std::int64_t value);
    CRoKey& AddString(const UnicodeString& text);  // an empty text: no value

    int Count() const { return fCount; }
    const UTL::CVariant& Value(int index) const { return fValues[index]; }
    const UTL::CVariant* Values() const { return fValues; }

    // "[v1,v2,...]" in the values' text form; nothing for an empty key.
    void Write(BTL::COutStream& stream) const;

private:
    std::int32_t fCount = 0;
    UTL::CVariant fValues[kMaxValues];

    template <class T>
    CRoKey& Append(const T& value);
};

// Objects the add-in never makes; the definition frees those that exist.
struct CRoFieldDefs {
    std::int32_t fWord = 0;
    CRoFieldNos fFieldNos;
};
struct CRoIndexDef {
    std::int32_t fWord = 0;
    CRoFieldNos fFieldNos;
};
struct CRoReferenceDef {
    std::int32_t fWords[4] = {};
    UnicodeString fText;
};
using CRoReferenceDefs = UTL::GSimpleVector<const CRoReferenceDef*>;

// The add-in's copy of one host class definition, taken once when it is made.
class CRoObjectDef : public CLinkedProxy {
public:
    static constexpr int kMaxReferences = KW::CRoObjectDefInit::kMaxReferences;
    static constexpr int kMaxLookups = KW::CRoObjectDefInit::kMaxLookups;
    static constexpr int kMaxThird = KW::CRoObjectDefInit::kMaxThird;

    // With create and handle 0 the host makes a counterpart; then the definition is copied.
    CRoObjectDef(TLinkHandle handle, bool create);
    ~CRoObjectDef();
    CRoObjectDef(const CRoObjectDef&) = delete;
    CRoObjectDef& operator=(const CRoObjectDef&) = delete;

    // The host's number of a field name (AW::kNoField for an unknown name).
    int GetFieldNo(const UnicodeString& name);
    // Fetched from the host on first use; null for a number outside the definition.
    const CRoFieldDef* GetFieldDef(int field);
    // The name and ".S" (set) or ".L" (list).
    void WriteName(BTL::COutStream& stream) const;

    const UnicodeString& GetName() const { return fTexts[1]; }
    // Texts 1 to 7 by number.
    const UnicodeString& GetText(int number) const { return number == 7 ? fText7 : fTexts[number - 1]; }
    int GetKind() const { return fKind; }
    int GetFieldCount() const { return fFieldCount; }
    const CRoFieldNos& GetPrimaryKeyFields() const { return *fPrimaryKey; }
    const CRoFieldNos& GetSecondaryKeyFields() const { return *fSecondaryKey; }
    int GetReferenceCount() const { return fReferenceCount; }
    int GetReference1(int reference) const { return fReferences1[reference]; }
    int GetReference2(int reference) const { return fReferences2[reference]; }
    int GetLookupCount() const { return fLookupCount; }
    int GetLookup(int lookup) const { return fLookups[lookup]; }
    int GetThirdCount() const { return fThirdCount; }
    int GetThird(int index) const { return fThird[index]; }
    int GetIndexCount() const { return fIndexCount; }
    int GetInt(int number) const { return number == 1 ? fInt1 : number == 2 ? fInt2 : fInt3; }
    std::uint8_t GetFlag(int number) const { return number == 1 ? fFlag1 : number == 2 ? fFlag2 : fFlag3; }

private:
    std::int32_t fInt1 = 0;
    std::uint8_t fFlag1 = 0;
    std::int32_t fInt2 = 0;
    std::int32_t fInt3 = 0;
    std::int32_t fKind = 0;
    std::uint8_t fFlag2 = 0;
    std::uint8_t fFlag3 = 0;
    UnicodeString fTexts[6];
    std::int32_t fFieldCount = 0;
    CRoFieldDef* fFieldDefs = nullptr;
    std::int32_t fIndexCount = 0;
    CRoIndexDef* fIndexDefs = nullptr;
    CRoFieldNos* fPrimaryKey = nullptr;
    CRoFieldNos* fSecondaryKey = nullptr;
    CRoFieldDefs* fPrimaryKeyDefs = nullptr;
    CRoFieldDefs* fSecondaryKeyDefs = nullptr;
    UnicodeString fText7;
    std::int32_t fReferenceCount = 0;
    CRoReferenceDef* fReferenceDefs[kMaxReferences] = {};
    CRoReferenceDefs* fAllReferenceDefs = nullptr;
    std::int32_t fReferences1[kMaxReferences] = {};
    CRoFieldNos* fReferenceFieldNos[kMaxReferences] = {};
    std::int32_t fReferences2[kMaxReferences] = {};
    CRoFieldDefs* fReferenceFieldDefs[kMaxReferences] = {};
    [[maybe_unused]] std::int32_t fFurther[kMaxReferences] = {};
    std::int32_t fLookupCount = 0;
    std::int32_t fLookups[kMaxLookups] = {};
    CRoFieldNos* fLookupFieldNos[3][kMaxLookups] = {};
    CRoFieldDefs* fLookupFieldDefs[3][kMaxLookups] = {};
    std::int32_t fThirdCount = 0;
    std::int32_t fThird[kMaxThird] = {};

    void CopyFrom(const KW::CRoObjectDefInit& init);
};

// The host's answer to GetFieldNo for a name the class lacks.
constexpr int kNoField = -1;

}  // namespace AW
