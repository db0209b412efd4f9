// A data folder that root had a hand in, as a user moving in from an old machine leaves it ("sudo cp
// -r", then "sudo chown me" of the folder alone, or "sudo chown -R me" without the group), and one shared
// with a colleague of the same group: one start names all that is not the account's with one command
// that mends it all, owner and group, and never takes the colleague's files; once that command has run,
// the next start works. A run as root tells which data folder it uses.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/TempFolder.h"
#include "tests/e2e/AsUser.h"

namespace {

namespace fs = std::filesystem;
using ks6test::kHangLimit;

const std::string kBin = KS6_BINARY_DIR;
// The account that moves in, and the colleague and the group they share.
constexpr uid_t kAccount = 1000;
constexpr uid_t kColleague = 4242;
constexpr gid_t kTeam = 4343;

// The account as chown names it with its login group: "me:", or "4242:4242" without an entry.
std::string OwnerAndLoginGroup(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry && entry->pw_name ? std::string(entry->pw_name) + ":"
                                   : std::to_string(uid) + ":" + std::to_string(uid);
}

void WriteFile(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

gid_t LoginGroup(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_gid : gid_t(uid);
}

// qmhost under the locale, as the prefix runs it (nothing: this process's account), from the programs in bin.
Posix::ProcessResult QmHost(const std::vector<std::string>& prefix, const std::string& bin, const fs::path& home,
                            const std::vector<std::string>& command = {}, const std::string& answers = "",
                            const std::string& locale = "LC_ALL=C") {
    std::vector<std::string> arguments = prefix;
    arguments.insert(arguments.end(), {"/usr/bin/env", locale, bin + "/qmhost", "--home", home.string()});
    arguments.insert(arguments.end(), command.begin(), command.end());
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    return Posix::RunProcess(program, arguments, answers, kHangLimit);
}

// Runs a command a line advises, as the prefix runs it (root: "sudo" is no part of it then).
Posix::ProcessResult Advised(const std::vector<std::string>& prefix, std::string command) {
    if (command.starts_with("sudo ")) command.erase(0, 5);
    std::vector<std::string> arguments = prefix;
    arguments.insert(arguments.end(), {"/bin/sh", "-c", command});
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    return Posix::RunProcess(program, arguments, "", kHangLimit);
}

// The command in the line between the words before it and the quotation mark after it.
std::string CommandIn(const std::string& line, const std::string& before) {
    const std::size_t at = line.find(before);
    if (at == std::string::npos) return {};
    const std::size_t from = at + before.size();
    return line.substr(from, line.find('"', from) - from);
}

// Every folder and file below the folder (and the folder itself), no link followed, by what it is.
struct COwners {
    std::size_t folders = 0, files = 0;
};
template <class Take>
COwners Count(const fs::path& folder, Take take) {
    COwners count;
    const auto look = [&](const fs::path& path) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || !take(st)) return;
        ++(S_ISDIR(st.st_mode) ? count.folders : count.files);
    };
    look(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) look(entry.path());
    return count;
}

// Gives every folder and file below the folder (the folder itself too) the owner and group, no link followed.
void OwnAll(const fs::path& folder, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(folder.c_str(), uid, gid), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    }
}

// "3 folders and 12 files".
std::string Counted(const COwners& count) {
    std::string said;
    if (count.folders > 0) said = std::to_string(count.folders) + (count.folders == 1 ? " folder" : " folders");
    if (count.files > 0)
        said += (said.empty() ? "" : " and ") + std::to_string(count.files) + (count.files == 1 ? " file" : " files");
    return said;
}

