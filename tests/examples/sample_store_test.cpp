// The sample store of ks6sim: current with its generator, and every record decodes with the
// add-in's own decoding into the values the generator put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "measurements/KS6_LayoutTables.h"
#include "instrument/import/DecodeDataRecord.h"
#include "instrument/import/DecodeStoredTest.h"
#include "platform/posix/Process.h"
#include "simulator/Store.h"
#include "tests/common/LayoutTables.h"
#include "tests/common/SeparatorGuard.h"

namespace {

// Points into the source tree, where the checked-in store lies, while the generator below is run
// from the build tree. KS6_SOURCE_DIR has to be a string literal or something that converts to
// std::string.
const std::string kStorePath = std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json";

using ks6test::Layouts;

// Copies by the string's length and not up to a terminator, so zero bytes inside a binary record
// stay in the list.
CharList Chars(const std::string& bytes) { return CharList(bytes.begin(), bytes.end()); }

// Gives each value one line of five fields, parted by single spaces. An empty field still leaves
// its space, so a value without a limit sign shows two spaces before its evaluation, as in
// "1000000 10 s  1". The name is left out; Described puts it in front.
std::string Lines(const CValueList& values) {
    std::string text;
    for (const CValue& v : values)
        text += std::to_string(v.ValueType) + " " + v.Value.ToUtf8() + " " + v.Unit.ToUtf8() + " " +
                v.LimitSign.ToUtf8() + " " + std::to_string(v.Evaluation) + "\n";
    return text;
}

// Values the generator placed, one per record kind, as "type value unit sign evaluation".
struct ExpectedValue {
    int code;
    // Index into the lists of one test. Only rows of code 400 go beyond 0, since a test of another
    // code has a single list.
    std::size_t list;
    // Searched for as a substring of a list's text. The closing newline pins the evaluation to the
    // end of its line, but the front is not pinned, so the type number could also match the tail
    // of a longer one.
    const char* line;
};
// clang-format off
const ExpectedValue kExpected[] = {
    {0, 0, "30002 0.12 Ohm < 1\n"},    {1, 0, "1000000 10 s  1\n"},      {6, 0, "30000 1.45 Ohm  2\n"},
    {121, 0, "30000 0.44 Ohm < 1\n"},  {29, 0, "1000001 60 s  1\n"},     {30, 0, "70105 380 MOhm > 1\n"},
    {31, 0, "100101 0.4 V  1\n"},      {400, 0, "30001 0.19 Ohm < 1\n"}, {400, 1, "70110 520 MOhm > 1\n"},
    {40, 0, "1000002 230 V  0\n"},     {41, 0, "81000 23.4 ms < 1\n"},   {42, 0, "81003 12.8 ms < 1\n"},
    {43, 0, "1000002 9.5 ms < 1\n"},   {44, 0, "81001 8.6 ms < 1\n"},    {45, 0, "82002 21.5 mA < 1\n"},
    {46, 0, "1000002 10.2 ms < 1\n"},  {47, 0, "81003 12.1 ms < 1\n"},   {400, 0, "81000 21.7 ms < 1\n"},
    {400, 1, "82002 22.5 mA < 1\n"},
    {110, 0, "1000005 0.13 V < 1\n"},  {111, 0, "1000005 12 s  1\n"},     {112, 0, "1000005 48 mA  1\n"},
    {60, 0, "60000 0.42 Ohm < 1\n"},   {68, 0, "50000 0.42 Ohm < 1\n"},   {62, 0, "20000 Cu - PVC   0\n"},
    {73, 0, "1000003 2.1 V  1\n"},   {74, 0, "1000003 550 A  1\n"},     {80, 0, "1000004 0.37 Ohm  1\n"},
    {81, 0, "1000003 18 A  1\n"},     {83, 0, "40001 16 A  1\n"},      {86, 0, "80002 300 mA < 1\n"},
    {100, 0, "90001 16.5 Ohm  1\n"},   {102, 0, "1000005 4 s  1\n"},   {103, 0, "1000005 -   0\n"},
    {400, 0, "1000003 220 A  1\n"},    {400, 1, "30002 0.21 Ohm < 1\n"},
    {10000, 0, "1000010 12.5 A < 1\n"}, {10020, 0, "1000010 2.4 % > 1\n"}, {10021, 0, "1000010 2.4 % > 1\n"},
    {10040, 0, "120006 50.02 Hz  1\n"}, {10048, 0, "1000010 3848 -  0\n"}, {10063, 0, "1000010 -131.2 °  1\n"},
    {262, 0, "10001 1-2-3   1\n"},     {263, 0, "10001 2-1-3   2\n"},    {142, 0, "1000007 0.85 mA < 1\n"},
    {160, 0, "1000008 11.9 V  1\n"},   {302, 0, "40001 16 A  1\n"},      {303, 0, "40001 10 A  1\n"},
    {161, 0, "1000008 312 Lux > 1\n"}, {281, 0, "1000011 47.1 A  1\n"},
    {202, 0, "82001 A   0\n"},         {205, 0, "1000003 410 A  1\n"},   {210, 0, "20000 Cu - PVC   0\n"},
    {210, 0, "1000003 745 A  1\n"},    {213, 0, "100102 1 V  1\n"},    {400, 2, "1000006 C   0\n"},
};
// clang-format on

// Phase rotation and auxiliary input tests hold a single value, so may an E0 test of code 103.
const std::set<int> kSingleValueCodes = {103, 160, 262, 263};

// Runs the generator and compares its output byte for byte with the stored file, so any change to
// the generator needs the file written anew.
TEST(SampleStore, IsWhatItsGeneratorWrites) {
    Posix::ProcessResult run = Posix::RunProcess(std::string(KS6_BINARY_DIR) + "/make_sample_store", {});
    // Ends the test here when the generator fails, because its output would then say nothing about
    // the stored file; the message carries what it wrote to its error stream.
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // Binary mode keeps line ends as stored; a translation would make equal files differ. A file
    // that cannot be opened leaves the text empty and shows up in the comparison below.
    std::ifstream file(kStorePath, std::ios::binary);
    std::stringstream stored;
    stored << file.rdbuf();
    // Compares inside EXPECT_TRUE so that a mismatch prints this one sentence and not both whole
    // texts, as EXPECT_EQ would.
    EXPECT_TRUE(stored.str() == run.output) << "examples/sample_store.json is stale: regenerate it";
}

// Works in two passes: the loop decodes each stored test, checks what holds for all of them and
// gathers codes and list texts; afterwards the gathered data is held against kExpected and the
// full set of codes.
TEST(SampleStore, EveryTestDecodesWithItsHeader) {
    const Sim::Store store = Sim::LoadStore(kStorePath);
    std::set<int> codes;
    // Every test's lists as lines, by code: an expected value stands in one test of its code.
    std::map<int, std::vector<std::vector<std::string>>> listsByCode;
    for (const Sim::Marker& marker : store.markers) {
        for (const Sim::StoredTest& stored : marker.tests) {
            // Adds the stored test's number to each failure message raised inside this turn of the
            // loop.
            SCOPED_TRACE("test " + std::to_string(stored.number));
            const CDecodedTest test = DecodeStoredTest(Layouts(), Chars(stored.header), Chars(stored.data));
            const CHeaderSaftyTest& header = test.Measure.Header;
            codes.insert(header.TestCode);
            EXPECT_FALSE(test.Failure);
            EXPECT_FALSE(test.Needed) << "a whole record is not short";
            // The measuring point's text differs by code: a test of code 400 has "K", the others
            // "K1".
            EXPECT_EQ(header.FirstText.ToUtf8(), header.TestCode == 400 ? "K" : "K1");
            EXPECT_EQ(header.TypeText.ToUtf8(), "KESTA 640");
            EXPECT_EQ(header.UserText.ToUtf8(), "Prüfkoffer 2");
            EXPECT_NE(header.TestDateTime, 0);
            EXPECT_NE(header.CalibrationDate, 0);
            EXPECT_EQ(header.StructureText[0].ToUtf8(), "Wohnhaus Lindenweg 4");
            EXPECT_FALSE(header.StructureText[2].IsEmpty());
            EXPECT_EQ(header.TesterName.ToUtf8(), "M. Aldinger");
            EXPECT_FALSE(test.Measure.HeaderText.IsEmpty());
            // A test of code 400 says in HeaderInt[0] how many lists it has; any other has exactly
            // one. ASSERT leaves the whole test on a mismatch, so the table and the code set below
            // are not checked after it.
            ASSERT_EQ(test.Measure.Values.size(), header.TestCode == 400 ? std::size_t(header.HeaderInt[0]) : 1u);
            // The least number of values applies to each list on its own, so a test of code 400
            // with three lists needs three values in every one of them.
            const std::size_t least = kSingleValueCodes.count(header.TestCode) ? 1u : 3u;
            std::vector<std::string> lists;
            // Code 103 has no layout: its method alone.
            for (const CValueList& values : test.Measure.Values) {
                EXPECT_GE(values.size(), least) << Lines(values);
                lists.push_back(Lines(values));
            }
            // Adds one entry per stored test and does not merge tests of the same code, so that
            // the index in ExpectedValue::list keeps meaning a position within one test.
            listsByCode[header.TestCode].push_back(lists);
        }
    }
    for (const ExpectedValue& e : kExpected) {
        // For a code the store does not contain, operator[] makes an empty entry; any_of over
        // nothing is false, so the row fails with its code and line in the message.
        const auto& tests = listsByCode[e.code];
        // One matching test is enough: several stored tests may share a code, and each row
        // describes just one of them.
        EXPECT_TRUE(std::any_of(tests.begin(), tests.end(),
                                [&](const std::vector<std::string>& lists) {
                                    // The bound is checked before the index because tests of one
                                    // code may differ in their number of lists: the row {400, 2,
                                    // ...} passes over tests with fewer than three.
                                    return e.list < lists.size() && lists[e.list].find(e.line) != std::string::npos;
                                }))
            << "code " << e.code << ": " << e.line;
    }
    // The codes that stand alone or in short runs; the loops below add the longer runs. A code
    // newly placed in the store has to be entered here or there.
    std::set<int> expectedCodes{0,   1,   5,   6,   20,  21,  29,  30,  31,  33,  121, 400,   40,    41,
                                42,  43,  44,  45,  46,  47,  110, 111, 112, 142, 160, 161,   262,   263,
                                281, 302, 303, 202, 203, 204, 205, 210, 211, 212, 213, 10011, 10020, 10031};
    // Adds 60 to 76, 80 to 86 and 100 to 103, leaving out 77 to 79 and 87 to 99.
    for (int code = 60; code <= 103; ++code)
        if (code <= 76 || (code >= 80 && code <= 86) || code >= 100) expectedCodes.insert(code);
    for (int code = 10000; code <= 10008; ++code) expectedCodes.insert(code);
    // Adds 10021 to 10028, which are eight codes, then 10040 to 10048 and 10060 to 10068, nine
    // each.
    for (int code : {10021, 10040, 10060})
        for (int i = 0; i < (code == 10021 ? 8 : 9); ++i) expectedCodes.insert(code + i);
    // Comparing whole sets fails in both directions: for a code the store has lost and for one it
    // has gained without an entry above.
    EXPECT_EQ(codes, expectedCodes);
}

// Every list of a test with every member of its values.
std::string Described(const CMeasure& test) {
    // Makes a text by which two decodings can be compared. The "list" line marks where each list
    // starts, so an empty list, or a value that moved from one list to the next, changes the text
    // too.
    std::string text;
    for (const CValueList& values : test.Values) {
        text += "list\n";
        for (const CValue& v : values) text += v.Name.ToUtf8() + " " + Lines({v});
    }
    return text;
}

// A data record is short where it ends before a field its value builder reads: cut at the length the
// rule names, every test of the store keeps its values, with its own bytes and with bytes that make
// nearly every slot give a value; one byte shorter it is named short (the log's line) and loses a
// value. The list records of codes 210-213 may end after any entry: their own test is below.
TEST(SampleStore, ARecordIsShortWhereItEndsBeforeAFieldItsBuilderReads) {
    const Sim::Store store = Sim::LoadStore(kStorePath);
    for (const Sim::Marker& marker : store.markers)
        for (const Sim::StoredTest& stored : marker.tests) {
            // The header is decoded by itself first, because the length the data record needs is
            // worked out from the header and because the same header serves every cut below.
            const CHeaderSaftyTest header = DecodeTestHeader(Layouts(), Chars(stored.header));
            SCOPED_TRACE("test " + std::to_string(stored.number) + ", code " + std::to_string(header.TestCode));
            const std::size_t needed = DataRecordNeededLength(Layouts(), header);
            EXPECT_LE(needed, stored.data.size());
            // With a needed length of 0 there is nothing to cut, and needed - 1 would wrap round
            // to the largest std::size_t, for which substr returns the whole record.
            if (needed == 0 || (header.TestCode >= 210 && header.TestCode <= 213)) continue;
            // Gathered over both fillings: the last field may give no value with one of them, so a
            // loss in either is enough.
            bool lostAValue = false;
            // The second filling has the same length as the record, so the same cuts apply to
            // both.
            for (const std::string& data : {stored.data, std::string(stored.data.size(), '\x44')}) {
                // Decodes the first length bytes under the unchanged header, so that differences
                // between the results come from the cut alone.
                const auto decode = [&](std::size_t length) {
                    return DecodeTest(Layouts(), header, Chars(data.substr(0, length)));
                };
                const std::string whole = Described(decode(data.size()).Measure);
                // The two sides of the boundary: exactly the needed length, and one byte less.
                const CDecodedTest cut = decode(needed), shorter = decode(needed - 1);
                EXPECT_FALSE(cut.Needed);
                EXPECT_EQ(Described(cut.Measure), whole);
                // ASSERT, because the next line reads the value in Needed and there must be one.
                ASSERT_TRUE(shorter.Needed);
                // The length reported is the full one the record should have had, not the number
                // of bytes missing.
                EXPECT_EQ(*shorter.Needed, needed);
                // Without this a rule that asks for too many bytes would go unnoticed: the shorter
                // record would be called short although no value was lost.
                lostAValue = lostAValue || Described(shorter.Measure) != whole;
            }
            EXPECT_TRUE(lostAValue) << "the last byte the rule asks for is read";
        }
}

// A record of codes 210-213 holds a head and then a list of 7-byte entries, the last of which may lack
// its unread seventh byte; bytes too few for an entry are not read. It is short only when it ends
// inside its head (38 bytes).
TEST(SampleStore, AListRecordMayEndAfterAnyEntry) {
    const Sim::Store store = Sim::LoadStore(kStorePath);
    // Picked by position, the fifth test of the fifth marker, so rearranging the store can put
    // another test here; the check of the code below notices when that one is not of code 210.
    const Sim::StoredTest& stored = store.markers[4].tests[4];
    const CHeaderSaftyTest header = DecodeTestHeader(Layouts(), Chars(stored.header));
    ASSERT_EQ(header.TestCode, 210);
    // Traced with the 38-byte head: 38 has no entry, 44 one without its seventh byte, 45 one
    // whole, 47 one and two bytes over, 52 two and 59 three. 148 leaves 110 bytes, 15 entries and
    // five over, too few for another; 200 leaves 162, 23 entries and one over.
    for (std::size_t length : {38u, 44u, 45u, 47u, 52u, 59u, 148u, 200u})
        EXPECT_FALSE(DecodeTest(Layouts(), header, Chars(std::string(length, '\x44'))).Needed) << length;
    // An empty record, a few bytes and one byte less than the head: whatever the length, the
    // answer stays 38.
    for (std::size_t length : {0u, 3u, 37u}) {
        const CDecodedTest test = DecodeTest(Layouts(), header, Chars(stored.data.substr(0, length)));
        ASSERT_TRUE(test.Needed) << length;
        EXPECT_EQ(*test.Needed, 38u);
    }
}

// What a value measures, by its name as the decoders give it.
enum class Quantity {
    // Stands for texts, plain numbers and ratios; their unit is empty or "-".
    None,
    Resistance,
    Voltage,
    Current,
    Time,
    Frequency,
    Percent,
    Angle,
    Power,
    ReactivePower,
    ApparentPower,
    // Kept in mm², which has the factor 1 in kUnits, so the limits in kRanges are in mm² as well.
    CrossSection,
    Illuminance
};

// Unit texts of each quantity, with the factor to its base unit.
struct UnitRow {
    // Compared as a whole and with its case: "mOhm" and "MOhm" lie a factor of 1e9 apart.
    const char* unit;
    Quantity quantity;
    // Multiplies the shown number before the range check: 520 MOhm becomes 5.2e8 Ohm.
    double factor;
};
// clang-format off
const UnitRow kUnits[] = {
    {"", Quantity::None, 1},            {"-", Quantity::None, 1},
    {"uOhm", Quantity::Resistance, 1e-6}, {"mOhm", Quantity::Resistance, 1e-3}, {"Ohm", Quantity::Resistance, 1},
    {"kOhm", Quantity::Resistance, 1e3},  {"MOhm", Quantity::Resistance, 1e6},  {"GOhm", Quantity::Resistance, 1e9},
    {"uV", Quantity::Voltage, 1e-6},      {"mV", Quantity::Voltage, 1e-3},      {"V", Quantity::Voltage, 1},
    {"kV", Quantity::Voltage, 1e3},       {"uA", Quantity::Current, 1e-6},      {"mA", Quantity::Current, 1e-3},
    {"A", Quantity::Current, 1},          {"kA", Quantity::Current, 1e3},       {"us", Quantity::Time, 1e-6},
    {"ms", Quantity::Time, 1e-3},         {"s", Quantity::Time, 1},             {"h", Quantity::Time, 3600},
    {"mHz", Quantity::Frequency, 1e-3},   {"Hz", Quantity::Frequency, 1},       {"kHz", Quantity::Frequency, 1e3},
    {"%", Quantity::Percent, 1},          {"°", Quantity::Angle, 1},            {"W", Quantity::Power, 1},
    {"kW", Quantity::Power, 1e3},         {"VAR", Quantity::ReactivePower, 1},  {"kVAR", Quantity::ReactivePower, 1e3},
    {"VA", Quantity::ApparentPower, 1},   {"kVA", Quantity::ApparentPower, 1e3}, {"mm²", Quantity::CrossSection, 1},
    {"Lux", Quantity::Illuminance, 1},    {"kLux", Quantity::Illuminance, 1e3}, {"d", Quantity::Time, 86400},
};
// clang-format on

// Where an installation tester's readings of each quantity lie, in the base unit.
struct RangeRow {
    Quantity quantity;
    // Both ends belong to the range. For Time, 2 h gives 7200 s and passes, while 3 h gives 10800
    // s and lies above 1e4.
    double least, most;
};
// clang-format off
const RangeRow kRanges[] = {
    {Quantity::None, -1e6, 1e6},         {Quantity::Resistance, 0, 1e10},   {Quantity::Voltage, -15, 1100},
    {Quantity::Current, 0, 2e4},         {Quantity::Time, 0, 1e4},          {Quantity::Frequency, 45, 65},
    {Quantity::Percent, 0, 100},         {Quantity::Angle, -180, 360},      {Quantity::Power, 0, 1e6},
    {Quantity::ReactivePower, -1e6, 1e6}, {Quantity::ApparentPower, 0, 1e6}, {Quantity::CrossSection, 0.5, 300},
    {Quantity::Illuminance, 0, 1e5},
};
// clang-format on

// Value names as the decoders give them; a name ending in "*" stands for every name it begins.
// "Prüfwert" is a test current or a test voltage; the unnamed value of value type 80002 is the
// RCD's rated residual current; waveform samples ("U 0", "I 0" ...) are counts without unit.
struct NameRow {
    const char* name;
    Quantity quantity;
    // Equals quantity unless a row names a second one, so ordinary rows accept one quantity only.
    // The default reads quantity, which therefore has to stay declared before it.
    Quantity alternative = quantity;
};
// clang-format off
const NameRow kNames[] = {
    {"R+ ", Quantity::Resistance}, {"R- ", Quantity::Resistance}, {"R", Quantity::Resistance},
    {"Rcal", Quantity::Resistance}, {"Grenzwert", Quantity::Resistance}, {"Grenzwert *", Quantity::Resistance},
    {"Riso", Quantity::Resistance}, {"Riso *", Quantity::Resistance}, {"Z", Quantity::Resistance},
    {"Z *", Quantity::Resistance}, {"Zs", Quantity::Resistance}, {"Zs *", Quantity::Resistance},
    {"Zi (L-N)", Quantity::Resistance}, {"X", Quantity::Resistance}, {"RA", Quantity::Resistance},
    {"RA *", Quantity::Resistance}, {"RE", Quantity::Resistance}, {"RE *", Quantity::Resistance},
    {"RS", Quantity::Resistance}, {"RH", Quantity::Resistance}, {"Erdungswiderstand", Quantity::Resistance},
    {"Messpunkt *", Quantity::Resistance}, {"dZ", Quantity::Resistance},
    {"U L-N", Quantity::Voltage}, {"U L-PE", Quantity::Voltage}, {"U N-PE", Quantity::Voltage},
    {"U Mess", Quantity::Voltage}, {"U max *", Quantity::Voltage}, {"V max *", Quantity::Voltage},
    {"U eff", Quantity::Voltage}, {"Un", Quantity::Voltage}, {"UB", Quantity::Voltage}, {"Uf", Quantity::Voltage},
    {"Spannung*", Quantity::Voltage}, {"Betrag V*", Quantity::Voltage}, {"CP Spannung *", Quantity::Voltage},
    {"Hilfseingang", Quantity::Voltage},
    {"", Quantity::Current}, {"Idn", Quantity::Current}, {"In", Quantity::Current}, {"IA", Quantity::Current},
    {"IA *", Quantity::Current}, {"Ia", Quantity::Current}, {"Ik", Quantity::Current}, {"Ik (PE)", Quantity::Current},
    {"Nennstrom", Quantity::Current}, {"I Prüf", Quantity::Current}, {"I max", Quantity::Current},
    {"I Spitze", Quantity::Current}, {"I eff", Quantity::Current}, {"Strom", Quantity::Current},
    {"Spitzenwert", Quantity::Current}, {"Mittelwert", Quantity::Current}, {"l1", Quantity::Current},
    {"l3", Quantity::Current}, {"Betrag I*", Quantity::Current}, {"Zangenbereich", Quantity::Current},
    {"Ixh *", Quantity::Current}, {"I1h*", Quantity::Current}, {"Prüfwert", Quantity::Current, Quantity::Voltage},
    {"t", Quantity::Time}, {"t *", Quantity::Time}, {"tA *", Quantity::Time}, {"Auslösezeit", Quantity::Time},
    {"Prüfzeit", Quantity::Time}, {"Messzeit", Quantity::Time}, {"Zeit", Quantity::Time},
    {"Startzeit", Quantity::Time}, {"Zeitpunkt *", Quantity::Time}, {"Einschaltdauer", Quantity::Time},
    {"f", Quantity::Frequency}, {"Frequenz", Quantity::Frequency},
    {"THDV%", Quantity::Percent}, {"THDI%", Quantity::Percent}, {"REV%", Quantity::Percent},
    {"ZERO%", Quantity::Percent}, {"Vxyh *", Quantity::Percent}, {"V1h*", Quantity::Percent},
    {"Phase *", Quantity::Angle}, {"Winkel *", Quantity::Angle},
    {"P1", Quantity::Power}, {"Pt", Quantity::Power}, {"Q1", Quantity::ReactivePower},
    {"Qt", Quantity::ReactivePower}, {"S1", Quantity::ApparentPower}, {"St", Quantity::ApparentPower},
    {"Querschnitt", Quantity::CrossSection}, {"E", Quantity::Illuminance},
    {"Pft", Quantity::None}, {"Pf1", Quantity::None}, {"cos Phi*", Quantity::None},
    {"Scheitelfaktor *", Quantity::None}, {"Abtastrate", Quantity::None}, {"Anzahl *", Quantity::None},
    {"U *", Quantity::None}, {"I *", Quantity::None}, {"Messpunkt", Quantity::None},
    {"Anschluss", Quantity::None}, {"Anschluss *", Quantity::None}, {"Stromzange", Quantity::None}, {"Trigger", Quantity::None},
    {"Netzsystem", Quantity::None}, {"Messart", Quantity::None}, {"Messverfahren", Quantity::None},
    {"Typ", Quantity::None}, {"Kurvenform", Quantity::None}, {"Phasenlage", Quantity::None},
    {"Sicherungstyp", Quantity::None}, {"Leiter", Quantity::None}, {"Art der ISC Berechnung", Quantity::None},
    {"Ik-Berechnung", Quantity::None}, {"Drehfeld", Quantity::None}, {"EVCS Status", Quantity::None},
    {"Farbe", Quantity::None},
};
// clang-format on

// The exact name first, else the longest pattern that the name begins with.
const NameRow* FindName(const std::string& name) {
    // Holds the best pattern so far while the search goes on, since an exact name may still follow
    // further down the table.
    const NameRow* best = nullptr;
    std::size_t bestLength = 0;
    for (const NameRow& row : kNames) {
        const std::string pattern = row.name;
        // An exact name wins at once, even over a pattern already found: "U L-N" is a voltage
        // although "U *" also fits it.
        if (pattern == name) return &row;
        if (!pattern.ends_with('*')) continue;
        // Drops only the star. A space before it stays part of the stem, so "Z *" fits "Z (L-N)"
        // but not "Zs".
        const std::string stem = pattern.substr(0, pattern.size() - 1);
        // The name must go on after the stem, so a bare "V1h" does not fit "V1h*". The longer stem
        // wins whatever the order of rows: "U max 1" fits both "U *" and "U max *" and becomes a
        // voltage through the latter.
        if (name.starts_with(stem) && name.size() > stem.size() && stem.size() >= bestLength) {
            best = &row;
            bestLength = stem.size();
        }
    }
    // Null when neither a name nor a pattern fits; the caller reports that as a failure.
    return best;
}

TEST(SampleStore, EveryValueHasAUnitOfTheQuantityItsNameSaysAndAPlausibleMagnitude) {
    // strtod below reads a point as decimal separator in the default C locale. A text such as
    // "0,12" would stop it at the comma and be skipped as a text, its range unchecked.
    SeparatorGuard separator(u'.');
    // Codes 80 and 82 give the fault voltage the unit of the earth resistance before it.
    const std::set<std::pair<int, std::string>> borrowedUnits = {{80, "Uf"}, {82, "Uf"}};
    std::set<std::string> signs;
    int failing = 0;
    for (const Sim::Marker& marker : Sim::LoadStore(kStorePath).markers)
        for (const Sim::StoredTest& stored : marker.tests) {
            const CDecodedTest test = DecodeStoredTest(Layouts(), Chars(stored.header), Chars(stored.data));
            const int code = test.Measure.Header.TestCode;
            for (const CValueList& values : test.Measure.Values)
                for (const CValue& v : values) {
                    const std::string name = v.Name.ToUtf8(), unit = v.Unit.ToUtf8(), value = v.Value.ToUtf8();
                    SCOPED_TRACE("test " + std::to_string(stored.number) + ", code " + std::to_string(code) + ": [" +
                                 name + "] " + value + " [" + unit + "]");
                    signs.insert(v.LimitSign.ToUtf8());
                    // Counts values evaluated as 2; the sum over the whole store is checked at the
                    // end.
                    failing += v.Evaluation == 2;
                    const NameRow* row = FindName(name);
                    const auto u = std::find_if(std::begin(kUnits), std::end(kUnits),
                                                [&](const UnitRow& r) { return unit == r.unit; });
                    // Reports the gap and goes on with the next value, since the checks below read
                    // through both row and u. When both are unknown the message speaks of the
                    // name.
                    if (!row || u == std::end(kUnits)) {
                        ADD_FAILURE() << (row ? "a unit" : "a name") << " the tables do not know";
                        continue;
                    }
                    // Comes after the lookup, so these values still need a known name and a known
                    // unit; only the quantity and the range are not checked for them.
                    if (borrowedUnits.count({code, name})) continue;
                    EXPECT_TRUE(u->quantity == row->quantity || u->quantity == row->alternative)
                        << "unit of another quantity";
                    char* end = nullptr;
                    const double number = std::strtod(value.c_str(), &end);
                    // The empty text is tested by itself because strtod leaves end at its
                    // terminator, which would look like a number 0. Otherwise anything left over
                    // marks a text: "1-2-3" is read as 1 and stops at the first hyphen.
                    if (value.empty() || *end) continue;  // texts and dates
                    // The result is read without a check for the end, so every quantity used in
                    // kUnits needs its row in kRanges. The row is chosen by the unit's quantity,
                    // which matters for "Prüfwert": in V it is held to the voltage range, in A to
                    // the current range.
                    const RangeRow& range = *std::find_if(std::begin(kRanges), std::end(kRanges),
                                                          [&](const RangeRow& r) { return r.quantity == u->quantity; });
                    EXPECT_GE(number * u->factor, range.least);
                    EXPECT_LE(number * u->factor, range.most);
                }
        }
    // The store has to show failed readings too, not just passed ones; one in the whole store is
    // enough.
    EXPECT_GT(failing, 0) << "no failing evaluation";
    EXPECT_TRUE(signs.count("<") && signs.count(">")) << "readings below and above their limits";
}

}  // namespace
