// Files replaced whole, by the whole-file writer, a copy or a rename over them: what the file's owner
// keeps, and which files this account may not replace.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/FileApi.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "platform/win32/OpenFolder.h"
#include "tests/common/ExtendedAttributes.h"
#include "tests/common/FileOperationLog.h"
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
// system judges them. The copy of the add-in's files replaces a read-only file of the account's own, and
// tells of another account's that it cannot give a new file its owner. The file stays byte for byte with
// its owner and mode, and nothing is left beside it.
TEST_F(ReplacedFiles, AFileThisAccountMayNotWriteStaysAsItIs) {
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

// Every save keeps what the file has beyond its bytes: its owner, group and mode, its access ACL (with
// its mask, which a mode alone would turn into the group's bits), its other extended attributes and its
// hard links. A file a new one could keep all that of is replaced whole; one whose owner, group or ACL a
// new file could not get (a colleague's group-writable file, the account's own in a group it is not in,
// another account's that an ACL lets the account write), or that has a second name, is written in
// place: the same file, the other name showing the new bytes. Nothing is left beside it.
TEST_F(ReplacedFiles, ASaveKeepsOwnerGroupModeAclAttributesAndLinksInPlaceWhereANewFileCouldNot) {
    if (!ks6test::KeepsAclsAndAttributes(dir.Path())) GTEST_SKIP() << "no ACLs or user attributes on this file system";
    const bool root = ::geteuid() == 0;
    const uid_t me = ::geteuid();
    const gid_t mine = ::getegid();
    const struct {
        const char* label;
        FileOwner owner;
        std::optional<uid_t> aclNamed;  // an ACL naming this account, rw-
        bool attribute;                 // a user.* attribute
        bool linked;                    // a second name
        bool asAccount;                 // root as an account that may not give a file away
        bool inPlace;
    } cases[] = {
        {"the account's own", {me, mine, 0644}, {}, false, false, false, false},
        {"with an ACL naming another account", {me, mine, 0640}, kOther, false, false, false, false},
        {"with a user attribute", {me, mine, 0644}, {}, true, false, false, false},
        {"with a second hard link", {me, mine, 0644}, {}, false, true, false, true},
        {"the account's own in a group it is not in", {me, kOther, 0664}, {}, true, false, true, true},
        {"a colleague's group-writable", {kOther, mine, 0664}, {}, true, false, true, true},
        {"another account's with an ACL that lets the account write",
         {kOther, kOther, 0640},
         me,
         true,
         true,
         true,
         true},
    };
    for (const auto& c : cases)
        for (const Writer& writer : Writers()) {
            if ((c.asAccount || c.owner.uid != me || c.owner.gid != mine) && !root) continue;
            SCOPED_TRACE(std::string(writer.label) + ", " + c.label);
            fs::remove(dir / "link");
            Put("target", "old", c.owner.mode, c.owner.uid, c.owner.gid);
            const fs::path target = dir / "target";
            if (c.aclNamed) {
                const unsigned owner = (c.owner.mode >> 6) & 7, group = (c.owner.mode >> 3) & 7;
                ASSERT_TRUE(
                    ks6test::SetAttribute(target, ks6test::kAccessAcl,
                                          ks6test::AccessAclFor(owner, *c.aclNamed, group, 6, c.owner.mode & 7)));
            }
            if (c.attribute) {
                ASSERT_TRUE(ks6test::SetAttribute(target, "user.origin", "Werkstatt"));
            }
            if (c.linked) fs::create_hard_link(target, dir / "link");
            PutSource();
            const FileOwner before = FileOwnerOf(target);
            const auto acl = ks6test::AttributeOf(target, ks6test::kAccessAcl);
            const auto attribute = ks6test::AttributeOf(target, "user.origin");
            const ino_t inode = ks6test::InodeOf(target);
            std::vector<std::string> names = Names();
            const bool moved =
                std::string(writer.label) == "MoveFileExW" || std::string(writer.label).starts_with("a rename");
            if (moved) names.erase(std::find(names.begin(), names.end(), "source"));
            DWORD code = ERROR_SUCCESS;
            {
                std::optional<ks6test::CPermissionsHold> hold;
                if (c.asAccount) hold.emplace(true);
                if (hold && !hold->Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
                const UmaskSet umask(077);
                code = writer.replace();
            }
            ASSERT_EQ(code, DWORD(ERROR_SUCCESS));
            EXPECT_EQ(ks6test::FileBytes(target), "new");
            EXPECT_EQ(FileOwnerOf(target), before);
            EXPECT_EQ(ks6test::AttributeOf(target, ks6test::kAccessAcl), acl);
            EXPECT_EQ(ks6test::AttributeOf(target, "user.origin"), attribute);
            EXPECT_EQ(ks6test::InodeOf(target) == inode, c.inPlace);
            EXPECT_EQ(ks6test::LinksOf(target), c.linked ? 2u : 1u);
            if (c.linked) {
                EXPECT_EQ(ks6test::FileBytes(dir / "link"), "new");
            }
            EXPECT_EQ(Names(), names);
        }
}

// What a file holds, told short: "old", "new" (the bytes given) or its size.
std::string Told(const std::string& held, const std::string& bytes) {
    return held == "old" ? held : held == bytes ? "new" : std::to_string(held.size()) + " bytes";
}

// A save in place keeps the old bytes aside beside the file (under a name of their own, made whole before
// the write begins) until the new ones are on the disk. A save that fails at any write, flush, rename,
// delete or folder flush either stands whole or gives its failure with the old bytes back, in both names
// of the file, and nothing beside them.
TEST_F(ReplacedFiles, AnInPlaceSaveThatFailsAnywhereGivesTheOldBytesBack) {
    const fs::path target = dir / "target";
    const std::string bytes(150000, 'n');  // three writes of a copy's buffer
    std::ofstream(dir / "source", std::ios::binary) << bytes;
    Put("target", "old", 0644, ::geteuid(), ::getegid());
    fs::create_hard_link(target, dir / "link");
    const std::string copy = ks6test::CopyAsideOf(target);
    {
        ks6test::FileOperationLog log;
        ASSERT_EQ(Win32::CopyFileNative(dir / "source", target, false), DWORD(ERROR_SUCCESS));
        const std::string folder = dir.Path().filename().string();
        EXPECT_EQ(log.Steps(), (std::vector<std::string>{"write " + copy + ".~wr", "flush " + copy + ".~wr",
                                                         "rename to " + copy, "flush folder " + folder, "write target",
                                                         "flush target", "delete " + copy, "flush folder " + folder}));
    }
    EXPECT_EQ(Told(ks6test::FileBytes(dir / "link"), bytes), "new");
    using Win32::FileOperation;
    for (const FileOperation operation : {FileOperation::Write, FileOperation::Flush, FileOperation::Rename,
                                          FileOperation::Delete, FileOperation::FlushFolder})
        for (unsigned n = 1; n <= 4; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << int(operation) << ", failure " << n);
            std::ofstream(target, std::ios::binary | std::ios::trunc) << "old";
            Win32::FailFileOperation(operation, n);
            const DWORD code = Win32::CopyFileNative(dir / "source", target, false);
            Win32::ResetFileFaults();
            EXPECT_EQ(Told(ks6test::FileBytes(target), bytes), code == ERROR_SUCCESS ? "new" : "old") << code;
            EXPECT_EQ(ks6test::LinksOf(target), 2u);
            EXPECT_EQ(Names(), (std::vector<std::string>{"link", "source", "target"}));
        }
}

// A save in place cut off at any step, as by a kill (every file operation failing from there on), leaves
// its copy aside where it had begun to write: the sweep of the folder puts the old bytes back and says
// so, and so does the next save of the file in place before it writes; a next save that replaces the
// file whole (its second name gone meanwhile) takes the copy of the file it replaced away. Either way
// the file holds whole bytes, in both names where it has two, and nothing is left beside it.
TEST_F(ReplacedFiles, AnInPlaceSaveCutOffIsPutBackByTheSweepOrTheNextSave) {
    const fs::path target = dir / "target";
    const std::string bytes(150000, 'n');
    std::ofstream(dir / "source", std::ios::binary) << bytes;
    Put("target", "old", 0640, ::geteuid(), ::getegid());
    fs::create_hard_link(target, dir / "link");
    Win32::ResetFileFaults();
    ASSERT_EQ(Win32::CopyFileNative(dir / "source", target, false), DWORD(ERROR_SUCCESS));
    const unsigned steps = Win32::AllFileOperationsCount();
    bool sawPutBack = false;
    enum { kSweep, kSaveInPlace, kSaveWhole };
    for (const int next : {kSweep, kSaveInPlace, kSaveWhole})
        for (unsigned n = 1; n <= steps; ++n) {
            SCOPED_TRACE(testing::Message() << "next " << next << ", stopped at step " << n);
            Put("target", "old", 0640, ::geteuid(), ::getegid());
            fs::remove(dir / "link");
            fs::create_hard_link(target, dir / "link");
            Win32::StopFileOperations(n);
            const DWORD code = Win32::CopyFileNative(dir / "source", target, false);
            Win32::ResetFileFaults();
            const std::string copy = ks6test::CopyAsideOf(target);
            const bool left = fs::exists(dir / copy);
            sawPutBack = sawPutBack || left;
            std::vector<std::string> told;
            if (next == kSweep) {
                ASSERT_EQ(Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native(), {}, -1, {},
                                                       [&](int, int, const std::string& file, const std::string& aside,
                                                           Win32::ECopyAside what, DWORD why) {
                                                           EXPECT_EQ(what, Win32::ECopyAside::PutBack);
                                                           EXPECT_EQ(why, DWORD(ERROR_SUCCESS));
                                                           told.push_back(file + " from " + aside);
                                                       }),
                          0);
                EXPECT_EQ(told, left ? std::vector<std::string>{"target from " + copy} : std::vector<std::string>{});
                EXPECT_EQ(Told(ks6test::FileBytes(target), bytes), code == ERROR_SUCCESS ? "new" : "old") << code;
            } else {
                if (next == kSaveWhole) fs::remove(dir / "link");
                ASSERT_EQ(Win32::StoreFileNative(target, "newer"), DWORD(ERROR_SUCCESS));
                EXPECT_EQ(ks6test::FileBytes(target), "newer");
            }
            if (next != kSaveWhole) {
                EXPECT_TRUE(ks6test::FileBytes(dir / "link") == ks6test::FileBytes(target));
            }
            EXPECT_EQ(ks6test::FileOwnerOf(target).mode, mode_t(0640));
            const std::vector<std::string> remaining = next == kSaveWhole
                                                           ? std::vector<std::string>{"source", "target"}
                                                           : std::vector<std::string>{"link", "source", "target"};
            EXPECT_EQ(Names(), remaining);
        }
    EXPECT_TRUE(sawPutBack);
}

