// Win32 errors as exceptions carrying the code and its system text.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace WIN {

class XWinError : public Sysutils::Exception {
public:
    explicit XWinError(unsigned code);
    XWinError(const XWinError&) = default;
    XWinError& operator=(const XWinError&) = default;
    ~XWinError() override = default;

    unsigned Code() const { return fCode; }
    const UnicodeString& ExtraText() const { return fExtraText; }

private:
    UnicodeString fExtraText;
    unsigned fCode;
};

// Built from the thread's last error.
class XLastError : public XWinError {
public:
    XLastError();
};

// The system text of a code as it comes (usually ending with a line break), or
// "The function 'FormatMessage' fails." when there is none.
UnicodeString GetErrorText(unsigned code);
UnicodeString GetLastErrorText();

// Nothing while the last error is 0. Otherwise throws XLastError, or, while the application is
// terminating (or there is no application object), shows the text in an error box instead,
// captioned with the application's title ("LastError" without an application).
void CheckLastError();

}  // namespace WIN
