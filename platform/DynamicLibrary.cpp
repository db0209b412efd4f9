#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

CDynamicLibrary::~CDynamicLibrary() {
    if (fHandle) dlclose(fHandle);
}

bool CDynamicLibrary::Open(const std::string& path) {
    if (fHandle) dlclose(fHandle);
    fHandle = nullptr;
    fSystemError = 0;
    // Opened without waiting, only to learn what stands under the name.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (file < 0 || fstat(file, &info) != 0 || !S_ISREG(info.st_mode)) {
        // A socket cannot be opened (ENXIO): it is no plain file either.
        fSystemError = file < 0 ? (errno == ENXIO ? 0 : errno) : S_ISDIR(info.st_mode) ? EISDIR : 0;
        fError = path + ": " + (fSystemError != 0 ? std::strerror(fSystemError) : "not a plain file");
        if (file >= 0) close(file);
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
