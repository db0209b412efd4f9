/*
 * Answers registry reads from values built in memory, since no real registry lies behind them.
 * RegOpenKeyExW matches a path under one of the two root handles and fills a new key object; the
 * query and enumeration calls then read only that object until RegCloseKey frees it. The root
 * handles are fixed numbers and not objects, so each call tests for them before it follows the
 * pointer. Results come back as return codes; the last error is not set here.
 */
#include "platform/win32/Registry.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/LastError.h"
#include "platform/win32/SerialPortMap.h"

struct HKEY__ {
    struct Value {
        std::u16string name;
        DWORD type;
        std::u16string data;
    };
    std::vector<Value> values;  // a snapshot taken when the key was opened
};

namespace {

// Both paths must stay in upper case without outer separators, the form KeyPath gives, because
// OpenKnownKey compares them exactly.
const char16_t* const kUserShellFolders = u"SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\EXPLORER\\USER SHELL FOLDERS";
const char16_t* const kSerialComm = u"HARDWARE\\DEVICEMAP\\SERIALCOMM";

// The %USERPROFILE% part is handed out unexpanded; the type REG_EXPAND_SZ tells the caller to
// expand it.
const struct {
    const char16_t* name;
    const char16_t* path;
} kShellFolders[] = {
    {u"AppData", u"%USERPROFILE%\\AppData\\Roaming"}, {u"Desktop", u"%USERPROFILE%\\Desktop"},
    {u"Favorites", u"%USERPROFILE%\\Favorites"},      {u"Local AppData", u"%USERPROFILE%\\AppData\\Local"},
    {u"My Music", u"%USERPROFILE%\\Music"},           {u"My Pictures", u"%USERPROFILE%\\Pictures"},
    {u"My Video", u"%USERPROFILE%\\Videos"},          {u"Personal", u"%USERPROFILE%\\Documents"},
};

// The key's path without blanks of separators at the ends, upper-cased.
std::u16string KeyPath(LPCWSTR subKey) {
    std::u16string path = UnicodeString(subKey).UpperCase().str();
    while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    return path;
}

// Only the whole path matches, so a parent such as SOFTWARE does not open. On false the key is
// left as it was.
bool OpenKnownKey(HKEY root, const std::u16string& path, HKEY__& key) {
    if (root == HKEY_CURRENT_USER && path == kUserShellFolders) {
        for (const auto& folder : kShellFolders) key.values.push_back({folder.name, REG_EXPAND_SZ, folder.path});
        return true;
    }
    if (root == HKEY_LOCAL_MACHINE && path == kSerialComm) {
        // The ports are listed at opening; one mapped later shows up only in a key opened
        // afterwards.
        for (const auto& port : Win32::SerialPorts())
            key.values.push_back({port.deviceName.str(), REG_SZ, port.portName.str()});
        return true;
    }
    return false;
}

// Copies text data with its zero; dataSize is in bytes.
LSTATUS CopyData(const HKEY__::Value& value, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (type) *type = value.type;
    const DWORD needed = DWORD((value.data.size() + 1) * sizeof(char16_t));
    if (!dataSize) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // The caller's size is kept before it is overwritten, so that a size query (null data) and a
    // buffer too small both learn the bytes needed: "COM3" takes (4 + 1) * 2 = 10.
    const DWORD room = *dataSize;
    *dataSize = needed;
    if (!data) return ERROR_SUCCESS;
    if (room < needed) return ERROR_MORE_DATA;
    std::memcpy(data, value.data.c_str(), needed);
    return ERROR_SUCCESS;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Only the roots can be opened from; a key opened here is no base for another.
    if (key != HKEY_CURRENT_USER && key != HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    // KEY_READ (0x20019) holds neither of these bits and passes.
    if (access & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    auto opened = new HKEY__;
    if (!OpenKnownKey(key, KeyPath(subKey), *opened)) {
        delete opened;
        return ERROR_FILE_NOT_FOUND;
    }
    *result = opened;
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    if (!key || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return key ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    if (!key || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_FILE_NOT_FOUND;
    const UnicodeString wanted = UnicodeString(valueName).UpperCase();
    for (const auto& value : key->values)
        if (UnicodeString(value.name).UpperCase() == wanted) return CopyData(value, type, data, dataSize);
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                      DWORD* dataSize) {
    if (!key || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_NO_MORE_ITEMS;
    if (!valueName || !nameSize) return ERROR_INVALID_PARAMETER;
    if (index >= key->values.size()) return ERROR_NO_MORE_ITEMS;
    const auto& value = key->values[index];
    // The buffer needs room for the zero too: a name of 13 characters takes a nameSize of 14.
    // After success it holds 13, so callers must set it again before the next call.
    if (*nameSize <= value.name.size()) return ERROR_MORE_DATA;
    std::memcpy(valueName, value.name.c_str(), (value.name.size() + 1) * sizeof(char16_t));
    *nameSize = DWORD(value.name.size());
    return CopyData(value, type, data, dataSize);
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
                         DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                         DWORD* securityDescriptor, void*) {
    if (!key || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_INVALID_HANDLE;
    DWORD longestName = 0, longestData = 0;
    for (const auto& value : key->values) {
        // Names count characters without the zero, data counts bytes with it. For the shell
        // folders that gives 13 ("Local AppData") and 60 (29 characters and the zero, for
        // "AppData").
        longestName = std::max<DWORD>(longestName, DWORD(value.name.size()));
        longestData = std::max<DWORD>(longestData, DWORD((value.data.size() + 1) * sizeof(char16_t)));
    }
    for (DWORD* zero : {classSize, subKeys, maxSubKeyLength, maxClassLength, securityDescriptor})
        if (zero) *zero = 0;
    if (values) *values = DWORD(key->values.size());
    if (maxValueNameLength) *maxValueNameLength = longestName;
    if (maxValueLength) *maxValueLength = longestData;
    return ERROR_SUCCESS;
}
