/*
 * Shows message boxes and help through the application object. Without one, the boxes fall back to
 * the plain platform call and the help functions open no help. The formatted box builds its text
 * and passes it on to the plain box. Both help functions run their call inside a wrapper that
 * takes the OnHelp handler away while an old help file is in use.
 */
#include "BTL/BTL_CU_Utilities.h"

#include "BTL/UTL_Assert.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr WORD HELP_FINDER = 11;

// Help files of the old help system get the platform's own handling, not the OnHelp handler.
bool IsOldHelpFile(const UnicodeString& helpFile) {
    // SubString counts from 1: for the 8 characters of C:\a.hlp it starts at 5 and yields .hlp,
    // and the length test keeps the start at 1 or above.
    return helpFile.Length() >= 4 && helpFile.SubString(helpFile.Length() - 3, 4).UpperCase() == u".HLP";
}

// Runs `show` with the application's OnHelp cleared for an old help file, and puts it back.
template <class Show>
void WithHelpHandler(Show show) {
    const THelpEvent saved = Application->OnHelp;
    if (IsOldHelpFile(Application->HelpFile)) Application->OnHelp = nullptr;
    try {
        show();
    } catch (...) {
        // The handler goes back on the exception path too, otherwise a failing call would leave
        // the application without it.
        Application->OnHelp = saved;
        throw;
    }
    Application->OnHelp = saved;
}

}  // namespace

int ShowMessageBox(const UnicodeString& text, UINT flags) {
    if (Application) return Application->MessageBox(text, Application->Title, flags);
    return MessageBoxW(nullptr, text.c_str(), nullptr, flags);
}

int ShowMessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags) {
    if (Application) return Application->MessageBox(text, Application->Title, flags);
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), flags);
}

int ShowMessageBoxFormatted(const UnicodeString& format, UINT flags, std::initializer_list<UTL::FormatArg> args) {
    // The format is unescaped before the arguments go in, so a backslash inside an argument, as in
    // a path, is not taken for an escape.
    return ShowMessageBox(UTL::SafeFormat(UTL::Unescape(format), args), flags);
}

void ShowHelpContext(TForm* form) {
    if (!form) {
        UTL::ThrowAssertion("", "..\\BTL\\BTL_CU_Utilities", 169);
        return;
    }
    const UnicodeString helpFile = Application ? Application->HelpFile : UnicodeString();
    ShowMessageBoxF(u"Help-ID: %d\n%s", 0, form->HelpContext, helpFile);
    if (form->HelpContext == 0) {
        ShowHelpContents();
        return;
    }
    if (!Application) return;
    WithHelpHandler([&] { Application->HelpContext(form->HelpContext); });
}

void ShowHelpContents() {
    if (!Application) return;
    WithHelpHandler([] {
        if (IsOldHelpFile(Application->HelpFile))
            Application->HelpCommand(HELP_FINDER, 0);
        else
            Application->HelpContext(0);
    });
}

UnicodeString DoubleAmpersands(const UnicodeString& text) {
    std::u16string doubled;
    doubled.reserve(text.str().size());
    for (char16_t c : text.str()) {
        doubled += c;
        // The copy follows its original at once, so a&b becomes a&&b.
        if (c == u'&') doubled += u'&';
    }
    return UnicodeString(doubled);
}

HICON ExtractFileIcon(const UnicodeString& fileName, int index) {
    // The caller owns the returned icon and frees it with DestroyIcon.
    return ExtractIconW(Application ? Application->Handle() : nullptr, fileName.c_str(), UINT(index));
}
