// Writes the sample store of ks6sim (examples/sample_store.json) to standard output: one
// installation in several markers, with tests of the codes the add-in decodes. Every field is
// placed by its index in the add-in's own layout tables, so the records follow the instrument's
// layouts by construction. Regenerate with:  build/.../make_sample_store > examples/sample_store.json
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "measurements/KS6_LayoutTables.h"
#include "measurements/UnitTexts.h"
#include "platform/rtl/Strings.h"

namespace {

// The tables are filled once, on the first call, and shared from then on. RecordSize, Put and
// PutReadings take their offsets and lengths from here, so the sample data needs no byte positions
// apart from the slice offsets and total sizes of composite tests.
const KS6::LayoutTables& Layouts() {
    static const KS6::LayoutTables layouts = [] {
        KS6::LayoutTables tables;
        KS6::FillLayoutTables(tables);
        return tables;
    }();
    return layouts;
}

// Positions of the two header layouts in Layouts(), beside the data layouts that SampleTest::table
// selects.
constexpr std::size_t HeaderA = 0;
constexpr std::size_t HeaderB = 1;

// Flags bytes: evaluation class in bits 5-7, limit sign in bits 3-4, validity in bits 2-3.
constexpr std::uint8_t Pass = 0x24;
// Pass with bit 4 added; 0x34 >> 5 is still 1, so the evaluation class stays the same.
constexpr std::uint8_t PassAbove = 0x34;  // ">" the limit
// Here bit 3 is set and bit 2 is clear; 0x28 >> 5 is again 1.
constexpr std::uint8_t PassBelow = 0x28;  // "<" the limit
// Only the class differs from Pass: 0x44 >> 5 is 2 where 0x24 >> 5 is 1, and the low five bits are
// 0x04 in both.
constexpr std::uint8_t Fail = 0x44;

// One result slot: with a unit, the unit code at `field`, the value at field + 1 and the flags at
// field + 2; without one (a time in seconds), the value at `field` and the flags at field + 1.
// A 4-byte value field holds an IEEE single unless `whole`; other widths hold a whole number.
struct Reading {
    // An index into the layout table, not a byte offset. {6, "A", 100, Pass} fills fields 6, 7 and
    // 8, while {9, nullptr, 32, Pass, true} fills only 9 and 10.
    int field;
    const char* unit;
    double value;
    // Written even when left at 0, so a reading without flags still puts a zero into the field
    // behind its value.
    std::uint8_t flags = 0;
    // Makes a difference only in 4-byte fields, where it keeps a count or a time stamp from being
    // stored as a single.
    bool whole = false;
};

// HeaderRecord writes this pair into the header's list, and DataRecord starts the slice's readings
// at the same offset, so both records agree on where a slice begins.
struct SubTest {
    int code;
    int offset;
};

// Filled by position in the tables below, so reordering the members changes what the data means.
// An empty subTests makes a single test, built from table and readings. Otherwise subTests,
// subReadings and subTables run in parallel and must have the same length, because DataRecord uses
// one index for all three.
struct SampleTest {
    int code;
    std::size_t table;  // layout table of the data record (of the composite's slices)
    const char* text60;
    const char* circuit;  // structure level 3
    // Year and month are not kept here; HeaderRecord puts the same ones into every header.
    int day, hour, minute;
    std::vector<Reading> readings;
    std::vector<SubTest> subTests = {};  // composite tests: slices, each with readings of its own
    std::vector<std::vector<Reading>> subReadings = {};
    std::vector<std::size_t> subTables = {};
    // Has to reach the end of the last slice. The sequence whose second slice starts at 120 has a
    // size of 190, which leaves 70 bytes for that slice.
    int dataSize = 0;  // composite tests: the whole record
};

// The letter and text go into the JSON as UTF-8, while board goes into the header record of each
// of the marker's tests, converted to code page 1252 and padded.
struct SampleMarker {
    char letter;
    const char* text;
    const char* board;  // structure level 2
    std::vector<SampleTest> tests;
};

// Power-quality tests: one of every code, each with the readings of its record kind.
// Selection bytes and the like are written as whole numbers with a flags byte behind them.
std::vector<Reading> PowerQualityHead(std::vector<Reading> more) {
    // These six readings take fields 0 to 13: the last has its unit in 11, its value in 12 and a
    // zero flags byte in 13. Readings passed in must therefore start at 14 or later, or they
    // overwrite the head.
    std::vector<Reading> readings = {
        {0, nullptr, 3, Pass, true}, {2, nullptr, 3, Pass, true},  {4, nullptr, 16, Pass, true},
        {6, "A", 100, Pass},         {9, nullptr, 32, Pass, true}, {11, "A", 100},
    };
    // The head stays in front, so PutReadings writes it before the fields of the record kind.
    readings.insert(readings.end(), more.begin(), more.end());
    return readings;
}

// clang-format off
const std::vector<Reading> RmsReadings = PowerQualityHead({
    {16, "Hz", 50.02, Pass},
    {20, "V", 230.1, Pass},   {48, "V", 398.6, Pass},     {60, "A", 12.5, PassBelow}, {68, "A", 11.8, Pass},
    {76, "kW", 8.4, Pass},    {80, "kW", 2.87, Pass},     {92, "kVAR", 1.2, Pass},    {96, "kVAR", 0.4, Pass},
    {108, "kVA", 8.5, Pass},  {112, "kVA", 2.9, Pass},    {124, "%", 0.98, Pass},     {128, "%", 0.99, Pass},
    {140, "%", 0.97, Pass},   {144, "%", 0.98, Pass},
});

// Shared by layouts 21 and 22, so each field used here has to exist, and be wide enough, in both
// tables; otherwise Put or the bounds-checked lookup throws.
const std::vector<Reading> HarmonicReadings = PowerQualityHead({
    {16, "Hz", 50.02, Pass},
    {19, "%", 2.8, Pass},     {25, "%", 100, Pass},       {31, "%", 1.9, Pass},       {37, "%", 2.4, PassAbove},
    {172, "%", 14.2, Pass},   {178, "A", 12.1, Pass},     {184, "A", 1.4, Pass},      {190, "A", 0.9, Pass},
});
// clang-format on

// Two blocks of 128 samples, a sine period every 64; written in field order, so the zero flags byte
// each one leaves behind it is overwritten by the next sample.
std::vector<Reading> WaveformReadings() {
    // clang-format off
    std::vector<Reading> readings = PowerQualityHead({
        {14, nullptr, 1, Pass, true},
        {16, nullptr, 1.41, Pass}, {18, nullptr, 1.73, Pass},
        {20, nullptr, 0x4000, Pass, true},  // the two high bytes of the single 2.0
        {22, "Hz", 50.02, Pass},  {25, "V", 230.1, Pass},  {28, "A", 6.4, Pass},
    });
    // clang-format on
    for (int block = 0; block < 2; ++block)
        for (int n = 0; n < 128; ++n)
            readings.push_back({31 + 128 * block + n, nullptr,
                                std::round(2048 + (block ? 600 : 1800) * std::sin(n * 3.14159265358979 / 32)), 0,
                                true});
    // Block 0 fills fields 31 to 158 and block 1 fields 159 to 286, so the last zero flags byte
    // lands in field 287. The first block swings from 2048 - 1800 = 248 at n = 48 to 3848 at n =
    // 16, the second from 1448 to 2648; no sample is negative.
    return readings;
}

// Codes 10061, 10063 and 10065 hold the line-to-line voltages, 30 degrees ahead of the phase voltages.
std::vector<Reading> VectorReadings(bool lineToLine) {
    // toCurrent is the angle from the voltage to the current of the same phase. It has to match
    // the current angles written below, which are the same for both variants.
    struct Voltage {
        double value, angle, toCurrent;
    };
    // With current angles of -12.5, -131.2 and 108.4 the last column follows by subtraction: 0 +
    // 12.5 = 12.5, -120.1 + 131.2 = 11.1 and 119.8 - 108.4 = 11.4.
    const Voltage phases[] = {{230.2, 0, 12.5}, {229.8, -120.1, 11.1}, {230.6, 119.8, 11.4}};
    // The same currents give 30 + 12.5 = 42.5, -90.2 + 131.2 = 41 and 149.9 - 108.4 = 41.5.
    // Changing an angle here means working out its last column again.
    const Voltage lines[] = {{398.4, 30, 42.5}, {399.1, -90.2, 41}, {398.9, 149.9, 41.5}};
    // clang-format off
    const Voltage* v = lineToLine ? lines : phases;
    // Each phase takes twelve fields: voltage, its angle, current and its angle, three fields
    // apiece, from 22, 34 and 46. The degree sign is given as its code page 1252 byte because
    // UnitCode compares unit texts byte by byte.
    return PowerQualityHead({
        {14, nullptr, 1, Pass, true},
        {16, "%", 0.8, Pass},              {19, "%", 0.3, Pass},
        {22, "V", v[0].value, Pass},       {25, "\xB0", v[0].angle, Pass}, {28, "A", 5.1, Pass}, {31, "\xB0", -12.5, Pass},
        {34, "V", v[1].value, Pass},       {37, "\xB0", v[1].angle, Pass}, {40, "A", 4.9, Pass}, {43, "\xB0", -131.2, Pass},
        {46, "V", v[2].value, Pass},       {49, "\xB0", v[2].angle, Pass}, {52, "A", 5.3, Pass}, {55, "\xB0", 108.4, Pass},
        {58, "A", 0.4, Pass},              {61, "\xB0", 95, Pass},
        {64, "\xB0", v[0].toCurrent, Pass}, {67, "\xB0", v[1].toCurrent, Pass}, {70, "\xB0", v[2].toCurrent, Pass},
        {73, "\xB0", 120.1, Pass},         {76, "\xB0", 119.9, Pass},        {79, "\xB0", 120, Pass},
    });
    // clang-format on
}

// Expands ranges of codes into single tests that share their readings, with three codes getting a
// variant of the vector record.
std::vector<SampleTest> PowerQualityTests() {
    // Both ends of the range belong to it, so a single code has first equal to last.
    struct Kind {
        int first, last;
        std::size_t table;
        const char* text;
        const char* circuit;
        std::vector<Reading> readings;
    };
    // The rows cover 9 + 1 + 1 + 8 + 1 + 9 + 9 = 38 codes. Codes between the ranges, such as
    // 10009, get no test.
    const Kind kinds[] = {
        {10000, 10008, 20, "Netzanalyse Effektivwerte", "Einspeisung", RmsReadings},
        {10011, 10011, 20, "Netzanalyse Effektivwerte", "Einspeisung", RmsReadings},
        {10020, 10020, 21, "Netzanalyse Oberschwingungen", "Einspeisung", HarmonicReadings},
        {10021, 10028, 22, "Netzanalyse Oberschwingungen", "Einspeisung", HarmonicReadings},
        {10031, 10031, 21, "Netzanalyse Oberschwingungen", "Einspeisung", HarmonicReadings},
        {10040, 10048, 23, "Netzanalyse Kurvenform", "Einspeisung", WaveformReadings()},
        {10060, 10068, 24, "Netzanalyse Vektoren", "Einspeisung", VectorReadings(false)},
    };
    std::vector<SampleTest> tests;
    // Runs on across the rows instead of starting again, so the tests are timed 14:00 to 14:37.
    // With more than 60 codes it would pass 59 and no longer be a valid minute.
    int minute = 0;
    for (const Kind& kind : kinds)
        for (int code = kind.first; code <= kind.last; ++code, ++minute) {
            // These three lie inside the range 10060 to 10068 and differ from their neighbours
            // only in the voltages and the angles tied to them, so they replace the row's readings
            // here.
            const bool lineToLine = code == 10061 || code == 10063 || code == 10065;
            tests.push_back({code, kind.table, kind.text, kind.circuit, 6, 14, minute,
                             lineToLine ? VectorReadings(true) : kind.readings});
        }
    return tests;
}

// Takes up 20 bytes in code page 1252, so Padded adds four spaces to reach the 24 of its header
// field.
const char* const Installation = "Wohnhaus Lindenweg 4";  // structure level 1
const char* const Tester = "M. Aldinger";

// Loop, earth resistance, RA trip and earth tests read one set of readings per record kind; each code
// takes the values its own slots name. Fields are layout entries (a loop entry is its class field - 1).
// clang-format off
const std::vector<Reading> LoopReadings = {
    {0, nullptr, 1}, {2, "Ohm", 0.31, Pass}, {5, "A", 16, Pass}, {8, nullptr, 16, Pass}, {13, nullptr, 1},
    {15, "mm\xB2", 2.5, Pass}, {18, nullptr, 1, Pass}, {20, nullptr, 3, Pass}, {22, "Ohm", 0.12, Pass},
    {27, nullptr, 2, Pass}, {29, nullptr, 1, Pass}, {31, "Ohm", 0.42, PassBelow}, {35, "A", 80, Pass},
    {39, "Ohm", 2.87, Pass}, {43, "kA", 0.55, Pass}, {47, "V", 2.1, Pass}, {51, "Ohm", 0.18, Pass},
    {55, "V", 398, Pass}, {59, "V", 231, Pass}, {63, "Hz", 50, Pass}, {68, nullptr, 3, Pass}};
// Objects at namespace scope in one source file are built in the order of their definitions. These
// vectors must therefore stay above BaseMarkers, whose initialiser calls LoopAndEarthTests and
// copies them.
const std::vector<Reading> RaReadings = {
    {0, "mA", 30, Pass}, {5, nullptr, 1, Pass}, {7, "Ohm", 12.4, PassBelow}, {11, "Ohm", 12.9, Pass},
    {15, "Ohm", 0.41, Pass}, {19, "A", 18, Pass}, {24, nullptr, 0.37, Pass}, {27, "V", 230, Pass},
    {31, "V", 229, Pass}, {35, "Hz", 50, Pass}};
const std::vector<Reading> TripReadings = {
    {0, nullptr, 1, Pass}, {2, "A", 16, Pass}, {5, nullptr, 17, Pass}, {13, nullptr, 230, Pass},
    {15, nullptr, 1, Pass}, {17, nullptr, 1}, {19, "Ohm", 0.87, Pass}, {23, "Ohm", 1.1, Pass},
    {27, "A", 264, Pass}, {31, "A", 209, Pass}, {43, "V", 232, Pass}, {47, "V", 230, Pass}, {51, "Hz", 50, Pass}};
// Serves codes 85 and 86 and also the first slice of the composite test in LoopAndEarthTests, so
// an edit here changes three records. Again 230 / 0.9 gives about 255 A, and 230 / 1.05 about 219
// A, stored as 0.22 kA.
const std::vector<Reading> LineTripReadings = {
    {0, nullptr, 2, Pass}, {2, "mA", 300, PassBelow}, {5, nullptr, 224, Pass}, {13, nullptr, 230, Pass},
    {15, nullptr, 2, Pass}, {17, nullptr, 1}, {19, nullptr, 1}, {21, "mm\xB2", 2.5, Pass}, {24, nullptr, 1, Pass},
    {28, nullptr, 3, Pass}, {30, "A", 255, Pass}, {34, "Ohm", 0.9, Pass}, {38, "kA", 0.22, Pass},
    {42, "Ohm", 1.05, Pass}, {46, "Ohm", 30, Pass}, {50, "Ohm", 28, Pass}, {54, "V", 231, Pass},
    {58, "V", 229, Pass}, {62, "V", 1, Pass}, {66, "Hz", 50, Pass}};
// Codes 100 to 103 get identical data records from this; their headers differ in the code and the
// minute.
const std::vector<Reading> E0Readings = {
    {0, nullptr, 3}, {2, "mA", 30, Pass}, {5, "mA", 4.8, Pass}, {8, nullptr, 4, Pass},
    {10, "Ohm", 2.75, Pass}, {15, nullptr, 1, Pass}, {17, "Ohm", 10.5, Pass}, {27, "Ohm", 11.5, Pass},
    {31, "Ohm", 12.5, Pass}, {35, "V", 0.4, Pass}, {39, "Ohm", 850, Pass}, {43, "Ohm", 1250, Pass},
    {47, "Ohm", 16.5, Pass}};
// clang-format on

std::vector<SampleTest> LoopAndEarthTests() {
    // Yields 17 + 3 + 2 + 2 + 4 single tests and one composite, 29 in all.
    std::vector<SampleTest> tests;
    // The minute is derived from the code to give each test its own time: code 60 gives 08:10 and
    // code 76 gives 08:26.
    for (int code = 60; code <= 76; ++code)
        tests.push_back({code, 9, "Schleifenimpedanz", "F20 Steckdosen Flur", 6, 8, code - 50, LoopReadings});
    // Subtracting 70 gives minutes 10 to 12 here, then 13 to 16 in the next two loops.
    for (int code = 80; code <= 82; ++code)
        tests.push_back({code, 10, "Erdungswiderstand RA", "Hauptpotentialausgleich", 6, 9, code - 70, RaReadings});
    for (int code = 83; code <= 84; ++code)
        tests.push_back({code, 25, "RA Auslösung", "F21 Außensteckdose", 6, 10, code - 70, TripReadings});
    for (int code = 85; code <= 86; ++code)
        tests.push_back({code, 26, "RA Auslösung mit Leitung", "F22 Garage", 6, 11, code - 70, LineTripReadings});
    // Code 103 has no layout of its own; the record is sent all the same.
    for (int code = 100; code <= 103; ++code)
        tests.push_back({code, 11, "Erdung E0", "Fundamenterder", 6, 12, code - 90, E0Readings});
    // clang-format off
    tests.push_back({400, 26, "Prüfsequenz Garage", "F23 Garagentor", 6, 13, 5, {},
                     {{85, 0}, {0, 120}},
                     {LineTripReadings, {{0, "mA", 205}, {5, "Ohm", 0.21, PassBelow}, {25, "Ohm", 0.22, Pass}}},
                     {26, 2}, 190});
    // clang-format on
    return tests;
}

// A time stamp of a test in June 2025, as the instrument keeps it: seconds since 1970 by its own
// clock, big-endian, so a whole 4-byte reading holds it byte-reversed. It is a date, so it goes
// with the unit of a day, not of a duration.
double TimeStamp(int day, int hour, int minute, int second) {
    // Midnight at the start of the month, which is why the sum below counts day - 1 full days.
    const std::uint32_t june2025 = 1748736000;
    // For day 6 at 09:05:00 this adds (5 * 24 + 9) * 3600 + 5 * 60 = 464700 seconds and gives
    // 0x6842AF3C.
    const std::uint32_t seconds = june2025 + std::uint32_t(((day - 1) * 24 + hour) * 3600 + minute * 60 + second);
    std::uint32_t reversed = 0;
    // Byte i moves to position 3 - i. Whole later writes the low byte first, so 0x6842AF3C becomes
    // 0x3CAF4268 here and reaches the record as 68 42 AF 3C.
    for (int i = 0; i < 4; ++i) reversed |= ((seconds >> (8 * i)) & 0xFF) << (8 * (3 - i));
    // A double holds every 32-bit integer exactly, so nothing is lost in Reading::value. The
    // reading must set whole, because a single has too few bits for such a number.
    return reversed;
}

// clang-format off
const std::vector<SampleMarker> BaseMarkers = {
    {'A', "UV Erdgeschoss", "UV EG", {
        {0, 2, "Schutzleiter Herdanschluss", "F1 Herd", 3, 9, 12,
         {{0, "mA", 210}, {5, "Ohm", 0.12, PassBelow}, {9, "Ohm", 2, Pass}, {15, "Ohm", 0.13, PassBelow},
          {25, "Ohm", 0.13, Pass}, {37, "Ohm", 0.02, Pass}}},
        {1, 2, "Schutzleiter Waschmaschine", "F2 Bad", 3, 9, 20,
         {{0, "mA", 205}, {3, nullptr, 10, Pass}, {13, nullptr, 4, Pass}, {37, "Ohm", 0.02, Pass}}},
        {20, 4, "Isolation Küche", "F3 Küche", 3, 9, 41,
         {{0, "V", 500}, {5, "V", 512}, {21, "MOhm", 550, PassAbove}, {17, "MOhm", 1, Pass},
          {57, nullptr, 5, Pass}, {67, "V", 1}}},
        {21, 4, "Isolation Wohnzimmer", "F4 Wohnen", 3, 9, 48,
         {{0, "V", 500}, {5, "V", 509}, {21, "MOhm", 320.5, PassAbove}, {17, "MOhm", 1, Pass}}},
    }},
    {'B', "Küche und Bad", "UV OG", {
        {5, 31, "Potentialausgleich Bad", "F7 Bad OG", 4, 10, 5,
         {{0, "mA", 200}, {5, "Ohm", 0.31, PassBelow}, {9, "Ohm", 1, Pass}, {13, "Ohm", 0.03, Pass}}},
        {6, 31, "Potentialausgleich Heizung", "F8 Heizung", 4, 10, 11,
         {{0, "mA", 200}, {5, "Ohm", 1.45, Fail}, {9, "Ohm", 1, Pass}, {13, "Ohm", 0.03, Pass}}},
        {29, 4, "Isolation mit Zeit", "F9 Sauna", 4, 10, 30,
         {{0, "V", 1000}, {5, "V", 1021}, {21, "MOhm", 999, PassAbove}, {17, "MOhm", 1, Pass},
          {57, nullptr, 60, Pass}, {3, nullptr, 60, Pass}}},
        {30, 3, "Isolation L-PE und N-PE", "F10 Keller", 4, 10, 44,
         {{0, "V", 500}, {5, "V", 507}, {25, "MOhm", 410, PassAbove}, {17, "MOhm", 1, Pass},
          {29, "MOhm", 380, PassAbove}, {71, "MOhm", 1, Pass}, {57, nullptr, 5, Pass}}},
        {31, 5, "Isolation Drehstrom", "F11 Werkstatt", 4, 11, 2,
         {{0, "V", 500}, {5, "V", 505}, {17, "MOhm", 230, PassAbove}, {21, "MOhm", 1, Pass},
          {25, "MOhm", 210, PassAbove}, {29, "MOhm", 1, Pass}, {33, "MOhm", 260, PassAbove},
          {37, "MOhm", 1, Pass}, {43, "V", 0.4}, {47, "V", 0.3}, {51, "V", 0.2}}},
    }},
    {'C', "Werkstatt und Büro", "UV Werkstatt", {
        {33, 5, "Isolation Maschine", "F12 Drehbank", 5, 8, 15,
         {{0, "V", 500}, {5, "V", 503}, {17, "MOhm", 95, PassAbove}, {21, "MOhm", 1, Pass},
          {25, "MOhm", 87.5, PassAbove}, {29, "MOhm", 1, Pass}}},
        {121, 32, "Schutzleiter mit Stromzange", "F13 Kompressor", 5, 8, 33,
         {{0, "A", 10}, {21, "Ohm", 0.44, PassBelow}, {25, "Ohm", 3, Pass, true}}},
        {400, 2, "Prüfsequenz Steckdosen", "F14 Steckdosen", 5, 9, 1, {},
         {{0, 0}, {32, 70}, {401, 180}},
         {{{0, "mA", 210}, {5, "Ohm", 0.18, PassBelow}, {15, "Ohm", 0.19, PassBelow}, {25, "Ohm", 0.19, Pass}},
          {{0, "V", 500}, {3, "V", 511}, {6, "MOhm", 480, PassAbove}, {10, "MOhm", 1, Pass},
           {14, "MOhm", 470, PassAbove}, {18, "MOhm", 1, Pass}, {22, "MOhm", 520, PassAbove},
           {26, "MOhm", 1, Pass}},
          {{12, nullptr, 2, Pass}, {14, "V", 9.1, Pass}, {18, "V", -12, Pass}, {44, nullptr, 3, Pass},
           {46, "V", 6.1, Pass}, {74, nullptr, 1, Pass}, {92, "V", 231, PassBelow}}},
         {2, 6, 30}, 481},
    }},
    {'D', "Drehfeld und Betriebsmessungen", "HV Technik", {
        {262, 16, "Drehfeld Herd", "F1 Herd", 6, 8, 0, {{24, nullptr, 1, Pass}}},
        {263, 16, "Drehfeld Pumpe", "F20 Pumpe", 6, 8, 4, {{24, nullptr, 2, Fail}}},
        {142, 17, "Ableitstrom Server", "F21 Server", 6, 8, 10,
         {{0, "mA", 0.85, PassBelow}, {3, "mA", 1.2, Pass}, {18, "mA", 0.62}}},
        {160, 18, "Hilfseingang Temperatur", "F22 Lüftung", 6, 8, 15, {{20, "V", 11.9, Pass}}},
        {302, 19, "Spannungsfall Garage", "F23 Garage", 6, 8, 22,
         {{0, nullptr, 1, Pass}, {2, "mA", 16000, Pass}, {5, "V", 228.4}, {8, "Ohm", 0.15, PassBelow},
          {21, "V", 4.1}, {25, "V", 230.2}, {11, nullptr, 3}, {13, "Ohm", 0.31}}},
        {303, 19, "Spannungsfall Carport", "F24 Carport", 6, 8, 30,
         {{0, nullptr, 2, Pass}, {2, "A", 10, Pass}, {8, "Ohm", 0.98, Fail}}},
        {161, 33, "Beleuchtung Flur", "F25 Flur", 6, 9, 5,
         {{0, nullptr, 1}, {11, nullptr, 2}, {16, "Lux", 312, PassAbove}, {32, "d", TimeStamp(6, 9, 5, 0), Pass, true}}},
        {281, 34, "Einschaltstrom Motor", "F26 Motor", 6, 9, 12,
         {{0, nullptr, 1}, {2, "A", 47.1, Pass}, {5, "A", 62.4}, {43, "d", TimeStamp(6, 9, 12, 2), Pass, true}}},
    }},
    {'E', "Automatik und Ladestation", "UV Garage", {
        {202, 27, "Automatik Steckdose Garage", "F30 Garage", 7, 14, 0,
         {{0, nullptr, 2, Pass}, {2, nullptr, 1, Pass}, {4, "mA", 30, Pass}, {7, nullptr, 2, Pass},
          {9, nullptr, 230, Pass}, {11, "V", 229.6}, {14, "V", 500, Pass}, {17, "V", 0.4, PassBelow},
          {29, "Hz", 50, Pass}, {45, "Ohm", 8.4, PassBelow}}},
        {203, 27, "Automatik Licht Garage", "F31 Licht", 7, 14, 6,
         {{0, nullptr, 1, Pass}, {2, nullptr, 2, Pass}, {4, "mA", 30, Pass}, {14, "V", 500, Pass}}},
        {204, 27, "Automatik Tor", "F32 Tor", 7, 14, 12, {{11, "V", 231.2}, {14, "V", 250, Pass}, {49, "Ohm", 0.9}}},
        {205, 27, "Automatik Pumpe", "F33 Pumpe", 7, 14, 18,
         {{4, "mA", 30, Pass}, {14, "V", 500, Pass}, {53, "Ohm", 2.95, Fail}, {57, "A", 410, Pass}}},
        {210, 28, "Automatik Wallbox", "F34 Wallbox", 7, 15, 0,
         {{0, nullptr, 2, Pass}, {4, "mA", 30, Pass}, {17, nullptr, 1}, {22, nullptr, 1, Pass},
          {19, "mm\xB2", 6, Pass}, {24, nullptr, 3, Pass}, {14, "V", 500, Pass},
          {26, "V", 230.4}, {38, "Hz", 50, Pass}, {62, "A", 745, Pass}}},
        {211, 28, "Automatik Sauna", "F35 Sauna", 7, 15, 6, {{4, "mA", 30, Pass}, {14, "V", 500, Pass}, {26, "V", 229.1}}},
        {212, 28, "Automatik Herd", "F36 Herd", 7, 15, 12, {{4, "mA", 30, Pass}, {14, "V", 500, Pass}, {30, "V", 230.8}}},
        {213, 28, "Automatik Boiler", "F37 Boiler", 7, 15, 18, {{4, "mA", 30, Pass}, {14, "V", 500, Pass}, {34, "V", 1.2}}},
    }},
    {'R', "Fehlerstromschutz", "UV Garage", {
        {40, 7, "RCD Garage halber Nennstrom", "F15 Garage", 6, 14, 2,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {5, "mA", 30, Pass}, {8, nullptr, 2, Pass},
          {10, nullptr, 1, Pass}, {12, nullptr, 230, Pass}, {14, nullptr, 2, Pass}, {16, "ms", 300, PassAbove},
          {24, "V", 1.2, PassBelow}, {28, "V", 230.5, Pass}, {36, "Hz", 50, Pass}}},
        {41, 7, "RCD Garage Nennstrom", "F15 Garage", 6, 14, 4,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {8, nullptr, 2, Pass}, {16, "ms", 23.4, PassBelow},
          {24, "V", 1.3, PassBelow}}},
        {42, 7, "RCD Garage doppelter Nennstrom", "F15 Garage", 6, 14, 6,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {16, "ms", 12.8, PassBelow}}},
        {43, 7, "RCD Garage vierfacher Nennstrom", "F15 Garage", 6, 14, 8,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {16, "ms", 9.5, PassBelow}}},
        {44, 7, "RCD Garage fünffacher Nennstrom", "F15 Garage", 6, 14, 10,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {16, "ms", 8.6, PassBelow}}},
        {45, 7, "RCD Garage Auslösestrom", "F15 Garage", 6, 14, 12,
         {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {8, nullptr, 1, Pass}, {16, "ms", 27.2, PassBelow},
          {20, "mA", 21.5, PassBelow}, {24, "V", 1.1, PassBelow}}},
        {46, 8, "RCD Wallbox automatisch", "F16 Wallbox", 6, 14, 30,
         {{0, nullptr, 3, Pass}, {2, "A", 40, Pass}, {5, "mA", 30, Pass}, {8, nullptr, 2, Pass},
          {14, nullptr, 2, Pass}, {16, nullptr, 5, Pass}, {18, "ms", 300, PassAbove}, {22, "ms", 300, PassAbove},
          {26, "ms", 24.1, PassBelow}, {30, "ms", 25.3, PassBelow}, {34, "ms", 10.2, PassBelow},
          {38, "ms", 11.4, PassBelow}, {42, "V", 1.4, PassBelow}, {54, "Hz", 50, Pass}}},
        {47, 29, "RCD Wallbox Rampe", "F16 Wallbox", 6, 14, 41,
         {{0, nullptr, 1, Pass}, {2, "A", 40}, {8, nullptr, 3, Pass}, {12, nullptr, 230, Pass},
          {14, nullptr, 1, Pass}, {16, nullptr, 2, Pass}, {18, "ms", 300, PassAbove}, {22, "ms", 300, PassAbove},
          {26, "ms", 18.2, PassBelow}, {30, "ms", 19.6, PassBelow}, {34, "ms", 12.1, PassBelow},
          {38, "ms", 13.3, PassBelow}, {42, "mA", 19.5, Pass}, {46, "mA", 20.5, Pass},
          {54, "V", 230.2, Pass}, {59, nullptr, 229.6, Pass}, {62, "Hz", 50, Pass}}},
        {400, 7, "Prüfsequenz Fehlerstromschutz", "F17 Außensteckdosen", 6, 15, 3, {},
         {{41, 0}, {45, 77}},
         {{{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {16, "ms", 21.7, PassBelow}, {24, "V", 1.2, PassBelow}},
          {{0, nullptr, 1, Pass}, {2, "A", 40, Pass}, {16, "ms", 26.4, PassBelow}, {20, "mA", 22.5, PassBelow}}},
         {7, 7}, 149},
    }},
    {'S', "Erder", "Erdungsanlage", {
        {110, 13, "Erderreihe Ringerder", "Erder Nord", 7, 9, 5,
         {{0, nullptr, 3, Pass}, {2, "mA", 30, Pass}, {12, nullptr, 1, Pass}, {16, "Ohm", 4.2, Pass},
          {20, "Ohm", 1.85, Pass}, {23, "Ohm", 2.37, Pass}, {26, "Ohm", 2.61, Pass}, {29, "Ohm", 2.94, PassBelow},
          {317, "V", 0.13, PassBelow}}},
        {111, 14, "Erderreihe Tiefenerder", "Erder Süd", 7, 9, 40,
         {{0, nullptr, 4, Pass}, {8, nullptr, 12, Pass}, {12, nullptr, 1, Pass}, {16, "Ohm", 5.1, Pass},
          {20, "Ohm", 6.8, Pass}, {23, "Ohm", 5.9, Pass}, {26, "Ohm", 5.2, PassBelow},
          {320, "V", 0.15, PassBelow}}},
        // Table 15 by entry: entries 14-16 hold the head's extra value, 19-21 the value of fields 16-18.
        {112, 15, "Erderreihe Fundamenterder", "Erder West", 7, 10, 15,
         {{0, nullptr, 2, Pass}, {8, nullptr, 10, Pass}, {12, nullptr, 1, Pass}, {14, "mA", 48, Pass},
          {19, "Ohm", 6.3, Pass}, {23, "Ohm", 3.3, Pass}, {26, "Ohm", 3.1, PassBelow},
          {320, "V", 0.19, PassBelow}}},
    }},
    {'T', "Hausanschluss und Erdung", "HAK", LoopAndEarthTests()},
};
// clang-format on

