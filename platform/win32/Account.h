// The process's account in the password database: its login name and home folder.
// (platform-internal)
#pragma once

#include <string>

namespace Win32 {

struct CAccount {
    std::string login;
    std::string home;
};

// The entry of the process's real user (getpwuid_r); false when the database has none.
bool ProcessAccount(CAccount& account);

}  // namespace Win32
