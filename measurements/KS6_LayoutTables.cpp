// The record layout tables, written in the layout notation and expanded when a driver fills its tables.
#include "measurements/KS6_LayoutTables.h"

#include <stdexcept>
#include <string>

namespace KS6 {
namespace {

// Layout of each table, table 0 first. Tables 0 and 1 are the two header layouts, the others the data
// records of the measurement classes. The entry indexes are part of the record format: the decoders
// address the value slots (unit byte, 4-byte value, flags byte[, further byte]) by index.
// Table 12 (second layout of code 103) has no entries: the instrument documents none.
// clang-format off
constexpr std::string_view Layouts[LayoutTableCount] = {
    /*  0 */ "(1, 2)x2, 20, 16, 16, 28, 1x3, 2, 60, 1x6, (24, 1)x4, 8x5, 1, 2x8, 36",  // header layout A, every test header
    /*  1 */ "1, 2, 2, 20, 16, 8, 14, 1x3, 2, 60, 1x6, (24, 1)x4, 2x16, 3, 12",  // header layout B, composite tests
    /*  2 */ "1, 4, 1, 2, 1, 1, 4, 1x6, 2, 1, 1, 4, 1x6, 2, (1, 1, 4, 1)x2, 1x6, 4, 1, 1, 38",  // CContinuityMeasure, codes 0, 1; composite 0
    /*  3 */ "(1, 4, 1, 2, 1)x3, 1, 1, (1, 4, 1, 1)x10, 2, (1, 1, 4, 1)x4, 1x3, 38",  // C1EInsulationMeasure, codes 30
    /*  4 */ "(1, 4, 1, 2, 1)x3, 1, 1, (1, 4, 1, 1)x10, 2, (1, 1, 4, 1)x4, 1x3, 19",  // CInsulationMeasure, codes 20, 21, 29
    /*  5 */ "(1, 4, 1, 2, 1)x3, 1, 1, (1, 4, 1, 1)x6, 2, 1, (1, 4, 1, 1)x3, 19",  // C1FInsulationMeasure, codes 31, 33
    /*  6 */ "(1, 4, 1)x2, (1, 4, 1, 1)x14, 8",  // C20InsulationMeasure, composite 32
    /*  7 */ "1, (1, 1, 4)x2, 1x9, (1, 4, 1, 1)x6, 36",  // CRcdMeasure, codes 40-45; composites 41, 45
    /*  8 */ "1, (1, 1, 4)x2, 1x11, (1, 4, 1, 1)x10, 36",  // CRcdAutoMeasure, codes 46
    /*  9 */ "1x3, 4, (1, 1, 4, 1, 1)x2, (1, 1, 4, 1, 1, 1, 1)x2, 1x3, (1, 4, 1, 1)x9, 3, 1, 1, 26",  // CLoopMeasure, codes 60-76
    /* 10 */ "1, 4, 1x5, (1, 4, 1, 1)x8, 21",  // CRAMeasure, codes 80-82
    /* 11 */ "1, 1, (1, 4, 1)x2, 4, (1, 1, 4, 1, 1, 1, 1)x2, (1, 4, 1, 1)x7, 33",  // CE0Measure, codes 100-102
    /* 12 */ "",  // CE0Measure, codes 103: no layout
    /* 13 */ "1x3, 4, 1, 1, 4, 1, 4, 1x8, 4, 1, 1, (1, 4, 1)x56, 1, [372] 4, 1, 1, 4, [392] 1, (1, 4, 1)x5, 1, 4, [425] 1, (1, 4, 1)x5, 1, 4, [463] 1, (1, 4, 1)x15, 1, [549] 4, 1, (1, 4, 1)x14, 1, 31",  // CE1Measure, codes 110
    /* 14 */ "1x3, 4, 1, 1, 4, 1, 4, 1x8, 4, 1, 1, (1, 4, 1)x74, 1, [478] 4, 1, 1, 4, [487] 1, (1, 4, 1)x24, 1, 4, 1, 1, 31",  // CE2Measure, codes 111
    /* 15 */ "1x3, 4, 1, 1, 4, 1, 4, 1x6, 4, 1x4, 4, 1, 1, (1, 4, 1)x100, 1, 31",  // CE2Measure, codes 112
    /* 16 */ "(1, 4, 1, 1)x6, 1x3, 35",  // CPHASE_R_Measure, codes 262, 263
    /* 17 */ "(1, 4, 1)x2, 2, 1x3, (1, 4, 1, 1)x2, (1, 4, 1)x2, (1, 4, 1, 1)x5, 42",  // CLCURRENT_Measure, codes 142
    /* 18 */ "(1, 4, 1)x2, 2, 1, (1, 4, 1, 1)x4, (4, 1, 1)x2, 35",  // CAuxMeasure, codes 160
    /* 19 */ "1, (1, 1, 4)x2, (1, 1, 4, 1, 1)x2, (1, 4, 1, 1)x7, 22",  // CVDROPMeasure, codes 302, 303
    /* 20 */ "1x7, 4, 1x4, 4, 1x3, (1, 4, 1, 1)x52, 24",  // CPQARMSMeasure, codes 10000-10008, 10011
    /* 21 */ "1x7, 4, 1x4, 4, 1x4, 4, 1, (1, 4, 1)x102, 20",  // CPQAHARMMeasure, codes 10020, 10031
    /* 22 */ "1x7, 4, 1x4, 4, 1x4, 4, 1, (1, 4, 1)x102, 20",  // CPQAHARMMeasure, codes 10021-10028
    /* 23 */ "1x6, (1, 4, 1, 1, 1)x2, (4, 1)x2, 2, 1, (1, 4, 1)x3, 2x256, 25",  // CPQAWAVEMeasure, codes 10040-10048
    /* 24 */ "1x6, (1, 4, 1, 1, 1)x2, (1, 4, 1)x22, 26",  // CPQAVECTORSMeasure, codes 10060-10068
    /* 25 */ "1, (1, 1, 4, 1, 1)x2, 4, 1x7, (1, 4, 1, 1)x9, 3, 26",  // CRaTrip, codes 83, 84
    /* 26 */ "1, (1, 1, 4, 1, 1)x2, 4, 1x10, 4, 1x7, (1, 4, 1, 1)x10, 3, 25",  // C55RaTrip, codes 85, 86; composite 85
    /* 27 */ "(1, 1, 1, 1, 1, 4, 1)x2, (1, 4, 1)x2, 1, (1, 4, 1, 1)x15, 12",  // CAutoSqu, codes 202-205
    /* 28 */ "(1, 1, 1, 1, 1, 4, 1)x2, (1, 4, 1, 1, 1)x2, 1, 1, (1, 4, 1, 1)x14, 12",  // CAutoSquD4, codes 210-213
    /* 29 */ "1, (1, 1, 4)x2, 1x11, (1, 4, 1, 1)x12, 32",  // CRcdAutoRamp, codes 47
    /* 30 */ "1x5, 2, 1x4, (4, 1)x2, (1, 4, 1, 1)x7, (4, 1)x2, (1, 4, 1, 1)x6, (1, 4, 1)x2, (1, 4, 1, 1)x6, (1, 4, 1)x2, (1, 4, 1, 1)x6, (1, 4, 1)x2, (1, 4, 1, 1)x7, 8",  // CEVCS, composite 401
    /* 31 */ "1, 4, 1, 2, 1, (1, 4, 1, 1)x3, 2, 1, 36",  // CCont05_06Measure, codes 5, 6
    /* 32 */ "1, 4, 1, 2, 1, (1, 4, 1, 1)x2, (4, 1, 1)x2, 1, 4, (1, 4, 1, 1)x3, 2, 1x3, 4, 1, 1, 38",  // CCont79Measure, codes 121
    /* 33 */ "1, (1, 1, 4)x2, (1, 1, 2, 1, 1)x2, 4, 1, 1, (1, 4, 1, 1)x6, 47",  // CAux01Measure, codes 161
    /* 34 */ "1x3, (4, 1, 1)x2, 2, 1, (1, 4, 1, 1)x9, 39",  // CIRCCMeasure, codes 281
    /* 35 */ "(1, 4, 1)x2, (1, 4, 1, 1)x14, 1, 1, 6",  // CIns20NMeasure, read by nothing
};
// clang-format on

// Filling order of the tables; kept as the driver has always appended them.
constexpr std::size_t FillOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18,
                                     19, 20, 21, 22, 23, 24, 29, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35};

class LayoutParser {
public:
    explicit LayoutParser(std::string_view text) : text_(text) {}

