// What stands in a folder, entry by entry, as a test compares it before and after a run: each entry's
// kind, owner, group and mode, its extended attributes (an access ACL among them), a file's bytes and a
// symbolic link's target. No link is followed and no named pipe opened. Two entries are equal where all
// of these are; an entry's inode and modification time tell besides whether it was written again, bytes
// alike or not.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "tests/common/Files.h"

namespace ks6test {

struct SnapshotEntry {
    mode_t mode = 0;  // kind and permissions, as lstat gives them
    uid_t uid = 0;
    gid_t gid = 0;
    std::string bytes;       // a file's contents, a link's target
    std::string attributes;  // each extended attribute as "name=value\n", by name
    ino_t inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const SnapshotEntry& other) const {
        return mode == other.mode && uid == other.uid && gid == other.gid && bytes == other.bytes &&
               attributes == other.attributes;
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

// The entry's extended attributes, read without following a link: "name=value\n" each, by name.
inline std::string Attributes(const std::filesystem::path& path) {
    std::string names(1024, '\0');
    const ssize_t length = ::llistxattr(path.c_str(), names.data(), names.size());
    if (length <= 0) return {};
    std::set<std::string> sorted;
    for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1)
        sorted.insert(name);
    std::string attributes;
    for (const std::string& name : sorted) {
        std::string value(1024, '\0');
        const ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size > 0 ? std::size_t(size) : 0);
        attributes += name + "=" + value + "\n";
    }
    return attributes;
}

// `unread`: the paths (relative to the root) of files whose bytes are left out, programs that no run
// changes and that would cost the snapshot most of its time.
inline void AddToSnapshot(const std::filesystem::path& root, const std::filesystem::path& folder,
                          FolderSnapshot& snapshot, const std::set<std::string>& unread) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path path = it->path();
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) continue;
        SnapshotEntry entry;
        entry.mode = info.st_mode;
        entry.uid = info.st_uid;
        entry.gid = info.st_gid;
        entry.inode = info.st_ino;
        entry.modified = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
        const std::string relative = path.lexically_relative(root).string();
        if (S_ISREG(info.st_mode) && !unread.contains(relative)) entry.bytes = OwnFileBytes(path, info);
        if (S_ISLNK(info.st_mode)) entry.bytes = std::filesystem::read_symlink(path, error).string();
        entry.attributes = Attributes(path);
        snapshot[relative] = entry;
        if (S_ISDIR(info.st_mode)) AddToSnapshot(root, path, snapshot, unread);
    }
}

inline FolderSnapshot TakeSnapshot(const std::filesystem::path& root, const std::set<std::string>& unread = {}) {
    FolderSnapshot snapshot;
    AddToSnapshot(root, root, snapshot, unread);
    return snapshot;
}

}  // namespace ks6test
