// Records, headers and value comparison shared by the test-import tests.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "measurements/HeaderSaftyTest.h"
#include "measurements/CMeasure.h"
#include "measurements/KS6_LayoutTables.h"
#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "tests/common/LayoutTables.h"

namespace import_test {

using ks6test::Layouts;

// A record whose every byte differs from its neighbours, so each slice and each field is recognisable.
inline CharList PatternRecord(std::size_t size, unsigned seed = 0) {
    CharList record(size);
    for (std::size_t i = 0; i < size; ++i) record[i] = char((i * 37 + seed * 101 + 11) % 251 + 1);
    return record;
}

inline CharList Bytes(const CharList& record, std::size_t first, std::size_t end) {
    return CharList(record.begin() + std::ptrdiff_t(first), record.begin() + std::ptrdiff_t(end));
}

inline CHeaderSaftyTest Header(std::int32_t testCode, const char16_t* text60 = u"Zählerschrank EG") {
    CHeaderSaftyTest header;
    header.TestCode = testCode;
    header.FirstText = u"K6";
    header.Text60 = text60;
    return header;
}

// A composite header: the count byte and the eight entries of layout B (missing ones are zeros).
inline CHeaderSaftyTest CompositeHeader(std::int32_t count, std::vector<CMultisequenceMeas> entries) {
    CHeaderSaftyTest header = Header(400);
    header.HeaderInt[0] = count;
    entries.resize(CHeaderSaftyTest::SubTestEntries);
    header.SubTests.assign(entries.begin(), entries.end());
    return header;
}

// A header record as long as its layout (table 0 for layout A, 1 for B), with the bytes at the start
// of the given fields.
inline CharList HeaderRecord(std::size_t table, const std::vector<std::pair<int, std::string>>& fields) {
    const KS6::LayoutTable& layout = Layouts()[table];
    std::size_t size = 0;
    for (const CData& e : layout) size = std::max(size, std::size_t(e.offset + e.length));
    CharList record(size, 0);
    for (const auto& [field, bytes] : fields)
        std::copy(bytes.begin(), bytes.end(), record.begin() + layout.at(std::size_t(field)).offset);
    return record;
}

// Layout A: test code and first text.
inline CharList HeaderRecordA(std::uint16_t testCode, const std::string& firstText) {
    return HeaderRecord(0, {{1, {char(testCode & 0xFF), char(testCode >> 8)}}, {3, firstText}, {12, "Verteiler"}});
}

// One line per value with every member the builders set, so lists compare as text.
inline std::vector<std::string> Lines(const CValueList& values) {
    std::vector<std::string> lines;
    for (const CValue& v : values)
        lines.push_back(v.Name.ToUtf8() + "|" + std::to_string(v.ValueType) + "|" + v.Value.ToUtf8() + "|" +
                        v.Unit.ToUtf8() + "|" + v.LimitSign.ToUtf8() + "|" + std::to_string(v.Evaluation));
    return lines;
}

inline std::vector<std::vector<std::string>> Lines(const CValueLists& lists) {
    std::vector<std::vector<std::string>> all;
    for (const CValueList& list : lists) all.push_back(Lines(list));
    return all;
}

// Every member of a test that the import dialog shows or writes.
inline std::string Describe(const CMeasure& m) {
    const CHeaderSaftyTest& h = m.Header;
    std::string text = m.Name.ToUtf8() + "|" + std::to_string(h.TestCode) + "|" + h.FirstText.ToUtf8() + "|" +
                       h.ManufacturerText.ToUtf8() + "|" + h.TypeText.ToUtf8() + "|" + h.SerialNumberText.ToUtf8() +
                       "|" + h.UserText.ToUtf8() + "|" + std::to_string(h.CalibrationDate) + "|" + h.Text60.ToUtf8() +
                       "|" + std::to_string(h.TestDateTime) + "|" + h.TesterName.ToUtf8() + "|" + m.HeaderText.ToUtf8();
    for (int i = 0; i < CHeaderSaftyTest::StructureLevels; ++i)
        text += "|" + std::to_string(h.StructureCode[i]) + ":" + h.StructureText[i].ToUtf8();
    for (std::int32_t n : h.HeaderInt) text += "|" + std::to_string(n);
    for (const CMultisequenceMeas& s : h.SubTests)
        text += "|" + std::to_string(s.SubTestCode) + "@" + std::to_string(s.DataOffset);
    for (const auto& list : Lines(m.Values)) {
        text += "\n[";
        for (const std::string& line : list) text += line + ";";
        text += "]";
    }
    return text;
}

inline std::vector<std::string> Describe(const CMeasureList& tests) {
    std::vector<std::string> texts;
    for (const CMeasure& m : tests) texts.push_back(Describe(m));
    return texts;
}

}  // namespace import_test
