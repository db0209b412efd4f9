#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/AW_AddIn.h"
#include "framework/user/AWU_FileDataStream.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "instrument/KS6_DownloadCache.h"
#include "measurements/KS6_Texts.h"
#include "platform/vcl/FrontEnd.h"
#include "platform/vcl/Streams.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FileLock.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "tests/common/ExtendedAttributes.h"
#include "tests/common/FileOperationLog.h"
#include "tests/common/FileOwner.h"
#include "tests/common/Files.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/TempFolder.h"
#include "tests/common/AddInWords.h"

namespace {

namespace fs = std::filesystem;

class DownloadCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        AW::Testing::ResetAddInState();
        dir = folder_.Path();
        folder = Win32::WindowsPath(dir.string()) + u"\\";
        identity.Maker = u"Brannoc Instruments";
        identity.Type = u"KESTA640";
    }

    std::string Bytes(const char* suffix) const {
        return ks6test::FileBytes(dir / (std::string("KESTA_6XX-VELTRONA") + suffix));
    }
    std::vector<AnsiString> ReadBack(const UnicodeString& path) const {
        AWU::CDataFileScan scan = AWU::CFileDataStream(path, false, true).Scan();
        EXPECT_EQ(scan.Identity.Type, u"KESTA640");
        EXPECT_FALSE(scan.Blocks.empty());
        if (scan.Blocks.empty()) return {};
        EXPECT_EQ(scan.Blocks.front().ToInt(), int(scan.Blocks.size() - 1));
        return std::vector<AnsiString>(scan.Blocks.begin() + 1, scan.Blocks.end());
    }

    ks6test::TempFolder folder_{"ks6-cache-"};
    fs::path dir;
    UnicodeString folder;
    AWU::CTestDevInfo identity;
};

TEST_F(DownloadCacheTest, BothFilesHoldTheirRecordsAndNoTemporaryFileStays) {
    const std::vector<AnsiString> headers = {AnsiString(std::string("H1\0\r\n", 5)), "H2"};
    const std::vector<AnsiString> data = {"D1", AnsiString()};
    KS6::WriteDownloadCache(folder, identity, headers, data);
    EXPECT_EQ(ReadBack(KS6::GetCacheHeaderFile(folder)), headers);
    EXPECT_EQ(ReadBack(KS6::GetCacheMeasureFile(folder)), data);
    // The pair and the folder's lock file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);

    KS6::WriteDownloadCache(folder, identity, {}, {});
    const std::string tail = std::string(65, '~') + "\r\n0\r\n" + std::string(65, '-') + "\r\n";
    for (const char* suffix : {"_Header_data", "_Measure_data"}) {
        const std::string bytes = Bytes(suffix);
        EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail) << suffix;
    }
}

TEST_F(DownloadCacheTest, AFailedWriteLeavesThePreviousPair) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    const std::string header = Bytes("_Header_data"), measure = Bytes("_Measure_data");
    // The measure file's temporary name is taken by a folder, so it cannot be created.
    fs::create_directory(dir / "KESTA_6XX-VELTRONA_Measure_data.new");
    EXPECT_ANY_THROW(KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"}));
    EXPECT_EQ(Bytes("_Header_data"), header);
    EXPECT_EQ(Bytes("_Measure_data"), measure);
    EXPECT_FALSE(fs::exists(dir / "KESTA_6XX-VELTRONA_Header_data.new"));
}

// Names of files beside the pair and its lock file: what a replacement leaves while it is on its way.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != "" && entry.path().extension() != ".lock")
            names.push_back(entry.path().filename().string());
    return names;
}

KS6::CCachePair Resolve(const UnicodeString& folder) {
    const KS6::CCacheLock lock(folder);
    return KS6::ResolveDownloadCache(lock, folder);
}

