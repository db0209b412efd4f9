/*
 * Hands out icon handles that are addresses of records in one process-wide list. A record is added
 * once the file's six header bytes show an icon at the index; no image is read. Handles are later
 * looked up by comparing addresses, so an unknown one is refused without being dereferenced.
 */
#include "platform/win32/Icons.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <list>

#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace {

struct IconRecord {
    UnicodeString fileName;
    UINT index;
};

// A list, since its nodes keep their addresses while others are added or erased, and those
// addresses are the handles.
std::list<IconRecord>& Icons() {
    static std::list<IconRecord> icons;
    return icons;
}

std::list<IconRecord>::iterator Find(HICON icon) {
    auto& icons = Icons();
    for (auto it = icons.begin(); it != icons.end(); ++it)
        if (&*it == icon) return it;
    return icons.end();
}

// The icon count of an icon file's directory header (reserved 0, type 1, count); 0 otherwise, also where
// no plain file is under the name: a named pipe or a device there is never opened, so none holds a form.
UINT IconCount(const UnicodeString& fileName) {
    const std::string native = Win32::NativePath(fileName);
    const int file = native.empty() ? -1 : Win32::OpenNative(native, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (file < 0) return 0;
    unsigned char header[6] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::read(file, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    ::close(file);
    if (got < sizeof header) return 0;
    // Little-endian: header bytes 0 0 1 0 3 0 give a count of 3, so indexes 0 to 2 have icons.
    const auto word = [&](int at) { return UINT(header[at] | header[at + 1] << 8); };
    return word(0) == 0 && word(2) == 1 ? word(4) : 0;
}

}  // namespace

HICON ExtractIconW(HINSTANCE, LPCWSTR fileName, UINT index) {
    if (!fileName) return nullptr;
    const UnicodeString file(fileName);
    const UINT count = IconCount(file);
    // Comes before the range check, which UINT(-1) would fail, as a count is at most 65535.
    if (index == UINT(-1)) return reinterpret_cast<HICON>(std::uintptr_t(count));
    if (index >= count) return nullptr;
    Icons().push_back({file, index});
    return &Icons().back();
}

BOOL DestroyIcon(HICON icon) {
    auto it = Find(icon);
    if (it == Icons().end()) return FALSE;
    // Ends the handle; a later icon may get the same address.
    Icons().erase(it);
    return TRUE;
}

bool Win32::DescribeIcon(HICON icon, UnicodeString& fileName, UINT& index) {
    auto it = Find(icon);
    if (it == Icons().end()) return false;
    fileName = it->fileName;
    index = it->index;
    return true;
}
