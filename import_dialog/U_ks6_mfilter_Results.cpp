// The results import: every kept value goes to the host's installation-tester module, and the
// standard measuring definitions the module refers to are made sure of first.
#include <algorithm>
#include <set>
#include <vector>

#include "BTL/UTL_CVariant.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_LinkSupport.h"
#include "framework/AW_PwrInstResult.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "measurements/KS6_Texts.h"
#include "platform/rtl/SysUtils.h"
#include "record_objects/AW_RO_ObjectDef.h"
#include "record_objects/AW_RO_Record.h"

UnicodeString StructurePath(const CHeaderSaftyTest& header) {
    UnicodeString path = header.StructureText[0];
    for (int level = 1; level < CHeaderSaftyTest::StructureLevels; ++level)
        if (!header.StructureText[level].IsEmpty()) path += u"/\n" + header.StructureText[level];
    return path;
}

namespace {

// Value types the hand-over sets itself.
constexpr std::int32_t kFurtherText = 1003;
constexpr std::int32_t kDateTime = 1005;
constexpr std::int32_t kDateTimeAgain = 1006;
constexpr int kValueGroup = 2;

// Value types that the protocol import hands the module's way: resistances in Ohm, not MOhm; the
// RCD trip current in mA, not A; the continuity resistances R- and R+ as extra values.
constexpr std::int32_t kResistanceLPE = 50000;
constexpr std::int32_t kResistanceLN = 60000;
constexpr std::int32_t kRcdTripCurrent = 80002;
constexpr std::int32_t kContinuityRMinus = 30001;
constexpr std::int32_t kContinuityRPlus = 30002;

// Value types collected for the protocol fields.
constexpr std::int32_t kEarthResistance = 90000;
constexpr std::int32_t kRcdTouchVoltage = 82003;
constexpr std::int32_t kTrialPercentage = 121000;

// Test codes with a group rule of their own: 400 hands repeated values, 45 opens no group after a
// parameter value.
constexpr std::int32_t kCompositeTest = 400;
constexpr std::int32_t kNoParameterGroups = 45;

constexpr int kStdMeasuringClass = 157;

UnicodeString LastStructureText(const CHeaderSaftyTest& header) {
    for (int level = CHeaderSaftyTest::StructureLevels - 1; level >= 0; --level)
        if (!header.StructureText[level].IsEmpty()) return header.StructureText[level];
    return UnicodeString();
}

// One text: its number (0 when none); more: the greatest of 0 and the numbers among them.
double CollectedNumber(const std::vector<UnicodeString>& texts) {
    if (texts.size() == 1) return UTL::StrToDoubleDef(texts[0], 0);
    double greatest = 0;
    for (const UnicodeString& text : texts) {
        double number = 0;
        if (UTL::TryStrToDouble(text, number)) greatest = std::max(greatest, number);
    }
    return greatest;
}

UnicodeString Quoted(const UnicodeString& text) {
    UnicodeString quoted;
    for (char16_t c : text.str()) {
        quoted += c;
        if (c == u'\'') quoted += c;
    }
    return quoted;
}

// One value as the module gets it, after the import kind's conversions.
struct CHandedValue {
    const CValue& source;
    std::int32_t type;
    UnicodeString text;
    UnicodeString unit;
    UnicodeString SignedText() const { return source.LimitSign + text; }
    UnicodeString Line() const { return source.Name + u": " + SignedText() + u" " + unit; }
};

// The hand-over of one test: its structure-path result, then its value lists, each further list
// in a value group of its own, with the value keys already handed and the extra value numbering.
class CTestHandOver {
public:
    // handed counts the results the module took.
    CTestHandOver(AW::AM_PwrInstTester& module, const CMeasure& test, const UnicodeString& groupText, int& handed)
        : fModule(module),
          fHanded(handed),
          fTest(test),
          // A group without a name is Null, not an empty text.
          fGroupName(groupText.IsEmpty() ? UTL::CVariant() : UTL::CVariant(groupText)),
          fDateTime(FloatToStr(double(test.Header.TestDateTime))),
          fDateTimeText(DateTimeToStr(test.Header.TestDateTime)) {}

    const CHeaderSaftyTest& Header() const { return fTest.Header; }
    const UnicodeString& Further() const { return fTest.HeaderText; }

