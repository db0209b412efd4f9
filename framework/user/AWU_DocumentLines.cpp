/*
 * Reads a whole file into memory as raw bytes, without decoding them, and hands them to the rich
 * edit as one document.
 */
#include "framework/user/AWU_DocumentLines.h"

#include <string>

#include "platform/vcl/Streams.h"

namespace AWU {

void LoadDocumentLines(TRichEdit& edit, const UnicodeString& fileName) {
    Classes::TFileStream file(fileName, Classes::fmOpenRead | Classes::fmShareDenyWrite);
    std::string bytes(std::size_t(file.Size()), '\0');
    file.ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
    edit.LoadDocument(AnsiString(std::move(bytes)));
}

}  // namespace AWU
