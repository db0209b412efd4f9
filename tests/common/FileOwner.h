// A file's owner, group and permission bits as the system keeps them, for tests that hold a file
// written or left alone to what it was before.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>

namespace ks6test {

struct FileOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;  // the permission bits (07777)
    bool operator==(const FileOwner&) const = default;
};

// Of what stands at the path itself, a symbolic link not followed; a failed look fails the test.
inline FileOwner FileOwnerOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// Its inode: another one where the file was replaced whole.
inline ino_t InodeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// What an in-place save records of a file in its copy's name beyond the inode, where the file system keeps
// a birth time: "b<seconds>.<nanoseconds>"; empty where it keeps none.
inline std::string BirthStamp(const std::filesystem::path& path) {
    struct statx st {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME))
        return {};
    return "b" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
}

// The names an in-place save gives the copy of the file's old bytes: beside it "<name>.~bk<inode>-<stamp>",
// in the aside folder "<name>.~ax<folder's inode>-<inode>-<stamp>".
inline std::string CopyAsideOf(const std::filesystem::path& path) {
    return path.filename().string() + ".~bk" + std::to_string(InodeOf(path)) + "-" + BirthStamp(path);
}
inline std::string AsideCopyOf(const std::filesystem::path& path) {
    return path.filename().string() + ".~ax" + std::to_string(InodeOf(path.parent_path())) + "-" +
           std::to_string(InodeOf(path)) + "-" + BirthStamp(path);
}

// "1000:1000 0644".
inline std::string Shown(const FileOwner& o) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(o.mode));
    return std::to_string(o.uid) + ":" + std::to_string(o.gid) + " " + mode;
}

inline void PrintTo(const FileOwner& o, std::ostream* out) { *out << Shown(o); }

}  // namespace ks6test
