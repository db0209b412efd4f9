#include "platform/win32/Account.h"

#include <cerrno>
#include <cstddef>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace {

// The buffer of the look-up where the system suggests none, and the most it grows to while the
// entry does not fit (ERANGE).
constexpr std::size_t kFirstEntryBuffer = 4096;
constexpr std::size_t kLargestEntryBuffer = std::size_t(1) << 20;

}  // namespace

bool Win32::ProcessAccount(CAccount& account) {
    const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? std::size_t(suggested) : kFirstEntryBuffer);
    passwd entry{};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < kLargestEntryBuffer)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found) return false;
    account.login = found->pw_name ? found->pw_name : "";
    account.home = found->pw_dir ? found->pw_dir : "";
    return true;
}