    void Add(std::int32_t type, const UnicodeString& text, const UnicodeString& unit) {
        const AW::CPwrInstResult result(type, text, unit);
        fModule.AddResult(&result);
        ++fHanded;
    }
    void AddPath() {
        const AW::CPwrInstResult result(StructurePath(Header()));
        fModule.AddResult(&result);
        ++fHanded;
    }
    void NewGroup() { fModule.NewValueGroupFor(kValueGroup, &fGroupName); }

    // Every value of every list in order; `hand` gets each value and whether it is the first of
    // its list.
    template <class Hand>
    void ForEachValue(Hand hand) {
        for (std::size_t k = 0; k < fTest.Values.size(); ++k) {
            const CValueList& list = fTest.Values[k];
            if (k >= 1 && !list.empty()) {
                NewGroup();
                fExtra = kFirstExtraValue;
            }
            bool first = true;
            for (const CValue& value : list) {
                hand(value, first);
                first = false;
            }
        }
    }
    // False for a value already handed in this test, except in a composite test; the value's key
    // is kept otherwise.
    bool FirstTime(const CHandedValue& value) {
        const UnicodeString key = IntToStr(value.type) + value.Line() + fDateTimeText;
        return fSeen.insert(key).second || Header().TestCode == kCompositeTest;
    }
    // Defines the next extra value field of the group and hands the value as its result.
    void AddExtra(const UnicodeString& name, const UnicodeString& text, const UnicodeString& unit) {
        const UnicodeString noText;
        fModule.DefExtraValueField(fExtra - kFirstExtraValue, &name, &noText);
        Add(fExtra++, text, unit);
    }
    void AddDateTime() {
        if (Header().TestDateTime > 0) {
            Add(kDateTime, fDateTime, u"");
            Add(kDateTimeAgain, fDateTime, u"");
        }
    }

private:
    AW::AM_PwrInstTester& fModule;
    int& fHanded;
    const CMeasure& fTest;
    const UTL::CVariant fGroupName;
    const UnicodeString fDateTime;
    const UnicodeString fDateTimeText;
    std::set<UnicodeString> fSeen;
    std::int32_t fExtra = kFirstExtraValue;
};

// Every test of the included nodes that holds a value list, in order.
template <class Hand>
void ForEachTestWithValues(const CNodeList& nodes, Hand hand) {
    for (const CNode& entry : nodes) {
        if (!entry.Included) continue;
        for (const CMeasure& test : entry.Tests)
            if (!test.Values.empty()) hand(test);
    }
}

}  // namespace

void TDLG_MFilter::HandOverResults(CNodeList& nodes) {
    if (!fModule) return;
    EnsureStdMeasurings();
    CollectIncludeFlags(nodes);
    if (fImportKind == EImportKind::Protocol)
        HandOverProtocolResults(nodes);
    else
        HandOverGroupedResults(nodes);
}

// Kind 0: units converted, extra values as lines, the parameter values after their values, the
// further text once per test, and the protocol fields at the end.
void TDLG_MFilter::HandOverProtocolResults(const CNodeList& nodes) {
    std::vector<UnicodeString> earthResistances, touchVoltages, trialPercentages;
    ForEachTestWithValues(nodes, [&](const CMeasure& test) {
        CTestHandOver out(*fModule, test, StructurePath(test.Header), fResultsHanded);
        out.AddPath();
        if (!out.Further().IsEmpty()) out.Add(kFurtherText, out.Further(), u"");
        bool afterParameter = false;
        out.ForEachValue([&](const CValue& source, bool firstOfList) {
            if (firstOfList) afterParameter = false;
            CHandedValue value{source, source.ValueType, source.Value, source.Unit};
            if ((value.type == kResistanceLPE || value.type == kResistanceLN) && value.unit == u"MOhm") {
                value.unit = u"Ohm";
                value.text = FloatToStr(UTL::StrToDoubleDef(value.text, 0) * 1000000);
            } else if (value.type == kRcdTripCurrent && value.unit == u"A") {
                value.unit = u"mA";
                value.text = FloatToStr(UTL::StrToDoubleDef(value.text, 0) * 1000);
            } else if (value.type == kContinuityRMinus || value.type == kContinuityRPlus) {
                value.type = kFirstExtraValue;
            }
            if (!out.FirstTime(value)) return;
            if (out.Header().TestCode != kNoParameterGroups && afterParameter) {
                out.NewGroup();
                afterParameter = false;
            }
            if (value.type == kEarthResistance) earthResistances.push_back(value.text);
            if (value.type == kRcdTouchVoltage) touchVoltages.push_back(value.text);
            if (value.type == kTrialPercentage) trialPercentages.push_back(value.text);
            if (value.type >= kFirstExtraValue) {
                out.AddExtra(source.Name, value.Line(), u"");
            } else {
                out.Add(value.type, value.SignedText(), value.unit);
                if (source.HasParameter) {
                    out.Add(source.Parameter.ValueType, source.Parameter.Value, source.Parameter.Unit);
                    afterParameter = true;
                }
            }
            out.AddDateTime();
        });
    });

    AW::CLST_VDE_0100 protocol(0, true);
    if (!earthResistances.empty())
        protocol.SetStringValueOf(u"F_ERDUNGS_WIDERSTAND", FloatToStr(CollectedNumber(earthResistances)));
    if (!touchVoltages.empty()) protocol.SetStringValueOf(u"F_RCD_U_L", FloatToStr(CollectedNumber(touchVoltages)));
    if (!trialPercentages.empty()) {
        protocol.SetStringValueOf(u"F_ERPROBUNG_10_TEXT", FloatToStr(CollectedNumber(trialPercentages)) + u"%");
        protocol.SetStringValueOf(u"F_ERPROBUNG_10", u"X");
        protocol.SetStringValueOf(u"F_ERPROBUNG_11", u"X");
    }
}

