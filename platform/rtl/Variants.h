// The run-time library's variant: a value tagged by its type code, or an array of variants.
// Conversions follow the library's rules; an impossible one raises EVariantError.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Strings.h"

namespace System {

using TVarType = std::uint16_t;

constexpr TVarType varEmpty = 0;
constexpr TVarType varNull = 1;
constexpr TVarType varSmallint = 2;
constexpr TVarType varInteger = 3;
constexpr TVarType varSingle = 4;
constexpr TVarType varDouble = 5;
constexpr TVarType varCurrency = 6;
constexpr TVarType varDate = 7;
constexpr TVarType varOleStr = 8;
constexpr TVarType varBoolean = 11;
constexpr TVarType varDecimal = 14;
constexpr TVarType varShortInt = 16;
constexpr TVarType varByte = 17;
constexpr TVarType varWord = 18;
constexpr TVarType varLongWord = 19;
constexpr TVarType varInt64 = 20;
constexpr TVarType varUInt64 = 21;
constexpr TVarType varString = 256;
constexpr TVarType varUString = 258;
constexpr TVarType varTypeMask = 0x0FFF;
constexpr TVarType varArray = 0x2000;

// The 16 bytes of a decimal: bytes 8 to 15 hold the low 64 bits of the unscaled integer.
struct TDecimal {
    std::uint16_t reserved = 0;
    std::uint8_t scale = 0;
    std::uint8_t sign = 0;  // 0x80 negative
    std::uint32_t hi32 = 0;
    std::uint64_t lo64 = 0;
};

class Variant {
public:
    Variant() = default;  // empty
    Variant(int value) : fType(varInteger), fInt(value) {}
    Variant(std::int64_t value) : fType(varInt64), fInt(value) {}
    Variant(double value) : fType(varDouble), fDouble(value) {}
    Variant(bool value) : fType(varBoolean), fInt(value ? -1 : 0) {}
    Variant(const UnicodeString& text) : fType(varUString), fText(text) {}
    Variant(const char16_t* text) : fType(varUString), fText(text) {}
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&&) = default;
    Variant& operator=(Variant&&) = default;
    ~Variant() = default;

    static Variant Null();
    static Variant OfDate(TDateTime value);
    static Variant OfSingle(float value);
    static Variant OfCurrency(double value);
    // Integer codes: varSmallint, varShortInt, varByte, varWord, varLongWord, varUInt64.
    static Variant OfInteger(TVarType type, std::int64_t value);
    // Text codes: varOleStr, varString (8-bit), varUString.
    static Variant OfText(TVarType type, const UnicodeString& text);
    static Variant OfDecimal(const TDecimal& value);
    // An array of variant elements over the bounds low .. low + count - 1.
    static Variant OfArray(std::vector<Variant> elements, int low = 0);

    TVarType VarType() const { return fType; }
    bool IsEmpty() const { return fType == varEmpty; }
    bool IsNull() const { return fType == varNull; }
    bool IsArray() const { return (fType & varArray) != 0; }
    int LowBound() const { return fLow; }
    int HighBound() const { return fLow + int(fArray ? fArray->size() : 0) - 1; }
    // Element by its index within the bounds.
    const Variant& Element(int index) const;
    const TDecimal& Decimal() const { return fDecimal; }

    // The library's conversions; EVariantError when the type cannot convert.
    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    UnicodeString AsString() const;

private:
    TVarType fType = varEmpty;
    std::int64_t fInt = 0;
    double fDouble = 0;
    UnicodeString fText;
    TDecimal fDecimal;
    int fLow = 0;
    std::unique_ptr<std::vector<Variant>> fArray;
};

}  // namespace System
