#include "platform/win32/MessageBox.h"

#include <cstdio>
#include <utility>

namespace {

Win32::MessageBoxHandler& Handler() {
    static Win32::MessageBoxHandler handler;
    return handler;
}

int DefaultAnswer(UINT type) {
    switch (type & 0xF) {
        case MB_ABORTRETRYIGNORE: return IDABORT;
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        default: return IDOK;
    }
}

}  // namespace

Win32::MessageBoxHandler Win32::SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(Handler(), std::move(handler));
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    Win32::MessageBoxRequest request{UnicodeString(text), UnicodeString(caption), type};
    if (Handler()) return Handler()(request);
    std::fprintf(stderr, "[%s] %s\n", request.caption.ToUtf8().c_str(), request.text.ToUtf8().c_str());
    return DefaultAnswer(type);
}
