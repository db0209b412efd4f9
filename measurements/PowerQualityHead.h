// What the four power-quality value builders share: the head values at the start of every record.
#pragma once

#include <cstdint>
#include <span>

#include "measurements/CValue.h"
#include "measurements/CharList.h"
#include "measurements/SlotTable.h"

// Value type of every power-quality value but the one of head value 7.
constexpr std::int32_t PowerQualityType = 1000010;

// Which builder asks for the head values: each one builds the head a little differently.
enum class PqBuilder { Rms, Harmonics, Waveform, Vectors };

// Head values 1 to 6 from fields 0 to 15, as far as the builder has them and their guards pass.
// The test code matters to the harmonics builder only (code 10025 names phase pairs in value 1).
CValueList MakePQHeadValues(PqBuilder builder, int testCode, std::span<const CharView> fields);
// The length a record must have for every head field the builder reads.
std::size_t PQHeadNeededLength(PqBuilder builder, int testCode, const FieldPlaces& places);

// Head value 7 of the RMS and harmonics records; the waveform record has it at fields 22 to 24.
constexpr SlotRow HeadValue7 = {16, 17, 18, SlotEncoding::Measured2, IdsText(196), 120006};