// A download over the pair keeps each file's owner, group, mode, ACL and hard links, whatever the umask,
// also where root downloads over an account's pair: where a new file could not keep them (another
// account's file that the account may write, one with a second name), the new bytes are written into
// the file itself. A pair with a file this account may not write (another account's, as a run under sudo
// leaves it) is left as it is: the download's cache fails with the file and the cause, and nothing is
// left beside the pair.
TEST_F(DownloadCacheTest, ThePairKeepsItsOwnersModesAclsAndLinksAndOneThisAccountMayNotWriteStays) {
    const bool root = ::geteuid() == 0;
    const bool acls = ks6test::KeepsAclsAndAttributes(dir);
    const fs::path measure = dir / "KESTA_6XX-VELTRONA_Measure_data";
    const struct {
        const char* label;
        uid_t owner;
        mode_t mode;
        bool asAccount;  // root as an account that may not give a file away
        bool acl, linked, inPlace;
        DWORD refused;
    } cases[] = {
        {"the account's own, 664", ::geteuid(), 0664, false, false, false, false, ERROR_SUCCESS},
        {"the account's own, 600", ::geteuid(), 0600, false, false, false, false, ERROR_SUCCESS},
        {"the account's own, 444", ::geteuid(), 0444, false, false, false, false, ERROR_ACCESS_DENIED},
        {"the account's own with an ACL naming another account", ::geteuid(), 0640, false, true, false, false,
         ERROR_SUCCESS},
        {"the account's own with a second name", ::geteuid(), 0644, false, false, true, true, ERROR_SUCCESS},
        {"another account's, 644, replaced by root", 4321, 0644, false, false, false, false, ERROR_SUCCESS},
        {"another account's, 644", 4321, 0644, true, false, false, false, ERROR_ACCESS_DENIED},
        {"another account's, 666", 4321, 0666, true, false, false, true, ERROR_SUCCESS},
    };
    for (const auto& c : cases) {
        if (c.owner != ::geteuid() && !root) continue;  // only root gives a file to another account
        if (c.acl && !acls) continue;
        SCOPED_TRACE(c.label);
        KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
        ASSERT_EQ(::chmod(measure.c_str(), c.mode), 0);
        ASSERT_EQ(::chown(measure.c_str(), c.owner, c.owner == ::geteuid() ? ::getegid() : c.owner), 0);
        if (c.acl) {
            ASSERT_TRUE(ks6test::SetAttribute(measure, ks6test::kAccessAcl, ks6test::AccessAclFor(6, 4321, 4, 6, 0)));
        }
        if (c.linked) fs::create_hard_link(measure, dir / "MeasureLink");
        const ks6test::FileOwner before = ks6test::FileOwnerOf(measure);
        const auto acl = ks6test::AttributeOf(measure, ks6test::kAccessAcl);
        const ino_t inode = ks6test::InodeOf(measure);
        const std::string header = Bytes("_Header_data"), old = Bytes("_Measure_data");
        const mode_t umask = ::umask(077);
        UnicodeString told, expected;
        {
            std::optional<ks6test::CPermissionsHold> hold;
            if (c.asAccount) hold.emplace(true);
            told = KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"});
            if (c.refused != ERROR_SUCCESS)
                expected = Win32::FileErrorText(Win32::FileAction::Write, KS6::GetCacheMeasureFile(folder), c.refused);
        }
        ::umask(umask);
        EXPECT_EQ(told, expected);
        // The account's own read-only file gets the command that gives the account its write back.
        if (c.mode == 0444) {
            EXPECT_TRUE(told.ToUtf8().ends_with(" give the account its rights to it back with \"chmod u+w " +
                                                measure.string() + "\"."))
                << told.ToUtf8();
        }
        EXPECT_EQ(Bytes("_Measure_data") == old, c.refused != ERROR_SUCCESS);
        EXPECT_EQ(Bytes("_Header_data") == header, c.refused != ERROR_SUCCESS);
        EXPECT_EQ(ks6test::FileOwnerOf(measure), before);
        EXPECT_EQ(ks6test::AttributeOf(measure, ks6test::kAccessAcl), acl);
        EXPECT_EQ(ks6test::InodeOf(measure) == inode, c.inPlace || c.refused != ERROR_SUCCESS);
        if (c.linked) {
            EXPECT_EQ(ks6test::FileBytes(dir / "MeasureLink"), Bytes("_Measure_data"));
            fs::remove(dir / "MeasureLink");
        }
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>());
        fs::remove(measure);
    }
}

