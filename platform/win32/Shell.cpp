/*
 * Turns a ShellExecuteW call into a link or a native path, checks that a path exists, starts
 * xdg-open on it and records what happened. Requests go into gRequests and then to the observer,
 * failed ones included. The log, the launch switch and the observer are globals without a lock, so
 * callers must not use these functions from several threads at once.
 */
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
    // An xdg-open that is killed or exits non-zero counts as not opened, which ShellExecuteW
    // reports as SE_ERR_NOASSOC.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Web and mail links go to the viewer as they are; a drive letter is no scheme.
bool IsLink(const UnicodeString& file) {
    const UnicodeString lower = file.LowerCase();
    for (const char16_t* scheme : {u"mailto:", u"http://", u"https://"})
        if (lower.Pos(scheme) == 1) return true;
    return false;
}

// Turns %XX into one byte, so "%41" becomes 4 * 16 + 1 = 65, an 'A'. A percent sign without two
// hex digits after it is copied as it stands, and so is a plus sign.
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int high = i + 2 < text.size() && text[i] == '%' ? HexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A mail link names its attachments by their Windows paths; the mail program on this side
// needs the files' own paths.
std::string WithNativeAttachments(const std::string& link) {
    std::string out;
    std::size_t at = 0;
    while (at < link.size()) {
        std::size_t end = link.find('&', at);
        if (end == std::string::npos) end = link.size();
        std::string field = link.substr(at, end - at);
        const std::size_t eq = field.find('=');
        // A field without '=' gets an empty name, so the substr from eq + 1 below is reached only
        // with a real position.
        const std::string name = eq == std::string::npos ? std::string() : field.substr(0, eq);
        if (name == "attach" || name == "attachment") {
            const std::string path = PercentDecoded(field.substr(eq + 1));
            // Only a path with a drive letter is rewritten; it is encoded again because a bare '&'
            // in it would split the field.
            if (path.size() > 2 && path[1] == ':')
                field = name + "=" + PercentEncoded(NativePath(UnicodeString::FromUtf8(path)));
        }
        out += field;
        if (end < link.size()) out += '&';
        at = end + 1;
    }
    return out;
}

// The file that "explorer.exe /select,<path>" shows (quotes around the path allowed); empty
// for any other request.
UnicodeString ExplorerSelection(const UnicodeString& file, const UnicodeString& parameters) {
    const UnicodeString program = file.LowerCase();
    if (program != u"explorer.exe" && program != u"explorer") return UnicodeString();
    std::u16string rest = parameters.str();
    const std::u16string select = u"/select,";
    if (UnicodeString(rest.substr(0, select.size())).LowerCase() != UnicodeString(select)) return UnicodeString();
    rest.erase(0, select.size());
    if (rest.size() >= 2 && rest.front() == u'"' && rest.back() == u'"') rest = rest.substr(1, rest.size() - 2);
    return UnicodeString(rest);
}

}  // namespace

const std::vector<ShellRequest>& ShellRequests() { return gRequests; }
void ClearShellRequests() { gRequests.clear(); }
void SetShellLaunchEnabled(bool enabled) { gLaunchEnabled = enabled; }

ShellObserver SetShellObserver(ShellObserver observer) {
    // After the swap the parameter holds the previous observer, which the caller can put back
    // later.
    std::swap(observer, gObserver);
    return observer;
}

}  // namespace Win32

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int showCommand) {
    using namespace Win32;
    ShellRequest request;
    request.verb = verb ? verb : u"open";
    request.file = file;
    request.parameters = parameters;
    request.showCommand = showCommand;
    const UnicodeString selected = ExplorerSelection(request.file, request.parameters);
    const bool link = IsLink(request.file);
    if (link) {
        request.target = WithNativeAttachments(request.file.ToUtf8());
    } else if (!selected.IsEmpty()) {
        const std::string path = NativePath(selected);
        // Keeps the folder with its slash: "/home/u/a.txt" becomes "/home/u/". Only the folder has
        // to exist, not the selected file. Without a slash, npos + 1 wraps to 0 and the target is
        // empty.
        request.target = path.substr(0, path.find_last_of('/') + 1);
    } else {
        request.target = NativePath(request.file);
    }

    std::intptr_t result = 33;
    // Links have no file to look for. A missing file is reported before the verb is checked, and
    // the two SE_ERR_NOASSOC branches leave the outcome at its default, NotOpened.
    if (!link && access(request.target.c_str(), F_OK) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        request.outcome = ShellOutcome::NotFound;
        result = ERROR_FILE_NOT_FOUND;
    } else if (request.verb.LowerCase() != u"open") {
        result = SE_ERR_NOASSOC;
    } else if (gLaunchEnabled && !LaunchViewer(request.target)) {
        result = SE_ERR_NOASSOC;
    } else {
        request.outcome = ShellOutcome::Opened;
    }
    gRequests.push_back(request);
    // The observer gets a reference into gRequests, which becomes invalid if it clears the log or
    // makes another request that grows the vector.
    if (gObserver) gObserver(gRequests.back());
    return Result(result);
}
