/*
 * Turns Win32 error codes into system texts and exceptions. CheckLastError is the entry point: it
 * reads the thread's last error and either throws XLastError, which passes the code to XWinError,
 * or shows the text in a box.
 */
#include "BTL/WIN_Error.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MessageBox.h"
#include "platform/vcl/Forms.h"

namespace WIN {

XWinError::XWinError(unsigned code) : Sysutils::Exception(GetErrorText(code)), fCode(code) {}

// The code is read as the base's argument, before the text is built, because formatting may itself
// change the last error.
XLastError::XLastError() : XWinError(GetLastError()) {}

UnicodeString GetErrorText(unsigned code) {
    char16_t buffer[2048];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, 2048, nullptr);
    if (length == 0) return u"The function 'FormatMessage' fails.";
    return UnicodeString(buffer, int(length));
}

UnicodeString GetLastErrorText() { return GetErrorText(GetLastError()); }

void CheckLastError() {
    if (GetLastError() == 0) return;
    // Without an application object the library is being unloaded: nobody could catch.
    if (Forms::Application && !Forms::Application->Terminated) throw XLastError();
    const UnicodeString caption = Forms::Application ? Forms::Application->Title : UnicodeString(u"LastError");
    MessageBoxW(nullptr, GetLastErrorText().c_str(), caption.c_str(), MB_ICONERROR);
}

}  // namespace WIN
