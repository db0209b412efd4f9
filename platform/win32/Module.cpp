#include "platform/win32/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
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
    } else if (native.empty() || native.find('/') == std::string::npos) {
        // The main program reports no path of its own.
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
