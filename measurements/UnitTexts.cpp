/*
 * Holds the fixed texts for coded quantities and the lookups that turn a code into its text. Dense
 * codes use arrays in which the position is the code, so a text inserted in the middle would
 * rename the codes behind it. Codes that start above 0 or have gaps can use lists of code and text
 * pairs, searched by FindText. An unknown code is not an error: it gives "-" or the empty text,
 * depending on the lookup.
 */
#include "measurements/UnitTexts.h"

#include <utility>

// std::to_array makes a table whose text count differs from its declared size fail to compile.

// Micro is the ASCII "u"; "\xB0" is the degree sign, "\xB2" the superscript two (code page 1252).
// clang-format off
const std::array<const char*, 184> UnitTexts = std::to_array<const char*>({
    "-",
    "nHz", "uHz", "mHz", "Hz", "kHz", "MHz", "GHz", "THz",
    "nV", "uV", "mV", "V", "kV",
    "pA", "nA", "uA", "mA", "A", "kA", "MA",
    "nW", "uW", "mW", "W", "kW", "MW", "GW", "TW",
    "nVAR", "uVAR", "mVAR", "VAR", "kVAR", "MVAR", "GVAR", "TVAR",
    "nVA", "uVA", "mVA", "VA", "kVA", "MVA", "GVA", "TVA",
    "nWh", "uWh", "mWh", "Wh", "kWh", "MWh", "GWh", "TWh",
    "nVARh", "uVARh", "mVARh", "VARh", "kVARh", "MVARh", "GVARh", "TVARh",
    "nVAh", "uVAh", "mVAh", "VAh", "kVAh", "MVAh", "GVAh", "TVAh",
    "\xB0", "'", "\"", "rad", "srad",
    "nOhm", "uOhm", "mOhm", "Ohm", "kOhm", "MOhm", "GOhm", "TOhm ",
    "nWm", "uWm", "mWm", "Wm", "kWm", "MWm", "GWm", "TWm",
    "nWft", "uWft", "mWft", "Wft", "kWft", "MWft", "GWft", "TWft",
    "ns", "us", "ms", "s", "m", "h", "d",
    "pF", "nF", "uF", "mF", "F",
    "mm", "m", "mm\xB2", "m\xB2",
    "%", "\xB0" "C", "\xB0" "F", "K", "RH%",
    "mLux", "Lux", "kLux", "mcd", "cd", "kcd",
    "dB", "dBA", "dBC",
    "m/s", "km/h", "ft/s", "mph",
    "uV/W/m2", "mV/kW/m2", "W/m2", "kW/m2", "BTU",
    "%/\xB0" "C", "mA/\xB0" "C", "mV/\xB0" "C", "V/\xB0" "C", "W/\xB0" "C",
    "in", "ft", "yd", "mi", "lea",
    "Wmm2/m", "uWcm", "uWin",
    "nVARi", "uVARi", "mVARi", "VARi", "kVARi", "MVARi", "GVARi", "TVARi",
    "nVARc", "uVARc", "mVARc", "VARc", "kVARc", "MVARc", "GVARc", "TVARc",
    "nVARhi", "uVARhi", "mVARhi", "VARhi", "kVARhi", "MVARhi", "GVARhi", "TVARhi",
    "nVARhc", "uVARhc", "mVARhc", "VARhc", "kVARhc", "MVARhc", "GVARhc", "TVARhc",
    "i", "c",
});
// clang-format on

const std::array<const char*, 9> RcdKindTexts =
    std::to_array<const char*>({"-", "General", "Selective", "Delayed", "", "", "", "", "RCDX10"});
const std::array<const char*, 4> RcdWaveformTexts = std::to_array<const char*>({"-", "AC", "A", "B"});
// The code is a position, not the angle: code 1 reads "0" and code 2 reads "180".
const std::array<const char*, 3> PhaseAngleTexts = std::to_array<const char*>({"-", "0", "180"});
const std::array<const char*, 8> EarthingSystemTexts =
    std::to_array<const char*>({"-", "TT", "TN-S", "TN-C", "IT", "TT/TN", "IT NORWAY", "TN"});
// Codes 2 to 5 are the maximum cases and 6 to 9 the minimum cases in the same order, so a minimum
// code is its maximum code plus 4: 3 is "Ipsc Max Phase-Phase", 7 is "Ipsc Min Phase-Phase".
const std::array<const char*, 10> IscModeTexts = std::to_array<const char*>(
    {"-", "Ipsc Standard", "Ipsc Max 3Phase", "Ipsc Max Phase-Phase", "Ipsc Max Phase-Neutral", "Ipsc Max Phase-PE",
     "Ipsc Min 3Phase", "Ipsc Min Phase-Phase", "Ipsc Min Phase-Neutral", "Ipsc Min Phase-PE"});
