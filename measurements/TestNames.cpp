/*
 * Turns numeric codes into display names by searching constant tables from the top and taking the
 * first row that fits. A test code is matched against ranges, and its row gives either a fixed
 * 8-bit literal or a text number for KS6::GetIDSString. A value type is matched exactly, and its
 * text may get a suffix. A miss gives an empty name for a test and the caller's default for a
 * value type.
 */
#include "measurements/TestNames.h"

#include "measurements/KS6_Texts.h"

namespace {

// Codes first .. last take the texts text, text + 1, ... in order when Step is set, else all the same
// text; a row with a fixed text has no text number.
struct TestNameRow {
    // Both ends are inclusive; a single code has first equal to last. The ranges in TestNames do
    // not overlap, and a new row that overlapped an earlier one would be hidden by it.
    std::int32_t first, last;
    int text;
    // With Each, code 44 in the row 40 .. 46 with text 20 gives 20 + (44 - 40) = 24, so the
    // numbered texts must stay consecutive. With Same, code 204 in the row 202 .. 205 stays at
    // 108.
    bool step;
    // A non-null literal wins over the text number. Some literals are split after \xFC because the
    // f that follows would otherwise be read as another hex digit of the escape.
    const char* fixed;
};

constexpr bool Each = true;
constexpr bool Same = false;

// Fixed names are code page 1252 ("\xFC" is ue, "\xE4" ae).
constexpr TestNameRow TestNames[] = {
    {0, 1, 16, Each, nullptr},
    {5, 5, 0, Same,
     "Durchgangspr\xFC"
     "fung 200mA 2Leiter - STD Modus"},
    {6, 6, 0, Same,
     "Durchgangspr\xFC"
     "fung 200mA 2Leiter - Timer"},
    {21, 21, 18, Same, nullptr},
    {29, 29, 19, Same, nullptr},
    {30, 30, 106, Same, nullptr},
    {31, 32, 110, Each, nullptr},
    {33, 33, 0, Same, "Isoaltionsmessung L-N N-PE PE-N"},
    {40, 46, 20, Each, nullptr},
    {47, 47, 109, Same, nullptr},
    {60, 76, 27, Each, nullptr},
    {80, 82, 44, Each, nullptr},
    {83, 84, 107, Same, nullptr},
    {85, 86, 101, Same, nullptr},
    {100, 102, 47, Each, nullptr},
    {103, 103, 47, Same, nullptr},
    {110, 111, 50, Each, nullptr},
    {112, 112, 64, Same, nullptr},
    {121, 121, 0, Same,
     "Durchgangspr\xFC"
     "fung der Schutzleiter mit 10A"},
    {142, 142, 54, Same, nullptr},
    {160, 160, 55, Same, nullptr},
    {161, 161, 0, Same, "Beleuchtungsst\xE4rke"},
    {202, 205, 108, Same, nullptr},
    {210, 210, 114, Same, nullptr},
    {211, 213, 108, Same, nullptr},
    {262, 263, 63, Same, nullptr},
    {281, 281, 0, Same, "Einschaltstrom - Leackage"},
    {302, 303, 56, Same, nullptr},
    {400, 400, 112, Same, nullptr},
    {10000, 10000, 59, Same, nullptr},
    {10001, 10002, 65, Each, nullptr},
    {10003, 10003, 72, Same, nullptr},
    {10004, 10008, 67, Each, nullptr},
    {10011, 10011, 60, Same, nullptr},
    {10020, 10020, 61, Same, nullptr},
    {10021, 10022, 73, Each, nullptr},
    {10023, 10023, 76, Same, nullptr},
    {10024, 10024, 78, Same, nullptr},
    {10025, 10025, 77, Same, nullptr},
    {10026, 10026, 75, Same, nullptr},
    {10027, 10028, 79, Each, nullptr},
    {10031, 10031, 62, Same, nullptr},
    {10040, 10042, 81, Each, nullptr},
    {10043, 10043, 86, Same, nullptr},
    {10044, 10045, 84, Each, nullptr},
    {10046, 10046, 88, Same, nullptr},
    {10047, 10047, 86, Same, nullptr},
    {10048, 10048, 89, Same, nullptr},
    {10060, 10060, 90, Same, nullptr},
    {10061, 10061, 96, Same, nullptr},
    {10062, 10062, 91, Same, nullptr},
    {10063, 10063, 97, Same, nullptr},
    {10064, 10064, 92, Same, nullptr},
    {10065, 10065, 98, Same, nullptr},
    {10066, 10068, 93, Each, nullptr},
};

struct ValueTypeName {
    std::int32_t valueType;
    int text;
    // Appended without a null test, so a row without a suffix holds an empty literal. 60001 gives
    // text 124 followed by " L-N", whose blank belongs to the suffix.
    const char16_t* suffix;
};

constexpr ValueTypeName ValueTypeNames[] = {
    {50000, 125, u""},  {50001, 126, u" L-PE"}, {60000, 123, u""},  {60001, 124, u" L-N"},
    {70105, 267, u""},  {70107, 269, u""},      {70205, 128, u""},  {70207, 127, u""},
    {81000, 119, u""},  {82002, 120, u""},      {82003, 121, u""},  {90000, 122, u""},
    {100100, 115, u""}, {100101, 116, u""},     {100102, 117, u""}, {120006, 118, u""},
};

}  // namespace

AnsiString GetTestName(std::int32_t testCode) {
    for (const auto& row : TestNames) {
        if (testCode < row.first || testCode > row.last) continue;
        if (row.fixed) return AnsiString(row.fixed);
        return AnsiString(KS6::GetIDSString(row.step ? row.text + (testCode - row.first) : row.text));
    }
    return AnsiString();
}

UnicodeString GetValueTypeTextId(std::int32_t valueType, const UnicodeString& defaultName) {
    for (const auto& row : ValueTypeNames)
        if (row.valueType == valueType) return KS6::GetIDSString(row.text) + row.suffix;
    return defaultName;
}
