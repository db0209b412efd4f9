// One marker of the instrument: the letter its tests are stored under.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

struct CMarker {
    std::int32_t Letter = 0;    // the 8-bit letter, sign-extended
    std::int32_t NbOfTest = 0;  // as the instrument reports it, or kUnknownCount
    UnicodeString Text;
    bool Chosen = false;

    // A count the instrument did not tell: the count request failed.
    static constexpr std::int32_t kUnknownCount = -1;
    bool CountKnown() const { return NbOfTest >= 0; }
    // The count in decimal, "?" when not known.
    UnicodeString CountText() const { return CountKnown() ? IntToStr(NbOfTest) : UnicodeString(u"?"); }
    // Its letter as the instrument sends it.
    AnsiString LetterText() const { return AnsiString(char(Letter & 0xFF)); }
    // Its text, or its letter when the instrument did not tell the text.
    UnicodeString Name() const { return Text.IsEmpty() ? UnicodeString(LetterText()) : Text; }
};

using CMarkerList = std::deque<CMarker>;
