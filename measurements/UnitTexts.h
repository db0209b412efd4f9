// Fixed texts of coded quantities: unit table, option tables, charging-station, ok and fuse texts.
// The tables are 8-bit texts in code page 1252, indexed by the code itself.
#pragma once

#include <array>
#include <span>

#include "platform/rtl/Strings.h"

using TextTable = std::span<const char* const>;

extern const std::array<const char*, 184> UnitTexts;

extern const std::array<const char*, 9> RcdKindTexts;
extern const std::array<const char*, 4> RcdWaveformTexts;
extern const std::array<const char*, 3> PhaseAngleTexts;
extern const std::array<const char*, 8> EarthingSystemTexts;
extern const std::array<const char*, 10> IscModeTexts;
extern const std::array<const char*, 3> ConductorTexts;
extern const std::array<const char*, 4> InsulationTexts;
extern const std::array<const char*, 8> ElectrodeEarthingSystemTexts;
extern const std::array<const char*, 4> PhaseSequenceTexts;
extern const std::array<const char*, 3> ConnectionTexts;
// Measuring methods 0..4 followed by the inrush/leakage modes as codes 5 and 6: readers of the
// method index the whole run.
extern const std::array<const char*, 7> MethodTexts;
extern const std::array<const char*, 3> RecordingModeTexts;
extern const std::array<const char*, 3> LightColourTexts;

// The entry of an option table at the code, as UTF-16; "-" for a code outside the table.
UnicodeString GetOptionText(TextTable table, int code);
// The same lookup giving the empty text for a code outside the table.
UnicodeString GetOptionTextOrEmpty(TextTable table, int code);

// Charging-station status 1..8; the empty text for any other code.
UnicodeString GetChargingStatusText(int code);
// 0 "Nicht Ok", 1 "Ok", 2 "Entfällt"; the empty text for any other code.
UnicodeString GetOkText(int code);
// Fuse type by the record's unsigned fuse-type byte; the empty text for an unknown code.
UnicodeString GetFuseTypeText(int code);
