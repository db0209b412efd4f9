#include <gtest/gtest.h>

#include <string>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/win32/Account.h"

namespace {

// A user and a group number, from this one up, without an entry in its database.
uid_t UserWithoutEntry(uid_t from) {
    while (::getpwuid(from)) ++from;
    return from;
}
gid_t GroupWithoutEntry(gid_t from) {
    while (::getgrgid(from)) ++from;
    return from;
}

// Each number by its name in the account databases, the number itself where they have none; the
// process's account with its login and home folder.
TEST(Account, NamesANumberByItsEntryElseByTheNumber) {
    const passwd* me = ::getpwuid(::getuid());
    ASSERT_NE(me, nullptr) << "this account has no entry in the password database";
    const std::string login = me->pw_name, home = me->pw_dir;
    const group* mine = ::getgrgid(::getgid());
    const std::string myGroup = mine ? mine->gr_name : std::to_string(::getgid());

    EXPECT_EQ(Win32::UserName(0), "root");
    EXPECT_EQ(Win32::GroupName(0), "root");
    EXPECT_EQ(Win32::UserName(::getuid()), login);
    EXPECT_EQ(Win32::GroupName(::getgid()), myGroup);
    const uid_t stranger = UserWithoutEntry(54321);
    const gid_t strangers = GroupWithoutEntry(54321);
    EXPECT_EQ(Win32::UserName(stranger), std::to_string(stranger));
    EXPECT_EQ(Win32::GroupName(strangers), std::to_string(strangers));

    Win32::CAccount account;
    ASSERT_TRUE(Win32::ProcessAccount(account));
    EXPECT_EQ(account.login, login);
    EXPECT_EQ(account.home, home);
}

}  // namespace