// The power-quality tests have a marker of their own, after the others.
const std::vector<SampleMarker> Markers = [] {
    // BaseMarkers is const, so the extra marker is added to a copy.
    std::vector<SampleMarker> markers = BaseMarkers;
    // Being last matters for the test numbers that main hands out in sequence: the 69 tests of the
    // other markers keep 1 to 69, and these take 70 to 107.
    markers.push_back({'Q', "Netzanalyse", "HV Einspeisung", PowerQualityTests()});
    return markers;
}();

// A unit's code is its position in UnitTexts, so the samples follow the add-in's own list if that
// list changes.
int UnitCode(const char* unit) {
    // The comparison is exact, including case and the single-byte signs for degree and square.
    auto at =
        std::find_if(UnitTexts.begin(), UnitTexts.end(), [&](const char* t) { return std::strcmp(t, unit) == 0; });
    // A misspelt unit in the sample data stops the program with its name in the message, instead
    // of producing a record with a wrong code.
    if (at == UnitTexts.end()) throw std::invalid_argument(std::string("no unit ") + unit);
    return int(at - UnitTexts.begin());
}

// Zero for a table without entries; otherwise the end of the field that reaches furthest.
std::size_t RecordSize(std::size_t table) {
    std::size_t size = 0;
    // Takes the maximum over all entries rather than the end of the last one, so the result
    // doesn't depend on the entries being sorted by offset. A field at offset 10 with length 4
    // asks for at least 14 bytes.
    for (const CData& e : Layouts()[table]) size = std::max(size, std::size_t(e.offset + e.length));
    return size;
}

