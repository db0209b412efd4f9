/*
 * Answers questions about accounts and groups from the system's password and group databases, and
 * from the groups the running process holds. The database readers go through LookUp, which fills
 * an entry and a buffer owned by its caller; the entry's strings lie in that buffer, so results
 * are copied out before the caller returns. InGroup alone asks the kernel about this process,
 * while ListedIn asks the databases through GroupsOf, so the two can differ. A failed look-up is
 * reported like a missing entry.
 */
#include "platform/win32/Account.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// The buffer of a look-up where the system suggests none, and the most it grows to while the entry
// does not fit (ERANGE).
constexpr std::size_t kFirstEntryBuffer = 4096;
constexpr std::size_t kLargestEntryBuffer = std::size_t(1) << 20;
// The most groups a user's list is read for (NGROUPS_MAX is 65536 on Linux).
constexpr std::size_t kMostGroups = 65536;

// An entry of an account database (getpwuid_r, getgrgid_r and the size the system suggests for
// them), read into `entry` and `buffer`; null where the database has none or cannot be read.
template <class Entry, class Id, class Lookup>
const Entry* LookUp(Id id, Lookup lookup, int suggestedSize, Entry& entry, std::vector<char>& buffer) {
    // sysconf gives -1 where the system names no size, so only a positive answer is taken.
    const long suggested = ::sysconf(suggestedSize);
    buffer.resize(suggested > 0 ? std::size_t(suggested) : kFirstEntryBuffer);
    Entry* found = nullptr;
    int error = 0;
    // The size is tested before each doubling: from 4096 bytes, eight doublings reach 1 MiB, which
    // is still tried once before ERANGE is final.
    while ((error = lookup(id, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLargestEntryBuffer)
        buffer.resize(buffer.size() * 2);
    // A missing entry is no error to these calls: they return 0 and leave `found` null.
    return error == 0 ? found : nullptr;
}

}  // namespace

bool Win32::ProcessAccount(CAccount& account) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(::getuid(), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    if (!found) return false;
    account.login = found->pw_name ? found->pw_name : "";
    account.home = found->pw_dir ? found->pw_dir : "";
    return true;
}

std::string Win32::UserName(unsigned user) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(uid_t(user), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    return found && found->pw_name ? found->pw_name : std::to_string(user);
}

std::string Win32::GroupName(unsigned group) {
    ::group entry{};
    std::vector<char> buffer;
    const ::group* found = LookUp(gid_t(group), ::getgrgid_r, _SC_GETGR_R_SIZE_MAX, entry, buffer);
    return found && found->gr_name ? found->gr_name : std::to_string(group);
}

long long Win32::GroupNumber(const std::string& name) {
    ::group entry{};
    std::vector<char> buffer;
    const ::group* found = LookUp(name.c_str(), ::getgrnam_r, _SC_GETGR_R_SIZE_MAX, entry, buffer);
    // The wider signed type keeps -1 apart from every group number.
    return found ? static_cast<long long>(found->gr_gid) : -1;
}

long long Win32::LoginGroup(unsigned user) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(uid_t(user), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    return found ? static_cast<long long>(found->pw_gid) : -1;
}

bool Win32::InGroup(unsigned group) {
    // Tested apart because getgroups need not include the effective group.
    if (::getegid() == gid_t(group)) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // A failure gives -1, so the loop does not run and the answer is false.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[std::size_t(i)] == gid_t(group)) return true;
    return false;
}

std::vector<unsigned> Win32::GroupsOf(unsigned user) {
    passwd entry{};
    std::vector<char> buffer;
    const passwd* found = LookUp(uid_t(user), ::getpwuid_r, _SC_GETPW_R_SIZE_MAX, entry, buffer);
    if (!found || !found->pw_name) return {};
    std::vector<gid_t> groups(32);
    // `count` goes in as the room and comes back as the number of groups: with 40 groups the first
    // call fails with 32, and the second has room for 40.
    for (int count = int(groups.size());;) {
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            // Cuts off the unused zeros, which would otherwise read as group 0.
            groups.resize(std::size_t(count));
            break;
        }
        // Too small: the count needed is given back (at least one more than before).
        if (std::size_t(count) <= groups.size() || groups.size() >= kMostGroups) return {};
        groups.resize(std::size_t(count));
    }
    return std::vector<unsigned>(groups.begin(), groups.end());
}

bool Win32::ListedIn(unsigned group) {
    const std::vector<unsigned> groups = GroupsOf(unsigned(::geteuid()));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

std::string Win32::MemberOf(unsigned group) {
    if (const char* sudo = std::getenv("SUDO_UID"); sudo && *sudo) {
        char* end = nullptr;
        const unsigned long user = std::strtoul(sudo, &end, 10);
        const std::vector<unsigned> groups = GroupsOf(unsigned(user));
        // The whole text must be a number, so "1000x" is passed over, as is root's 0.
        if (end && *end == '\0' && user != 0 && std::find(groups.begin(), groups.end(), group) != groups.end())
            return UserName(unsigned(user));
    }
    ::group entry{};
    std::vector<char> buffer;
    const ::group* found = LookUp(gid_t(group), ::getgrgid_r, _SC_GETGR_R_SIZE_MAX, entry, buffer);
    // `gr_mem` ends with a null pointer, so a null first element means no listed members; accounts
    // that have the group only as their login group may not appear there.
    return found && found->gr_mem && found->gr_mem[0] ? std::string(found->gr_mem[0]) : std::string();
}
