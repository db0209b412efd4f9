// Tagged value of nine kinds. A value is an 8-byte payload and a pointer to the process-wide
// implementation object of its kind; record-object keys hand arrays of values to the host, so
// the host reads this layout too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace BTL {
class COutStream;
}
namespace System {
class Variant;
}

namespace UTL {

class CVariant;
class CVariants;

enum EVariantType : std::int32_t {
    vtNull = 0,
    vtBool = 1,
    vtInt = 2,
    vtInt64 = 3,
    vtDouble = 4,
    vtDateTime = 5,
    vtAString = 6,
    vtWString = 7,
    vtVariants = 8,
};

union CVariantPayload {
    std::uint8_t boolean;
    std::int32_t int32;
    std::int64_t int64;
    double number;  // double and date-time
    struct {
        void* chars;  // owned copy, null when the length is 0
        std::int32_t length;
    } text;
    CVariants* array;
};

// Behaviour of one kind; getters leave `out` untouched when they return false.
class AVariantImp {
public:
    virtual void Copy(CVariantPayload& destination, const CVariantPayload& source) const;
    virtual void Clear(CVariantPayload& payload) const;
    virtual int Count(const CVariantPayload& payload) const;
    virtual CVariant& GetItem(const CVariantPayload& payload, unsigned index) const;
    virtual void SetItem(CVariantPayload& payload, unsigned index, const CVariant& value) const;
    virtual bool GetBool(const CVariantPayload& payload, bool& out) const;
    virtual bool GetInt(const CVariantPayload& payload, int& out) const;
    virtual bool GetInt64(const CVariantPayload& payload, std::int64_t& out) const;
    virtual bool GetDouble(const CVariantPayload& payload, double& out) const;
    virtual bool GetDateTime(const CVariantPayload& payload, TDateTime& out) const;
    virtual bool GetCharBuffer(const CVariantPayload& payload, char*& buffer) const;
    virtual bool GetAnsiString(const CVariantPayload& payload, AnsiString& out) const;
    virtual bool GetUnicodeString(const CVariantPayload& payload, UnicodeString& out) const;
    virtual void Write(const CVariantPayload& payload, BTL::COutStream& stream) const;

    int TypeIndex() const { return fTypeIndex; }

protected:
    explicit AVariantImp(int typeIndex) : fTypeIndex(typeIndex) {}
    virtual ~AVariantImp() = default;
    friend class CVariantImps;

private:
    std::int32_t fTypeIndex;
};

// The nine implementation objects, built together on the first request.
class CVariantImps {
public:
    // No range check: 0 to 8.
    static const AVariantImp* Get(int typeIndex);
    // Frees the table (library unload); values must not outlive it.
    static void Destroy();
};

class CVariant {
public:
    CVariant();
    CVariant(const UnicodeString& text);
    CVariant(const System::Variant& value);
    CVariant(const CVariant& other);
    ~CVariant();

    CVariant& operator=(const CVariant& other);
    CVariant& operator=(int value);
    CVariant& operator=(std::int64_t value);
    CVariant& operator=(const UnicodeString& text);

    // Null text: no value; otherwise a UTF-16 text value (an empty text stays a text).
    void SetText(const char16_t* text, int length);
    // An 8-bit text value.
    void SetAnsiText(const char* text, int length);
    void AssignVariant(const System::Variant& value);

    int TypeIndex() const { return fImp->TypeIndex(); }
    bool IsNull() const { return TypeIndex() == vtNull; }

    int Count() const { return fImp->Count(fPayload); }
    CVariant& GetItem(unsigned index) const { return fImp->GetItem(fPayload, index); }
    void SetItem(unsigned index, const CVariant& value) { fImp->SetItem(fPayload, index, value); }

    bool GetBool(bool& out) const { return fImp->GetBool(fPayload, out); }
    bool GetInt(int& out) const { return fImp->GetInt(fPayload, out); }
    bool GetInt64(std::int64_t& out) const { return fImp->GetInt64(fPayload, out); }
    bool GetDouble(double& out) const { return fImp->GetDouble(fPayload, out); }
    bool GetDateTime(TDateTime& out) const { return fImp->GetDateTime(fPayload, out); }
    bool GetCharBuffer(char*& buffer) const { return fImp->GetCharBuffer(fPayload, buffer); }
    bool GetAnsiString(AnsiString& out) const { return fImp->GetAnsiString(fPayload, out); }
    bool GetUnicodeString(UnicodeString& out) const { return fImp->GetUnicodeString(fPayload, out); }

    void Write(BTL::COutStream& stream) const { fImp->Write(fPayload, stream); }

private:
    CVariantPayload fPayload;
    const AVariantImp* fImp;

    void Become(int typeIndex);
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CVariantPayload) == 8);
static_assert(sizeof(CVariant) == 16);
#endif

// Owned growable array of values.
class CVariants {
public:
    explicit CVariants(int reserve = 0);
    CVariants(const CVariants& other) = default;
    CVariants& operator=(const CVariants& other) = default;

    // Removes every element; an array variant gives its first dimension, any other one element.
    void AssignVariant(const System::Variant& value);
    int Count() const { return int(fItems.size()); }
    CVariant& operator[](int index) { return fItems[std::size_t(index)]; }
    const CVariant& operator[](int index) const { return fItems[std::size_t(index)]; }
    void Add(const CVariant& value) { fItems.push_back(value); }
    // "[a,b,...]"
    void Write(BTL::COutStream& stream) const;

private:
    std::vector<CVariant> fItems;
};

bool TryVariantToInt64(const System::Variant& value, std::int64_t& out);
// Throws EConvertError when TryVariantToInt64 fails.
std::int64_t VariantToInt64(const System::Variant& value);

}  // namespace UTL