// Writes bytes at the start of a field; the field must hold them.
void Put(std::string& record, std::size_t table, int field, const std::string& bytes, std::size_t at = 0) {
    // An index outside the table throws here. The parameter `at` is the start of a composite's
    // slice, and 0 for headers and single tests.
    const CData& entry = Layouts()[table].at(std::size_t(field));
    if (bytes.size() > std::size_t(entry.length)) throw std::invalid_argument("field too small");
    // Replaces as many bytes as it inserts, so inside the record the length stays fixed and later
    // offsets remain valid. Bytes shorter than the field leave its remainder as it was, which is
    // NUL in a fresh record.
    record.replace(at + std::size_t(entry.offset), bytes.size(), bytes);
}

// Little-endian, lowest byte first: code 400 is 0x0190 and becomes 90 01 with a width of 2. Bits
// above the width are dropped.
std::string Whole(std::int64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) bytes += char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Narrows to a 4-byte float and stores its bit pattern in the same byte order as whole numbers:
// 12.5 is 0x41480000 and becomes 00 00 48 41.
std::string Single(double value) {
    float f = float(value);
    std::uint32_t bits;
    // Copying the bytes reads the bit pattern without breaking C++'s aliasing rules, as a pointer
    // cast would.
    std::memcpy(&bits, &f, sizeof bits);
    return Whole(bits, 4);
}