// Every write and rename of a replacement fails in turn: the call either raises with
// the previous pair as it was, or completes with the new pair, which the next reader finds whole even
// when one of its renames failed; the temporary files are gone after the next write.
TEST_F(DownloadCacheTest, EveryFailurePointKeepsOneWholePair) {
    using Win32::FileOperation;
    const auto writeNew = [&] { KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"}); };
    for (FileOperation operation : {FileOperation::Write, FileOperation::Flush, FileOperation::Rename,
                                    FileOperation::FlushFolder, FileOperation::Lock}) {
        KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
        Win32::ResetFileFaults();
        writeNew();
        const unsigned points = Win32::FileOperationCount(operation);
        for (unsigned n = 1; n <= points; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << int(operation) << ", failure " << n);
            KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
            const std::string oldHeader = Bytes("_Header_data"), oldMeasure = Bytes("_Measure_data");
            Win32::FailFileOperation(operation, n);
            bool raised = false;
            try {
                writeNew();
            } catch (const Sysutils::Exception&) {
                raised = true;
            }
            Win32::ResetFileFaults();
            if (raised) {
                EXPECT_EQ(Bytes("_Header_data"), oldHeader);
                EXPECT_EQ(Bytes("_Measure_data"), oldMeasure);
                EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
            } else {
                const KS6::CCachePair pair = Resolve(folder);
                EXPECT_EQ(ReadBack(pair.Header), std::vector<AnsiString>{"new header"});
                EXPECT_EQ(ReadBack(pair.Measure), std::vector<AnsiString>{"new data"});
            }
            writeNew();
            EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
        }
        EXPECT_GT(points, 0u);
    }
}

// The writer stopped after any of its file operations, as by a kill: whatever it left, the reader
// finds one whole pair, the previous or the new, under the pair's names, and nothing beside it.
// So also where each file of the pair has a second name, so that the new pair is written into the files
// in place once it is committed: the reader finishes that from the committed files, and both names of
// each file show the pair the reader reads.
TEST_F(DownloadCacheTest, AWriterStoppedAtAnyStepLeavesTheReaderAWholePair) {
    const auto write = [&](const char* header, const char* data) {
        KS6::WriteDownloadCache(folder, identity, {header}, {data});
    };
    for (const bool linked : {false, true}) {
        write("old header", "old data");
        if (linked) {
            fs::create_hard_link(dir / "KESTA_6XX-VELTRONA_Header_data", dir / "HeaderLink");
            fs::create_hard_link(dir / "KESTA_6XX-VELTRONA_Measure_data", dir / "MeasureLink");
        }
        Win32::ResetFileFaults();
        write("new header", "new data");
        const unsigned steps = Win32::AllFileOperationsCount();
        ASSERT_GT(steps, 4u);
        bool sawOld = false, sawNew = false;
        for (unsigned n = 1; n <= steps + 1; ++n) {
            SCOPED_TRACE(testing::Message() << (linked ? "linked, " : "") << "stopped at step " << n);
            write("old header", "old data");
            Win32::StopFileOperations(n);
            try {
                write("new header", "new data");
            } catch (const Sysutils::Exception&) {
            }
            Win32::ResetFileFaults();

            const KS6::CCachePair pair = Resolve(folder);
            EXPECT_EQ(pair.Header, KS6::GetCacheHeaderFile(folder));
            EXPECT_EQ(pair.Measure, KS6::GetCacheMeasureFile(folder));
            const std::vector<AnsiString> headers = ReadBack(pair.Header), data = ReadBack(pair.Measure);
            if (headers == std::vector<AnsiString>{"old header"}) {
                sawOld = true;
                EXPECT_EQ(data, std::vector<AnsiString>{"old data"});
            } else {
                sawNew = true;
                EXPECT_EQ(headers, std::vector<AnsiString>{"new header"});
                EXPECT_EQ(data, std::vector<AnsiString>{"new data"});
            }
            EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
            if (linked) {
                EXPECT_EQ(ks6test::FileBytes(dir / "HeaderLink"), Bytes("_Header_data"));
                EXPECT_EQ(ks6test::FileBytes(dir / "MeasureLink"), Bytes("_Measure_data"));
            }
        }
        EXPECT_TRUE(sawOld);
        EXPECT_TRUE(sawNew);
    }
}

// A committed pair that cannot be put under its names yet is read where it lies, and put in place
// by the first reader that can.
TEST_F(DownloadCacheTest, ACommittedPairWhoseRenameFailsIsReadWhereItLies) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    Win32::FailFileOperation(Win32::FileOperation::Rename, 2);  // the first rename after the commit
    KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"});
    Win32::FailFileOperation(Win32::FileOperation::Rename, 1);
    const KS6::CCachePair stuck = Resolve(folder);
    Win32::ResetFileFaults();
    EXPECT_NE(stuck.Header, KS6::GetCacheHeaderFile(folder));
    EXPECT_EQ(ReadBack(stuck.Header), std::vector<AnsiString>{"new header"});
    EXPECT_EQ(ReadBack(stuck.Measure), std::vector<AnsiString>{"new data"});

    const KS6::CCachePair placed = Resolve(folder);
    EXPECT_EQ(placed.Header, KS6::GetCacheHeaderFile(folder));
    EXPECT_EQ(ReadBack(placed.Header), std::vector<AnsiString>{"new header"});
    EXPECT_EQ(ReadBack(placed.Measure), std::vector<AnsiString>{"new data"});
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

