// Conversions between raw fields and 8-bit texts.
#pragma once

#include <cstdint>

#include "measurements/CharList.h"
#include "platform/rtl/Strings.h"

// The field's bytes in order as characters, every byte 0 left out wherever it stands.
AnsiString FieldToText(CharView field);
// One character per byte, bytes 0 included.
AnsiString FieldToRawText(CharView field);
// One byte per character, in order.
CharList TextToField(AnsiString text);
// The bytes at positions first to end - 1; empty when first is not below end.
// A position at or past the field's end raises std::out_of_range and nothing is returned.
CharView CopyFieldRange(std::uint32_t first, std::uint32_t end, CharView field);
