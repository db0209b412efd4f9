// Message boxes titled with the application's title, help by context number, and small
// helpers for captions and icons.
#pragma once

#include <initializer_list>

#include "BTL/UTL_SafeFormat.h"
#include "platform/rtl/Strings.h"
#include "platform/win32/Icons.h"
#include "platform/win32/windef.h"

namespace Forms {
class TForm;
}

// With an application object the box carries the application's title (a caption given here
// is then not used); without one it carries the caption given, or none.
int ShowMessageBox(const UnicodeString& text, UINT flags);
int ShowMessageBox(const UnicodeString& text, const UnicodeString& caption, UINT flags);
// The format is unescaped (\n, \t ...) and its placeholders filled from the arguments with the
// safe formatter: a format read from a file never reaches printf. Nothing is cut.
int ShowMessageBoxFormatted(const UnicodeString& format, UINT flags, std::initializer_list<UTL::FormatArg> args);
template <class... Args>
int ShowMessageBoxF(const UnicodeString& format, UINT flags, const Args&... args) {
    return ShowMessageBoxFormatted(format, flags, {UTL::FormatArg(args)...});
}

// Shows a box with the form's help context and the help file, then the help of that context
// (the contents when it is 0). A null form asserts.
void ShowHelpContext(Forms::TForm* form);
void ShowHelpContents();

// Every "&" doubled, so a caption shows it rather than taking it as an accelerator mark.
UnicodeString DoubleAmpersands(const UnicodeString& text);

// The icon at the index of the file, or null when the file has none there.
HICON ExtractFileIcon(const UnicodeString& fileName, int index);
