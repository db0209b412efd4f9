#include "platform/win32/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

Win32::MessageBoxHandler& Handler() {
    static Win32::MessageBoxHandler handler;
    return handler;
}

Win32::MessageBoxWatcher& Watcher() {
    static Win32::MessageBoxWatcher watcher;
    return watcher;
}

}  // namespace

std::vector<int> Win32::MessageBoxButtons(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int Win32::DefaultMessageBoxAnswer(UINT type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    const std::size_t pick = (type & 0xF00) >> 8;  // MB_DEFBUTTON1 .. 3
    return buttons[pick < buttons.size() ? pick : 0];
}

Win32::MessageBoxHandler Win32::SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

Win32::MessageBoxWatcher Win32::SetMessageBoxWatcher(MessageBoxWatcher watcher) {
    return std::exchange(Watcher(), std::move(watcher));
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    // Windows titles a box without caption "Error".
    Win32::MessageBoxRequest request{UnicodeString(text), UnicodeString(caption ? caption : u"Error"), type};
    if (Watcher()) Watcher()(request);
    if (Handler()) return Handler()(request);
    std::fprintf(stderr, "[%s] %s\n", request.caption.ToUtf8().c_str(), request.text.ToUtf8().c_str());
    return Win32::DefaultMessageBoxAnswer(type);
}
