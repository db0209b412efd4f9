// Loading a shared library and finding its C symbols (for the host stand-in).
#pragma once

#include <string>

namespace Platform {

class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;
    ~CDynamicLibrary();

    // Loads the library now, resolving all its symbols; false with Error() set on failure. Only a
    // plain file is handed to the loader (a named pipe would hold it for ever), and what stands
    // under the name is looked at before anything opens it (a serial device is never opened).
    bool Open(const std::string& path);
    // The address of an exported symbol, null when absent (Error() says why).
    void* Symbol(const char* name);
    // The loader's own words for the last failure.
    const std::string& Error() const { return fError; }
    // The Win32 code of why the last Open found no file to hand to the loader, as the file layer
    // tells it (platform/win32/LastError.h): none under the name, a folder, a named pipe, a socket, a
    // device, a symbolic link in a loop or to nothing, no access; 0 when the loader refused the file.
    unsigned FileError() const { return fFileError; }

private:
    void* fHandle = nullptr;
    std::string fError;
    unsigned fFileError = 0;
};

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();

}  // namespace Platform
