// One result value for the host's installation-tester module. The host reads the record through
// the pointer it is handed, so the fields keep the host's layout: -1, a flag byte, the value type,
// then the value and unit texts as pointers to zero-terminated UTF-16 (none for an empty text).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Strings.h"

namespace AW {

class CPwrInstResult {
public:
    // The structure-path result: flag 1, value type 1000, no unit.
    explicit CPwrInstResult(const UnicodeString& text);
    CPwrInstResult(std::int32_t valueType, const UnicodeString& text, const UnicodeString& unit);
    CPwrInstResult(const CPwrInstResult& other);
    CPwrInstResult& operator=(const CPwrInstResult& other);
    ~CPwrInstResult();

    std::int32_t ValueType() const { return fValueType; }
    bool IsPath() const { return fFlag != 0; }
    UnicodeString Text() const { return UnicodeString(fText); }
    UnicodeString Unit() const { return UnicodeString(fUnit); }

private:
    static char16_t* Copy(const char16_t* text);
    void Free();

    std::int32_t fFirst = -1;
    std::uint8_t fFlag = 0;
    std::int32_t fValueType = 0;
    char16_t* fText = nullptr;
    char16_t* fUnit = nullptr;
};

static_assert(sizeof(void*) != 4 || sizeof(CPwrInstResult) == 20);

}  // namespace AW
