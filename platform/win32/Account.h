// The account databases: the process's account in the password database (its login name and home
// folder), and the names of user and group numbers. (platform-internal)
#pragma once

#include <string>

namespace Win32 {

struct CAccount {
    std::string login;
    std::string home;
};

// The entry of the process's real user (getpwuid_r); false when the database has none.
bool ProcessAccount(CAccount& account);

// The name of a user number in the password database, of a group number in the group database;
// the number itself where the database has none.
std::string UserName(unsigned user);
std::string GroupName(unsigned group);

}  // namespace Win32
