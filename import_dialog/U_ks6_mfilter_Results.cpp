// The results import: every kept value goes to the host's installation-tester module, and the
// standard measuring definitions the module refers to are made sure of first.
#include <algorithm>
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

// Test codes with a group rule of their own: 400 hands repeated values, 45 opens no group after a
// parameter value.
constexpr std::int32_t kCompositeTest = 400;
constexpr std::int32_t kNoParameterGroups = 45;

// Value types collected for the protocol fields of kind 0.
constexpr std::int32_t kEarthResistance = 90000;
constexpr std::int32_t kRcdTouchVoltage = 82003;
constexpr std::int32_t kTrialPercentage = 121000;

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

}  // namespace

void TDLG_MFilter::HandOverResults(CNodeList& nodes) {
    if (!fModule) return;
    std::vector<UnicodeString> earthResistances, touchVoltages, trialPercentages;
    const UnicodeString noText;
    EnsureStdMeasurings();
    CollectIncludeFlags(nodes);
    auto add = [this](const AW::CPwrInstResult& result) { fModule->AddResult(&result); };

    for (const CNode& entry : nodes) {
        if (!entry.Included) continue;
        for (const CMeasure& test : entry.Tests) {
            std::int32_t extra = kFirstExtraValue;
            fSeenValues.clear();
            fGroupValueTypes.clear();
            if (test.Values.empty()) continue;
            const CHeaderSaftyTest& header = test.Header;
            const UnicodeString path = StructurePath(header);
            const UnicodeString further = test.HeaderText;
            // A group without a name is Null, not an empty text.
            const UnicodeString groupText = fImportKind == 1 ? LastStructureText(header) : path;
            const UTL::CVariant groupName = groupText.IsEmpty() ? UTL::CVariant() : UTL::CVariant(groupText);
            auto newGroup = [&] { fModule->NewValueGroupFor(kValueGroup, &groupName); };
            const UnicodeString dateTime = FloatToStr(double(header.TestDateTime));
            const UnicodeString dateTimeText = DateTimeToStr(header.TestDateTime);

            add(AW::CPwrInstResult(path));
            if (fImportKind == 0 && !further.IsEmpty()) add(AW::CPwrInstResult(kFurtherText, further, u""));

            for (std::size_t k = 0; k < test.Values.size(); ++k) {
                const CValueList& list = test.Values[k];
                if (k >= 1 && !list.empty()) {
                    newGroup();
                    extra = kFirstExtraValue;
                }
                bool afterParameter = false;
                for (const CValue& value : list) {
                    std::int32_t type = value.ValueType;
                    UnicodeString text = value.Value, unit = value.Unit;
                    if (fImportKind == 0) {
                        if ((type == 50000 || type == 60000) && unit == u"MOhm") {
                            unit = u"Ohm";
                            text = FloatToStr(UTL::StrToDoubleDef(text, 0) * 1000000);
                        } else if (type == 80002 && unit == u"A") {
                            unit = u"mA";
                            text = FloatToStr(UTL::StrToDoubleDef(text, 0) * 1000);
                        } else if (type == 30001 || type == 30002) {
                            type = kFirstExtraValue;
                        }
                    }
                    const UnicodeString signedText = value.LimitSign + text;
                    const UnicodeString line = value.Name + u": " + signedText + u" " + unit;
                    const UnicodeString key = IntToStr(type) + line + dateTimeText;
                    if (fSeenValues.count(key) && header.TestCode != kCompositeTest) continue;

                    if (header.TestCode != kNoParameterGroups && afterParameter) {
                        newGroup();
                        afterParameter = false;
                    }
                    if (header.TestCode == kNoParameterGroups) fGroupValueTypes[type] = line;
                    fSeenValues[key] = key;
                    if (type == kEarthResistance) earthResistances.push_back(text);
                    if (type == kRcdTouchVoltage) touchVoltages.push_back(text);
                    if (type == kTrialPercentage) trialPercentages.push_back(text);

                    if (type >= kFirstExtraValue) {
                        fModule->DefExtraValueField(extra - kFirstExtraValue, &value.Name, &noText);
                        if (fImportKind == 0) add(AW::CPwrInstResult(extra, line, u""));
                        else add(AW::CPwrInstResult(extra, signedText, unit));
                        ++extra;
                        if (fImportKind != 0)
                            add(AW::CPwrInstResult(kFurtherText, further.IsEmpty() ? u"[" + value.Name + u"]" : further,
                                                   u""));
                    } else {
                        add(AW::CPwrInstResult(type, signedText, unit));
                        if (fImportKind == 0 && value.HasParameter) {
                            add(AW::CPwrInstResult(value.Parameter.ValueType, value.Parameter.Value,
                                                   value.Parameter.Unit));
                            afterParameter = true;
                        }
                        if (fImportKind != 0 && !further.IsEmpty()) add(AW::CPwrInstResult(kFurtherText, further, u""));
                    }
                    if (header.TestDateTime > 0) {
                        add(AW::CPwrInstResult(kDateTime, dateTime, u""));
                        add(AW::CPwrInstResult(kDateTimeAgain, dateTime, u""));
                    }
                }
            }
        }
    }

    if (fImportKind != 0) return;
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
    return u"insert into LU_EI_STD_MEASURING (K_ID,F_DSGN,F_GROUP_DSGN,F_ACRONYM,F_UNIT,F_CUSTOM,F_VALUE_TYPE) values (" +
           IntToStr(id) + u",'" + Quoted(designation) + u"','" + Quoted(groupDesignation) + u"','" +
           Quoted(acronym) + u"','" + Quoted(unit) + u"'," + IntToStr(custom ? 1 : 0) + u"," + IntToStr(valueType) +
           u");";
}
