#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/DeviceAccess.h"
#include "platform/posix/FileLocks.h"
#include "platform/posix/PseudoTerminal.h"
#include "tests/common/TempFolder.h"
#include "tests/common/HangLimit.h"
#include "tests/common/HeldLock.h"

namespace {

namespace fs = std::filesystem;

// What stands under a port's name, a link followed, and why it cannot be looked at; only a serial
// line is a port, and only a character device is asked whether it may be opened: this account may
// open its own pseudo-terminal and /dev/null. Owner and group are looked up only for a device that
// may not be opened.
TEST(DeviceAccess, TellsWhatIsThereAndWhetherADeviceMayBeOpened) {
    ks6test::TempFolder dir("ks6-device-access-");
    Posix::PseudoTerminal line;
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "file") << "no device";
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink(dir / "missing", dir / "link-to-nothing");
    fs::create_symlink("/dev/null", dir / "link-to-null");
    fs::create_symlink(dir / "loop", dir / "loop");
    line.LinkTo(dir / "link-to-line");
    const bool driversListed = std::ifstream("/proc/tty/drivers").peek() != EOF;
    const struct {
        std::string path;
        fs::file_type type;
        int error;
        bool port;
    } cases[] = {
        {dir / "missing", fs::file_type::not_found, ENOENT, false},
        {dir / "file/under-a-file", fs::file_type::not_found, ENOTDIR, false},
        {dir / "link-to-nothing", fs::file_type::not_found, ENOENT, false},
        {dir / "loop", fs::file_type::none, ELOOP, false},
        {dir / "folder", fs::file_type::directory, 0, false},
        {dir / "file", fs::file_type::regular, 0, false},
        {dir / "fifo", fs::file_type::fifo, 0, false},
        {"/dev/null", fs::file_type::character, 0, !driversListed},
        {dir / "link-to-null", fs::file_type::character, 0, !driversListed},
        {line.DevicePath(), fs::file_type::character, 0, true},
        {dir / "link-to-line", fs::file_type::character, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Posix::CDeviceAccess access = Posix::DeviceAccess(c.path);
        EXPECT_EQ(access.type, c.type);
        EXPECT_EQ(access.error.value(), c.error) << access.error.message();
        EXPECT_EQ(access.port, c.port);
        EXPECT_FALSE(access.denied) << access.denied.message();
        EXPECT_EQ(access.owner, "");
        EXPECT_EQ(access.group, "");
    }
}

// The check as an account outside the device's group: root, which may open everything, runs it in
// a child that has given up its user, its group and its other groups (nobody's numbers).
std::string AsNobody(const std::string& path) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(90);
        const Posix::CDeviceAccess access = Posix::DeviceAccess(path);
        const std::string told = std::to_string(int(access.type)) + " " + std::to_string(access.denied.value()) + " " +
                                 access.owner + ":" + access.group + (access.ownedHere ? " own" : "");
        ::_exit(::write(pipe[1], told.data(), told.size()) == ssize_t(told.size()) ? 0 : 91);
    }
    ::close(pipe[1]);
    // What it tells fits the pipe: it has ended before its words are read.
    int status = 0;
    const bool ended = ks6test::WaitForChild(child, status);
    std::string told;
    char buffer[256];
    for (ssize_t n; ended && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, std::size_t(n));
    ::close(pipe[0]);
    if (!ended) return "the child ran past the hang limit, or it cannot be waited for";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? told : "child status " + std::to_string(status);
}

// A device whose owner and group are not this account's, without read and write for others, may
// not be opened; its owner and group are told by name. One open to all may be.
TEST(DeviceAccess, ADeviceOfAnotherOwnerAndGroupMayNotBeOpened) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a device to another owner and run as another account";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout) GTEST_SKIP() << "no group dialout here";
    Posix::PseudoTerminal shared, own;
    ASSERT_EQ(::chown(shared.DevicePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(shared.DevicePath().c_str(), 0660), 0);
    ASSERT_EQ(::chown(own.DevicePath().c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(own.DevicePath().c_str(), 0620), 0);
    const std::string character = std::to_string(int(fs::file_type::character));
    EXPECT_EQ(AsNobody(shared.DevicePath()), character + " " + std::to_string(EACCES) + " root:dialout");
    EXPECT_EQ(AsNobody(own.DevicePath()), character + " " + std::to_string(EACCES) + " root:root");
    EXPECT_EQ(AsNobody("/dev/null"), character + " 0 :");
    EXPECT_FALSE(Posix::DeviceAccess(shared.DevicePath()).denied) << "root may open every device";
}

// A device of this account's own whose permissions it took away may not be opened, even by its
// owner: that it is the owner is told. As root, nobody's pseudo-terminal checked as nobody.
TEST(DeviceAccess, ADeviceOfTheAccountsOwnWithoutPermissionsMayNotBeOpened) {
    Posix::PseudoTerminal own;
    ASSERT_EQ(::chmod(own.DevicePath().c_str(), 0), 0);
    const std::string character = std::to_string(int(fs::file_type::character));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(own.DevicePath().c_str(), 65534, 65534), 0);
        const passwd* nobody = ::getpwuid(65534);
        const group* nogroup = ::getgrgid(65534);
        const std::string owner = nobody ? nobody->pw_name : "65534";
        const std::string group = nogroup ? nogroup->gr_name : "65534";
        EXPECT_EQ(AsNobody(own.DevicePath()),
                  character + " " + std::to_string(EACCES) + " " + owner + ":" + group + " own");
        return;
    }
    const Posix::CDeviceAccess access = Posix::DeviceAccess(own.DevicePath());
    EXPECT_EQ(access.type, fs::file_type::character);
    EXPECT_EQ(access.denied.value(), EACCES);
    EXPECT_TRUE(access.ownedHere);
    const passwd* me = ::getpwuid(::geteuid());
    EXPECT_EQ(access.owner, me ? me->pw_name : std::to_string(::geteuid()));
    EXPECT_EQ(access.permissions, fs::perms::none);
}