// Kinds 1 and 2: values as measured, each followed by the further text (an extra value by its
// name when there is none); they differ only in the name of the value groups.
void TDLG_MFilter::HandOverGroupedResults(const CNodeList& nodes) {
    const bool byLastText = fImportKind == EImportKind::Typed;
    ForEachTestWithValues(nodes, [&](const CMeasure& test) {
        CTestHandOver out(*fModule, test, byLastText ? LastStructureText(test.Header) : StructurePath(test.Header),
                          fResultsHanded);
        out.AddPath();
        out.ForEachValue([&](const CValue& source, bool) {
            const CHandedValue value{source, source.ValueType, source.Value, source.Unit};
            if (!out.FirstTime(value)) return;
            if (value.type >= kFirstExtraValue) {
                out.AddExtra(source.Name, value.SignedText(), value.unit);
                out.Add(kFurtherText, out.Further().IsEmpty() ? u"[" + source.Name + u"]" : out.Further(), u"");
            } else {
                out.Add(value.type, value.SignedText(), value.unit);
                if (!out.Further().IsEmpty()) out.Add(kFurtherText, out.Further(), u"");
            }
            out.AddDateTime();
        });
    });
}

// ---- standard measuring definitions

void TDLG_MFilter::EnsureStdMeasurings() {
    static constexpr struct {
        int id;
        int designationText;
    } kDefinitions[] = {
        {40001, 173}, {40003, 174}, {40004, 175}, {40000, 183}, {20000, 176}, {20001, 177}, {20002, 178},
    };
    for (const auto& definition : kDefinitions)
        EnsureStdMeasuring(definition.id, KS6::GetIDSString(definition.designationText));
}

void TDLG_MFilter::EnsureStdMeasuring(int id, const UnicodeString& designation) {
    AW::CRoDatabase database(0, true);
    AW::CRoKey key;
    AW::CRoFieldNos fields;
    try {
        database.ClearCaches();
        database.StartTransaction();
        const UnicodeString statement = MakeStdMeasuringInsert(id, designation, u"", u"", u"", false, 3);
        key.AddInt(id);
        fields.Add(0);
        if (!database.LoadRecord(kStdMeasuringClass, key, fields)) database.ExecSQL(statement, true);
        database.Commit();
    } catch (...) {
        // The row's own transaction goes; the rows before it stay committed.
        try {
            database.Rollback();
        } catch (...) {
            AW::LogCaughtFailure("Rollback of a standard measuring definition");
        }
        throw;
    }
}

UnicodeString TDLG_MFilter::MakeStdMeasuringInsert(int id, const UnicodeString& designation,
                                                   const UnicodeString& groupDesignation, const UnicodeString& acronym,
                                                   const UnicodeString& unit, bool custom, int valueType) {
    const UnicodeString columns = u"K_ID,F_DSGN,F_GROUP_DSGN,F_ACRONYM,F_UNIT,F_CUSTOM,F_VALUE_TYPE";
    return u"insert into LU_EI_STD_MEASURING (" + columns + u") values (" + IntToStr(id) + u",'" + Quoted(designation) +
           u"','" + Quoted(groupDesignation) + u"','" + Quoted(acronym) + u"','" + Quoted(unit) + u"'," +
           IntToStr(custom ? 1 : 0) + u"," + IntToStr(valueType) + u");";
}