    std::vector<CData> Expand() {
        std::vector<CData> entries;
        std::int32_t next = 0;
        SkipBlanks();
        if (AtEnd()) return entries;
        ParseList(entries, next);
        if (!AtEnd()) Fail("unexpected character");
        return entries;
    }

private:
    // item {"," item}
    void ParseList(std::vector<CData>& out, std::int32_t& next) {
        ParseItem(out, next);
        while (Accept(',')) ParseItem(out, next);
    }

    // ["[" n "]"] (length | "(" list ")") ["x" count]
    void ParseItem(std::vector<CData>& out, std::int32_t& next) {
        if (Accept('[')) {
            next = Number();
            Expect(']');
        }
        std::vector<CData> group;
        std::int32_t groupNext = 0;
        if (Accept('(')) {
            ParseList(group, groupNext);
            Expect(')');
        } else {
            std::int32_t length = Number();
            group.emplace_back(0, length);
            groupNext = length;
        }
        std::int32_t count = Accept('x') ? Number() : 1;
        for (std::int32_t i = 0; i < count; ++i) {
            for (const CData& field : group) out.emplace_back(next + field.offset, field.length);
            next += groupNext;
        }
    }

    std::int32_t Number() {
        SkipBlanks();
        std::size_t start = pos_;
        std::int32_t value = 0;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
            value = value * 10 + (text_[pos_] - '0');
            if (value > 1000000) Fail("number too large");
            ++pos_;
        }
        if (pos_ == start) Fail("number expected");
        return value;
    }

    bool Accept(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    void Expect(char c) {
        if (!Accept(c)) Fail(std::string("'") + c + "' expected");
    }

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }

    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::invalid_argument("layout \"" + std::string(text_) + "\": " + what + " at " + std::to_string(pos_));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::vector<CData> ExpandLayout(std::string_view layout) { return LayoutParser(layout).Expand(); }

void FillLayoutTables(LayoutTables& tables) {
    if (!tables[0].empty()) return;
    static const std::array<std::vector<CData>, LayoutTableCount> expanded = [] {
        std::array<std::vector<CData>, LayoutTableCount> all;
        for (std::size_t t = 0; t < LayoutTableCount; ++t) all[t] = ExpandLayout(Layouts[t]);
        return all;
    }();
    for (std::size_t t : FillOrder) tables[t].assign(expanded[t].begin(), expanded[t].end());
}

}  // namespace KS6
