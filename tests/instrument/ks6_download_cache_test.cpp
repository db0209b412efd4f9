#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "framework/AW_AddIn.h"
#include "framework/user/AWU_FileDataStream.h"
#include "instrument/KS6_DownloadCache.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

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
        AWU::CFileDataStream in(path, false, true);
        EXPECT_EQ(in.ReadTestDevInfo().Type, u"KESTA640");
        const int count = in.ReadBlock().ToInt();
        std::vector<AnsiString> records;
        for (int i = 0; i < count; ++i) records.push_back(in.ReadBlock());
        return records;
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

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

// Names of files beside the pair: what a replacement leaves while it is on its way.
std::vector<std::string> Leftovers(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() != "") names.push_back(entry.path().filename().string());
    return names;
}

// Every write and rename of a replacement fails in turn: the call either raises with
// the previous pair as it was, or completes with the new pair, which the next reader finds whole even
// when one of its renames failed; the temporary files are gone after the next write.
TEST_F(DownloadCacheTest, EveryFailurePointKeepsOneWholePair) {
    using Win32::FileOperation;
    const auto writeNew = [&] { KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"}); };
    for (FileOperation operation : {FileOperation::Write, FileOperation::Rename}) {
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
                const KS6::CCachePair pair = KS6::ResolveDownloadCache(folder);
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
TEST_F(DownloadCacheTest, AWriterStoppedAtAnyStepLeavesTheReaderAWholePair) {
    const auto write = [&](const char* header, const char* data) {
        KS6::WriteDownloadCache(folder, identity, {header}, {data});
    };
    write("old header", "old data");
    Win32::ResetFileFaults();
    write("new header", "new data");
    const unsigned steps = Win32::AllFileOperationsCount();
    ASSERT_GT(steps, 4u);
    bool sawOld = false, sawNew = false;
    for (unsigned n = 1; n <= steps + 1; ++n) {
        SCOPED_TRACE(testing::Message() << "stopped at step " << n);
        write("old header", "old data");
        Win32::StopFileOperations(n);
        try {
            write("new header", "new data");
        } catch (const Sysutils::Exception&) {
        }
        Win32::ResetFileFaults();

        const KS6::CCachePair pair = KS6::ResolveDownloadCache(folder);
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
    }
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
}

// A committed pair that cannot be put under its names yet is read where it lies, and put in place
// by the first reader that can.
TEST_F(DownloadCacheTest, ACommittedPairWhoseRenameFailsIsReadWhereItLies) {
    KS6::WriteDownloadCache(folder, identity, {"old header"}, {"old data"});
    Win32::FailFileOperation(Win32::FileOperation::Rename, 2);  // the first rename after the commit
    KS6::WriteDownloadCache(folder, identity, {"new header"}, {"new data"});
    Win32::FailFileOperation(Win32::FileOperation::Rename, 1);
    const KS6::CCachePair stuck = KS6::ResolveDownloadCache(folder);
    Win32::ResetFileFaults();
    EXPECT_NE(stuck.Header, KS6::GetCacheHeaderFile(folder));
    EXPECT_EQ(ReadBack(stuck.Header), std::vector<AnsiString>{"new header"});
    EXPECT_EQ(ReadBack(stuck.Measure), std::vector<AnsiString>{"new data"});

    const KS6::CCachePair placed = KS6::ResolveDownloadCache(folder);
    EXPECT_EQ(placed.Header, KS6::GetCacheHeaderFile(folder));
    EXPECT_EQ(ReadBack(placed.Header), std::vector<AnsiString>{"new header"});
    EXPECT_EQ(ReadBack(placed.Measure), std::vector<AnsiString>{"new data"});
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

}  // namespace
