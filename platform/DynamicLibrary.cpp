#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Platform {

CDynamicLibrary::~CDynamicLibrary() {
    if (fHandle) dlclose(fHandle);
}

bool CDynamicLibrary::Open(const std::string& path) {
    if (fHandle) dlclose(fHandle);
    fHandle = nullptr;
    fFileError = 0;
    // Only to learn what stands under the name: looked at before it is opened, so a device is
    // never opened, and opened without waiting.
    const int file = Win32::OpenNative(path, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (file < 0) {
        fFileError = GetLastError();
        const int error = errno;
        fError = path + ": " +
                 (Win32::PlainOrAbsentNative(path) != ERROR_SUCCESS ? "not a plain file" : std::strerror(error));
        return false;
    }
    close(file);
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        const char* error = dlerror();
        fError = error ? error : "cannot load " + path;
        return false;
    }
    fError.clear();
    return true;
}

void* CDynamicLibrary::Symbol(const char* name) {
    if (!fHandle) {
        fError = "no library loaded";
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(fHandle, name);
    if (!symbol) {
        const char* error = dlerror();
        fError = error ? error : std::string("no symbol ") + name;
    }
    return symbol;
}

std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string text(path, std::size_t(n));
    std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

}  // namespace Platform
