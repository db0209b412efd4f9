// Loads a document file into a control's lines, its bytes read as code page 1252.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/vcl/Classes.h"

namespace AWU {

// Raises the stream error of the file layer when the file cannot be read.
void LoadDocumentLines(TStrings& lines, const UnicodeString& fileName);

}  // namespace AWU
