/*
 * Implements a value that can change its kind at run time, and an array of such values. A CVariant
 * pairs a payload with a shared AVariantImp for its kind; copying, clearing, conversion and output
 * go through that object, so payload and kind must match whenever it is called. Become switches
 * both, and the new content is written after it. Getters return false when the kind or its content
 * offers no such value. The kind objects live in one table, made on first use and destroyed with
 * the static objects.
 */
#include "BTL/UTL_CVariant.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "BTL/BTL_Streams.h"
#include "BTL/UTL_Assert.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

namespace UTL {
namespace {

constexpr const char* kSource = "..\\BTL\\UTL_CVariant";

// Truncation toward zero of a double inside the 64-bit range; NaN and the infinities lie outside.
bool TruncToInt64(double value, std::int64_t& out) {
    // The upper bound is exclusive because 2^63 itself no longer fits. The test is written as a
    // negated condition so that NaN, for which both comparisons are false, is rejected too. -2.9
    // gives -2; on failure out is not written.
    const double whole = std::trunc(value);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return false;
    out = std::int64_t(whole);
    return true;
}

// The same, then outside the 32-bit range the low 32 bits of the 64-bit truncation.
bool TruncToInt(double value, int& out) {
    std::int64_t whole = 0;
    if (!TruncToInt64(value, whole)) return false;
    // 4294967301.0 is 2^32 + 5 and gives 5; 3000000000.0 gives -1294967296.
    out = int(std::uint32_t(std::uint64_t(whole)));
    return true;
}

// Gives the destination its own terminated copy. The old pointer is overwritten without being
// freed, so the destination must not own a text at this point. An empty text is stored as length 0
// with a null pointer, without an allocation.
template <class Char>
void CopyText(CVariantPayload& destination, const CVariantPayload& source) {
    const std::int32_t length = source.text.length;
    destination.text.length = length;
    destination.text.chars = nullptr;
    if (length == 0) return;
    Char* copy = new Char[std::size_t(length) + 1];
    std::memcpy(copy, source.text.chars, std::size_t(length) * sizeof(Char));
    copy[length] = 0;
    destination.text.chars = copy;
}

template <class Char>
void ClearText(CVariantPayload& payload) {
    // The array has to be deleted as the character type it was allocated with. The reset
    // afterwards lets a second Clear find nothing to delete.
    delete[] static_cast<Char*>(payload.text.chars);
    payload.text.chars = nullptr;
    payload.text.length = 0;
}

// Kinds whose every getter works from one number.
class ANumberImp : public AVariantImp {
protected:
    using AVariantImp::AVariantImp;
    // The value behind the bool, double and date getters. The integer getters are left to each
    // kind, because a double holds only 53 significant bits and would round large 64-bit values.
    virtual double Number(const CVariantPayload& payload) const = 0;

public:
    bool GetBool(const CVariantPayload& p, bool& out) const override { return out = Number(p) != 0, true; }
    bool GetDouble(const CVariantPayload& p, double& out) const override { return out = Number(p), true; }
    bool GetDateTime(const CVariantPayload& p, TDateTime& out) const override { return out = Number(p), true; }
    // The text comes from the kind's own GetUnicodeString, so an integer yields its digits and a
    // date its date text, here and in GetAnsiString.
    bool GetCharBuffer(const CVariantPayload& p, char*& buffer) const override {
        UnicodeString text;
        GetUnicodeString(p, text);
        SetCharBuffer(buffer, text.c_str());
        return true;
    }
    bool GetAnsiString(const CVariantPayload& p, AnsiString& out) const override {
        UnicodeString text;
        GetUnicodeString(p, text);
        out = AnsiString(text);
        return true;
    }
};

// Null converts to everything, as 0, false or an empty text, so a getter returning true does not
// prove that a value was set.
class CVariantImp_Null : public AVariantImp {
public:
    CVariantImp_Null() : AVariantImp(vtNull) {}
    bool GetBool(const CVariantPayload&, bool& out) const override { return out = false, true; }
    bool GetInt(const CVariantPayload&, int& out) const override { return out = 0, true; }
    bool GetInt64(const CVariantPayload&, std::int64_t& out) const override { return out = 0, true; }
    bool GetDouble(const CVariantPayload&, double& out) const override { return out = 0, true; }
    bool GetDateTime(const CVariantPayload&, TDateTime& out) const override { return out = 0, true; }
    bool GetCharBuffer(const CVariantPayload&, char*& buffer) const override { return FreeCharBuffer(buffer), true; }
    bool GetAnsiString(const CVariantPayload&, AnsiString& out) const override { return out = AnsiString(), true; }
    bool GetUnicodeString(const CVariantPayload&, UnicodeString& out) const override {
        return out = UnicodeString(), true;
    }
    void Write(const CVariantPayload&, BTL::COutStream& stream) const override { stream << "NULL"; }
};

class CVariantImp_Bool : public ANumberImp {
public:
    CVariantImp_Bool() : ANumberImp(vtBool) {}
    double Number(const CVariantPayload& p) const override { return p.boolean ? 1 : 0; }
    bool GetBool(const CVariantPayload& p, bool& out) const override { return out = p.boolean != 0, true; }
    bool GetInt(const CVariantPayload& p, int& out) const override { return out = p.boolean ? 1 : 0, true; }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override { return out = p.boolean ? 1 : 0, true; }
    // A truth value is no date, so the getter inherited from ANumberImp is switched off.
    bool GetDateTime(const CVariantPayload&, TDateTime&) const override { return false; }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = p.boolean ? u"1" : u"0", true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override { stream << (p.boolean ? "1" : "0"); }
};

class CVariantImp_Int : public ANumberImp {
public:
    CVariantImp_Int() : ANumberImp(vtInt) {}
    double Number(const CVariantPayload& p) const override { return p.int32; }
    bool GetInt(const CVariantPayload& p, int& out) const override { return out = p.int32, true; }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override { return out = p.int32, true; }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = IntToStr(p.int32), true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override { stream << int(p.int32); }
};

class CVariantImp_Int64 : public ANumberImp {
public:
    CVariantImp_Int64() : ANumberImp(vtInt64) {}
    double Number(const CVariantPayload& p) const override { return double(p.int64); }
    bool GetInt(const CVariantPayload& p, int& out) const override {
        // Keeps the low 32 bits instead of failing: 4294967301 gives 5.
        return out = int(std::uint32_t(std::uint64_t(p.int64))), true;
    }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override { return out = p.int64, true; }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = IntToStr(p.int64), true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override { stream << p.int64; }
};

class CVariantImp_Double : public ANumberImp {
public:
    // The parameter lets the date kind reuse this class under its own type.
    explicit CVariantImp_Double(int type = vtDouble) : ANumberImp(type) {}
    double Number(const CVariantPayload& p) const override { return p.number; }
    // NaN, the infinities and numbers beyond the 64-bit range make both integer getters fail.
    bool GetInt(const CVariantPayload& p, int& out) const override { return TruncToInt(p.number, out); }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override { return TruncToInt64(p.number, out); }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = FloatToStr(p.number), true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override { stream << p.number; }
};

// A date is kept as the double of TDateTime, days with the time as fraction, so the numeric
// getters answer with the day number. Only the text and the output differ from a plain double.
class CVariantImp_DateTime : public CVariantImp_Double {
public:
    CVariantImp_DateTime() : CVariantImp_Double(vtDateTime) {}
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = DateTimeToStr(p.number), true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override { stream << DateTimeToStr(p.number); }
};

// The text kinds share every getter; only the character type differs.
template <class Char, int Type>
class GTextImp : public AVariantImp {
public:
    GTextImp() : AVariantImp(Type) {}
    void Copy(CVariantPayload& d, const CVariantPayload& s) const override { CopyText<Char>(d, s); }
    void Clear(CVariantPayload& p) const override { ClearText<Char>(p); }