// A data folder that root made and gave to the account, every file and folder in it left root's (as
// "sudo cp -r" from an old machine and "sudo chown me" of the folder leave it): the account's start
// names them all in one line with one command that gives them all to it, owner and group, and ends, as
// it cannot use its log, its database or its settings; once the command has run, the next start works,
// and the options save.
TEST(MovedIn, RootsFilesInTheAccountsDataFolderAreNamedTogetherWithOneCommand) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can leave root's files in another account's data folder";
    const ks6test::OtherAccount account(kAccount);
    if (!account.Possible()) GTEST_SKIP() << ks6test::OtherAccount::Impossible();
    ks6test::TempFolder scratch("qmhost-moved-in-");
    fs::permissions(scratch.Path(), fs::perms(0755));
    const fs::path home = scratch.Path() / "home";
    ASSERT_EQ(QmHost({}, kBin, home, {"--unattended"}).exitCode, 0);
    ASSERT_EQ(::chown(home.c_str(), kAccount, kAccount), 0);
    const COwners roots = Count(home, [](const struct stat& st) { return st.st_uid == 0; });

    const Posix::ProcessResult refused = QmHost(account.Prefix(), account.Bin(), home, {"--unattended"});
    EXPECT_EQ(refused.exitCode, 1) << refused.errors;
    const std::string command = "sudo chown -R " + OwnerAndLoginGroup(kAccount) + " " + home.string();
    const std::string& line = refused.errors;
    EXPECT_TRUE(line.starts_with("qmhost: in the data folder " + home.string() + ", " + Counted(roots) +
                                 " belong to the account root, not to this account (" + home.string() + "/"))
        << line;
    EXPECT_NE(line.find(" more). Among them is the "), std::string::npos) << line;
    EXPECT_NE(line.find(", which qmhost needs and this account may not use, so qmhost stopped."), std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(" Give them all to this account and its group with \"" + command +
                               "\", then start qmhost again.\n"))
        << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one line names them all: " << line;
    EXPECT_EQ(Count(home, [](const struct stat& st) { return st.st_uid == 0; }).files, roots.files)
        << "the refused start changed nothing";
    // In German, the same in one line.
    const Posix::ProcessResult german =
        QmHost(account.Prefix(), account.Bin(), home, {"--unattended"}, "", "LC_ALL=de_DE.UTF-8");
    EXPECT_TRUE(german.errors.starts_with("qmhost: im Datenordner " + home.string() + " gehören " +
                                          std::to_string(roots.folders) + " Ordner und " + std::to_string(roots.files) +
                                          " Dateien dem Konto root statt diesem Konto ("))
        << german.errors;
    EXPECT_TRUE(german.errors.ends_with(" Übergeben Sie sie alle mit „" + command +
                                        "“ diesem Konto und seiner Gruppe, und starten Sie qmhost dann erneut.\n"))
        << german.errors;

    // The user runs the command; the next start works, and the options save.
    ASSERT_EQ(Advised({}, CommandIn(line, "with \"")).exitCode, 0);
    EXPECT_EQ(
        Count(home, [](const struct stat& st) { return st.st_uid != kAccount || st.st_gid != LoginGroup(kAccount); })
            .files,
        0u);
    const Posix::ProcessResult started = QmHost(account.Prefix(), account.Bin(), home, {"--unattended"});
    EXPECT_EQ(started.exitCode, 0) << started.errors;
    EXPECT_EQ(started.errors, "");
    const Posix::ProcessResult options =
        QmHost(account.Prefix(), account.Bin(), home, {"click", "205"}, "\n4 1\nk F10\n6 4\n\n\n");
    EXPECT_EQ(options.exitCode, 0) << options.output << options.errors;
    EXPECT_EQ(options.errors, "");
}