namespace cache_lock {

using Win32::FileOperation;

// Each file reaches the disk before its name, and each name before the next step: the commit
// rename comes after both files are flushed, and the folder is flushed after every rename.
TEST_F(DownloadCacheTest, FilesAreFlushedBeforeTheirRenameAndTheFolderAfterIt) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    ks6test::FileOperationLog log;
    KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"});
    const std::string folderName = dir.filename().string();
    EXPECT_EQ(log.Steps(), (std::vector<std::string>{
                               "lock KESTA_6XX-VELTRONA.lock",
                               "write KESTA_6XX-VELTRONA_Header_data.new",
                               "flush KESTA_6XX-VELTRONA_Header_data.new",
                               "write KESTA_6XX-VELTRONA_Measure_data.new",
                               "flush KESTA_6XX-VELTRONA_Measure_data.new",
                               "rename to KESTA_6XX-VELTRONA_Measure_data.committed",
                               "flush folder " + folderName,
                               "rename to KESTA_6XX-VELTRONA_Header_data",
                               "flush folder " + folderName,
                               "rename to KESTA_6XX-VELTRONA_Measure_data",
                               "flush folder " + folderName,
                           }));
}

// A file that cannot be flushed is never renamed into place: the previous pair stays.
TEST_F(DownloadCacheTest, AFailedFlushLeavesThePreviousPair) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    const std::string header = Bytes("_Header_data"), measure = Bytes("_Measure_data");
    for (unsigned n : {1u, 2u}) {
        Win32::FailFileOperation(FileOperation::Flush, n);
        EXPECT_THROW(KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"}), Classes::EWriteError);
        Win32::ResetFileFaults();
        EXPECT_EQ(Bytes("_Header_data"), header);
        EXPECT_EQ(Bytes("_Measure_data"), measure);
        EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
    }
}

// The user as a writer without a progress window of its own meets it: it learns that a window was
// shown (the wait for the lock), from any thread.
class WindowWatcher : public Vcl::FrontEnd {
public:
    int RunModal(TForm&) override { return 0; }
    int AnswerMessageBox(const Win32::MessageBoxRequest&) override { return IDOK; }
    void FormShown(TForm&) override { shown = true; }
    std::atomic<bool> shown{false};
};

