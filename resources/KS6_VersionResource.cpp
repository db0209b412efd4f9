/*
 * Builds the add-in's version strings once and registers them under the file path of the module
 * that contains this code.
 */
#include "resources/KS6_VersionResource.h"

#include "BTL/BTL_ClassRegistry.h"
#include "platform/win32/Module.h"
#include "platform/win32/Version.h"
#include "resources/KS6_Version.h"

namespace KS6 {

namespace {

// German, code page 1252: the string table "StringFileInfo\040704E4".
const Win32::VersionBlock& VersionResource() {
    // Built on the first call and kept from then on, so the returned reference stays valid. Code
    // page 1252 is 0x04E4, the second half of the table name.
    static const Win32::VersionBlock block{
        0x0407,
        1252,
        {
            {"CompanyName", "Torvane"},
            {"FileDescription", "Datenimport KESTA 6XX und VELTRONA"},
            {"FileVersion", kFileVersion},
            {"InternalName", "AddIn_KESTA_6XX_VELTRONA"},
            {"LegalCopyright", "Copyright (C) 2026 Torvane"},
            {"LegalTrademarks", "Torvane"},
            {"OriginalFilename", "AddIn_KESTA_6XX_VELTRONA.dll"},
            {"ProductName", "[KESTA 6XX - VELTRONA] KESTA 610; KESTA 640; VELTRONA"},
            {"ProductVersion", "1.0"},
            {"Comments", ""},
            {"Autor", "Torvane"},
            {"Dateidatum", "19.01.2026"},
            {"Builder", "Torvane"},
        },
    };
    return block;
}

}  // namespace

void RegisterVersionResource() {
    char16_t name[MAX_PATH + 1] = {};
    // Looking up the module by this function's own address yields the library's path, not that of
    // the program that loaded it.
    const DWORD length = GetModuleFileNameW(GetModuleOfAddress(reinterpret_cast<const void*>(&RegisterVersionResource)),
                                            name, MAX_PATH + 1);
    // A length of 0 means the path could not be read, and then nothing is registered.
    if (length) Win32::RegisterVersionResource(UnicodeString(name, int(length)), VersionResource());
}

}  // namespace KS6
