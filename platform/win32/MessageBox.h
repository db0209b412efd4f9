// MessageBoxW: answered by the active front end (scripted in tests, terminal prompts otherwise).
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONASTERISK = 0x40;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON2 = 0x100;
constexpr UINT MB_APPLMODAL = 0x0;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr UINT MB_TOPMOST = 0x40000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace Win32 {

struct MessageBoxRequest {
    UnicodeString text;
    UnicodeString caption;
    UINT type = MB_OK;
};

// The answer of a box: one of the ID* values. Without a handler every box takes its default
// answer and is written to standard error.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs a handler and returns the previous one.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Sees every box before it is answered, whoever answers it (the host stand-in's record of what
// the add-in showed). Installs a watcher and returns the previous one.
using MessageBoxWatcher = std::function<void(const MessageBoxRequest&)>;
MessageBoxWatcher SetMessageBoxWatcher(MessageBoxWatcher watcher);

// The buttons of a box type as ID* answers, in display order, and the one that answers when
// the user just confirms (MB_DEFBUTTON2/3 pick the second/third).
std::vector<int> MessageBoxButtons(UINT type);
int DefaultMessageBoxAnswer(UINT type);
// The caption of a box's button (an ID* answer) as Windows labels it in the user's language
// (UiLanguage): "Ja", "Nein", "Abbrechen" ... in German, "Yes", "No", "Cancel" ... in English.
const char16_t* MessageBoxButtonText(int id);

}  // namespace Win32

// A null caption titles the box "Error".
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
