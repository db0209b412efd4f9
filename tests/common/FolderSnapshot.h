// What stands in a folder, entry by entry, as a test compares it before and after a run: each entry's
// kind, owner, group and mode, a file's bytes and a symbolic link's target. No link is followed and no
// named pipe opened. Two entries are equal where all of these are; an entry's inode and modification time
// tell besides whether it was written again, bytes alike or not.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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
    ino_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const SnapshotEntry& other) const {
        return mode == other.mode && uid == other.uid && gid == other.gid && bytes == other.bytes;
    }
    // The same entry, not written since: equal, and neither replaced nor modified.
    bool Untouched(const SnapshotEntry& other) const {
        return *this == other && inode == other.inode && modified == other.modified;
    }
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
        SnapshotEntry entry{info.st_mode, info.st_uid,
                            info.st_gid,  {},
                            info.st_ino,  std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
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