// A read-only file whose mark a save took off (as the settings' save does) and whose save in place was cut
// off at any step where its copy stands gets its bytes and its mark back at the sweep's put-back.
TEST_F(ReplacedFiles, ACutOffSaveOfAReadOnlyFileGetsItsMarkBackWithItsBytes) {
    const fs::path target = dir / "target";
    std::ofstream(dir / "source", std::ios::binary) << std::string(150000, 'n');
    Win32::ResetFileFaults();
    Put("target", "old", 0444, ::geteuid(), ::getegid());
    fs::create_hard_link(target, dir / "link");
    ASSERT_TRUE(SetFileAttributesW(Win("target").c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_EQ(Win32::CopyFileNative(dir / "source", target, false), DWORD(ERROR_SUCCESS));
    const unsigned steps = Win32::AllFileOperationsCount();
    unsigned putBack = 0;
    for (unsigned n = 1; n <= steps; ++n) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << n);
        fs::remove(dir / "link");
        Put("target", "old", 0444, ::geteuid(), ::getegid());
        fs::create_hard_link(target, dir / "link");
        ASSERT_TRUE(SetFileAttributesW(Win("target").c_str(), FILE_ATTRIBUTE_NORMAL));
        const std::string copy = ks6test::CopyAsideOf(target);
        Win32::StopFileOperations(n);
        Win32::CopyFileNative(dir / "source", target, false);
        Win32::ResetFileFaults();
        if (!fs::exists(dir / copy)) continue;
        ++putBack;
        ASSERT_EQ(
            Win32::RemoveEndedTempsBelow(AT_FDCWD, dir.Native(), {}, -1, {},
                                         [](int, int, const std::string&, const std::string&, Win32::ECopyAside what,
                                            DWORD) { EXPECT_EQ(what, Win32::ECopyAside::PutBack); }),
            0);
        EXPECT_EQ(ks6test::FileBytes(target), "old");
        EXPECT_EQ(ks6test::FileOwnerOf(target).mode, mode_t(0444));
    }
    EXPECT_GT(putBack, 0u);
}

