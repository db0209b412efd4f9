/*
 * Looks a CSIDL number up in a table of path patterns, expands the environment variables in the
 * pattern and copies the result to the caller. With the create flag the folder is made first. The
 * caller's path is emptied at the start and filled only on success.
 */
#include "platform/win32/ShellFolders.h"

#include <cstring>
#include <filesystem>

#include "platform/rtl/Strings.h"
#include "platform/win32/Environment.h"
#include "platform/win32/FilePaths.h"

namespace {

const struct {
    int csidl;
    const char16_t* path;
} kFolders[] = {
    {CSIDL_DESKTOP, u"%USERPROFILE%\\Desktop"},
    {CSIDL_PERSONAL, u"%USERPROFILE%\\Documents"},
    {CSIDL_DESKTOPDIRECTORY, u"%USERPROFILE%\\Desktop"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, u"C:\\users\\Public\\Desktop"},
    {CSIDL_APPDATA, u"%USERPROFILE%\\AppData\\Roaming"},
    {CSIDL_LOCAL_APPDATA, u"%USERPROFILE%\\AppData\\Local"},
    {CSIDL_COMMON_APPDATA, u"C:\\ProgramData"},
    {CSIDL_WINDOWS, u"C:\\windows"},
    {CSIDL_SYSTEM, u"C:\\windows\\system32"},
    {CSIDL_PROGRAM_FILES, u"C:\\Program Files"},
    {CSIDL_PROFILE, u"%USERPROFILE%"},
    {CSIDL_COMMON_DOCUMENTS, u"C:\\users\\Public\\Documents"},
};

}  // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
    if (!path) return E_INVALIDARG;
    path[0] = 0;
    const char16_t* pattern = nullptr;
    // The mask drops the flag bits: 0x801A, CSIDL_APPDATA with CSIDL_FLAG_CREATE, is looked up as
    // 0x1A.
    for (const auto& folder : kFolders)
        if (folder.csidl == (csidl & 0xFF)) pattern = folder.path;
    if (!pattern) return E_INVALIDARG;
    char16_t expanded[MAX_PATH];
    const DWORD needed = ExpandEnvironmentStringsW(pattern, expanded, MAX_PATH);
    // The count includes the closing zero, so exactly MAX_PATH still fits.
    if (needed == 0 || needed > MAX_PATH) return E_FAIL;
    if (csidl & CSIDL_FLAG_CREATE) {
        const std::string native = Win32::NativePath(UnicodeString(expanded));
        std::error_code ec;
        // create_directories also returns false for a folder that already exists; only false with
        // an error set is a failure.
        if (native.empty() || (!std::filesystem::create_directories(native, ec) && ec)) return E_FAIL;
    }
    std::memcpy(path, expanded, needed * sizeof(char16_t));
    return S_OK;
}
