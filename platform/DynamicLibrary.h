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

    // Loads the library now, resolving all its symbols; false with Error() set on failure.
    bool Open(const std::string& path);
    // The address of an exported symbol, null when absent (Error() says why).
    void* Symbol(const char* name);
    const std::string& Error() const { return fError; }

private:
    void* fHandle = nullptr;
    std::string fError;
};

// The folder of the running program, without a trailing separator.
std::string ProgramFolder();

}  // namespace Platform
