// Records for the measurement decoder tests, built byte by byte at the instrument's offsets,
// and the expected form of the values built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "tests/measurements/OwnedBytes.h"
#include "tests/common/LayoutTables.h"

namespace measure_test {

struct Bytes {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// `size` zero bytes with the given runs written at their offsets (runs past the end are cut off).
inline CharList MakeRecord(std::size_t size, std::initializer_list<Bytes> runs) {
    CharList record(size, 0);
    for (const Bytes& run : runs)
        for (std::size_t i = 0; i < run.bytes.size() && run.offset + i < size; ++i)
            record[run.offset + i] = char(run.bytes[i]);
    return record;
}

// A measured-value slot at `offset`: unit byte, 4-byte little-endian single, flags byte.
inline Bytes Slot(std::size_t offset, std::uint8_t unit, std::vector<std::uint8_t> value, std::uint8_t flags) {
    std::vector<std::uint8_t> bytes{unit};
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(flags);
    return {offset, bytes};
}

using ks6test::Layouts;

// Bytes written at the start of a field of a layout table.
struct FieldBytes {
    int field;
    std::vector<std::uint8_t> bytes;
};

// `size` zero bytes with the given fields written where the layout table puts them; bytes past
// the end are cut off.
inline CharList MakeFieldRecord(std::size_t size, std::size_t table, const std::vector<FieldBytes>& fields) {
    CharList record(size, 0);
    for (const FieldBytes& f : fields) {
        const std::size_t offset = std::size_t(Layouts()[table].at(std::size_t(f.field)).offset);
        for (std::size_t i = 0; i < f.bytes.size() && offset + i < size; ++i) record[offset + i] = char(f.bytes[i]);
    }
    return record;
}

// A 4-byte little-endian single.
inline std::vector<std::uint8_t> Single(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16), std::uint8_t(bits >> 24)};
}

// A value slot from its unit field on: unit code, single, flags byte.
inline void AddSlot(std::vector<FieldBytes>& fields, int unitField, std::uint8_t unit, float value,
                    std::uint8_t flags) {
    fields.push_back({unitField, {unit}});
    fields.push_back({unitField + 1, Single(value)});
    fields.push_back({unitField + 2, {flags}});
}

struct Expected {
    UnicodeString name;
    int valueType;
    std::u16string value;
    std::u16string unit;
    std::u16string sign;
    int evaluation;
    const char16_t* parameterValue = nullptr;  // a value that carries its parameter
};

inline std::string Utf8(const UnicodeString& text) { return text.ToUtf8(); }

inline void ExpectValues(const CValueList& actual, const std::vector<Expected>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("value " + std::to_string(i));
        const CValue& v = actual[i];
        const Expected& e = expected[i];
        EXPECT_EQ(Utf8(v.Name), Utf8(e.name));
        EXPECT_EQ(v.ValueType, e.valueType);
        EXPECT_EQ(Utf8(v.Value), Utf8(e.value));
        EXPECT_EQ(Utf8(v.Unit), Utf8(e.unit));
        EXPECT_EQ(Utf8(v.LimitSign), Utf8(e.sign));
        EXPECT_EQ(v.Evaluation, e.evaluation);
        EXPECT_EQ(v.HasParameter, e.parameterValue != nullptr);
        EXPECT_EQ(Utf8(v.Parameter.Value), Utf8(e.parameterValue ? e.parameterValue : u""));
        EXPECT_TRUE(v.ExtraText.IsEmpty());
    }
}

// The first value of the name, or none.
inline const CValue* FindValue(const CValueList& values, const UnicodeString& name) {
    for (const CValue& v : values)
        if (v.Name == name) return &v;
    return nullptr;
}
const CValue* FindValue(const CValueList&& values, const UnicodeString& name) = delete;

// A found value with this text (and unit, when given), or no value when the text is null.
inline void ExpectTextOrNone(const CValue* found, const char16_t* text, const char16_t* unit = nullptr) {
    if (!text) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Utf8(found->Value), Utf8(text));
    if (unit) {
        EXPECT_EQ(Utf8(found->Unit), Utf8(unit));
    }
}

inline std::vector<int> ValueTypes(const CValueList& values) {
    std::vector<int> types;
    for (const CValue& v : values) types.push_back(v.ValueType);
    return types;
}

}  // namespace measure_test
