// The text of a Rich Text document as a rich edit shows it: formatting dropped, paragraphs and
// line breaks as line feeds, tabs kept, escaped and Unicode characters as the letters they stand for.
#pragma once

#include <string_view>

#include "platform/rtl/Strings.h"

namespace Vcl {

// Whether the bytes start like a Rich Text document ("{\rtf").
bool IsRichText(std::string_view bytes);
// The document's text; font, colour and style tables, pictures and other hidden groups are left
// out. Bytes outside escapes are read as code page 1252.
UnicodeString RichTextToText(std::string_view rtf);

}  // namespace Vcl
