#include "platform/win32/Environment.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "platform/win32/Account.h"
#include "platform/win32/LastError.h"

namespace {

// One plain folder name, as the login stands in C:\users\<login>: not empty, not "." or "..", no
// separator of either kind, UTF-8 text, and no longer than the system takes for one name.
bool IsPlainName(std::string_view name) {
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos && UnicodeString::FromUtf8(name).ToUtf8() == name;
}

// The first plain name of USER, LOGNAME and the account's name in the password database (a run from
// cron or under "env -i" has neither variable); "user" where none is.
UnicodeString LoginName() {
    for (const char* name : {"USER", "LOGNAME"})
        if (const char* value = std::getenv(name); value && IsPlainName(value)) return UnicodeString::FromUtf8(value);
    Win32::CAccount account;
    if (Win32::ProcessAccount(account) && IsPlainName(account.login)) return UnicodeString::FromUtf8(account.login);
    return u"user";
}

std::optional<UnicodeString> Lookup(const UnicodeString& name) {
    const UnicodeString key = name.UpperCase();
    const UnicodeString profile = Win32::UserProfileFolder();
    const struct {
        const char16_t* name;
        UnicodeString value;
    } windowsNames[] = {
        {u"USERPROFILE", profile},
        {u"APPDATA", profile + u"\\AppData\\Roaming"},
        {u"LOCALAPPDATA", profile + u"\\AppData\\Local"},
        {u"PUBLIC", u"C:\\users\\Public"},
        {u"PROGRAMDATA", u"C:\\ProgramData"},
        {u"ALLUSERSPROFILE", u"C:\\ProgramData"},
        {u"SYSTEMROOT", u"C:\\windows"},
        {u"WINDIR", u"C:\\windows"},
    };
    for (const auto& entry : windowsNames)
        if (key == entry.name) return entry.value;
    if (const char* value = std::getenv(name.ToUtf8().c_str())) return UnicodeString::FromUtf8(value);
    for (char** entry = environ; entry && *entry; ++entry) {
        const char* eq = std::strchr(*entry, '=');
        if (eq && UnicodeString::FromUtf8(std::string_view(*entry, std::size_t(eq - *entry))).UpperCase() == key)
            return UnicodeString::FromUtf8(eq + 1);
    }
    return std::nullopt;
}

}  // namespace

UnicodeString Win32::UserProfileFolder() { return UnicodeString(u"C:\\users\\") + LoginName(); }

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size) {
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string text(source);
    std::u16string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(u'%', at);
        const std::size_t close = open == std::u16string::npos ? open : text.find(u'%', open + 1);
        if (close == std::u16string::npos) {
            result += text.substr(at);
            break;
        }
        result += text.substr(at, open - at);
        const std::optional<UnicodeString> value = Lookup(UnicodeString(text.substr(open + 1, close - open - 1)));
        if (value) {
            result += value->str();
            at = close + 1;
        } else {
            // Unknown: keep the first "%" and go on from the second, which may open a name.
            result += text.substr(open, close - open);
            at = close;
        }
    }
    const DWORD needed = DWORD(result.size() + 1);
    if (destination && size >= needed) std::memcpy(destination, result.c_str(), needed * sizeof(char16_t));
    return needed;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    const std::optional<UnicodeString> value = name ? Lookup(UnicodeString(name)) : std::nullopt;
    if (!value) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    const DWORD length = DWORD(value->Length());
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, value->c_str(), (length + 1) * sizeof(char16_t));
    return length;
}