// A file this account may write in a folder it may not (mode 555) is saved in place, its old bytes kept in
// the aside folder under the inodes of its folder and of the file, never beside it; with no aside folder
// set, or one gone, it is refused as the folder refuses a new file. A save cut off at any step leaves its copy there:
// the sweep that reaches the file's folder puts the old bytes back and tells the copy's path; one whose folder no sweep
// reaches is named (Orphaned).
TEST_F(ReplacedFiles, AFileInAFolderThisAccountMayNotWriteIsSavedInPlaceItsCopyInTheAsideFolder) {
    const fs::path closed = dir / "closed", aside = dir / "aside", target = closed / "target";
    fs::create_directory(closed);
    fs::create_directory(aside);
    const std::string bytes(150000, 'n');
    std::ofstream(dir / "source", std::ios::binary) << bytes;
    const auto put = [&] {
        ::chmod(closed.c_str(), 0755);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << "old";
        ::chmod(target.c_str(), 0640);
        ::chmod(closed.c_str(), 0555);
    };
    const auto names = [](const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    struct Restore {
        fs::path closed;
        ~Restore() {
            ::chmod(closed.c_str(), 0755);
            Win32::SetAsideFolder(-1, {}, {});
        }
    } restore{closed};
    const ks6test::CPermissionsHold hold;
    if (!hold.Holds()) GTEST_SKIP() << "file permissions cannot be made to hold for this process";
    put();
    const ino_t inode = ks6test::InodeOf(target);
    const std::string copy = ks6test::AsideCopyOf(target);

    EXPECT_EQ(Win32::StoreFileNative(target, "new"), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ks6test::FileBytes(target), "old");
    const int held = ::open(dir.Native().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // So too where the aside folder set is gone.
    Win32::SetAsideFolder(held, "gone", dir / "gone");
    EXPECT_EQ(Win32::StoreFileNative(target, "new"), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ks6test::FileBytes(target), "old");
    Win32::SetAsideFolder(held, "aside", aside.string());
    ::close(held);
    for (const auto& [label, save] : std::vector<std::pair<const char*, std::function<DWORD()>>>{
             {"the whole-file writer", [&] { return Win32::StoreFileNative(target, bytes); }},
             {"a copy", [&] { return Win32::CopyFileNative(dir / "source", target, false); }}}) {
        SCOPED_TRACE(label);
        put();
        ASSERT_EQ(save(), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Told(ks6test::FileBytes(target), bytes), "new");
        EXPECT_EQ(ks6test::InodeOf(target), inode);
        EXPECT_EQ(ks6test::FileOwnerOf(target).mode, mode_t(0640));
        EXPECT_EQ(names(closed), std::vector<std::string>{"target"});
        EXPECT_TRUE(names(aside).empty());
    }

    Win32::ResetFileFaults();
    put();
    ASSERT_EQ(Win32::CopyFileNative(dir / "source", target, false), DWORD(ERROR_SUCCESS));
    const unsigned steps = Win32::AllFileOperationsCount();
    bool sawPutBack = false;
    for (unsigned n = 1; n <= steps; ++n) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << n);
        put();
        Win32::StopFileOperations(n);
        const DWORD code = Win32::CopyFileNative(dir / "source", target, false);
        Win32::ResetFileFaults();
        const bool left = fs::exists(aside / copy);
        sawPutBack = sawPutBack || left;
        std::vector<std::string> pending = Win32::AsideCopiesLeft(), told;
        EXPECT_EQ(pending, left ? std::vector<std::string>{copy} : std::vector<std::string>{});
        ASSERT_EQ(
            Win32::RemoveEndedTempsBelow(
                AT_FDCWD, dir.Native(), {}, -1, {},
                [&](int, int, const std::string& file, const std::string& path, Win32::ECopyAside what, DWORD why) {
                    EXPECT_EQ(what, Win32::ECopyAside::PutBack);
                    EXPECT_EQ(why, DWORD(ERROR_SUCCESS));
                    told.push_back(file + " from " + path);
                },
                &pending),
            0);
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(told, left ? std::vector<std::string>{"target from " + (aside / copy).string()}
                             : std::vector<std::string>{});
        EXPECT_EQ(Told(ks6test::FileBytes(target), bytes), code == ERROR_SUCCESS ? "new" : "old") << code;
        EXPECT_EQ(names(closed), std::vector<std::string>{"target"});
        EXPECT_TRUE(names(aside).empty());
    }
    EXPECT_TRUE(sawPutBack);

    // A copy whose folder the sweep does not reach stays, and is named.
    for (unsigned n = 1; n <= steps && !fs::exists(aside / copy); ++n) {
        put();
        Win32::StopFileOperations(n);
        Win32::CopyFileNative(dir / "source", target, false);
        Win32::ResetFileFaults();
    }
    ASSERT_TRUE(fs::exists(aside / copy));
    std::vector<std::string> told;
    Win32::TellAsideLeft(Win32::AsideCopiesLeft(), [&](int, int, const std::string& file, const std::string& path,
                                                       Win32::ECopyAside what, DWORD) {
        EXPECT_EQ(what, Win32::ECopyAside::Orphaned);
        told.push_back(file + " from " + path);
    });
    EXPECT_EQ(told, std::vector<std::string>{"target from " + (aside / copy).string()});
}

}  // namespace
