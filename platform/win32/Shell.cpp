#include "platform/win32/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"

extern char** environ;

namespace Win32 {

namespace {

std::vector<ShellRequest> gRequests;
bool gLaunchEnabled = true;
ShellObserver gObserver;

HINSTANCE Result(std::intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// Starts xdg-open on the file and does not wait for the viewer; false when it cannot start.
bool LaunchViewer(const std::string& nativePath) {
    std::string program = "xdg-open";
    std::string argument = nativePath;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands over to the viewer and ends; reap it so no zombie stays behind.
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Web and mail links go to the viewer as they are; a drive letter is no scheme.
bool IsLink(const UnicodeString& file) {
    const UnicodeString lower = file.LowerCase();
    for (const char16_t* scheme : {u"mailto:", u"http://", u"https://"})
        if (lower.Pos(scheme) == 1) return true;
    return false;
}

}  // namespace

const std::vector<ShellRequest>& ShellRequests() { return gRequests; }
void ClearShellRequests() { gRequests.clear(); }
void SetShellLaunchEnabled(bool enabled) { gLaunchEnabled = enabled; }

ShellObserver SetShellObserver(ShellObserver observer) {
    std::swap(observer, gObserver);
    return observer;
}

}  // namespace Win32

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int showCommand) {
    using namespace Win32;
    const UnicodeString verbText(verb ? verb : u"open");
    const UnicodeString fileText(file);
    gRequests.push_back({verbText, fileText, UnicodeString(parameters), showCommand});
    if (gObserver) gObserver(gRequests.back());

    const bool link = IsLink(fileText);
    const std::string nativePath = link ? fileText.ToUtf8() : NativePath(fileText);
    if (!link && access(nativePath.c_str(), F_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return Result(ERROR_FILE_NOT_FOUND);
    }
    if (verbText.LowerCase() != u"open") return Result(SE_ERR_NOASSOC);
    if (!gLaunchEnabled) return Result(33);
    return LaunchViewer(nativePath) ? Result(33) : Result(SE_ERR_NOASSOC);
}