// Writer A is held after its header file while writer B runs: B waits for A's lock, then writes
// its own whole pair; every reader afterwards finds the pair of one download.
TEST_F(DownloadCacheTest, ASecondWriterWaitsAndEveryReaderFindsThePairOfOneDownload) {
    WindowWatcher user;
    const Vcl::FrontEndScope scope(user);
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    static thread_local bool isWriterA = false;
    std::mutex m;
    std::condition_variable changed;
    bool aHeld = false, aMayGo = false;
    Win32::SetFileOperationObserver([&](FileOperation operation, const std::string& path) {
        if (!isWriterA || operation != FileOperation::Write || path.find("_Measure_data.new") == std::string::npos)
            return;
        std::unique_lock<std::mutex> guard(m);
        if (aHeld) return;
        aHeld = true;
        changed.notify_all();
        changed.wait(guard, [&] { return aMayGo; });
    });
    std::exception_ptr aFailed, bFailed;
    std::atomic<bool> bDone{false};
    std::thread a([&] {
        isWriterA = true;
        try {
            KS6::WriteDownloadCache(folder, identity, {"A header"}, {"A data"});
        } catch (...) {
            aFailed = std::current_exception();
        }
    });
    {
        std::unique_lock<std::mutex> guard(m);
        changed.wait(guard, [&] { return aHeld; });
    }
    std::thread b([&] {
        try {
            KS6::WriteDownloadCache(folder, identity, {"B header"}, {"B data"});
        } catch (...) {
            bFailed = std::current_exception();
        }
        bDone = true;
    });
    // B either shows that it waits for the lock or, without one, has run whole.
    while (!bDone && !user.shown) std::this_thread::yield();
    EXPECT_FALSE(bDone) << "the second writer ran while the first held the folder";
    {
        const std::lock_guard<std::mutex> guard(m);
        aMayGo = true;
    }
    changed.notify_all();
    a.join();
    b.join();
    Win32::SetFileOperationObserver(nullptr);
    EXPECT_FALSE(aFailed);
    EXPECT_FALSE(bFailed);

    const KS6::CCachePair pair = Resolve(folder);
    EXPECT_EQ(ReadBack(pair.Header), std::vector<AnsiString>{"B header"});
    EXPECT_EQ(ReadBack(pair.Measure), std::vector<AnsiString>{"B data"});
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// While another holds the folder past the wait, nothing is touched: the writer raises with the
// user's text naming the lock file, and so does a reader.
TEST_F(DownloadCacheTest, ALockHeldPastTheWaitLeavesThePairAndTellsTheUser) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    const std::string header = Bytes("_Header_data"), measure = Bytes("_Measure_data");
    Win32::CFileLock other;
    ASSERT_TRUE(other.Acquire(KS6::GetCacheLockFile(folder), 0));
    KS6::Testing::SetCacheLockTimeout(50);
    const UnicodeString lockFile = KS6::GetCacheLockFile(folder);
    const UnicodeString text =
        UTL::ReplaceFirst(ks6test::words::kCacheInUse, u"%FILE%", lockFile + Win32::NativePathNote(lockFile));
    EXPECT_EQ(KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"}), text);
    try {
        const KS6::CCacheLock lock(folder);
        ADD_FAILURE() << "a reader took a lock that another holds";
    } catch (const KS6::ECacheFault& e) {
        EXPECT_EQ(e.UserText, text);
    }
    KS6::Testing::SetCacheLockTimeout(0);
    EXPECT_EQ(Bytes("_Header_data"), header);
    EXPECT_EQ(Bytes("_Measure_data"), measure);
    other.Release();
    EXPECT_EQ(KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"}), UnicodeString());
}

// A lock that cannot be had for another reason than another import is not waited for: the writer
// tells at once, in the user's language, what could not be done with which file and why.
TEST_F(DownloadCacheTest, ALockThatCannotBeHadForAnotherReasonIsToldAtOnce) {
    UiLanguage = TUiLanguage::German;
    KS6::Testing::SetCacheLockTimeout(60000);
    // The system refuses the lock itself (a file system without locks).
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    const std::string header = Bytes("_Header_data"), measure = Bytes("_Measure_data");
    const UnicodeString lockFile = KS6::GetCacheLockFile(folder);
    Win32::FailFileOperation(Win32::FileOperation::Lock, 1, ENOLCK);
    EXPECT_EQ(KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"}),
              u"Die Datei „" + lockFile + u"“" + Win32::NativePathNote(lockFile) +
                  u" lässt sich nicht sperren: Die Anforderung wird nicht unterstützt.");
    EXPECT_EQ(Bytes("_Header_data"), header);
    EXPECT_EQ(Bytes("_Measure_data"), measure);
    // The lock file cannot be made: a file stands where the cache folder should be.
    std::ofstream(dir / "file");
    const UnicodeString inFile = folder + u"file\\";
    EXPECT_EQ(KS6::TryWriteDownloadCache(inFile, identity, {"new header"}, {"new data"}),
              Win32::FileErrorText(Win32::FileAction::Create, KS6::GetCacheLockFile(inFile), ERROR_PATH_PART_IS_FILE));
    EXPECT_NE(KS6::TryWriteDownloadCache(inFile, identity, {}, {})
                  .Pos(u"lässt sich nicht anlegen: Ein Teil des Pfades ist eine Datei, kein Ordner."),
              0);
    KS6::Testing::SetCacheLockTimeout(0);
}

// What the folder holds, name by name: a plain file with its bytes, anything else by its kind. A
// pipe is never opened.
std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(dir))
        entries[entry.path().filename().string()] = entry.is_symlink()        ? "(link)"
                                                    : entry.is_regular_file() ? ks6test::FileBytes(entry.path())
                                                    : entry.is_directory()    ? "(folder)"
                                                                              : "(other)";
    return entries;
}

enum class Taker { Folder, Pipe, Socket, Device, LinkLoop, LinkNowhere, Link };

