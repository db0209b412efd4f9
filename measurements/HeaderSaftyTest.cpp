#include "measurements/HeaderSaftyTest.h"

#include "measurements/RawFields.h"

namespace {

// Where a layout keeps each member: the field of its first part (dates and structure levels
// continue in the following fields).
struct HeaderLayout {
    std::size_t Table;
    std::int32_t (*ReadInt)(const KS6::LayoutTables&, int, CharView);
    int TestCode, FirstText, Manufacturer, Type, SerialNumber, User;
    int CalibrationDate;  // year, month, day
    int Text60;
    int TestDateTime;  // year, month, day, hour, minute
    int Structure;     // code 1, text 1, code 2, text 2, code 3, text 3
    int TesterName;
};

constexpr HeaderLayout LayoutA = {0, ReadHeaderIntA, 1, 3, 4, 5, 6, 7, 8, 12, 13, 18, 25};
constexpr HeaderLayout LayoutB = {1, ReadHeaderIntB, 1, 2, 3, 4, 5, 6, 7, 11, 12, 17, 24};
// Layout B: header integer k is field 24 + k; sub-test entry j is the pair of fields 26 + 2j, 27 + 2j.
constexpr int HeaderIntField = 25;
constexpr int SubTestField = 26;

// An impossible date or time (a zero or negative part, month 13, hour 24 ...) gives 0, as no date does.
TDateTime MakeDate(int year, int month, int day) {
    TDateTime date = 0;
    if (year <= 0 || month <= 0 || day <= 0 ||
        !TryEncodeDate(std::uint16_t(year), std::uint16_t(month), std::uint16_t(day), date))
        return 0;
    return date;
}

TDateTime MakeDateTime(int year, int month, int day, int hour, int minute) {
    const TDateTime date = MakeDate(year, month, day);
    TDateTime time = 0;
    if (date == 0 || hour < 0 || minute < 0 || !TryEncodeTime(std::uint16_t(hour), std::uint16_t(minute), 0, 0, time))
        return 0;
    return date + time;
}

// The header text of a field: its bytes in the system code page, every NUL left out.
UnicodeString HeaderText(CharView field) {
    UnicodeString text;
    std::u16string& chars = text.str();
    chars.reserve(field.size());
    for (const char byte : field)
        if (byte != 0) chars += Cp1252ToUtf16(static_cast<unsigned char>(byte));
    return text;
}

// The same without the blanks and control characters at either end.
UnicodeString TrimmedHeaderText(CharView field) {
    const auto blank = [](char byte) { return static_cast<unsigned char>(byte) <= ' '; };
    while (!field.empty() && blank(field.front())) field = field.subspan(1);
    while (!field.empty() && blank(field.back())) field = field.first(field.size() - 1);
    return HeaderText(field);
}

void Decode(const HeaderLayout& layout, const KS6::LayoutTables& layouts, CHeaderSaftyTest& header, CharView record) {
    const KS6::LayoutTable& table = layouts[layout.Table];
    auto text = [&](int field) { return HeaderText(GetLayoutField(table, field, record)); };
    auto trimmed = [&](int field) { return TrimmedHeaderText(GetLayoutField(table, field, record)); };
    auto integer = [&](int field) { return layout.ReadInt(layouts, field, record); };

    header.TestCode = integer(layout.TestCode);
    header.FirstText = text(layout.FirstText);
    header.ManufacturerText = text(layout.Manufacturer);
    header.TypeText = text(layout.Type);
    header.SerialNumberText = text(layout.SerialNumber);
    header.UserText = text(layout.User);
    const int c = layout.CalibrationDate;
    // Both years count from 2000; a calibration year byte of 0 means that no date is stored.
    const int calibrationYear = integer(c);
    header.CalibrationDate =
        calibrationYear == 0 ? 0 : MakeDate(2000 + calibrationYear, integer(c + 1), integer(c + 2));
    header.Text60 = text(layout.Text60);
    const int t = layout.TestDateTime;
    header.TestDateTime =
        MakeDateTime(2000 + integer(t), integer(t + 1), integer(t + 2), integer(t + 3), integer(t + 4));
    for (int level = 0; level < CHeaderSaftyTest::StructureLevels; ++level) {
        header.StructureCode[std::size_t(level)] = integer(layout.Structure + 2 * level);
        header.StructureText[std::size_t(level)] = trimmed(layout.Structure + 2 * level + 1);
    }
    header.TesterName = trimmed(layout.TesterName);
    header.HeaderInt.fill(0);
    header.SubTests.clear();
}

}  // namespace

CHeaderSaftyTest& DecodeHeader(const KS6::LayoutTables& layouts, CHeaderSaftyTest& header, CharView record) {
    Decode(LayoutA, layouts, header, record);
    return header;
}

CHeaderSaftyTest& DecodeHeaderWithSubTests(const KS6::LayoutTables& layouts, CHeaderSaftyTest& header,
                                           CharView record) {
    Decode(LayoutB, layouts, header, record);
    for (int k = 0; k < CHeaderSaftyTest::HeaderIntCount; ++k)
        header.HeaderInt[std::size_t(k)] = ReadHeaderIntB(layouts, HeaderIntField + k, record);
    for (int j = 0; j < CHeaderSaftyTest::SubTestEntries; ++j)
        header.SubTests.push_back({ReadHeaderIntB(layouts, SubTestField + 2 * j, record),
                                   ReadHeaderIntB(layouts, SubTestField + 2 * j + 1, record)});
    return header;
}
