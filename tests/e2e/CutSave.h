// A save in place of a file below a data folder, by the product's writer (Win32::CopyFileNative, the aside
// folder UserData/Temp set as a start sets it) in a child of the test that runs as the owner: cut off
// midway as a kill does, or left to end.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/LastError.h"
#include "tests/common/HangLimit.h"
#include "tests/common/PermissionsHold.h"

namespace ks6test {

// Saves source's bytes into the file as owner; with cut, the child is killed as it is about to write the
// file a second time, the file half new. With cut, whether the writer got there; else whether the save
// ended ERROR_SUCCESS.
inline bool SaveAs(const std::filesystem::path& home, const std::filesystem::path& source,
                   const std::filesystem::path& file, uid_t owner, bool cut) {
    int started[2];
    if (::pipe(started) != 0) return false;
    const pid_t writer = ::fork();
    if (writer < 0) return false;
    if (writer == 0) {
        ::close(started[0]);
        if (owner != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setresgid(owner, owner, owner) != 0 ||
                                     ::setresuid(owner, owner, owner) != 0))
            ::_exit(2);
        // Root too is refused a new name in a folder of mode 555, as any account is.
        const CPermissionsHold hold;
        const int held = ::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        Win32::SetAsideFolder(held, "UserData/Temp", (home / "UserData/Temp").string());
        int writes = 0;
        if (cut)
            Win32::SetFileOperationObserver([&](Win32::FileOperation operation, const std::string& path) {
                if (operation != Win32::FileOperation::Write || path != file.string() || ++writes < 2) return;
                if (::write(started[1], "w", 1) != 1) ::_exit(1);
                for (;;) ::pause();
            });
        const DWORD code = Win32::CopyFileNative(source.string(), file.string(), false);
        ::_exit(code == ERROR_SUCCESS ? 0 : 1);
    }
    ::close(started[1]);
    char byte = 0;
    const bool reached = cut && ::read(started[0], &byte, 1) == 1;
    ::close(started[0]);
    if (cut) ::kill(writer, SIGKILL);
    int status = 0;
    const bool waited = WaitForChild(writer, status);
    return cut ? waited && reached : waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The save cut off midway: false where the writer never got there.
inline bool CutASave(const std::filesystem::path& home, const std::filesystem::path& source,
                     const std::filesystem::path& file, uid_t owner) {
    return SaveAs(home, source, file, owner, true);
}

}  // namespace ks6test
