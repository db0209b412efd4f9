#include "measurements/PowerQualityHead.h"

#include <array>
#include <span>

#include "measurements/FieldDecoders.h"
#include "measurements/KS6_Texts.h"
#include "measurements/UnitTexts.h"
#include "platform/rtl/SysUtils.h"

namespace {

using enum SlotEncoding;
using enum SlotGuard;

int SelectionByte(const SlotRow& row, std::span<const CharView> fields) {
    return FieldSignedByte(fields[row.valueField]);
}

// 10: text 214; 11: "3Ph " and text 222; any other b: "<b>Ph".
UnicodeString PhaseText(const SlotRow& row, std::span<const CharView> fields) {
    const int b = SelectionByte(row, fields);
    if (b == 10) return KS6::GetIDSString(214);
    if (b == 11) return u"3Ph " + KS6::GetIDSString(222);
    return IntToStr(b) + u"Ph";
}

// 1 to 3: the phase pair; any other b: the earthing system, empty outside its table.
UnicodeString PhasePairOrEarthingText(const SlotRow& row, std::span<const CharView> fields) {
    static const char16_t* const pairs[] = {u"V12/I1", u"V23/I2", u"V31/I3"};
    const int b = SelectionByte(row, fields);
    if (b >= 1 && b <= 3) return pairs[b - 1];
    return GetOptionTextOrEmpty(EarthingSystemTexts, b);
}

UnicodeString ChoiceText(int b, int first, int firstText, int second, int secondText) {
    if (b == first) return KS6::GetIDSString(firstText);
    if (b == second) return KS6::GetIDSString(secondText);
    return {};
}

UnicodeString Choice16Or32Text(const SlotRow& row, std::span<const CharView> fields) {
    return ChoiceText(SelectionByte(row, fields), 16, 217, 32, 218);
}

UnicodeString Choice1Or2Text(const SlotRow& row, std::span<const CharView> fields) {
    return ChoiceText(SelectionByte(row, fields), 1, 231, 2, 232);
}

// A head value from one selection byte under valid flags; it takes no sign or evaluation.
// clang-format off
constexpr SlotRow Selection(int field, int flagsField, int name, SlotTextReader reader, int unit = NoUnit) {
    return {unit, field, flagsField, Text, IdsText(name), PowerQualityType, FlagsValidAndValue, AnyTestCode, {},
            SlotSign::None, nullptr, reader};
}

constexpr SlotRow Head1 = Selection(0, 1, 223, PhaseText);
constexpr SlotRow Head1PhasePairs = Selection(0, 1, 223, PhasePairOrEarthingText);
constexpr SlotRow Head2 = Selection(2, 3, 213, PhaseText);
constexpr SlotRow Head3 = Selection(4, 5, 215, Choice16Or32Text);
constexpr SlotRow Head5 = Selection(9, 10, 215, Choice16Or32Text);
constexpr SlotRow Head6 = Selection(14, 15, 230, Choice1Or2Text, FixedDash);
// The RMS record's value 5 has a name of its own, no flags test, and no value without a text.
constexpr SlotRow RmsHead5 = {NoUnit, 9, 10, Text, IdsText(220), PowerQualityType, ValueNotEmptyAndShown, AnyTestCode,
                              {}, SlotSign::None, nullptr, Choice16Or32Text};

// Value 4 needs the unit of field 11 besides its own in the waveform and vector records; the RMS
// record shows it without that test and the harmonics record shows it with the unit of field 11.
constexpr SlotRow Head4 = {.unitField = 6, .valueField = 7, .flagsField = 8, .encoding = Measured2,
                           .name = IdsText(219), .valueType = PowerQualityType, .guard = UnitTextOfAndUnitText,
                           .guardField = 11};
constexpr SlotRow RmsHead4 = {6, 7, 8, Measured2, IdsText(219), PowerQualityType};
constexpr SlotRow HarmonicsHead4 = {11, 7, 8, Measured2, IdsText(219), PowerQualityType};
// clang-format on

static_assert(SlotsFit<16>({Head1, Head1PhasePairs, Head2, Head3, Head4, RmsHead4, HarmonicsHead4, Head5, RmsHead5,
                            Head6}));

// The head rows of the builder, in list order.
struct HeadRows {
    std::array<SlotRow, 6> rows;
    std::size_t count;
    std::span<const SlotRow> Span() const { return std::span(rows.data(), count); }
};

HeadRows HeadRowsOf(PqBuilder builder, int testCode) {
    const bool rms = builder == PqBuilder::Rms;
    const bool harmonics = builder == PqBuilder::Harmonics;
    const bool withHead6 = builder == PqBuilder::Waveform || builder == PqBuilder::Vectors;
    return {{
                harmonics && testCode == 10025 ? Head1PhasePairs : Head1,
                Head2,
                Head3,
                rms         ? RmsHead4
                : harmonics ? HarmonicsHead4
                            : Head4,
                rms ? RmsHead5 : Head5,
                Head6,
            },
            withHead6 ? 6u : 5u};
}

}  // namespace

CValueList MakePQHeadValues(PqBuilder builder, int testCode, std::span<const CharView> fields) {
    return MakeSlotValues(HeadRowsOf(builder, testCode).Span(), fields, testCode);
}

std::size_t PQHeadNeededLength(PqBuilder builder, int testCode, const FieldPlaces& places) {
    return NeededLength(HeadRowsOf(builder, testCode).Span(), testCode, places);
}
