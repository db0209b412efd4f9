#include "platform/win32/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/win32/FilePaths.h"

namespace {

struct FindModule {
    const void* base;
    std::string path;
};

// The file of the loaded object whose base address is `base`.
int FindByBase(dl_phdr_info* info, size_t, void* data) {
    auto* find = static_cast<FindModule*>(data);
    if (reinterpret_cast<const void*>(info->dlpi_addr) != find->base) return 0;
    find->path = info->dlpi_name ? info->dlpi_name : "";
    return 1;
}

// The file mapped from its start at `base`, as the process's map names it ("start-end perms
// offset device inode path"); empty when none is.
std::string MappedFile(const void* base) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        char* end = nullptr;
        const auto start = std::strtoull(line.c_str(), &end, 16);
        const std::size_t path = line.find('/');
        if (reinterpret_cast<const void*>(std::uintptr_t(start)) == base && path != std::string::npos)
            return line.substr(path);
    }
    return {};
}

std::string& ProcessImage() {
    static std::string path;
    return path;
}

}  // namespace

void Win32::SetProcessImagePath(const std::string& nativePath) { ProcessImage() = nativePath; }

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module) {
    if (!module || !(flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)) return FALSE;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(name), &info) || !info.dli_fbase) return FALSE;
    *module = info.dli_fbase;
    return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (!fileName || size == 0) return 0;
    std::string native;
    Dl_info info{};
    if (module && dladdr(module, &info) && info.dli_fname) native = info.dli_fname;
    if (module) {
        FindModule find{module, {}};
        if (dl_iterate_phdr(&FindByBase, &find) && !find.path.empty()) native = find.path;
    }
    if (!module && !ProcessImage().empty()) {
        native = ProcessImage();
    } else if (native.empty() || native.front() != '/') {
        // The main program reports no path of its own, or the one it was started by, and a library
        // loaded by a relative path that path: relative to the folder the process was in then,
        // which it may have left. The process's map of its memory names the file in full.
        native = module ? MappedFile(module) : std::string();
    }
    if (native.empty()) {
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return 0;
        native.assign(exe, std::size_t(n));
    }
    if (char* full = realpath(native.c_str(), nullptr)) {
        native = full;
        std::free(full);
    }
    std::u16string text = Win32::WindowsPath(native).str();
    DWORD length = DWORD(text.size()) < size ? DWORD(text.size()) : size - 1;
    text.copy(fileName, length);
    fileName[length] = u'\0';
    return length;
}