const std::array<const char*, 3> ConductorTexts = std::to_array<const char*>({"-", "Cu", "Al"});
const std::array<const char*, 4> InsulationTexts = std::to_array<const char*>({"-", "PVC", "Rubber/Butyl", "EPR/XLPE"});
// Has the same entries in the same order as EarthingSystemTexts but is a separate array, so an
// edit to one does not reach the other.
const std::array<const char*, 8> ElectrodeEarthingSystemTexts =
    std::to_array<const char*>({"-", "TT", "TN-S", "TN-C", "IT", "TT/TN", "IT NORWAY", "TN"});
const std::array<const char*, 4> PhaseSequenceTexts = std::to_array<const char*>({"-", "1-2-3", "2-1-3", "1-1-x"});
const std::array<const char*, 3> ConnectionTexts = std::to_array<const char*>({"-", "Direkt", "Durch QLX84"});
const std::array<const char*, 7> MethodTexts =
    std::to_array<const char*>({"-", "Stromwandler", "2 Punkte", "3 Punkte", "4 Punkte", "Leackage", "Einschaltstrom"});
const std::array<const char*, 3> RecordingModeTexts = std::to_array<const char*>({"-", "Momentaufnahme", "Max"});
// Code 0 is a real text here, while the other option tables in this file start with "-". A caller
// that takes "-" to mean no value will therefore not drop code 0 of this table.
const std::array<const char*, 3> LightColourTexts =
    std::to_array<const char*>({"Standard", "Wei\xDF gef\xE4rbt", "Blau"});

// Valid codes run from 0 to the size minus 1, so a table of three accepts 2 and refuses 3, and an
// empty table accepts none. Codes may be negative because some callers read the byte as signed.
static bool IsInTable(TextTable table, int code) { return code >= 0 && std::size_t(code) < table.size(); }

// For a table whose first entry is "-", the result does not tell code 0 from a code outside the
// table: ConductorTexts gives "Al" for 2 and "-" for both 0 and 3.
UnicodeString GetOptionText(TextTable table, int code) {
    return IsInTable(table, code) ? UnicodeString(table[std::size_t(code)]) : UnicodeString(u"-");
}

// Differs from GetOptionText just outside the table: code 9 of RcdKindTexts is empty here and "-"
// there, while code 0 is "-" in both. Codes 4 to 7 of that table are empty in both, as their
// entries are empty.
UnicodeString GetOptionTextOrEmpty(TextTable table, int code) {
    return IsInTable(table, code) ? UnicodeString(table[std::size_t(code)]) : UnicodeString();
}

namespace {

// Compares the codes one by one, so the pairs need no order and may have gaps. If a code were
// listed twice, the first pair would win.
const char* FindText(std::span<const std::pair<int, const char*>> texts, int code) {
    for (const auto& [c, text] : texts)
        if (c == code) return text;
    // An empty literal instead of null lets the callers build a UnicodeString from the result
    // without a test.
    return "";
}

constexpr std::pair<int, const char*> ChargingStatusTexts[] = {{1, "A"},
                                                               {2, "B"},
                                                               {3, "C"},
                                                               {4, "D"},
                                                               {5, "Fehler PE Status C"},
                                                               {6, "Fehler E Status C"},
                                                               {7, "Fehler PE Status D"},
                                                               {8, "Fehler E Status D"}};

// Code 0 is a real result here, so an unknown code shows as the empty text and not as "Nicht Ok".
constexpr std::pair<int, const char*> OkTexts[] = {{0, "Nicht Ok"}, {1, "Ok"}, {2, "Entf\xE4llt"}};

// The codes jump from 23 to 224, which is why these are pairs and not an indexed array. 224 is the
// same code as RcdFuseType in SlotTable.h, and the two must stay equal.
constexpr std::pair<int, const char*> FuseTypeTexts[] = {
    {1, "gG"},     {2, "gM"},       {3, "aM"},       {16, "MCB B"},   {17, "MCB C"},   {18, "MCB K"},
    {19, "MCB D"}, {20, "BS 88-2"}, {21, "BS 88-3"}, {22, "BS 3036"}, {23, "BS 1362"}, {224, "RCD"}};

}  // namespace

UnicodeString GetChargingStatusText(int code) { return UnicodeString(FindText(ChargingStatusTexts, code)); }
UnicodeString GetOkText(int code) { return UnicodeString(FindText(OkTexts, code)); }
// The code must come from an unsigned byte: read as signed, 224 would arrive as -32 and find no
// text. An RCD does get a text here; leaving it out is up to the caller.
UnicodeString GetFuseTypeText(int code) { return UnicodeString(FindText(FuseTypeTexts, code)); }