// A plain file outside the cache folder, for a symbolic link to lead to.
const fs::path& OutsideFile() {
    static const ks6test::TempFolder outside("ks6-cache-outside-");
    static const fs::path file = outside.Path() / "outside";
    return file;
}
const std::string kOutsideBytes = "a file outside the cache folder";

// A folder, a named pipe, a socket, a device (a link to one), a symbolic link to itself (a loop), one
// to nothing or one to a plain file outside the folder under the name.
void Take(const fs::path& path, Taker taker) {
    fs::remove(path);
    if (taker == Taker::Link) {
        std::ofstream(OutsideFile(), std::ios::binary) << kOutsideBytes;
        fs::create_symlink(OutsideFile(), path);
    } else if (taker == Taker::Pipe)
        ASSERT_TRUE(ks6test::MakePipe(path));
    else if (taker == Taker::Socket)
        ASSERT_TRUE(ks6test::MakeSocket(path));
    else if (taker == Taker::Device)
        fs::create_symlink("/dev/null", path);
    else if (taker == Taker::LinkLoop)
        fs::create_symlink(path.filename(), path);
    else if (taker == Taker::LinkNowhere)
        fs::create_symlink(path.filename().string() + ".gone", path);
    else
        fs::create_directory(path);
}

// A folder, a named pipe, a socket, a device or a symbolic link (in a loop, to nothing, to a plain
// file) under one of the cache names: the writer touches nothing and names it to the user with its
// cause; a reader names it too and never opens, moves or follows it. It reads the pair when the
// pair's own names are free, without completing a replacement whose commit name is taken; a name of
// the pair taken leaves it nothing to read.
TEST_F(DownloadCacheTest, ANameTakenByNoFileIsNamedWithItsCauseAndNeverOpened) {
    UiLanguage = TUiLanguage::German;
    const std::map<Taker, const char16_t*> causes{
        {Taker::Folder, u"Unter dem Namen steht ein Ordner, keine Datei."},
        {Taker::Pipe, u"Unter dem Namen steht eine benannte Pipe, keine Datei."},
        {Taker::Socket, u"Unter dem Namen steht ein Socket, keine Datei."},
        {Taker::Device, u"Unter dem Namen steht ein Gerät, keine Datei."},
        {Taker::LinkLoop, u"Eine symbolische Verknüpfung auf dem Pfad führt im Kreis und nie zu einer Datei."},
        {Taker::LinkNowhere,
         u"Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht."},
        {Taker::Link, u"Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst."},
    };
    for (const auto& [taker, cause] : causes)
        for (const std::string suffix :
             {"_Header_data", "_Measure_data", "_Header_data.new", "_Measure_data.new", "_Measure_data.committed"}) {
            SCOPED_TRACE(suffix + " taken by kind " + std::to_string(int(taker)));
            KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
            const fs::path taken = dir / ("KESTA_6XX-VELTRONA" + suffix);
            // A new header file left by a writer stopped before its commit must not be put in place.
            if (suffix == "_Measure_data.committed")
                std::ofstream(dir / "KESTA_6XX-VELTRONA_Header_data.new") << "cut short";
            Take(taken, taker);
            const auto before = Listing(dir);
            const UnicodeString name = Win32::WindowsPath(taken.string());

            const UnicodeString told =
                UTL::ReplaceFirst(ks6test::words::kCacheNameTaken, u"%FILE%", name + Win32::NativePathNote(name));
            EXPECT_EQ(KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"}),
                      UTL::ReplaceFirst(told, u"%CAUSE%", cause));
            EXPECT_EQ(Listing(dir), before);

            const KS6::CCachePair pair = Resolve(folder);
            EXPECT_EQ(pair.Foreign, name);
            const bool pairName = suffix == "_Header_data" || suffix == "_Measure_data";
            EXPECT_EQ(pair.Blocked, pairName);
            if (pairName) {
                EXPECT_EQ(Listing(dir), before);
            } else {
                EXPECT_EQ(ReadBack(pair.Header), std::vector<AnsiString>{"old header"});
                EXPECT_EQ(ReadBack(pair.Measure), std::vector<AnsiString>{"old data"});
            }
            EXPECT_EQ(Listing(dir)["KESTA_6XX-VELTRONA" + suffix], before.at("KESTA_6XX-VELTRONA" + suffix));
            if (taker == Taker::Link) {
                EXPECT_EQ(ks6test::FileBytes(OutsideFile()), kOutsideBytes);
            }
            fs::remove_all(taken);
            fs::remove(dir / "KESTA_6XX-VELTRONA_Header_data.new");
        }
    EXPECT_NE(KS6::ForeignObjectText(u"X").Pos(u"X"), 0);
    EXPECT_NE(KS6::ForeignObjectText(u"X", true).Pos(u"X"), 0);
}