    // Accepts exactly "0" and "1"; an empty text, "01" or "true" fails and leaves out as it was.
    bool GetBool(const CVariantPayload& p, bool& out) const override {
        if (p.text.length != 1) return false;
        const Char c = static_cast<const Char*>(p.text.chars)[0];
        if (c != Char('0') && c != Char('1')) return false;
        out = c == Char('1');
        return true;
    }
    bool GetInt(const CVariantPayload& p, int& out) const override { return UTL::TryStrToInt(Text(p), out); }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override {
        return UTL::TryStrToInt64(Text(p), out);
    }
    bool GetDouble(const CVariantPayload& p, double& out) const override { return UTL::TryStrToDouble(Text(p), out); }
    bool GetDateTime(const CVariantPayload& p, TDateTime& out) const override {
        // The result is true whatever TextToDateTime returns, unlike the numeric getters, which
        // pass on the outcome of their parser.
        return out = TextToDateTime(UnicodeString(Text(p))), true;
    }
    bool GetCharBuffer(const CVariantPayload& p, char*& buffer) const override {
        SetCharBuffer(buffer, Text(p).c_str());
        return true;
    }
    bool GetAnsiString(const CVariantPayload& p, AnsiString& out) const override {
        return out = AnsiString(Text(p)), true;
    }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return out = UnicodeString(Text(p)), true;
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override {
        // 8-bit texts go out as they are, UTF-16 texts through the system code page.
        stream << "\"" << Text(p).c_str() << "\"";
    }

private:
    using TText = std::conditional_t<Type == vtAString, AnsiString, UnicodeString>;
    // A null pointer is how CopyText stores the empty text. Passing the stored length keeps
    // characters behind an embedded zero.
    static TText Text(const CVariantPayload& p) {
        return p.text.chars ? TText(static_cast<const Char*>(p.text.chars), p.text.length) : TText();
    }
};

using CVariantImp_AString = GTextImp<char, vtAString>;
using CVariantImp_WString = GTextImp<char16_t, vtWString>;

// An array converts to a single value only if it has exactly one element, and then through that
// element's own getter: an array of 7 gives the int 7, an array of 7 and 8 gives false.
// GetDateTime is not overridden and stays false even for one element.
class CVariantImp_Variants : public AVariantImp {
public:
    CVariantImp_Variants() : AVariantImp(vtVariants) {}
    void Copy(CVariantPayload& d, const CVariantPayload& s) const override {
        // A null source still yields an empty array, because the other methods use the pointer
        // without testing it.
        d.array = s.array ? new CVariants(*s.array) : new CVariants();
    }
    void Clear(CVariantPayload& p) const override {
        delete p.array;
        p.array = nullptr;
    }
    int Count(const CVariantPayload& p) const override { return p.array->Count(); }
    CVariant& GetItem(const CVariantPayload& p, unsigned index) const override {
        // A negative index arrives here as a huge unsigned number and fails the same test.
        if (index >= unsigned(p.array->Count())) {
            ThrowAssertion("", kSource, 722);
            return Scratch();
        }
        return (*p.array)[int(index)];
    }
    void SetItem(CVariantPayload& p, unsigned index, const CVariant& value) const override {
        if (index >= unsigned(p.array->Count())) {
            ThrowAssertion("", kSource, 729);
            // Reached when the user declines the exception; the value is then dropped.
            return;
        }
        (*p.array)[int(index)] = value;
    }
    bool GetBool(const CVariantPayload& p, bool& out) const override { return One(p) && One(p)->GetBool(out); }
    bool GetInt(const CVariantPayload& p, int& out) const override { return One(p) && One(p)->GetInt(out); }
    bool GetInt64(const CVariantPayload& p, std::int64_t& out) const override {
        return One(p) && One(p)->GetInt64(out);
    }
    bool GetDouble(const CVariantPayload& p, double& out) const override { return One(p) && One(p)->GetDouble(out); }
    bool GetCharBuffer(const CVariantPayload& p, char*& buffer) const override {
        return One(p) && One(p)->GetCharBuffer(buffer);
    }
    bool GetAnsiString(const CVariantPayload& p, AnsiString& out) const override {
        return One(p) && One(p)->GetAnsiString(out);
    }
    bool GetUnicodeString(const CVariantPayload& p, UnicodeString& out) const override {
        return One(p) && One(p)->GetUnicodeString(out);
    }
    void Write(const CVariantPayload& p, BTL::COutStream& stream) const override {
        stream << "[";
        p.array->Write(stream);
        stream << "]";
    }

private:
    // The one element of a one-element array, else none.
    static const CVariant* One(const CVariantPayload& p) { return p.array->Count() == 1 ? &(*p.array)[0] : nullptr; }
    // What an index past the end hands out after the assertion was declined.
    static CVariant& Scratch() {
        static CVariant scratch;
        // Emptied on each call so that nothing written through an earlier reference shows up. The
        // object is shared, so a reference still held from before sees the reset as well.
        scratch = CVariant();
        return scratch;
    }
};

// The type constants index byIndex directly, so its order has to follow their values, and a new
// kind needs its entry at the matching place. The pointers refer to members of the same object, so
// a table must not be copied or moved.
struct CImpTable {
    CVariantImp_Null null;
    CVariantImp_Bool boolean;
    CVariantImp_Int int32;
    CVariantImp_Int64 int64;
    CVariantImp_Double number;
    CVariantImp_DateTime dateTime;
    CVariantImp_AString ansi;
    CVariantImp_WString wide;
    CVariantImp_Variants array;
    const AVariantImp* byIndex[9] = {&null, &boolean, &int32, &int64, &number, &dateTime, &ansi, &wide, &array};
};

// The static pointer is initialised with a constant, so variants built while other static objects
// are being constructed find null here and trigger the creation of the table.
CImpTable*& Table() {
    static CImpTable* table = nullptr;
    return table;
}

}  // namespace

// --- base behaviour ---

void AVariantImp::Copy(CVariantPayload& destination, const CVariantPayload& source) const {
    // A byte copy is enough for kinds that own no memory. A kind that does must override both Copy
    // and Clear, or two values would free the same block.
    std::memcpy(&destination, &source, sizeof(CVariantPayload));
}
void AVariantImp::Clear(CVariantPayload&) const {}
// Kinds other than the array count no elements and answer indexed access with EVariantError, not
// with the assertion that the array kind uses.
int AVariantImp::Count(const CVariantPayload&) const { return 0; }
CVariant& AVariantImp::GetItem(const CVariantPayload&, unsigned) const {
    throw Sysutils::EVariantError(u"Invalid AVariantImp::GetItem call");
}
void AVariantImp::SetItem(CVariantPayload&, unsigned, const CVariant&) const {
    throw Sysutils::EVariantError(u"Invalid AVariantImp::SetItem call");
}
// False is the answer for a conversion that a kind does not offer; out is then not written.
bool AVariantImp::GetBool(const CVariantPayload&, bool&) const { return false; }
bool AVariantImp::GetInt(const CVariantPayload&, int&) const { return false; }
bool AVariantImp::GetInt64(const CVariantPayload&, std::int64_t&) const { return false; }
bool AVariantImp::GetDouble(const CVariantPayload&, double&) const { return false; }
bool AVariantImp::GetDateTime(const CVariantPayload&, TDateTime&) const { return false; }
bool AVariantImp::GetCharBuffer(const CVariantPayload&, char*&) const { return false; }
bool AVariantImp::GetAnsiString(const CVariantPayload&, AnsiString&) const { return false; }
bool AVariantImp::GetUnicodeString(const CVariantPayload&, UnicodeString&) const { return false; }
void AVariantImp::Write(const CVariantPayload&, BTL::COutStream&) const {}

// The index is not checked, so it must be one of the nine kinds of the table.
const AVariantImp* CVariantImps::Get(int typeIndex) {
    if (!Table()) Table() = new CImpTable();
    return Table()->byIndex[typeIndex];
}

// Each live CVariant points into the table and needs it for its own destructor, so the values have
// to be gone first. Resetting the pointer lets a later Get build a new table.
void CVariantImps::Destroy() {
    delete Table();
    Table() = nullptr;
}

namespace {
// The library's finaliser frees the table with the other singletons of the base library.
struct CImpTableRelease {
    ~CImpTableRelease() { CVariantImps::Destroy(); }
} gImpTableRelease;
}  // namespace

// --- values ---

CVariant::CVariant() : fPayload{}, fImp(CVariantImps::Get(vtNull)) {}

// Delegating first makes a complete null value, so the assignment has a valid old kind to clear,
// and the destructor still runs if it raises.
CVariant::CVariant(const UnicodeString& text) : CVariant() { SetText(text.c_str(), text.Length()); }

CVariant::CVariant(const System::Variant& value) : CVariant() { AssignVariant(value); }

// The kind object is shared; only the payload is duplicated, with texts and arrays getting memory
// of their own.
CVariant::CVariant(const CVariant& other) : fPayload{}, fImp(other.fImp) { fImp->Copy(fPayload, other.fPayload); }

CVariant::~CVariant() { fImp->Clear(fPayload); }

// Clear has to run while fImp is still the old kind, the one that knows what the payload owns. The
// zeroed payload is a valid number or empty text, but for vtVariants the caller must set the array
// at once, since that kind reads it without a null test.
void CVariant::Become(int typeIndex) {
    fImp->Clear(fPayload);
    fPayload = CVariantPayload{};
    fImp = CVariantImps::Get(typeIndex);
}

// Copy first, then swap: the source may be this value itself or an element of its own array.
CVariant& CVariant::operator=(const CVariant& other) {
    CVariant copy(other);
    // The copy leaves with the old payload and the old kind, and its destructor frees them. If
    // copying raises, this value has not changed yet.
    std::swap(fPayload, copy.fPayload);
    std::swap(fImp, copy.fImp);
    return *this;
}

CVariant& CVariant::operator=(int value) {
    Become(vtInt);
    fPayload.int32 = value;
    return *this;
}

CVariant& CVariant::operator=(std::int64_t value) {
    Become(vtInt64);
    fPayload.int64 = value;
    return *this;
}

CVariant& CVariant::operator=(const UnicodeString& text) {
    const UnicodeString copy = text;  // the text may be this value's own
    SetText(copy.c_str(), copy.Length());
    return *this;
}

// A null text gives no value; otherwise the kind holds its own copy of the characters.
template <class Char>
static void SetOwnText(CVariant& value, CVariantPayload& payload, const Char* text, int length, int kind,
                       void (CVariant::*become)(int)) {
    if (!text) {
        (value.*become)(vtNull);
        return;
    }
    // A negative length counts as 0. A text that is not null but has length 0 becomes an empty
    // text, not a null value.
    const std::basic_string<Char> copy(text, std::size_t(length > 0 ? length : 0));  // text may be our own
    (value.*become)(kind);
    // The copy is wrapped as a payload so that CopyText can do the allocation; it only reads the
    // source, which is why the constness can be cast away.
    CVariantPayload source{};
    source.text.chars = const_cast<Char*>(copy.c_str());
    source.text.length = int(copy.size());
    CopyText<Char>(payload, source);
}

void CVariant::SetText(const char16_t* text, int length) {
    SetOwnText(*this, fPayload, text, length, vtWString, &CVariant::Become);
}

void CVariant::SetAnsiText(const char* text, int length) {
    SetOwnText(*this, fPayload, text, length, vtAString, &CVariant::Become);
}

void CVariant::AssignVariant(const System::Variant& value) {
    using namespace System;
    // The type is compared with its flag bits, so an array does not match the case of its element
    // type and reaches the default branch.
    switch (value.VarType()) {
        case varEmpty:
        case varNull:
            Become(vtNull);
            return;
        case varSmallint:
        case varInteger:
        case varSingle:
            *this = value.AsInteger();
            return;
        case varDouble:
        case varCurrency: {
            // Read before Become, so a conversion that raises leaves the old value in place. The
            // date, text and boolean cases keep the same order.
            const double number = value.AsDouble();
            Become(vtDouble);
            fPayload.number = number;
            return;
        }
        case varDate: {
            const double date = value.AsDateTime();
            Become(vtDateTime);
            fPayload.number = date;
            return;
        }
        case varOleStr:
        case varString:
        case varUString: {
            const UnicodeString text = value.AsString();
            SetText(text.c_str(), text.Length());
            return;
        }
        case varBoolean: {
            const bool flag = value.AsBoolean();
            Become(vtBool);
            fPayload.boolean = flag ? 1 : 0;
            return;
        }
        case varDecimal:
        case varInt64:
            *this = VariantToInt64(value);
            return;
        default:
            if (!value.IsArray()) throw Sysutils::EVariantError(u"Unsupported Variant Type.");
            // The array is filled before this value changes. Until the payload takes it over
            // nothing else owns it, so an element that raises must free it here.
            auto* array = new CVariants();
            try {
                array->AssignVariant(value);
            } catch (...) {
                delete array;
                throw;
            }
            Become(vtVariants);
            fPayload.array = array;
    }
}

// --- arrays ---

CVariants::CVariants(int reserve) {
    // This sets capacity aside and the array still starts empty. The test also keeps a negative
    // number from turning into a huge size.
    if (reserve > 0) fItems.reserve(std::size_t(reserve));
}

// A plain value becomes an array of one element. An array is read from its lower to its upper
// bound but stored from 0, so bounds 1 to 3 fill items 0 to 2; an upper bound below the lower one
// leaves it empty. An element that is itself an array goes through the constructor of CVariant and
// becomes a nested array.
void CVariants::AssignVariant(const System::Variant& value) {
    fItems.clear();
    if (!value.IsArray()) {
        fItems.emplace_back(value);
        return;
    }
    const int low = value.LowBound();
    const int high = value.HighBound();
    if (high >= low) fItems.reserve(std::size_t(high - low + 1));
    for (int i = low; i <= high; ++i) fItems.emplace_back(value.Element(i));
}

void CVariants::Write(BTL::COutStream& stream) const {
    stream << "[";
    for (std::size_t i = 0; i < fItems.size(); ++i) {
        if (i) stream << ",";
        fItems[i].Write(stream);
    }
    stream << "]";
}

// --- 64-bit integers of variants ---

bool TryVariantToInt64(const System::Variant& value, std::int64_t& out) {
    using namespace System;
    switch (value.VarType() & varTypeMask) {
        case varEmpty:
        case varNull:
            // Empty and null count as a successful 0, in line with the getters of the null kind.
            out = 0;
            return true;
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varBoolean:
        case varByte:
        case varLongWord:
            out = std::int64_t(value.AsInteger());
            return true;
        case varOleStr:
        case varString:
        case varUString:
            // The only branch whose result depends on the content: a text that cannot be parsed
            // gives false.
            return UTL::TryStrToInt64(value.AsString(), out);
        case varDecimal:
            out = std::int64_t(value.Decimal().lo64);
            return true;
        case varInt64:
        case varUInt64:
            out = value.AsInt64();
            return true;
        default:
            return false;
    }
}

// The raising form of TryVariantToInt64. An unreadable text ends in the same exception and message
// as an unsupported type.
std::int64_t VariantToInt64(const System::Variant& value) {
    std::int64_t result = 0;
    if (!TryVariantToInt64(value, result))
        throw Sysutils::EConvertError(u"Variant-To-Int64-Convert-Error, invalid type.");
    return result;
}

}  // namespace UTL
