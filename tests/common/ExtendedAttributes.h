// A file's extended attributes and access ACL as the system keeps them, set and read by their raw values
// (no ACL library), for tests that hold a file saved to what it had before.
#pragma once

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace ks6test {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The value of the attribute of what stands at the path itself (a symbolic link not followed); none
// where it has none.
inline std::optional<std::string> AttributeOf(const std::filesystem::path& path, const char* name) {
    const ssize_t size = ::lgetxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(std::size_t(size), '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(std::size_t(got));
    return value;
}

inline bool SetAttribute(const std::filesystem::path& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// An access ACL in the system's form: the owner's, the named account's (rw-), the owning group's, the
// mask's and others' permissions (each 0 to 7). The file's mode then shows the mask as the group's bits.
inline std::string AccessAclFor(unsigned owner, std::uint32_t named, unsigned group, unsigned mask, unsigned others) {
    std::string value;
    const auto put = [&value](std::uint32_t number, unsigned bytes) {
        for (unsigned i = 0; i < bytes; ++i) value += char((number >> (8 * i)) & 0xFF);
    };
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    put(2, 4);  // the version
    const struct {
        unsigned tag, permissions;
        std::uint32_t id;
    } entries[] = {
        {0x01, owner, kNone}, {0x02, 6, named}, {0x04, group, kNone}, {0x10, mask, kNone}, {0x20, others, kNone}};
    for (const auto& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return value;
}

// Whether the file system of the folder keeps access ACLs and user attributes: both tried on a file
// made there for the look.
inline bool KeepsAclsAndAttributes(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".attribute-probe";
    if (std::FILE* made = std::fopen(probe.c_str(), "w")) std::fclose(made);
    const bool kept =
        SetAttribute(probe, kAccessAcl, AccessAclFor(6, 4321, 4, 6, 4)) && SetAttribute(probe, "user.probe", "1");
    std::filesystem::remove(probe);
    return kept;
}

// The number of names the file has.
inline unsigned LinksOf(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_nlink) : 0;
}

}  // namespace ks6test