// The account's own files and folders left in the group root (as "sudo chown -R me" after "sudo cp -r"
// leaves them): the start names them in one line with the one command that gives them the account's
// group, which needs no sudo, and goes on, as nothing of them keeps the account out; once the account
// has run it, the next start names nothing.
TEST(MovedIn, TheAccountsOwnFilesInGroupRootAreNamedWithTheCommandThatRegroupsThem) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give the account's files the group root";
    const ks6test::OtherAccount account(kAccount);
    if (!account.Possible()) GTEST_SKIP() << ks6test::OtherAccount::Impossible();
    ks6test::TempFolder scratch("qmhost-moved-in-");
    fs::permissions(scratch.Path(), fs::perms(0755));
    const fs::path home = scratch.Path() / "home";
    ASSERT_EQ(QmHost({}, kBin, home, {"--unattended"}).exitCode, 0);
    OwnAll(home, kAccount, 0);
    const COwners regrouped = Count(home, [](const struct stat& st) { return st.st_gid == 0; });

    const Posix::ProcessResult named = QmHost(account.Prefix(), account.Bin(), home, {"--unattended"});
    EXPECT_EQ(named.exitCode, 0) << named.errors;
    const std::string command = "chown -R " + OwnerAndLoginGroup(kAccount) + " " + home.string();
    EXPECT_TRUE(named.errors.starts_with("qmhost: in the data folder " + home.string() + ", " + Counted(regrouped) +
                                         " belong to this account but to the group root, which this account is not "
                                         "in (" +
                                         home.string()))
        << named.errors;
    EXPECT_TRUE(
        named.errors.ends_with(" more). Give them all to this account and its group with \"" + command + "\".\n"))
        << named.errors;

    // German puts the verb second: "im Datenordner D gehören 3 Ordner und 9 Dateien zwar diesem Konto, aber …".
    const Posix::ProcessResult german =
        QmHost(account.Prefix(), account.Bin(), home, {"--unattended"}, "", "LC_ALL=de_DE.UTF-8");
    const std::string counted =
        (regrouped.folders ? std::to_string(regrouped.folders) + " Ordner" : std::string()) +
        (regrouped.folders && regrouped.files ? " und " : "") +
        (regrouped.files ? std::to_string(regrouped.files) + (regrouped.files == 1 ? " Datei" : " Dateien") : "");
    EXPECT_TRUE(german.errors.starts_with(
        "qmhost: im Datenordner " + home.string() + " gehören " + counted +
        " zwar diesem Konto, aber der Gruppe root, der dieses Konto nicht angehört (" + home.string()))
        << german.errors;

    ASSERT_EQ(Advised(account.Prefix(), CommandIn(named.errors, "with \"")).exitCode, 0);
    const Posix::ProcessResult started = QmHost(account.Prefix(), account.Bin(), home, {"--unattended"});
    EXPECT_EQ(started.exitCode, 0) << started.errors;
    EXPECT_EQ(started.errors, "");
    EXPECT_EQ(Count(home, [](const struct stat& st) { return st.st_gid != LoginGroup(kAccount); }).files, 0u);
}

