/*
 * Reads and writes single fields of the add-in's record objects, converting between the stored
 * CValue and the type the caller asks for. The entry functions first call Enter with their name
 * and arguments, then reach the value through Field; the setters all go through SetField, which
 * hands the new value to Change. The getters go by what the value really holds, mostly through
 * IdOf and TextOf, so a field whose stored form differs from its declared type still gives an
 * answer. ObjectGetVariant and the two text getters look at the declared type as well.
 */
#include "host/RoValues.h"

#include <string>
#include <variant>

#include "host/RoEntries.h"
#include "host/RoObjects.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {
namespace Ro {
namespace {

void SetField(TLinkHandle handle, Int field, CValue value) {
    CRecord* record = nullptr;
    // Called for the record it finds; the value it returns is not needed here. The container check
    // stands before Change, so that a refused write leaves the record as it was.
    Field(handle, field, &record);
    if (record->container) Fail(std::string("the fields of a container are its owner's"));
    Change(*record, field, std::move(value));
}

// The add-in asks for a field's text by two names; both get the same.
void GetText(const char* method, UnicodeString* out, TLinkHandle handle, Int field) {
    Enter(kObject, method, handle, field);
    CRecord* record = nullptr;
    const CValue& value = Field(handle, field, &record);
    *out = TextOf(value, FieldType(*record, field));
}

// The value as a number: a number as it is, anything else by its id.
double NumberOf(const CValue& value) {
    // Taken before IdOf, which would cut the fraction: a date-time of 45000.5 would lose its half
    // day.
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return double(IdOf(value));
}

}  // namespace

std::int64_t IdOf(const CValue& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    // The cast cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* d = std::get_if<double>(&value)) return std::int64_t(*d);
    if (const auto* s = std::get_if<std::u16string>(&value)) return std::int64_t(UnicodeString(*s).ToIntDef(0));
    return 0;
}

UnicodeString TextOf(const CValue& value, EFieldType type) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) return IntToStr(*i);
    if (const auto* d = std::get_if<double>(&value)) {
        // Only a value held as a double becomes a date; an integer in a date field has already
        // left above as plain digits.
        if (type == EFieldType::DateTime || type == EFieldType::Date || type == EFieldType::Time)
            return DateTimeToStr(*d);
        return FloatToStr(*d, u'.');
    }
    if (const auto* s = std::get_if<std::u16string>(&value)) return *s;
    return UnicodeString();
}

void AW_STDCALL ObjectGetVariant(System::Variant* out, TLinkHandle handle, Int field) {
    Enter(kObject, "GetVariant", handle, field);
    CRecord* record = nullptr;
    const CValue& value = Field(handle, field, &record);
    // No value is settled before the switch, as IdOf would turn it into 0 and a Bool field without
    // a value would read as false.
    if (std::holds_alternative<std::monostate>(value)) {
        *out = System::Variant::Null();
        return;
    }
    switch (FieldType(*record, field)) {
        case EFieldType::Bool:
            *out = System::Variant(IdOf(value) != 0);
            break;
        case EFieldType::Int:
            *out = System::Variant(int(IdOf(value)));
            break;
        case EFieldType::Int64:
            *out = System::Variant(IdOf(value));
            break;
        case EFieldType::Double:
            *out = System::Variant(NumberOf(value));
            break;
        case EFieldType::DateTime:
        case EFieldType::Date:
        case EFieldType::Time:
            *out = System::Variant::OfDate(NumberOf(value));
            break;
        case EFieldType::Blob:
            *out = System::Variant::Null();
            break;
        default:
            *out = System::Variant(TextOf(value, EFieldType::Text));
    }
}

void AW_STDCALL ObjectGetString(UnicodeString* out, TLinkHandle handle, Int field) {
    GetText("GetString", out, handle, field);
}

void AW_STDCALL ObjectGetWString(UnicodeString* out, TLinkHandle handle, Int field) {
    GetText("GetWString", out, handle, field);
}

bool AW_STDCALL ObjectGetBoolean(TLinkHandle handle, Int field) {
    Enter(kObject, "GetBoolean", handle, field);
    const CValue& value = Field(handle, field);
    // Text is decided here and does not reach IdOf: "1" and "TRUE" are true, while the text "2" is
    // false although the integer 2 is true.
    if (const auto* s = std::get_if<std::u16string>(&value))
        return *s == u"1" || UnicodeString(*s).LowerCase() == u"true";
    // IdOf cuts 0.5 to 0, so a double is also compared as it stands, and 0.5 counts as true.
    return IdOf(value) != 0 || (std::holds_alternative<double>(value) && std::get<double>(value) != 0);
}

Int AW_STDCALL ObjectGetInteger(TLinkHandle handle, Int field) {
    Enter(kObject, "GetInteger", handle, field);
    // Keeps the low 32 bits of a larger id instead of limiting it: 4294967297 comes out as 1.
    return Int(std::uint32_t(std::uint64_t(IdOf(Field(handle, field)))));
}

std::int64_t AW_STDCALL ObjectGetInt64(TLinkHandle handle, Int field) {
    Enter(kObject, "GetInt64", handle, field);
    return IdOf(Field(handle, field));
}

void AW_STDCALL ObjectSetWString(TLinkHandle handle, Int field, const UnicodeString* text) {
    Enter(kObject, "SetWString", handle, field, text);
    // A null pointer stores no value, whereas an empty string is stored as an empty text;
    // ObjectIsNull tells the two apart.
    SetField(handle, field, text ? CValue(text->str()) : CValue{});
}

void AW_STDCALL ObjectSetBoolean(TLinkHandle handle, Int field, bool value) {
    Enter(kObject, "SetBoolean", handle, field, value);
    SetField(handle, field, std::int64_t(value ? 1 : 0));
}

void AW_STDCALL ObjectSetInteger(TLinkHandle handle, Int field, Int value) {
    Enter(kObject, "SetInteger", handle, field, value);
    SetField(handle, field, std::int64_t(value));
}

void AW_STDCALL ObjectSetInt64(TLinkHandle handle, Int field, std::int64_t value) {
    Enter(kObject, "SetInt64", handle, field, value);
    SetField(handle, field, value);
}

void AW_STDCALL ObjectSetDateTime(TLinkHandle handle, Int field, double value) {
    Enter(kObject, "SetDateTime", handle, field, value);
    SetField(handle, field, value);
}

bool AW_STDCALL ObjectIsNull(TLinkHandle handle, Int field) {
    Enter(kObject, "IsNull", handle, field);
    return std::holds_alternative<std::monostate>(Field(handle, field));
}

void AW_STDCALL ObjectClear(TLinkHandle handle, Int field) {
    Enter(kObject, "Clear", handle, field);
    SetField(handle, field, CValue{});
}

}  // namespace Ro
}  // namespace QMHost
