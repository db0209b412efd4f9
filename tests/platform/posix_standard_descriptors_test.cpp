#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/StandardDescriptors.h"

namespace {

// Standard input closed (this test's own, put back at the end): opened on the null device for
// reading, the open ones left as they are; where the null device cannot be opened, the descriptor is
// named and stays closed.
TEST(StandardDescriptors, AClosedOneIsOpenedOnTheNullDeviceAndOneThatCannotBeIsNamed) {
    const int input = ::dup(STDIN_FILENO);
    ASSERT_GE(input, 0);
    struct stat errorsBefore = {}, errorsAfter = {};
    ASSERT_EQ(::fstat(STDERR_FILENO, &errorsBefore), 0);

    ::close(STDIN_FILENO);
    const int opened = Posix::OpenClosedStandardDescriptors();
    const std::string target = std::filesystem::read_symlink("/proc/self/fd/0").string();
    const int mode = ::fcntl(STDIN_FILENO, F_GETFL) & O_ACCMODE;
    ASSERT_EQ(::fstat(STDERR_FILENO, &errorsAfter), 0);

    ::close(STDIN_FILENO);
    const int failed = Posix::OpenClosedStandardDescriptors("/nonexistent/null");
    const int error = errno;
    const bool stillClosed = ::fcntl(STDIN_FILENO, F_GETFD) == -1;
    ::dup2(input, STDIN_FILENO);
    ::close(input);

    EXPECT_EQ(opened, -1);
    EXPECT_EQ(target, "/dev/null");
    EXPECT_EQ(mode, O_RDONLY);
    EXPECT_EQ(errorsAfter.st_ino, errorsBefore.st_ino);
    EXPECT_EQ(failed, STDIN_FILENO);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(stillClosed);
}

}  // namespace
