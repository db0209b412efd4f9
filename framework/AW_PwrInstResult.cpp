/*
 * Holds a result's two texts as heap copies of its own: both constructors, the copy constructor
 * and the assignment go through Copy, and the destructor releases them through Free.
 */
#include "framework/AW_PwrInstResult.h"

#include <algorithm>
#include <string>

namespace AW {

CPwrInstResult::CPwrInstResult(const UnicodeString& text) : fFlag(1), fValueType(1000), fText(Copy(text.c_str())) {}

CPwrInstResult::CPwrInstResult(std::int32_t valueType, const UnicodeString& text, const UnicodeString& unit)
    : fValueType(valueType), fText(Copy(text.c_str())), fUnit(Copy(unit.c_str())) {}

CPwrInstResult::CPwrInstResult(const CPwrInstResult& other)
    : fFirst(other.fFirst),
      fFlag(other.fFlag),
      fValueType(other.fValueType),
      fText(Copy(other.fText)),
      fUnit(Copy(other.fUnit)) {}

CPwrInstResult& CPwrInstResult::operator=(const CPwrInstResult& other) {
    // Self-assignment would otherwise lose both texts, since Free nulls them before they are
    // copied.
    if (this == &other) return *this;
    Free();
    fFirst = other.fFirst;
    fFlag = other.fFlag;
    fValueType = other.fValueType;
    fText = Copy(other.fText);
    fUnit = Copy(other.fUnit);
    return *this;
}

CPwrInstResult::~CPwrInstResult() { Free(); }

char16_t* CPwrInstResult::Copy(const char16_t* text) {
    // An empty text is stored as null, like a missing one.
    if (!text || !*text) return nullptr;
    const std::size_t n = std::char_traits<char16_t>::length(text);
    char16_t* copy = new char16_t[n + 1];
    std::copy(text, text + n + 1, copy);
    return copy;
}

void CPwrInstResult::Free() {
    delete[] fText;
    delete[] fUnit;
    // The assignment allocates after this; if new throws there, the destructor's Free meets null
    // pointers, not deleted ones.
    fText = fUnit = nullptr;
}

}  // namespace AW
