/*
 * Copies bytes between raw fields and 8-bit texts, and cuts byte ranges out of a field.
 */
#include "measurements/FieldTexts.h"

#include <stdexcept>

AnsiString FieldToText(CharView field) {
    AnsiString text;
    text.str().reserve(field.size());
    for (char byte : field)
        if (byte != 0) text += byte;
    return text;
}

AnsiString FieldToRawText(CharView field) { return AnsiString(std::string(field.begin(), field.end())); }

CharList TextToField(AnsiString text) { return CharList(text.str().begin(), text.str().end()); }

CharView CopyFieldRange(std::uint32_t first, std::uint32_t end, CharView field) {
    // Tested before the end, so an empty or reversed range gives an empty field even when it lies
    // past the field's end.
    if (first >= end) return {};
    if (end > field.size()) throw std::out_of_range("field range past the field's end");
    return field.subspan(first, end - first);
}