// A symbolic link under the lock file's name, to nothing outside the folder or to a plain file: no
// writer or reader takes the lock through it, nothing is made or changed where it leads, and the
// user hears what stands there; the pair and the link stay as they were.
TEST_F(DownloadCacheTest, ALinkUnderTheLockFilesNameGivesNoLockAndMakesNothingWhereItLeads) {
    UiLanguage = TUiLanguage::German;
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    const fs::path lockFile = dir / "KESTA_6XX-VELTRONA.lock", nowhere = OutsideFile().parent_path() / "made-here";
    const UnicodeString name = KS6::GetCacheLockFile(folder);
    const std::map<Taker, const char16_t*> causes{
        {Taker::LinkNowhere,
         u"Der Name ist eine symbolische Verknüpfung, die ins Leere führt: Ihr Ziel gibt es nicht."},
        {Taker::Link, u"Unter dem Namen steht eine symbolische Verknüpfung, nicht die Datei selbst."},
    };
    for (const auto& [taker, cause] : causes) {
        SCOPED_TRACE(int(taker));
        if (taker == Taker::Link) {
            Take(lockFile, taker);
        } else {
            fs::remove(lockFile);
            fs::create_symlink(nowhere, lockFile);
        }
        const auto before = Listing(dir);
        const UnicodeString told = UTL::ReplaceFirst(
            UTL::ReplaceFirst(ks6test::words::kCacheNameTaken, u"%FILE%", name + Win32::NativePathNote(name)),
            u"%CAUSE%", cause);
        EXPECT_EQ(KS6::TryWriteDownloadCache(folder, identity, {"new header"}, {"new data"}), told);
        try {
            const KS6::CCacheLock lock(folder);
            ADD_FAILURE() << "a reader took the lock through a link";
        } catch (const KS6::ECacheFault& e) {
            EXPECT_EQ(e.UserText, told);
        }
        EXPECT_EQ(Listing(dir), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
        if (taker == Taker::Link) {
            EXPECT_EQ(ks6test::FileBytes(OutsideFile()), kOutsideBytes);
        }
    }
}

// A replacement committed but not yet in place, with a name it needs to be put in place taken by a
// folder, a pipe or a symbolic link to a plain file: nothing is finished and nothing is read, so no
// reader gets the old header file with the new measure file. A name it does not need is only named,
// and the replacement goes in.
TEST_F(DownloadCacheTest, ACommittedReplacementWhoseNamesAreTakenIsNeitherFinishedNorRead) {
    for (const Taker taker : {Taker::Folder, Taker::Pipe, Taker::Link})
        for (const std::string suffix : {"_Header_data", "_Measure_data", "_Header_data.new", "_Measure_data.new"}) {
            SCOPED_TRACE(suffix + " taken by kind " + std::to_string(int(taker)));
            for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
            KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
            Win32::FailFileOperation(Win32::FileOperation::Rename, 2);  // the first rename after the commit
            KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"});
            Win32::ResetFileFaults();
            ASSERT_TRUE(fs::exists(dir / "KESTA_6XX-VELTRONA_Measure_data.committed"));
            const fs::path taken = dir / ("KESTA_6XX-VELTRONA" + suffix);
            Take(taken, taker);
            const auto before = Listing(dir);

            const KS6::CCachePair pair = Resolve(folder);
            EXPECT_EQ(pair.Foreign, Win32::WindowsPath(taken.string()));
            if (suffix == "_Measure_data.new") {
                EXPECT_FALSE(pair.Blocked);
                EXPECT_EQ(ReadBack(pair.Header), std::vector<AnsiString>{"new header"});
                EXPECT_EQ(ReadBack(pair.Measure), std::vector<AnsiString>{"new data"});
            } else {
                EXPECT_TRUE(pair.Blocked);
                EXPECT_TRUE(pair.Header.IsEmpty() && pair.Measure.IsEmpty());
                EXPECT_EQ(Listing(dir), before);
            }
        }
}

}  // namespace cache_lock

}  // namespace
