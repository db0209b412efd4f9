/*
 * Composes the text of a failed check and lets the user decide whether it becomes an exception.
 * One text builder serves both the exception's message and GetText, and the message box adds its
 * question to the result.
 */
#include "BTL/UTL_Assert.h"

#include "BTL/UTL_Messages.h"
#include "platform/win32/MessageBox.h"

namespace UTL {

namespace {

UnicodeString FullText(const UnicodeString& message, const AnsiString& file, int line) {
    return UnicodeString(XMsg::Get(xsInternalError)) + message + u"\n" + UnicodeString(file) + u"\nLine " +
           IntToStr(line);
}

}  // namespace

// The base starts with an empty message because the full text is built from members that are
// initialised after it.
XAssert::XAssert(const char* message, const char* file, int line)
    : Sysutils::Exception(u""), fMessage(message), fFile(file), fLine(line) {
    SetMessage(FullText(fMessage, fFile, fLine));
}

const char16_t* XAssert::GetText() {
    static UnicodeString buffer;
    buffer = FullText(fMessage, fFile, fLine);
    return buffer.c_str();
}

void ThrowAssertion(const char* message, const char* file, int line) {
    UnicodeString text = XAssert(message, file, line).GetText();
    text += u"\n\n Throw Assertion ?";
    if (MessageBoxW(nullptr, text.c_str(), u"Internal error", MB_YESNO) == IDYES) throw XAssert(message, file, line);
}

}  // namespace UTL
