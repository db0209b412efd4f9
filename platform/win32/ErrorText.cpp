#include "platform/win32/ErrorText.h"

#include <string_view>

#include "platform/win32/LastError.h"

namespace {

struct SystemText {
    DWORD code;
    std::u16string_view text;
};

constexpr SystemText kSystemTexts[] = {
    {0, u"The operation completed successfully."},
    {1, u"Incorrect function."},
    {2, u"The system cannot find the file specified."},
    {3, u"The system cannot find the path specified."},
    {4, u"The system cannot open the file."},
    {5, u"Access is denied."},
    {6, u"The handle is invalid."},
    {8, u"Not enough memory resources are available to process this command."},
    {21, u"The device is not ready."},
    {22, u"The device does not recognize the command."},
    {29, u"The system cannot write to the specified device."},
    {30, u"The system cannot read from the specified device."},
    {31, u"A device attached to the system is not functioning."},
    {32, u"The process cannot access the file because it is being used by another process."},
    {33, u"The process cannot access the file because another process has locked a portion of the file."},
    {80, u"The file exists."},
    {87, u"The parameter is incorrect."},
    {112, u"There is not enough space on the disk."},
    {121, u"The semaphore timeout period has expired."},
    {122, u"The data area passed to a system call is too small."},
    {123, u"The filename, directory name, or volume label syntax is incorrect."},
    {145, u"The directory is not empty."},
    {183, u"Cannot create a file when that file already exists."},
    {234, u"More data is available."},
    {259, u"No more data is available."},
    {317, u"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {995, u"The I/O operation has been aborted because of either a thread exit or an application request."},
    {1117, u"The request could not be performed because of an I/O device error."},
    {1167, u"The device is not connected."},
    {1460, u"This operation returned because the timeout period expired."},
};

}  // namespace

DWORD FormatMessageW(DWORD flags, const void*, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, void*) {
    if ((flags & ~FORMAT_MESSAGE_IGNORE_INSERTS) != FORMAT_MESSAGE_FROM_SYSTEM || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    for (const SystemText& entry : kSystemTexts) {
        if (entry.code != messageId) continue;
        const std::size_t length = entry.text.size() + 2;  // with "\r\n"
        if (length + 1 > size) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        LPWSTR p = buffer;
        for (char16_t c : entry.text) *p++ = c;
        *p++ = u'\r';
        *p++ = u'\n';
        *p = u'\0';
        return DWORD(length);
    }
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
}
