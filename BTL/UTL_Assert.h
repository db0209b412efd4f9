// Internal consistency checks: a failed check asks the user (Yes/No box "Internal error")
// whether to throw UTL::XAssert or to go on behind the check.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace UTL {

class XAssert : public Sysutils::Exception {
public:
    XAssert(const char* message, const char* file, int line);
    XAssert(const XAssert&) = default;
    XAssert& operator=(const XAssert&) = default;
    ~XAssert() override = default;

    // The full assertion text; the characters stay valid until the next call.
    virtual const char16_t* GetText();

    const UnicodeString& AssertMessage() const { return fMessage; }
    const AnsiString& File() const { return fFile; }
    int Line() const { return fLine; }

private:
    UnicodeString fMessage;
    AnsiString fFile;
    int fLine;
};

// Returns normally when the user answers anything but Yes; throws XAssert on Yes.
void ThrowAssertion(const char* message, const char* file, int line);

}  // namespace UTL
