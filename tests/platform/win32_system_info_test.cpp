/*
 * Checks that the version query goes by the size the caller writes into the record, and that
 * looking up an export by name follows the system description in force at that moment.
 */
#include <gtest/gtest.h>

#include "platform/win32/LastError.h"
#include "platform/win32/SystemInfo.h"

namespace {

TEST(Win32SystemInfo, VersionQueryChecksTheRecordSize) {
    OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = 100;
    EXPECT_EQ(GetVersionExW(&info), FALSE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    info.dwOSVersionInfoSize = offsetof(OSVERSIONINFOEXW, wServicePackMajor);  // the short record
    // Set beforehand so that a write past the size given would show as a changed value.
    info.wProductType = 77;
    EXPECT_EQ(GetVersionExW(&info), TRUE);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.wProductType, 77);  // beyond the short record nothing is written
}

TEST(Win32SystemInfo, Kernel32ExportsAreFoundByNameAsTheDescriptionOffers) {
    HMODULE kernel = GetModuleHandleW(u"KERNEL32.DLL");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(GetModuleHandleW(u"user32.dll"), nullptr);
    EXPECT_NE(GetProcAddress(kernel, "GetNativeSystemInfo"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel, "GetTickCount64"), nullptr);

    // Starts from the running system's description so that only the product info differs.
    Win32::SystemDescription old = Win32::RunningSystem();
    old.hasProductInfo = false;
    Win32::SetSystemDescription(&old);
    EXPECT_EQ(GetProcAddress(kernel, "GetProductInfo"), nullptr);
    // Null ends the override, which would otherwise outlast this test; the same module handle then
    // finds the name again.
    Win32::SetSystemDescription(nullptr);
    EXPECT_NE(GetProcAddress(kernel, "GetProductInfo"), nullptr);
}

}  // namespace
