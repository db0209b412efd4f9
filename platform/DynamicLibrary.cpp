#include "platform/DynamicLibrary.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/win32/LastError.h"
#include "platform/win32/PosixError.h"

namespace Platform {

namespace {

// Whether the file is a shared object of this machine: the ELF class, byte order and machine of this
// program's own header (its mapping begins with it).
bool SharedObjectOfThisMachine(const std::string& path) {
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&LoaderLack), &self) == 0 || !self.dli_fbase) return false;
    const auto* own = static_cast<const ElfW(Ehdr)*>(self.dli_fbase);
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return false;
    ElfW(Ehdr) header{};
    const bool read = ::pread(file, &header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(file);
    return read && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
           header.e_ident[EI_CLASS] == own->e_ident[EI_CLASS] && header.e_ident[EI_DATA] == own->e_ident[EI_DATA] &&
           header.e_type == ET_DYN && header.e_machine == own->e_machine;
}

// Whether the file may be mapped to run: not where its file system is mounted noexec (EPERM) or the
// mapping is refused (EACCES). A mapping that fails for another cause, memory among them, counts as
// allowed: it is not the file's.
bool MayBeMappedToRun(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) return true;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t length = page > 0 ? std::size_t(page) : 4096;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_EXEC, MAP_PRIVATE, file, 0);
    const int error = errno;
    ::close(file);
    if (mapped != MAP_FAILED) {
        ::munmap(mapped, length);
        return true;
    }
    return error != EPERM && error != EACCES;
}

}  // namespace

int LoaderLack(const std::string& path, const std::string& loaderWords) {
    const auto says = [&loaderWords](const std::string& words) { return loaderWords.find(words) != std::string::npos; };
    // The loader of a program starting says "Error 24" where it has no texts for errno.
    // ENFILE's words hold EMFILE's: looked for first.
    for (const int error : {ENFILE, EMFILE})
        if (says(std::strerror(error)) || says("Error " + std::to_string(error))) return error;
    if (says("static TLS")) return 0;
    if (says("cannot allocate") || says(std::strerror(ENOMEM))) return ENOMEM;
    const bool mapping = says("failed to map") || says("cannot map");
    return mapping && SharedObjectOfThisMachine(path) && MayBeMappedToRun(path) ? ENOMEM : 0;
}

CDynamicLibrary::~CDynamicLibrary() {
    if (fHandle) dlclose(fHandle);
}

bool CDynamicLibrary::Open(const std::string& path) {
    if (fHandle) dlclose(fHandle);
    fHandle = nullptr;
    fFileError = 0;
    fOwnLack = 0;
    // Only to learn what stands under the name: looked at before it is opened, so a device is
    // never opened, and opened without waiting.
    const int file = Win32::OpenNative(path, O_RDONLY, 0, true, ERROR_ALREADY_EXISTS);
    if (file < 0) {
        const int error = errno;
        fFileError = GetLastError();
        // The code tells the lack; errno, where it is still the open's, which of the limits.
        if (fFileError == ERROR_TOO_MANY_OPEN_FILES) fOwnLack = error == ENFILE ? ENFILE : EMFILE;
        if (fFileError == ERROR_NOT_ENOUGH_MEMORY) fOwnLack = ENOMEM;
        fError = path + ": " +
                 (Win32::PlainOrAbsentNative(path) != ERROR_SUCCESS ? "not a plain file" : std::strerror(error));
        return false;
    }
    close(file);
    fHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        const char* error = dlerror();
        fError = error ? error : "cannot load " + path;
        fOwnLack = LoaderLack(path, fError);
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
