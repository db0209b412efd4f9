// A chain of folders, each named "d", made n deep below a folder by steps from the one above (its path
// is longer than a call takes), and taken away with that folder the same way (rm walks by steps too).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/posix/Process.h"

namespace ks6test {

class FolderChain {
public:
    FolderChain(const std::filesystem::path& folder, int n) : folder_(folder) {
        std::filesystem::create_directories(folder);
        int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; at >= 0 && i < n; ++i) {
            const int next = ::mkdirat(at, "d", 0777) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            ::close(at);
            at = next;
        }
        made_ = at >= 0;
        if (at >= 0) ::close(at);
    }
    ~FolderChain() { Posix::RunProcess("/bin/rm", {"-rf", "--", folder_.string()}); }
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    // Whether every folder of the chain was made.
    bool Made() const { return made_; }

private:
    std::filesystem::path folder_;
    bool made_ = false;
};

}  // namespace ks6test
