// Version resources. A library built here has no resource section: it registers its version
// block at load under its own file name, and the version functions find the block by that
// name (compared without case). Blocks hold one string table of one language and code page.
#pragma once

#include <utility>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/win32/windef.h"

constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// 0 with ERROR_RESOURCE_TYPE_NOT_FOUND when the file has no version block.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// Copies the block; fails with ERROR_INSUFFICIENT_BUFFER when length is below its size.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, void* data);
// Sub-blocks: "\" (the block itself), "\VarFileInfo\Translation" (language and code-page
// words) and "\StringFileInfo\LLLLCCCC\key" (the value as a zero-terminated 8-bit text, length
// in characters with the zero). False when the sub-block does not exist.
BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length);

namespace Win32 {

struct VersionBlock {
    WORD language = 0x0407;
    WORD codePage = 1252;
    std::vector<std::pair<AnsiString, AnsiString>> strings;  // key, value
};

// Replaces an earlier block of the same file.
void RegisterVersionResource(const UnicodeString& moduleFileName, const VersionBlock& block);
void UnregisterVersionResource(const UnicodeString& moduleFileName);

}  // namespace Win32
