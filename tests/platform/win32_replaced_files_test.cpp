// Files replaced whole, by the whole-file writer, a copy or a rename over them: what the file's owner
// keeps, and which files this account may not replace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/FileApi.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/OpenFolder.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// An account and group that are not the tester's.
constexpr uid_t kOther = 4321;

using ks6test::FileOwner;
using ks6test::FileOwnerOf;
using ks6test::Shown;

// The umask for the object's life.
class UmaskSet {
public:
    explicit UmaskSet(mode_t mask) : earlier_(::umask(mask)) {}
    ~UmaskSet() { ::umask(earlier_); }
    UmaskSet(const UmaskSet&) = delete;
    UmaskSet& operator=(const UmaskSet&) = delete;

private:
    mode_t earlier_;
};

class ReplacedFiles : public ::testing::Test {
protected:
    void Put(const std::string& name, const std::string& bytes, mode_t mode, uid_t uid, gid_t gid) const {
        const std::string path = dir / name;
        fs::remove(path);
        std::ofstream(path, std::ios::binary) << bytes;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        if (uid != ::geteuid() || gid != ::getegid()) {
            ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0);
        }
    }
    UnicodeString Win(const std::string& name) const { return Win32::WindowsPath(dir / name); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Each way a file is replaced whole: by the bytes "new" from a file of the same folder.
    struct Writer {
        const char* label;
        std::function<DWORD()> replace;
    };
    std::vector<Writer> Writers() {
        const std::string target = dir / "target", source = dir / "source";
        const auto win32 = [](BOOL done) { return done ? DWORD(ERROR_SUCCESS) : GetLastError(); };
        return {
            {"the whole-file writer", [=] { return Win32::StoreFileNative(target, "new"); }},
            {"a copy", [=] { return Win32::CopyFileNative(source, target, false); }},
            {"CopyFileW", [=, this] { return win32(CopyFileW(Win("source").c_str(), Win("target").c_str(), FALSE)); }},
            {"MoveFileExW",
             [=, this] {
                 return win32(MoveFileExW(Win("source").c_str(), Win("target").c_str(), MOVEFILE_REPLACE_EXISTING));
             }},
            {"a rename in a folder held open",
             [this, win32] {
                 Win32::COpenFolder folder;
                 return folder.Open(Win32::WindowsPath(dir.Native())) ? win32(folder.MoveFile(u"source", u"target"))
                                                                      : GetLastError();
             }},
        };
    }
    // The source of a copy or a rename, as a writer of this account makes it new.
    void PutSource() const { Put("source", "new", 0644, ::geteuid(), ::getegid()); }

    ks6test::TempFolder dir{"ks6-replaced-"};
};

// The owner, the group and the mode of a file replaced stay exactly as they were, whatever the umask
// takes from a new file (0664 and 0666 under 022, 0644 under 077), and as root over an account's file.
TEST_F(ReplacedFiles, AFileReplacedKeepsItsOwnerGroupAndModeWhateverTheUmask) {
    const bool root = ::geteuid() == 0;
    for (const mode_t mask : {mode_t(022), mode_t(077)})
        for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0644), mode_t(0664), mode_t(0666)})
            for (const bool others : {false, true}) {
                if (others && !root) continue;  // only root gives a file to another account
                for (const Writer& writer : Writers()) {
                    const FileOwner before{others ? kOther : ::geteuid(), others ? kOther : ::getegid(), mode};
                    char label[16];
                    std::snprintf(label, sizeof label, "umask %03o", unsigned(mask));
                    SCOPED_TRACE(std::string(writer.label) + ", " + label + ", " + Shown(before));
                    Put("target", "old", before.mode, before.uid, before.gid);
                    PutSource();
                    const UmaskSet umask(mask);
                    ASSERT_EQ(writer.replace(), DWORD(ERROR_SUCCESS));
                    EXPECT_EQ(ks6test::FileBytes(dir / "target"), "new");
                    const FileOwner after = FileOwnerOf(dir / "target");
                    EXPECT_EQ(after, before) << Shown(after);
                }
            }
}

// A file this account may not write is never replaced, whatever keeps it from the account: the
// read-only attribute (its owner's write bit off, for root too), or its owner, group and mode as the
// system judges them. A file the account may write through its group, whose owner it cannot give a
// new file, is not replaced either: the writer tells that the owner cannot be kept; so does the copy of
// the add-in's files, which replaces a read-only file of the account's own. The file stays byte for
// byte with its owner and mode, and nothing is left beside it.
TEST_F(ReplacedFiles, AFileThisAccountMayNotWriteOrWhoseOwnerItCannotKeepStaysAsItIs) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* label;
        FileOwner owner;
        DWORD refused, copyRefused;
        bool rootOnly;
    } cases[] = {
        {"read-only, the account's own", {::geteuid(), ::getegid(), 0444}, ERROR_ACCESS_DENIED, ERROR_SUCCESS, false},
        {"another account's, 644", {kOther, kOther, 0644}, ERROR_ACCESS_DENIED, ERROR_OWNER_NOT_KEPT, true},
        {"another account's, 664 in another group",
         {kOther, kOther, 0664},
         ERROR_ACCESS_DENIED,
         ERROR_OWNER_NOT_KEPT,
         true},
        {"another account's, 664 in the account's group",
         {kOther, ::getegid(), 0664},
         ERROR_OWNER_NOT_KEPT,
         ERROR_OWNER_NOT_KEPT,
         true},
        {"the account's own in a group it is not in",
         {::geteuid(), kOther, 0664},
         ERROR_OWNER_NOT_KEPT,
         ERROR_OWNER_NOT_KEPT,
         true},
    };
    for (const auto& c : cases) {
        if (c.rootOnly && !root) continue;  // only root gives a file to another account
        for (const Writer& writer : Writers()) {
            const DWORD refused = std::string(writer.label) == "a copy" ? c.copyRefused : c.refused;
            if (refused == ERROR_SUCCESS) continue;
            SCOPED_TRACE(std::string(writer.label) + ", " + c.label);
            Put("target", "old", c.owner.mode, c.owner.uid, c.owner.gid);
            PutSource();
            DWORD code = ERROR_SUCCESS;
            {
                // Root as an account that may not give a file away.
                const ks6test::CPermissionsHold hold(true);
                if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
                code = writer.replace();
            }
            EXPECT_EQ(code, refused);
            EXPECT_EQ(ks6test::FileBytes(dir / "target"), "old");
            EXPECT_EQ(FileOwnerOf(dir / "target"), c.owner);
            EXPECT_EQ(Names(), (std::vector<std::string>{"source", "target"}));
        }
    }
}

}  // namespace
