/*
 * Turns a MessageBoxW call into a request and gets its answer without drawing a window. The
 * watcher, if set, sees the request first, then the handler's return value becomes the answer.
 * With no handler the text goes to standard error and the answer is worked out from the type bits
 * alone. Handler and watcher are process-wide state with no lock here.
 */
#include "platform/win32/MessageBox.h"

#include <cstdio>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

// Function-local, so the slot is built on first use and a handler can be installed even during
// static initialisation.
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
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

// MB_YESNO | MB_DEFBUTTON2 is 0x104: pick is 1, so the answer is IDNO. A pick past the last
// button, as in MB_OK | MB_DEFBUTTON2, falls back to the first.
int Win32::DefaultMessageBoxAnswer(UINT type) {
    const std::vector<int> buttons = MessageBoxButtons(type);
    const std::size_t pick = (type & 0xF00) >> 8;  // MB_DEFBUTTON1 .. 3
    return buttons[pick < buttons.size() ? pick : 0];
}

const char16_t* Win32::MessageBoxButtonText(int id) {
    struct Caption {
        int id;
        const char16_t* english;
        const char16_t* german;
    };
    // clang-format off
    static constexpr Caption captions[] = {
        {IDOK, u"OK", u"OK"},           {IDCANCEL, u"Cancel", u"Abbrechen"}, {IDABORT, u"Abort", u"Abbrechen"},
        {IDRETRY, u"Retry", u"Wiederholen"}, {IDIGNORE, u"Ignore", u"Ignorieren"}, {IDYES, u"Yes", u"Ja"},
        {IDNO, u"No", u"Nein"},
    };
    // clang-format on
    for (const Caption& caption : captions)
        if (caption.id == id) return UiLanguage == TUiLanguage::German ? caption.german : caption.english;
    // Reached only for an id outside the seven in the table.
    return u"?";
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