// Texts go to the instrument in code page 1252.
std::string Text(const char* utf8) { return AnsiString(UnicodeString::FromUtf8(utf8)).str(); }
std::string Padded(const char* utf8, std::size_t width) { return Text(utf8).append(width - Text(utf8).size(), ' '); }

// Places readings in list order. Since each one also writes the field behind its value, readings
// whose fields touch or overlap must be listed in ascending order, as the waveform samples are.
void PutReadings(std::string& record, std::size_t table, const std::vector<Reading>& readings, std::size_t at = 0) {
    for (const Reading& r : readings) {
        int field = r.field;
        // The increment moves on from the unit code to the value, so the lines below work the same
        // with and without a unit.
        if (r.unit) Put(record, table, field++, Whole(UnitCode(r.unit), 1), at);
        // The table, not the sample, decides how wide the value is.
        const int width = Layouts()[table].at(std::size_t(field)).length;
        // The conversion to a whole number cuts the fraction off rather than rounding, so 229.6 in
        // a 2-byte field is stored as 229.
        Put(record, table, field, width == 4 && !r.whole ? Single(r.value) : Whole(std::int64_t(r.value), width), at);
        Put(record, table, field + 1, Whole(r.flags, 1), at);
    }
}

std::string DataRecord(const SampleTest& test) {
    if (test.subTests.empty()) {
        // Zero-filled, so a field that no reading names stays 0.
        std::string record(RecordSize(test.table), '\0');
        PutReadings(record, test.table, test.readings);
        return record;
    }
    // The size comes from the sample here, because a composite record spans several layouts and no
    // single table describes it.
    std::string record(std::size_t(test.dataSize), '\0');
    // Each slice is written through its own table, shifted by its offset; the test's own readings
    // and table play no part.
    for (std::size_t i = 0; i < test.subTests.size(); ++i)
        PutReadings(record, test.subTables[i], test.subReadings[i], std::size_t(test.subTests[i].offset));
    return record;
}