// A data folder shared with a colleague of the same group (the group's, setgid, the colleague's files
// there writable by the group) and a file that root left in it: the start names root's file alone, goes
// on, and its command lets the group use root's things, taking nothing of anybody's. A
// colleague's file the group may not write (the settings) is told with what its owner can do: give the
// group write, not have it taken over.
TEST(MovedIn, InAFolderSharedWithAColleagueTheAdviceTakesNothingOfTheColleagues) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a colleague's files";
    const ks6test::OtherAccount account(kAccount);
    if (!account.Possible()) GTEST_SKIP() << ks6test::OtherAccount::Impossible();
    std::vector<std::string> shared = account.Prefix();
    for (std::string& word : shared)
        if (word == "--clear-groups") word = "--groups=" + std::to_string(kTeam);
    ks6test::TempFolder scratch("qmhost-shared-");
    fs::permissions(scratch.Path(), fs::perms(0755));
    const fs::path home = scratch.Path() / "home";
    ASSERT_EQ(QmHost({}, kBin, home, {"--unattended"}).exitCode, 0);
    OwnAll(home, kAccount, kTeam);
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_directory()) {
            ASSERT_EQ(::chmod(entry.path().c_str(), 02775), 0);
        }
    ASSERT_EQ(::chmod(home.c_str(), 02775), 0);
    const fs::path reports = home / "UserData/Berichte", colleagues = reports / "anlage-7.txt",
                   roots = reports / "alt.txt", settings = home / "UserData/Ini/ks6addin.ini";
    fs::create_directory(reports);
    ASSERT_EQ(::chown(reports.c_str(), kColleague, kTeam), 0);
    ASSERT_EQ(::chmod(reports.c_str(), 02775), 0);
    WriteFile(colleagues, "gemessen");
    ASSERT_EQ(::chown(colleagues.c_str(), kColleague, kTeam), 0);
    ASSERT_EQ(::chmod(colleagues.c_str(), 0664), 0);
    WriteFile(roots, "vom alten Rechner");
    ASSERT_EQ(::chmod(roots.c_str(), 0644), 0);
    ASSERT_EQ(::chown(settings.c_str(), kColleague, kTeam), 0);
    ASSERT_EQ(::chmod(settings.c_str(), 0644), 0);

    const Posix::ProcessResult started = QmHost(shared, account.Bin(), home, {"--unattended"});
    EXPECT_EQ(started.exitCode, 0) << started.errors;
    // Root's things keep their owner and get the group's rights: nothing is taken from anybody.
    const std::string team = std::to_string(kTeam);
    const std::string command =
        "sudo find " + home.string() + " -user root ! -type l -exec chgrp " + team + " {} + -exec chmod g+rwX {} +";
    EXPECT_EQ(started.errors, "qmhost: in the data folder " + home.string() +
                                  ", 1 file belongs to the account root, not to this account (" + roots.string() +
                                  "). Let the group " + team + " use it with \"" + command + "\".\n");
    // The options' OK over the colleague's settings: what the colleague can give the group.
    const Posix::ProcessResult options =
        QmHost(shared, account.Bin(), home, {"click", "205"}, "\n4 1\nk F10\n6 4\n\n\n", "LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(options.exitCode, 1) << options.output << options.errors;
    const std::string colleague = std::to_string(kColleague);
    EXPECT_NE(options.errors.find("Die Datei gehört dem Konto " + colleague + ", das mit diesem Konto die Gruppe " +
                                  std::to_string(kTeam) + " teilt: " + colleague + " kann der Gruppe mit „chmod g+w " +
                                  settings.string() + "“ das Schreiben erlauben."),
              std::string::npos)
        << options.errors;

    ASSERT_EQ(Advised({}, command).exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(colleagues.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kColleague) << "the colleague's file stays the colleague's";
    ASSERT_EQ(::lstat(roots.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's file stays root's, for the group to use";
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    const Posix::ProcessResult again = QmHost(shared, account.Bin(), home, {"--unattended"});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(again.errors, "");
}

// A run as root without --home names root's data folder once, on the terminal and in the log, so that a
// user who reached for sudo sees that this run's data went there and not into their own; a folder named
// with --home is named by the user already.
TEST(MovedIn, ARunAsRootNamesRootsDataFolderOnce) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root runs as root";
    ks6test::TempFolder scratch("qmhost-root-home-");
    const fs::path home = scratch.Path() / ".local/share/qmhost";
    const std::string line = "qmhost: as root, qmhost uses the data folder " + home.string() +
                             ", which is root's: what this run stores goes there, not into another account's data "
                             "folder.\n";
    const Posix::ProcessResult run = Posix::RunProcess("/usr/bin/env",
                                                       {"-u", "XDG_DATA_HOME", "HOME=" + scratch.Native(), "LC_ALL=C",
                                                        kBin + "/qmhost", "--unattended", "click", "200"},
                                                       "", kHangLimit);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, line);
    const std::string log = ks6test::FileBytes(home / "Log/qmhost.log");
    EXPECT_EQ(log.find(line.substr(8)), log.rfind(line.substr(8))) << log;
    EXPECT_NE(log.find(line.substr(8)), std::string::npos) << log;
    const Posix::ProcessResult named =
        Posix::RunProcess(kBin + "/qmhost", {"--home", home.string(), "--unattended"}, "", kHangLimit);
    EXPECT_EQ(named.errors, "");
}

}  // namespace
