// The account databases: the process's account in the password database (its login name and home
// folder), and the names of user and group numbers. (platform-internal)
#pragma once

#include <string>
#include <vector>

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

// The group number of a group name in the group database; -1 where it has none.
long long GroupNumber(const std::string& name);
// The login group of a user number in the password database; -1 where it has none.
long long LoginGroup(unsigned user);
// Whether this process is in the group (its effective group or one of its supplementary groups).
bool InGroup(unsigned group);
// The groups of a user number: its login group and the groups that list it in the group database
// (getgrouplist); empty where the password database has no entry for it.
std::vector<unsigned> GroupsOf(unsigned user);
// Whether the account of this process (its effective user) is listed in the group by the account databases
// (GroupsOf), whether or not its processes have the group (InGroup): one added to a group has it only in
// sessions started since.
bool ListedIn(unsigned group);
// A name of an account listed in the group, by the group database, for a command that runs as it: the
// account that ran sudo (SUDO_UID) where it is listed there, else the group's first member; empty where
// none is known.
std::string MemberOf(unsigned group);

}  // namespace Win32
