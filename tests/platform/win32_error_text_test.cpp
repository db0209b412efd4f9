#include <gtest/gtest.h>

#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"

namespace {

TEST(Win32FormatMessage, SystemTextsAndFailures) {
    char16_t buffer[64];
    const DWORD lang = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, lang, buffer, 64, nullptr), 29u);
    EXPECT_EQ(std::u16string(buffer), u"The parameter is incorrect.\r\n");

    struct Case {
        DWORD flags;
        DWORD code;
        DWORD size;
        DWORD error;
    };
    const Case failures[] = {
        {FORMAT_MESSAGE_FROM_SYSTEM, 0xDEAD, 64, ERROR_MR_MID_NOT_FOUND},
        {FORMAT_MESSAGE_FROM_SYSTEM, 87, 29, ERROR_INSUFFICIENT_BUFFER},  // no room for the zero
        {0x400 /* from string */, 87, 64, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : failures) {
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(c.flags, nullptr, c.code, lang, buffer, c.size, nullptr), 0u) << c.code;
        EXPECT_EQ(GetLastError(), c.error) << c.code;
    }
}

}  // namespace
