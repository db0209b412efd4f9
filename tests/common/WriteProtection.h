// A file write-protected for this process while the object lives: by its mode, or, for a process
// that may write anyway (root), by the file system's immutable flag.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/posix/Process.h"

namespace ks6test {

class WriteProtection {
public:
    explicit WriteProtection(std::string path) : fPath(std::move(path)) {
        namespace fs = std::filesystem;
        fs::permissions(fPath, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (!Holds()) fImmutable = Posix::RunProcess("chattr", {"+i", fPath}).exitCode == 0;
    }
    ~WriteProtection() {
        if (fImmutable) Posix::RunProcess("chattr", {"-i", fPath});
        std::filesystem::permissions(fPath, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;
    bool Holds() const { return !std::ofstream(fPath, std::ios::app).is_open(); }
    // Whether by the immutable flag rather than the mode.
    bool Immutable() const { return fImmutable; }

private:
    std::string fPath;
    bool fImmutable = false;
};

}  // namespace ks6test