// Header layout A for single tests, B (with the sub-test list) for composite ones; the field
// numbers differ by one from field 2 on.
std::string HeaderRecord(const SampleMarker& marker, const SampleTest& test) {
    const bool composite = !test.subTests.empty();
    const std::size_t table = composite ? HeaderB : HeaderA;
    // The calls to put below use layout A's numbers: put(23, ...) reaches entry 23 in A and entry
    // 22 in B.
    const int shift = composite ? 1 : 0;
    std::string record(RecordSize(table), '\0');
    auto put = [&](int fieldA, const std::string& bytes) { Put(record, table, fieldA - shift, bytes); };
    // Field 1 has the same number in both layouts, so it bypasses the shift.
    Put(record, table, 1, Whole(test.code, 2));
    // A reader tells layout B by the two bytes of layout A's first text being NUL: they are the
    // second byte of B's one-character first text and the first byte of its manufacturer field.
    put(3, composite ? std::string("K") : std::string("K1"));
    // Built with a count because a string made from the literal "\0" would be empty. The extra
    // byte means that layout B's field must hold one byte more than the name itself.
    std::string maker = composite ? std::string(1, '\0') : std::string();
    put(4, maker.append(Text("Brannoc")));
    put(5, Text("KESTA 640"));
    put(6, Text("00123456"));
    put(7, Text("Prüfkoffer 2"));
    // Fields that get no call here, such as 11 and 24 in layout A's numbering, stay zero.
    put(8, Whole(24, 1));  // calibration date: the year as the instrument keeps it
    put(9, Whole(2, 1));
    put(10, Whole(14, 1));
    put(12, Text(test.text60));
    const int date[] = {25, 6, test.day, test.hour, test.minute};  // test date-time, year after 2000
    // Fills fields 13 to 17 in the order year, month, day, hour, minute, one byte each.
    for (int i = 0; i < 5; ++i) put(13 + i, Whole(date[i], 1));
    // The structure texts come in pairs of fields: the level number 1, 2 or 3 in 18, 20 and 22,
    // and the level's text in the field after it.
    put(18, Whole(1, 1));
    put(19, Padded(Installation, 24));
    put(20, Whole(2, 1));
    put(21, Padded(marker.board, 24));
    put(22, Whole(3, 1));
    put(23, Padded(test.circuit, 24));
    put(25, Padded(Tester, 24));
    if (composite) {
        // The shift has moved the tester to entry 24 in layout B, so the list starts right behind
        // it, with the count in entry 25.
        Put(record, table, 25, Whole(std::int64_t(test.subTests.size()), 1));
        for (std::size_t i = 0; i < test.subTests.size(); ++i) {
            // Code and offset alternate: the first slice uses entries 26 and 27, the third 30 and
            // 31. A slice beyond the layout's last entry makes Put throw.
            Put(record, table, 26 + 2 * int(i), Whole(test.subTests[i].code, 2));
            Put(record, table, 27 + 2 * int(i), Whole(test.subTests[i].offset, 2));
        }
    }
    return record;
}

