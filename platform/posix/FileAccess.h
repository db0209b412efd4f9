// What keeps this account from using a file or folder that it must read or write: the file system it
// lies on mounted read-only, or its permissions, with its owner. Looked at, never changed.
#pragma once

#include <string>

namespace Posix {

// Of the access wanted ("r", "w", "x", in chmod's order), what this account's permissions let it not do
// (the effective ids, faccessat: not a file marked immutable, which no permission mends), and what the
// owner's own permission bits grant not; and whose it is.
struct CAccessLack {
    std::string lacked;
    std::string ownerLacks;
    unsigned owner = 0;
    bool own = false;  // the owner is this process's effective user
};

// False where nothing can be looked at under the path (symbolic links followed).
bool AccessLack(const std::string& path, const std::string& wanted, CAccessLack& lack);

// Whether the file system that holds the path is mounted read-only (statvfs, ST_RDONLY).
bool OnReadOnlyFileSystem(const std::string& path);

}  // namespace Posix