// A device is held where another process has a flock on it, the serial port's own lock, found by
// the device file (a link followed): the process number and the program name of the process that
// holds it now are told, never those of one that took it and has ended. A lock of this process,
// another process's POSIX lock and another device's flock hold nothing.
TEST(DeviceAccess, TellsAnotherProcesssLockOnTheDevice) {
    if (!std::ifstream("/proc/locks").is_open()) GTEST_SKIP() << "no /proc/locks here";
    ks6test::TempFolder dir("ks6-device-held-");
    Posix::PseudoTerminal held, left, posix, own, free;
    const ks6test::LockHolder flocker(held.DevicePath(), ks6test::LockHolder::Kind::Flock, "ks6-flocker");
    const ks6test::LockHolder keeper(left.DevicePath(), ks6test::LockHolder::Kind::FlockLeftToAChild, "ks6-keeper");
    const ks6test::LockHolder fcntler(posix.DevicePath(), ks6test::LockHolder::Kind::Posix, "ks6-posix");
    const int ours = ::open(own.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(ours, 0);
    ASSERT_EQ(::flock(ours, LOCK_EX | LOCK_NB), 0);
    held.LinkTo(dir / "link-to-held");
    const struct {
        std::string path;
        bool held;
        int holder;
        std::string name;
    } cases[] = {
        {held.DevicePath(), true, flocker.Pid(), "ks6-flocker"},
        {dir / "link-to-held", true, flocker.Pid(), "ks6-flocker"},
        {left.DevicePath(), true, keeper.Pid(), "ks6-keeper"},
        {posix.DevicePath(), false, 0, ""},
        {own.DevicePath(), false, 0, ""},
        {free.DevicePath(), false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Posix::CDeviceAccess access = Posix::DeviceAccess(c.path);
        EXPECT_EQ(access.type, fs::file_type::character);
        EXPECT_EQ(access.held, c.held);
        EXPECT_EQ(access.holder, c.holder);
        EXPECT_EQ(access.holderName, c.name);
    }
    ::close(ours);
}

// Which live processes hold a lock on a file now, for a flock and a POSIX lock alike: those whose
// opens of the file hold it, never a taker that has ended and left its flock to a child, and never
// this process, whose own lock is listed as none.
TEST(FileLocks, NamesTheLiveProcessesThatHoldALockNow) {
    if (!std::ifstream("/proc/locks").is_open()) GTEST_SKIP() << "no /proc/locks here";
    ks6test::TempFolder dir("ks6-file-locks-");
    for (const char* name : {"left", "posix", "own", "free"}) std::ofstream(dir / name) << name;
    const ks6test::LockHolder keeper(dir / "left", ks6test::LockHolder::Kind::FlockLeftToAChild, "ks6-keeper");
    const ks6test::LockHolder fcntler(dir / "posix", ks6test::LockHolder::Kind::Posix, "ks6-posix");
    const int ours = ::open((dir / "own").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(ours, 0);
    ASSERT_EQ(::flock(ours, LOCK_EX | LOCK_NB), 0);
    ASSERT_NE(keeper.Pid(), keeper.Taker());
    const auto holder = [](int pid, const char* name, Posix::ELockKind kind) {
        return std::to_string(pid) + " " + name + (kind == Posix::ELockKind::Flock ? " flock" : " fcntl");
    };
    const struct {
        const char* name;
        bool flock, fcntl;
        std::vector<std::string> holders;
    } cases[] = {
        {"left", true, false, {holder(keeper.Pid(), "ks6-keeper", Posix::ELockKind::Flock)}},
        {"posix", false, true, {holder(fcntler.Pid(), "ks6-posix", Posix::ELockKind::Fcntl)}},
        {"own", false, false, {}},
        {"free", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Posix::CFileLocks locks = Posix::FileLocks(dir / c.name);
        EXPECT_EQ(locks.flock, c.flock);
        EXPECT_EQ(locks.fcntl, c.fcntl);
        std::vector<std::string> holders;
        for (const Posix::CLockHolder& h : locks.holders) holders.push_back(holder(h.pid, h.name.c_str(), h.kind));
        EXPECT_EQ(holders, c.holders);
    }
    ::close(ours);
}

}  // namespace
