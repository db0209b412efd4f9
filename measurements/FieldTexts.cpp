#include "measurements/FieldTexts.h"

AnsiString FieldToText(CharList field) {
    AnsiString text;
    for (char byte : field)
        if (byte != 0) text += byte;
    return text;
}

AnsiString FieldToRawText(CharList field) {
    return AnsiString(std::string(field.begin(), field.end()));
}

CharList TextToField(AnsiString text) {
    return CharList(text.str().begin(), text.str().end());
}

CharList CopyFieldRange(std::uint32_t first, std::uint32_t end, CharList field) {
    CharList range;
    for (std::uint32_t p = first; p < end; ++p) range.push_back(field.at(p));
    return range;
}

UnicodeString ReplaceFirst(UnicodeString text, const UnicodeString& pattern, const UnicodeString& replacement) {
    const int at = text.Pos(pattern);
    if (at == 0) return text;
    text.Delete(at, pattern.Length());
    text.Insert(replacement, at);
    return text;
}
