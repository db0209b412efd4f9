/*
 * Shows an error text through the application object if there is one, otherwise in a system box
 * without an owner.
 */
#include "framework/user/AWU_ErrorBox.h"

#include "platform/vcl/Forms.h"
#include "platform/win32/MessageBox.h"

namespace AWU {

void ShowErrorBox(const UnicodeString& text) {
    if (Forms::Application)
        Forms::Application->MessageBox(text, Forms::Application->Title, MB_OK | MB_ICONERROR);
    else
        MessageBoxW(nullptr, text.c_str(), u"", MB_OK | MB_ICONERROR);
}

}  // namespace AWU
