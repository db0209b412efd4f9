// Loads a document file into a rich edit, as the control loads a file: Rich Text shows as its text.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"

namespace AWU {

// Raises the stream error of the file layer when the file cannot be read.
void LoadDocumentLines(TRichEdit& edit, const UnicodeString& fileName);

}  // namespace AWU
