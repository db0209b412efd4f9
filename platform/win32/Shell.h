// ShellExecuteW: hands a document to the desktop's viewer. Every request is recorded; on
// Linux the file goes to xdg-open when one is on the PATH, as one argument of its own, never
// through a shell command line. Explorer asked to show a file ("explorer.exe" with
// "/select,<path>") opens the file's folder the same way.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SE_ERR_NOASSOC = 31;

// Web and mail links ("http:", "https:", "mailto:") go to the viewer unchanged.
// Result above 32 on success; SE_ERR_NOASSOC when nothing can open it (verb other than
// "open", or no viewer), ERROR_FILE_NOT_FOUND for a missing file.
HINSTANCE ShellExecuteW(HWND parent, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int showCommand);

namespace Win32 {

enum class ShellOutcome { Opened, NotOpened, NotFound };

struct ShellRequest {
    UnicodeString verb;
    UnicodeString file;
    UnicodeString parameters;
    int showCommand = 0;
    // What was handed to the viewer: the file's (or the selected file's folder's) native path,
    // or the link; and what became of it.
    std::string target;
    ShellOutcome outcome = ShellOutcome::NotOpened;
};

// The requests since the last clear, in order.
const std::vector<ShellRequest>& ShellRequests();
void ClearShellRequests();
// Tests switch the hand-over to the viewer off; requests are still recorded and answered.
void SetShellLaunchEnabled(bool enabled);
// Sees every request once it was tried (the front end shows it to the user); returns the one before.
using ShellObserver = std::function<void(const ShellRequest&)>;
ShellObserver SetShellObserver(ShellObserver observer);

}  // namespace Win32