// Two upper-case digits per byte with single spaces between them, so 90 01 comes out as "90 01";
// an empty input gives an empty text.
std::string Hex(const std::string& bytes) {
    std::string hex;
    // Room for a space, two digits and the terminating NUL.
    char digits[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The cast to an unsigned byte is needed where char is signed: 0xB0 would otherwise be
        // widened to FFFFFFB0.
        std::snprintf(digits, sizeof digits, i ? " %02X" : "%02X", unsigned(std::uint8_t(bytes[i])));
        hex += digits;
    }
    return hex;
}

}  // namespace

int main() {
    try {
        // The ordered variant writes keys in the order they are added; plain json would sort them
        // by name.
        nlohmann::ordered_json store;
        // The serial is the same text that HeaderRecord puts into each header, so change both
        // together.
        store["identity"] = {{"model", "KSTA640"}, {"serial", "00123456"}, {"firmware", "V1.20"}};
        // Set as an array explicitly, because a json value that nothing was added to is written as
        // null.
        store["markers"] = nlohmann::ordered_json::array();
        // Counts across all markers and is raised before use, so numbers start at 1 and don't
        // repeat.
        unsigned number = 0;
        for (const SampleMarker& marker : Markers) {
            nlohmann::ordered_json tests = nlohmann::ordered_json::array();
            // The record texts are in code page 1252, which JSON can't hold directly; as hex
            // digits they are plain ASCII.
            for (const SampleTest& test : marker.tests)
                tests.push_back({{"number", ++number},
                                 {"header", Hex(HeaderRecord(marker, test))},
                                 {"data", Hex(DataRecord(test))}});
            store["markers"].push_back(
                {{"letter", std::string(1, marker.letter)}, {"text", marker.text}, {"tests", tests}});
        }
        // Output starts only after all records are built, so an exception from bad sample data
        // leaves standard output empty instead of cut short.
        std::cout << store.dump(2) << '\n';
    } catch (const std::exception& e) {
        // The message goes to standard error, so it doesn't end up in a redirected store file.
        std::cerr << "make_sample_store: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
