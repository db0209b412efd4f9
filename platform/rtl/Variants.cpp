/*
 * Builds type-tagged values and converts them between numbers, text, dates and booleans. The type
 * code decides which field a conversion reads: fInt for integers and booleans, fDouble for floats
 * and dates, fText for text. AsInteger builds on AsInt64, while AsBoolean and AsDateTime fall back
 * on AsDouble. An empty variant converts to zero, false or an empty string; null and arrays match
 * no branch and end in EVariantError.
 */
#include "platform/rtl/Variants.h"

#include <cmath>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace System {
namespace {

// Booleans are left out although they share fInt, so that AsString gives True instead of -1.
bool IsIntegerType(TVarType type) {
    switch (type) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
            return true;
        default:
            return false;
    }
}

bool IsFloatType(TVarType type) {
    return type == varSingle || type == varDouble || type == varCurrency || type == varDate;
}

bool IsTextType(TVarType type) { return type == varOleStr || type == varString || type == varUString; }

[[noreturn]] void CannotConvert(TVarType type, const char16_t* target) {
    throw Sysutils::EVariantError(u"Could not convert variant of type (" + IntToStr(int(type)) + u") into type (" +
                                  target + u")");
}

// The unscaled integer is hi32 * 2^64 + lo64, divided by ten to the power of scale: lo64 12345
// with scale 2 gives 123.45.
double DecimalValue(const TDecimal& d) {
    double value = double(d.lo64) + std::ldexp(double(d.hi32), 64);
    value /= std::pow(10.0, d.scale);
    return (d.sign & 0x80) ? -value : value;
}

}  // namespace

// The array is copied with its elements, nested arrays included, so two variants never share one.
Variant::Variant(const Variant& other)
    : fType(other.fType),
      fInt(other.fInt),
      fDouble(other.fDouble),
      fText(other.fText),
      fDecimal(other.fDecimal),
      fLow(other.fLow),
      fArray(other.fArray ? std::make_unique<std::vector<Variant>>(*other.fArray) : nullptr) {}

Variant& Variant::operator=(const Variant& other) {
    if (this != &other) {
        // The copy is complete before the old value is released, so a failed allocation leaves
        // this variant unchanged, and an element can be assigned to the variant whose array holds
        // it.
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant Variant::Null() {
    Variant v;
    v.fType = varNull;
    return v;
}

Variant Variant::OfDate(TDateTime value) {
    Variant v(value);
    v.fType = varDate;
    return v;
}

Variant Variant::OfSingle(float value) {
    Variant v{double(value)};
    v.fType = varSingle;
    return v;
}

Variant Variant::OfCurrency(double value) {
    // Keeps four decimals: 1.23456 is scaled to 12345.6, rounded to 12346 and stored as 1.2346.
    Variant v(std::round(value * 10000.0) / 10000.0);
    v.fType = varCurrency;
    return v;
}

Variant Variant::OfInteger(TVarType type, std::int64_t value) {
    Variant v(value);
    v.fType = type;
    return v;
}

Variant Variant::OfText(TVarType type, const UnicodeString& text) {
    Variant v(text);
    v.fType = type;
    return v;
}

Variant Variant::OfDecimal(const TDecimal& value) {
    Variant v;
    v.fType = varDecimal;
    v.fDecimal = value;
    return v;
}

Variant Variant::OfArray(std::vector<Variant> elements, int low) {
    Variant v;
    v.fType = varArray | 12;  // an array of variants
    v.fLow = low;
    v.fArray = std::make_unique<std::vector<Variant>>(std::move(elements));
    return v;
}

const Variant& Variant::Element(int index) const {
    // With low bound 1 and three elements, indexes 1 to 3 pass and index 3 reads slot 2.
    if (!fArray || index < fLow || index > HighBound())
        throw Sysutils::ERangeError(u"Variant array index out of bounds");
    return (*fArray)[std::size_t(index - fLow)];
}

std::int64_t Variant::AsInt64() const {
    if (fType == varEmpty) return 0;
    if (IsIntegerType(fType)) return fInt;
    if (fType == varBoolean) return fInt;
    if (IsFloatType(fType)) return std::int64_t(std::nearbyint(fDouble));
    if (fType == varDecimal) return std::int64_t(std::nearbyint(DecimalValue(fDecimal)));
    if (IsTextType(fType)) {
        std::int64_t value = 0;
        // Whole numbers are tried first, as a double would lose digits beyond 2^53.
        if (TryStrToInt64(fText, value)) return value;
        double number = 0;
        if (TryStrToFloat(fText, number)) return std::int64_t(std::nearbyint(number));
    }
    CannotConvert(fType, u"Int64");
}

int Variant::AsInteger() const {
    try {
        // Only the low 32 bits are kept, so 4294967295 gives -1.
        return int(std::uint32_t(AsInt64()));
    } catch (const Sysutils::EVariantError&) {
        // Raised anew so that the message names Integer, not Int64.
        CannotConvert(fType, u"Integer");
    }
}

double Variant::AsDouble() const {
    if (fType == varEmpty) return 0;
    if (IsIntegerType(fType) || fType == varBoolean) return double(fInt);
    if (IsFloatType(fType)) return fDouble;
    if (fType == varDecimal) return DecimalValue(fDecimal);
    if (IsTextType(fType)) {
        double number = 0;
        if (TryStrToFloat(fText, number)) return number;
    }
    CannotConvert(fType, u"Double");
}

bool Variant::AsBoolean() const {
    if (IsTextType(fType)) {
        const UnicodeString text = fText.Trim().LowerCase();
        if (text == u"true") return true;
        if (text == u"false") return false;
    }
    // Other text must be a number: "0" is false, "2" is true.
    return AsDouble() != 0;
}

TDateTime Variant::AsDateTime() const {
    if (IsTextType(fType)) {
        TDateTime value = 0;
        if (TryStrToDateTime(fText, value)) return value;
        // Text that is no date fails here and is not retried as a number.
        CannotConvert(fType, u"Date");
    }
    return AsDouble();
}

UnicodeString Variant::AsString() const {
    if (fType == varEmpty) return UnicodeString();
    if (IsTextType(fType)) return fText;
    if (IsIntegerType(fType)) return IntToStr(fInt);
    if (fType == varBoolean) return fInt ? u"True" : u"False";
    // Must come before IsFloatType, which includes varDate and would print the date as a plain
    // number.
    if (fType == varDate) return DateTimeToStr(fDouble);
    if (IsFloatType(fType) || fType == varDecimal) return FloatToStr(AsDouble());
    CannotConvert(fType, u"String");
}

}  // namespace System
