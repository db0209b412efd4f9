// The add-in's records that the host reads or fills, as the host sees them: key values (the
// add-in's tagged value: an 8-byte payload and its kind's implementation object, whose type index
// follows its table of virtual functions), the definition record and the field definition. The
// layouts are the add-in's; a test checks them against its headers.
#pragma once

#include <cstdint>

#include "platform/rtl/Strings.h"

namespace QMHost {

struct CKeyValueImp {
    const void* virtualTable;
    std::int32_t typeIndex;  // 0 none, 1 bool, 2 int, 3 int64, 4 double, 5 date-time, 6 8-bit text, 7 text, 8 array
};

union CKeyValuePayload {
    std::uint8_t boolean;
    std::int32_t int32;
    std::int64_t int64;
    double number;
    struct {
        const void* chars;
        std::int32_t length;
    } text;
    const void* array;
};

struct CKeyValue {
    CKeyValuePayload payload;
    const CKeyValueImp* imp;
};

struct CObjectDefInit {
    std::int32_t version;
    std::int32_t int1;
    std::uint8_t flag1;
    std::uint8_t pad1[3];
    std::int32_t int2;
    std::int32_t int3;
    std::int32_t kind;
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
    std::int32_t primaryKey[16];
    std::int32_t secondaryKeyCount;
    std::int32_t secondaryKey[16];
    const char16_t* text7;
    std::int32_t referenceCount;
    std::int32_t references1[128];
    std::int32_t lookupCount;
    std::int32_t lookups[128];
    std::int32_t thirdCount;
    std::int32_t third[32];
    std::uint8_t flag3;
    std::uint8_t pad3[3];
    std::int32_t references2[128];
    UnicodeString* text6;
};

// The version of the definition record that the host fills.
constexpr std::int32_t kObjectDefInitVersion = 8;

struct CFieldDefRecord {
    std::int32_t int0;
    std::int32_t int1;
    const char16_t* name;
    std::int32_t ints[4];
    std::int32_t typeCode;
};

}  // namespace QMHost
