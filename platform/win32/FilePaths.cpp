/*
 * Turns Windows path texts into native paths and back, and decides which native folder each drive
 * letter stands for. A path with a drive letter goes through a table shared by the whole process,
 * while one without a drive only gets its separators turned. The folder of C: is worked out from
 * the environment or the account's home the first time it is asked for, unless the host has set
 * one before. An empty text means "no such place" throughout, so callers test for it before they
 * join anything to a folder.
 */
#include "platform/win32/FilePaths.h"

#include <array>
#include <cstdlib>
#include <mutex>

#include "platform/win32/Account.h"

namespace {

struct DriveTable {
    std::mutex lock;
    std::array<std::string, 26> folders;
    // True once C: has been set or looked up, so that a C: unmapped on purpose with an empty
    // folder does not get its default back.
    bool cDefaulted = false;
};

DriveTable& Drives() {
    static DriveTable table;
    return table;
}

int DriveIndex(char16_t drive) {
    if (drive >= u'a' && drive <= u'z') return drive - u'a';
    if (drive >= u'A' && drive <= u'Z') return drive - u'A';
    return -1;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Joins a drive folder and the rest of a path ("\x\y" with separators turned to "/").
std::string JoinFolder(std::string folder, const std::string& rest) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // An empty folder counts as the root here, so a caller for whom empty means "not mapped" has
    // to stop before joining.
    if (rest.empty()) return folder.empty() ? "/" : folder;
    // Without this the root and "/x" would give "//x".
    if (folder == "/") return rest;
    return folder + rest;
}

// The home folder of the process's real user in the password database; empty when it has none
// there, or none that is an absolute path.
std::string AccountHome() {
    Win32::CAccount account;
    if (!Win32::ProcessAccount(account) || account.home.empty() || account.home[0] != '/') return {};
    return account.home;
}

std::string ToNativeSeparators(const UnicodeString& text, int from) {
    // from counts UTF-16 units and may not pass the end of the text, or substr throws.
    std::u16string part = text.str().substr(std::size_t(from));
    for (auto& c : part)
        if (c == u'\\') c = u'/';
    return UnicodeString(std::move(part)).ToUtf8();
}

}  // namespace

std::string Win32::JoinNativePath(const std::string& folder, const std::string& name) {
    return JoinFolder(folder, "/" + name);
}

Win32::CDataHome Win32::FindXdgDataHome(TLookupEnvironment lookup, TAccountHome accountHome) {
    if (!lookup) lookup = [](const char* name) -> const char* { return std::getenv(name); };
    if (const char* xdg = lookup("XDG_DATA_HOME"); xdg && *xdg == '/')
        return {JoinFolder(xdg, {}), EDataHomeSource::XdgDataHome, {}};
    if (const char* home = lookup("HOME"); home && *home == '/')
        return {JoinNativePath(home, ".local/share"), EDataHomeSource::Home, home};
    const std::string account = accountHome ? accountHome() : AccountHome();
    if (account.empty()) return {};
    return {JoinNativePath(account, ".local/share"), EDataHomeSource::AccountHome, account};
}

std::string Win32::XdgDataHome(TLookupEnvironment lookup, TAccountHome accountHome) {
    return FindXdgDataHome(lookup, accountHome).folder;
}

std::string Win32::DefaultCDriveFolder(TLookupEnvironment lookup, TAccountHome accountHome) {
    const std::string data = XdgDataHome(lookup, accountHome);
    return data.empty() ? std::string() : JoinNativePath(data, "ks6addin/drive_c");
}

void Win32::SetDriveFolder(char16_t drive, const std::string& nativeFolder) {
    const int index = DriveIndex(drive);
    // Index 25 is Z:, which has no entry in use: DriveFolder answers "/" for it without the table.
    if (index < 0 || index == 25) return;
    auto& table = Drives();
    std::lock_guard guard(table.lock);
    table.folders[std::size_t(index)] = nativeFolder;
    if (index == 2) table.cDefaulted = true;
}

std::string Win32::DriveFolder(char16_t drive) {
    const int index = DriveIndex(drive);
    if (index < 0) return {};
    if (index == 25) return "/";
    auto& table = Drives();
    std::lock_guard guard(table.lock);
    if (index == 2 && !table.cDefaulted) {
        // Runs with the table locked, so nothing called from here may come back to DriveFolder or
        // SetDriveFolder: the mutex is not recursive.
        table.folders[2] = DefaultCDriveFolder();
        table.cDefaulted = true;
    }
    return table.folders[std::size_t(index)];
}

std::string Win32::NativePath(const UnicodeString& windowsPath) {
    const std::u16string& p = windowsPath.str();
    if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return {};  // UNC and device names
    if (p.size() >= 2 && p[1] == u':' && DriveIndex(p[0]) >= 0) {
        const std::string folder = DriveFolder(p[0]);
        if (folder.empty()) return {};
        // With C: on "/data/c/", "C:\Temp\a" leaves "/Temp/a" here and becomes "/data/c/Temp/a";
        // "C:" alone leaves nothing and gives "/data/c".
        std::string rest = ToNativeSeparators(windowsPath, 2);
        if (!rest.empty() && rest.front() != '/') rest.insert(rest.begin(), '/');  // "C:x" means C:\x here
        return JoinFolder(folder, rest);
    }
    return ToNativeSeparators(windowsPath, 0);
}

UnicodeString Win32::WindowsPath(const std::string& nativePath) {
    std::u16string text = UnicodeString::FromUtf8(nativePath).str();
    for (auto& c : text)
        if (c == u'/') c = u'\\';
    // Asked of the native text, as the separators in the other are turned by now: "/tmp/a" becomes
    // "Z:\tmp\a", "tmp/a" just "tmp\a".
    if (!nativePath.empty() && nativePath.front() == '/') text.insert(0, u"Z:");
    return UnicodeString(std::move(text));
}

namespace {

// " (<native path>)" for a Windows path on a drive (Z: only with root), else empty.
UnicodeString NoteOnDrive(const UnicodeString& windowsPath, bool root) {
    const std::u16string& p = windowsPath.str();
    // The length is tested first, so that p[1] is not read from a shorter text.
    const bool drive = p.size() >= 2 && p[1] == u':' && DriveIndex(p[0]) >= 0 && (root || DriveIndex(p[0]) != 25);
    const std::string native = drive ? Win32::NativePath(windowsPath) : std::string();
    return native.empty() ? UnicodeString() : u" (" + UnicodeString::FromUtf8(native) + u")";
}

}  // namespace

UnicodeString Win32::NativePathNote(const UnicodeString& windowsPath) {
    // Only a drive other than Z: stands for a folder that its path does not show.
    return NoteOnDrive(windowsPath, false);
}

UnicodeString Win32::NativePlaceNote(const UnicodeString& windowsPath) { return NoteOnDrive(windowsPath, true); }
