// A scratch installation for the fuzz targets that read files: drive C: and the host program
// point into one temporary folder for the whole process, and each input is written to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "BTL/BTL_Folders.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/Profile.h"
#include "tests/common/TempFolder.h"

namespace fuzz {

class Scratch {
public:
    static Scratch& Get() {
        static Scratch scratch;
        return scratch;
    }
    std::string Native(const std::string& rest) const { return folder_ / rest; }
    UnicodeString Win(const std::string& rest) const { return Win32::WindowsPath(Native(rest)); }
    // Writes the bytes as the file (a Windows path) and drops what the profile layer kept of it.
    static void Write(const UnicodeString& path, const std::uint8_t* data, std::size_t size) {
        const std::filesystem::path native = Win32::NativePath(path);
        std::filesystem::create_directories(native.parent_path());
        std::ofstream(native, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Win32::ResetProfileCache();
    }

private:
    Scratch() {
        std::filesystem::create_directories(folder_ / "c");
        Win32::SetDriveFolder(u'C', folder_ / "c");
        Win32::SetProcessImagePath(folder_ / "P/Host/Bin/Host.exe");
        BTL::ResetFolderCaches();
    }
    ks6test::TempFolder folder_{"ks6-fuzz-"};
};

}  // namespace fuzz
