/*
 * Keeps version blocks in a map, each serialised to one byte string under its upper-cased file
 * name. Callers ask for the size, copy the block into a buffer of their own and then look values
 * up in that copy with VerQueryValueA, which needs neither the map nor its lock. The other
 * functions hold the lock while they use the map, but a block can be replaced between the size
 * query and the copy, so the copy checks the length again.
 */
#include "platform/win32/Version.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/LastError.h"

namespace {

// Block layout: magic, language word, code-page word, then "key\0value\0" pairs and a final
// "\0". Values are handed out as pointers into the caller's copy.
constexpr char kMagic[4] = {'V', 'E', 'R', '1'};
// 4 + 2 * 2 = 8 bytes; the first key starts here.
constexpr std::size_t kHeader = sizeof(kMagic) + 2 * sizeof(WORD);

std::mutex gLock;

// Made at first use, since libraries register at load, when a global map of this file might not be
// constructed yet.
std::map<std::u16string, std::string>& Blocks() {
    static std::map<std::u16string, std::string> blocks;
    return blocks;
}

std::u16string KeyOf(LPCWSTR fileName) { return UnicodeString(fileName).UpperCase().str(); }

std::string Serialise(const Win32::VersionBlock& block) {
    std::string bytes(kMagic, sizeof(kMagic));
    bytes.append(reinterpret_cast<const char*>(&block.language), sizeof(WORD));
    bytes.append(reinterpret_cast<const char*>(&block.codePage), sizeof(WORD));
    // The + 1 takes each text's closing zero along. A key must not be empty: its lone zero would
    // read as the end of the table.
    for (const auto& [key, value] : block.strings) {
        bytes.append(key.c_str(), std::size_t(key.Length()) + 1);
        bytes.append(value.c_str(), std::size_t(value.Length()) + 1);
    }
    // A block without strings is thus 9 bytes, the header and this zero.
    bytes.push_back('\0');
    return bytes;
}

bool SameTextA(const char* a, const char* b) { return AnsiString(a).UpperCase() == AnsiString(b).UpperCase(); }

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle) {
    if (handle) *handle = 0;
    std::lock_guard guard(gLock);
    const auto found = fileName ? Blocks().find(KeyOf(fileName)) : Blocks().end();
    if (found == Blocks().end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return DWORD(found->second.size());
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD length, void* data) {
    std::lock_guard guard(gLock);
    const auto found = fileName ? Blocks().find(KeyOf(fileName)) : Blocks().end();
    if (found == Blocks().end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    if (!data || length < found->second.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(data, found->second.data(), found->second.size());
    return TRUE;
}

BOOL VerQueryValueA(const void* block, LPCSTR subBlock, void** buffer, UINT* length) {
    // The block's length is not passed in, so it must be a whole copy: the walk below stops at the
    // zeros Serialise wrote.
    if (!block || !subBlock || !buffer || !length || std::memcmp(block, kMagic, sizeof(kMagic)) != 0) return FALSE;
    const char* base = static_cast<const char*>(block);
    WORD language = 0;
    WORD codePage = 0;
    // Copied out rather than read through a WORD pointer, as the caller's buffer need not be
    // aligned.
    std::memcpy(&language, base + sizeof(kMagic), sizeof(WORD));
    std::memcpy(&codePage, base + sizeof(kMagic) + sizeof(WORD), sizeof(WORD));

    if (std::strcmp(subBlock, "\\") == 0) {
        *buffer = const_cast<char*>(base);
        *length = UINT(kHeader);
        return TRUE;
    }
    if (SameTextA(subBlock, "\\VarFileInfo\\Translation")) {
        *buffer = const_cast<char*>(base + sizeof(kMagic));
        *length = 2 * sizeof(WORD);
        return TRUE;
    }
    char prefix[32];
    // Language 0x0407 and code page 1252 give "\StringFileInfo\040704E4\", 25 characters, which
    // fits with its zero.
    std::snprintf(prefix, sizeof(prefix), "\\StringFileInfo\\%04X%04X\\", unsigned(language), unsigned(codePage));
    const std::size_t prefixLength = std::strlen(prefix);
    // A sub-block no longer than the prefix names no key.
    if (std::strlen(subBlock) <= prefixLength || !SameTextA(std::string(subBlock, prefixLength).c_str(), prefix))
        return FALSE;
    const char* wanted = subBlock + prefixLength;
    // Each step goes past the key's zero to the value and past the value's zero to the next key.
    for (const char* entry = base + kHeader; *entry != '\0';) {
        const char* value = entry + std::strlen(entry) + 1;
        if (SameTextA(entry, wanted)) {
            *buffer = const_cast<char*>(value);
            *length = UINT(std::strlen(value) + 1);
            return TRUE;
        }
        entry = value + std::strlen(value) + 1;
    }
    return FALSE;
}

namespace Win32 {

void RegisterVersionResource(const UnicodeString& moduleFileName, const VersionBlock& block) {
    std::lock_guard guard(gLock);
    Blocks()[KeyOf(moduleFileName.c_str())] = Serialise(block);
}

void UnregisterVersionResource(const UnicodeString& moduleFileName) {
    std::lock_guard guard(gLock);
    Blocks().erase(KeyOf(moduleFileName.c_str()));
}

}  // namespace Win32
