#include "measurements/FieldTexts.h"

AnsiString FieldToText(const CharList& field) {
    AnsiString text;
    for (char byte : field)
        if (byte != 0) text += byte;
    return text;
}

AnsiString FieldToRawText(const CharList& field) {
    return AnsiString(std::string(field.begin(), field.end()));
}

CharList TextToField(AnsiString text) {
    return CharList(text.str().begin(), text.str().end());
}

CharList CopyFieldRange(std::uint32_t first, std::uint32_t end, const CharList& field) {
    CharList range;
    for (std::uint32_t p = first; p < end; ++p) range.push_back(field.at(p));
    return range;
}
