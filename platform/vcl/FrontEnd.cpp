/*
 * Holds the installed front end and routes message boxes and shell requests to it while a scope
 * lives. Each scope puts back what it replaced, so nested scopes must end in reverse order.
 */
#include "platform/vcl/FrontEnd.h"

#include <iostream>

#include "platform/vcl/TerminalFrontEnd.h"

namespace Vcl {

namespace {
FrontEnd*& Installed() {
    static FrontEnd* installed = nullptr;
    return installed;
}
}  // namespace

FrontEnd& CurrentFrontEnd() {
    if (Installed()) return *Installed();
    // Built on the first call that finds nothing installed, then kept for later ones.
    static TerminalFrontEnd unattended(std::cin, std::cerr, true);
    return unattended;
}

// The handlers hold the front end by reference, so it must outlive the scope.
FrontEndScope::FrontEndScope(FrontEnd& frontEnd)
    : previous_(Installed()),
      previousHandler_(Win32::SetMessageBoxHandler(
          [&frontEnd](const Win32::MessageBoxRequest& request) { return frontEnd.AnswerMessageBox(request); })),
      previousObserver_(Win32::SetShellObserver(
          [&frontEnd](const Win32::ShellRequest& request) { frontEnd.ShellRequested(request); })) {
    Installed() = &frontEnd;
}

FrontEndScope::~FrontEndScope() {
    Installed() = previous_;
    Win32::SetMessageBoxHandler(std::move(previousHandler_));
    Win32::SetShellObserver(std::move(previousObserver_));
}

UnicodeString StripAccelerators(const UnicodeString& caption) {
    UnicodeString out;
    const std::u16string& s = caption.str();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'&') {
            // Skips the second mark of a pair: "R&&D" gives "R&D", "&File" gives "File".
            if (i + 1 < s.size() && s[i + 1] == u'&') out += u'&', ++i;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace Vcl
