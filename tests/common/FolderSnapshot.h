// What stands in a folder, entry by entry, as a test compares it before and after a run: each entry's
// kind, owner, group and mode, a file's bytes and a symbolic link's target. No link is followed and no
// named pipe opened.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/common/Files.h"

namespace ks6test {

struct SnapshotEntry {
    mode_t mode = 0;  // kind and permissions, as lstat gives them
    uid_t uid = 0;
    gid_t gid = 0;
    std::string bytes;  // a file's contents, a link's target
    bool operator==(const SnapshotEntry&) const = default;
};

// The entries below the folder, keyed by their paths relative to it.
using FolderSnapshot = std::map<std::string, SnapshotEntry>;

// A file's bytes, also where only its owner's read bit is missing (this process owns it and is no root):
// the bit is given for the read and taken back.
inline std::string OwnFileBytes(const std::filesystem::path& file, const struct stat& info) {
    if (::access(file.c_str(), R_OK) == 0 || info.st_uid != ::geteuid()) return FileBytes(file);
    ::chmod(file.c_str(), info.st_mode | S_IRUSR);
    std::string bytes = FileBytes(file);
    ::chmod(file.c_str(), info.st_mode & 07777);
    return bytes;
}

inline void AddToSnapshot(const std::filesystem::path& root, const std::filesystem::path& folder,
                          FolderSnapshot& snapshot) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        SnapshotEntry entry{info.st_mode, info.st_uid, info.st_gid, {}};
        if (S_ISREG(info.st_mode)) entry.bytes = OwnFileBytes(path, info);
        if (S_ISLNK(info.st_mode)) entry.bytes = std::filesystem::read_symlink(path, error).string();
        snapshot[path.lexically_relative(root).string()] = entry;
        if (S_ISDIR(info.st_mode)) AddToSnapshot(root, path, snapshot);
    }
}

inline FolderSnapshot TakeSnapshot(const std::filesystem::path& root) {
    FolderSnapshot snapshot;
    AddToSnapshot(root, root, snapshot);
    return snapshot;
}

}  // namespace ks6test
