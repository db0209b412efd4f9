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
    // Where the last Open failed for want of the process's own means, the errno value: EMFILE or
    // ENFILE where no descriptor was left (to look at the file, or for the loader), ENOMEM where the
    // loader found no memory for the library (LoaderLack); 0 otherwise.
    int OwnLack() const { return fOwnLack; }

private:
    void* fHandle = nullptr;
    std::string fError;
    unsigned fFileError = 0;
    int fOwnLack = 0;
};

// Whether the loader's words for the file at the path that it could not load (dlerror) tell a lack
// of the process's own means: EMFILE or ENFILE where they name no descriptor left; ENOMEM where they
// name an allocation that failed (but the static TLS block, the loader's own bound), and where they
// name a mapping that failed and the file is a shared object of this machine (its ELF class, byte
// order and machine those of this program) that may be mapped to run: a file system mounted noexec
// fails the mapping in the same words. 0 for any other words: the file is then no library that this
// machine can load.
int LoaderLack(const std::string& path, const std::string& loaderWords);

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();

}  // namespace Platform
