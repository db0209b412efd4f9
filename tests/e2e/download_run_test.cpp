// A download from the simulator on a pseudo-terminal, with the user played by the scripted
// front end: hint, marker filter, test import, cache files and the data-import form.
#include <fstream>
#include <set>

#include "instrument/import/DecodeStoredTest.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileApi.h"
#include "platform/win32/FileLock.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/LastError.h"
#include "simulator/Store.h"
#include "tests/common/LayoutTables.h"
#include "tests/e2e/DownloadRunFixture.h"
#include "tests/common/AddInWords.h"

namespace {

namespace fs = std::filesystem;
namespace words = ks6test::words;
using namespace download_run;
using Vcl::ScriptedFrontEnd;

TEST_F(DownloadRun, ChosenMarkersAreDownloadedCachedAndHandedToTheImportForm) {
    StartInstrument();
    UserPicks({0, 2});
    ASSERT_TRUE(driver->ImportToDatabase());

    // Identification; letters; count and text per marker; per chosen marker its numbers, then
    // header and data per test.
    EXPECT_EQ(sim->Requests(), 1u + 1u + 3u * 2u + (1u + 2u * 2u) + (1u + 2u));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(handed[1].size(), 1u);
    // The store's "Küche" crossed the line in code page 1252 and reads as it was written.
    EXPECT_EQ(offered, (std::vector<UnicodeString>{u"Küche (2 Messung)", u"Hall (1 Messung)", u"Cellar (1 Messung)"}));
    EXPECT_EQ(handed[1][0].Header.StructureText[0], u"Verteiler 3");
    EXPECT_TRUE(TreeHas(u"Verteiler 1"));
    EXPECT_TRUE(TreeHas(u"Verteiler 3"));
    EXPECT_FALSE(TreeHas(u"Verteiler 2"));
    EXPECT_TRUE(user.MessageBoxes().empty())
        << user.MessageBoxes().front().caption << ": " << user.MessageBoxes().front().text;

    EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen1.header, Kitchen2.header, Cellar1.header}));
    EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen1.data, Kitchen2.data, Cellar1.data}));
}

// The line goes down part way, with markers A and C chosen: the tests that arrived whole reach the
// import form, the warning names every test that did not come, the previous cache pair stays (it
// stands for every chosen marker or none), and the traffic log says why.
TEST_F(DownloadRun, APortLostMidwayWarnsKeepsThePreviousCacheAndHandsWhatCame) {
    using LeftOut = KS6::CDriver::CLeftOut;
    const struct {
        const char* where;
        const char* closeAfter;  // the last request answered, as ks6sim aims at it
        std::vector<std::size_t> handedSizes;
        std::vector<LeftOut> leftOut;
        const char* logged;
    } cases[] = {
        {"on marker C's header", "list:C", {2}, {LeftOut::Test(u"Cellar", 11)}, "Marker C: tests 11 not read"},
        {"on the header of marker A's second test",
         "data:1",
         {1},
         {LeftOut::Test(u"Küche", 300), LeftOut::UnreachedMarker(u"Cellar", 1)},
         "Markers C not read"},
        {"on marker A's list",
         "text:C",
         {},
         {LeftOut::UnreachedMarker(u"Küche", 2), LeftOut::UnreachedMarker(u"Cellar", 1)},
         "Marker A: not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
        const std::string header = File("_Header_data"), measure = File("_Measure_data");
        handed.clear();
        const std::size_t boxes = user.MessageBoxes().size();
        StartInstrument({0, {}, Sim::ParseAim(c.closeAfter)});
        UserPicks({0, 2});
        EXPECT_TRUE(driver->ImportToDatabase());

        ASSERT_GE(user.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(user.MessageBoxes()[boxes].text, UnicodeString(words::kTransferFault) + KS6::LeftOutText(c.leftOut));
        EXPECT_EQ(File("_Header_data"), header);
        EXPECT_EQ(File("_Measure_data"), measure);
        std::vector<std::size_t> sizes;
        for (const CMeasureList& list : handed) sizes.push_back(list.size());
        EXPECT_EQ(sizes, c.handedSizes) << "what arrived whole";

        driver.reset();  // closes the traffic log
        const std::string log = Log();
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_NE(log.find("Download cache not written: the download broke off"), std::string::npos) << log;
        KS6::CDriver::DeleteDetector();
        sim->Stop();
        fs::remove(Win32::NativePath(KS6::GetAddIn()->GetLogFilePath()));
        driver = std::make_unique<KS6::CDriver>();
    }
}

// A test whose header or data request fails is left out, but not silently: the run warns once after the
// download, and the traffic log names the test by number and marker.
TEST_F(DownloadRun, ATestLostOnItsHeaderOrDataRequestIsSkippedWithAWarningAndALogLine) {
    UserPicks({0, 2});
    // The second header and data requests are those of marker A's second test (number 300).
    const struct {
        const char* fault;
        const char* logged;
    } faults[] = {
        {"nak@header:2", "Test 300 of marker A skipped: no header record"},
        {"checksum@header:2", "Test 300 of marker A skipped: no header record"},
        {"cut@header:2", "Test 300 of marker A skipped: no header record"},
        {"nak@data:2", "Test 300 of marker A skipped: no data record"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.fault);
        handed.clear();
        const std::size_t boxes = user.MessageBoxes().size();
        StartInstrument({0, {Sim::ParseFault(fault.fault)}});
        ASSERT_TRUE(driver->ImportToDatabase());
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(user.MessageBoxes().back().text, UnicodeString(words::kTransferFaultWentOn) +
                                                       u"\n\nAusgelassene Messungen: 1\nMarker „Küche“, Messung 300");
        EXPECT_EQ(user.MessageBoxes().back().caption, host.appTitle);
        ASSERT_EQ(handed.size(), 2u);
        EXPECT_EQ(handed[0].size(), 1u);
        EXPECT_EQ(handed[1].size(), 1u);
        // The cache keeps the tests that came, each header with its own data record.
        EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen1.header, Cellar1.header}));
        EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen1.data, Cellar1.data}));

        driver.reset();  // closes the traffic log
        const std::string log = ks6test::FileBytes(Win32::NativePath(KS6::GetAddIn()->GetLogFilePath()));
        EXPECT_NE(log.find(fault.logged), std::string::npos);
        EXPECT_EQ(log.find("Test 7 of marker A skipped"), std::string::npos);
        KS6::CDriver::DeleteDetector();
        sim->Stop();
        fs::remove(Win32::NativePath(KS6::GetAddIn()->GetLogFilePath()));
        driver = std::make_unique<KS6::CDriver>();
    }
}

// Test 3 of a marker's 4 is lost on its data request, and test 4 comes: the progress window counts the
// three that arrived, and its bar ends there, not full; the warning says that the download went on.
TEST_F(DownloadRun, ATestLostMidMarkerIsNotCountedAndTheWarningSaysTheDownloadWentOn) {
    UserPicks({0});
    // What the window showed of the marker: bar and counter, each change once.
    std::vector<std::string> shown;
    user.WhileShown<KS6::TDLG_PROGBAR>([&](KS6::TDLG_PROGBAR& f) {
        if (f.fLabel2->Caption() != u"Küche (4 Messung)") return;
        const std::string state =
            std::to_string(f.GetPosition()) + "/" + std::to_string(f.GetMax()) + "  " + f.FLabel3->Caption().ToUtf8();
        if (shown.empty() || shown.back() != state) shown.push_back(state);
    });
    StartInstrument({0, {Sim::ParseFault("nak@data:3")}},
                    StoreText({{"A", "Küche", {&Kitchen1, &Kitchen2, &Hall1, &Cellar1}}}));
    ASSERT_TRUE(driver->ImportToDatabase());

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "3/4  3");
    for (const std::string& state : shown) EXPECT_FALSE(state.starts_with("4/")) << state;
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              UnicodeString(words::kTransferFaultWentOn) + u"\n\nAusgelassene Messungen: 1\nMarker „Küche“, Messung 9");
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 3u);
}

// A cache pair that cannot be put in place: the user is told that the tests were not kept for a
// later import, with the file and the system's reason, and no transfer fault; the tests still reach
// the import form, and the previous pair stays as it was.
TEST_F(DownloadRun, ACacheThatCannotBePutInPlaceWarnsAndKeepsThePreviousPair) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data"), measure = File("_Measure_data");
    StartInstrument();
    UserPicks({0});
    Win32::FailFileOperation(Win32::FileOperation::Rename, 1);
    EXPECT_TRUE(driver->ImportToDatabase());
    Win32::ResetFileFaults();

    const UnicodeString measureFile = KS6::GetCacheMeasureFile(KS6::GetCacheFolder());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(words::kCacheNotWritten) + u"\n\n" +
                                               Win32::FileErrorText(Win32::FileAction::Rename, measureFile + u".new",
                                                                    ERROR_ACCESS_DENIED, measureFile + u".committed"));
    EXPECT_EQ(std::count(facts.begin(), facts.end(), Platform::EImportFact::Fault), 0) << "every test arrived";
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(File("_Header_data"), header);
    EXPECT_EQ(File("_Measure_data"), measure);
    EXPECT_EQ(CacheLeftovers(), std::vector<fs::path>{});
}

// The cache files cannot be written (here a write-protected file holds the new header's name, which
// stays): every test still reaches the import form, and the user reads, in German, that they were not
// kept for a later import, which file could not be written and why; no transfer fault.
TEST_F(DownloadRun, ACacheFileThatCannotBeCreatedIsNamedWithTheSystemsReason) {
    UiLanguage = TUiLanguage::German;
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data"), measure = File("_Measure_data");
    const UnicodeString newHeader = KS6::GetCacheHeaderFile(KS6::GetCacheFolder()) + u".new";
    std::ofstream(cache / "KESTA_6XX-VELTRONA_Header_data.new");
    ASSERT_TRUE(SetFileAttributesW(newHeader.c_str(), FILE_ATTRIBUTE_READONLY));
    StartInstrument();
    UserPicks({0, 2});
    EXPECT_TRUE(driver->ImportToDatabase());

    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    // The account's own read-only file: the command that gives the account its write back.
    const UnicodeString cause =
        u"Die Datei „" + newHeader + u"“" + Win32::NativePathNote(newHeader) +
        u" lässt sich nicht schreiben: Zugriff verweigert. Die Datei gehört diesem Konto: Geben "
        u"Sie dem Konto mit „chmod u+w " +
        UnicodeString::FromUtf8(Win32::NativePath(newHeader)) + u"“ seine Rechte daran zurück.";
    EXPECT_EQ(user.MessageBoxes()[0].text, UnicodeString(words::kCacheNotWritten) + u"\n\n" + cause);
    EXPECT_NE(user.MessageBoxes()[0].text.Pos(u"aber nicht für einen späteren Import ohne Messgerät gespeichert"), 0);
    EXPECT_EQ(std::count(facts.begin(), facts.end(), Platform::EImportFact::Fault), 0) << "every test arrived";
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].size() + handed[1].size(), 3u);
    EXPECT_EQ(File("_Header_data"), header);
    EXPECT_EQ(File("_Measure_data"), measure);
    EXPECT_TRUE(fs::exists(cache / "KESTA_6XX-VELTRONA_Header_data.new"));
    SetFileAttributesW(newHeader.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another import holds the cache folder when the download is to keep its tests: the progress
// form says at once that it waits for it, naming the lock file and the longest wait; once the
// other lets go, the pair is written and nothing else is told.
TEST_F(DownloadRun, AWaitForTheCacheFolderIsToldOnTheProgressFormAsItBegins) {
    const UnicodeString lockFile = KS6::GetCacheLockFile(KS6::GetCacheFolder());
    Win32::CFileLock other;
    ASSERT_TRUE(other.Acquire(lockFile, 0));
    KS6::Testing::SetCacheLockTimeout(20000);
    UnicodeString waitText =
        UTL::ReplaceFirst(words::kWaitingForCache, u"%FILE%", lockFile + Win32::NativePathNote(lockFile));
    waitText = UTL::ReplaceFirst(waitText, u"%SECONDS%", u"20");
    bool told = false;
    user.WhileShown<KS6::TDLG_PROGBAR>([&](KS6::TDLG_PROGBAR& form) {
        if (form.fLabel2->Caption() != waitText) return;
        told = true;
        other.Release();
    });
    StartInstrument();
    UserPicks({0, 2});
    EXPECT_TRUE(driver->ImportToDatabase());
    KS6::Testing::SetCacheLockTimeout(0);

    EXPECT_TRUE(told);
    EXPECT_NE(waitText.Pos(u"Warten auf einen anderen Import dieses Datenordners"), 0) << waitText.ToUtf8();
    EXPECT_TRUE(user.MessageBoxes().empty()) << user.MessageBoxes().front().text.ToUtf8();
    EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen1.header, Kitchen2.header, Cellar1.header}));
    EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen1.data, Kitchen2.data, Cellar1.data}));
}

// A folder under the commit's name, where no writer can finish: the download's tests reach the
// import form, the pair stays, and the user reads that they were not kept, with the name in German.
TEST_F(DownloadRun, AFolderUnderACacheNameIsNamedAndThePairStays) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data"), measure = File("_Measure_data");
    fs::create_directory(cache / "KESTA_6XX-VELTRONA_Measure_data.committed");
    StartInstrument();
    UserPicks({0});
    EXPECT_TRUE(driver->ImportToDatabase());

    const UnicodeString taken = KS6::GetCacheMeasureFile(KS6::GetCacheFolder()) + u".committed";
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text,
              UnicodeString(words::kCacheNotWritten) + u"\n\n" +
                  UTL::ReplaceFirst(UTL::ReplaceFirst(words::kCacheNameTaken, u"%FILE%", taken), u"%CAUSE%",
                                    Win32::SystemErrorText(ERROR_NAME_IS_FOLDER)));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(File("_Header_data"), header);
    EXPECT_EQ(File("_Measure_data"), measure);
    EXPECT_NE(Log().find("Cache name taken by something that is no file"), std::string::npos);
}

// A run that brings no test (the filter confirmed with no marker ticked) leaves the last download's
// cache pair for the replay.
TEST_F(DownloadRun, ARunThatBringsNoTestKeepsThePreviousCachePair) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data"), measure = File("_Measure_data");
    StartInstrument();
    UserPicks({});
    EXPECT_TRUE(driver->ImportToDatabase());
    // Nothing to import, and nothing went wrong: the import dialog says so.
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, words::kNothingToImport);
    EXPECT_EQ(File("_Header_data"), header);
    EXPECT_EQ(File("_Measure_data"), measure);
}

// The disk fills up while the traffic log is written: the user learns which file could not be
// written, not of a transfer fault, and the previous cache pair stays.
class LogOnAFullDisk : public DownloadRun {
protected:
    // fullNow: the disk is full from the start of the import; else the user's answers fill it.
    void ExpectToldWithItsPath(bool fullNow) {
        KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
        const std::string header = File("_Header_data"), measure = File("_Measure_data");
        StartInstrument();
        if (fullNow) Win32::StopFileOperations(1);
        testing::internal::CaptureStderr();
        driver->ImportToDatabase();
        Win32::ResetFileFaults();
        // The box tells it: no line on standard error says it again.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        ASSERT_FALSE(user.MessageBoxes().empty());
        // Marker A's list was the first line the full disk stopped: its tests are named as left out.
        const std::vector<KS6::CDriver::CLeftOut> leftOut{
            fullNow ? std::vector<KS6::CDriver::CLeftOut>{}
                    : std::vector<KS6::CDriver::CLeftOut>{KS6::CDriver::CLeftOut::UnreachedMarker(u"Küche", 2)}};
        const UnicodeString log = KS6::GetAddIn()->GetLogFilePath();
        const UnicodeString told =
            UTL::ReplaceFirst(words::kLogNotWritten, u"%FILE%", log + Win32::NativePathNote(log));
        EXPECT_EQ(
            user.MessageBoxes()[0].text,
            UTL::ReplaceFirst(told, u"%CAUSE%", Win32::SystemErrorText(ERROR_DISK_FULL)) + KS6::LeftOutText(leftOut));
        for (const auto& box : user.MessageBoxes()) EXPECT_NE(box.text, UnicodeString(words::kTransferFault));
        EXPECT_EQ(File("_Header_data"), header);
        EXPECT_EQ(File("_Measure_data"), measure);
    }
};

TEST_F(LogOnAFullDisk, DuringTheDetection) {
    UserPicks({0});
    ExpectToldWithItsPath(true);
}

TEST_F(LogOnAFullDisk, DuringTheTestImport) {
    user.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
    user.Answer<KS6::TDLG_Filter>([](KS6::TDLG_Filter& f) {
        f.fCLB_Data->ToggleCheck(0);
        Win32::StopFileOperations(1);  // from the moment the user confirms the markers
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    });
    ExpectToldWithItsPath(false);
}

TEST_F(DownloadRun, CancelDuringDetectionEndsQuietly) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data");
    StartInstrument();
    UserPicks({0});
    user.WhileShown<KS6::TDLG_PROGBAR>([](KS6::TDLG_PROGBAR& f) {
        if (f.fBtn_Cancel->Visible()) ScriptedFrontEnd::Click(*f.fBtn_Cancel);
    });
    EXPECT_FALSE(driver->ImportToDatabase());

    // A cancel, not "no instrument found": qmhost ends with status 4, not 3.
    EXPECT_EQ(facts, std::vector<Platform::EImportFact>{Platform::EImportFact::Cancelled});
    EXPECT_TRUE(user.MessageBoxes().empty())
        << user.MessageBoxes().front().caption << ": " << user.MessageBoxes().front().text;
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(File("_Header_data"), header);
    for (const UnicodeString& run : user.ModalRuns()) EXPECT_NE(run, u"TDLG_Filter");
}

TEST_F(DownloadRun, DecliningTheHintTouchesNothing) {
    StartInstrument();
    EXPECT_FALSE(driver->ImportToDatabase());  // no script for the hint: the window is closed
    EXPECT_EQ(sim->Requests(), 0u);
    EXPECT_FALSE(fs::exists(cache / "KESTA_6XX-VELTRONA_Header_data"));
}

// The cache pair that a download leaves replays, with the instrument gone, to the tests that the
// download handed to the import form, and restores the instrument's identity.
TEST_F(DownloadRun, TheCachePairReplaysToTheTestsOfTheDownload) {
    StartInstrument();
    UserPicks({0, 2});
    ASSERT_TRUE(driver->ImportToDatabase());
    ASSERT_EQ(handed.size(), 2u);
    CMeasureList downloaded = handed[0];
    downloaded.insert(downloaded.end(), handed[1].begin(), handed[1].end());
    KS6::CDriver::DeleteDetector();
    sim->Stop();

    handed.clear();
    KS6::CDriver replay;
    ASSERT_TRUE(ShowCachedDownload(replay));
    ASSERT_EQ(handed.size(), 1u) << "one list: the cache keeps no markers";
    EXPECT_EQ(import_test::Describe(handed[0]), import_test::Describe(downloaded));
    EXPECT_FALSE(handed[0][0].Values.empty());
    EXPECT_EQ(replay.Ident.Maker, driver->Ident.Maker);
    EXPECT_EQ(replay.Ident.Model, u"KESTA640");
    EXPECT_EQ(replay.Ident.SerialNo, u"00123456");
    EXPECT_EQ(replay.Ident.Firmware, u"V1.20");
    EXPECT_TRUE(user.MessageBoxes().empty());
}

// Every test of the sample store, one or more of every test code and composite, comes over the line
// and back from the replay of its cache with the same values.
TEST_F(DownloadRun, EveryTestOfTheSampleStoreReplaysToTheValuesOfTheLiveRun) {
    const Sim::Store store = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::set<std::int32_t> storedCodes;
    std::size_t storedTests = 0;
    for (const Sim::Marker& marker : store.markers)
        for (const Sim::StoredTest& test : marker.tests) {
            ++storedTests;
            storedCodes.insert(
                DecodeTestHeader(ks6test::Layouts(), CharList(test.header.begin(), test.header.end())).TestCode);
        }
    Sim::Options options;
    options.baud = 0;
    sim = std::make_unique<Sim::Simulator>(store, std::move(options));
    sim->Start();
    Win32::MapSerialPort(u"COM1", sim->DevicePath());
    user.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
    user.Answer<KS6::TDLG_Filter>([](KS6::TDLG_Filter& f) {
        ScriptedFrontEnd::Click(*f.fB_SelectAll);
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    });
    user.Answer<TDLG_MFilter>([this](TDLG_MFilter& f) {
        handed = f.Lists();
        ScriptedFrontEnd::Click(*f.fB_Cancel);  // OK would ask about the untyped structure nodes
    });
    ASSERT_TRUE(driver->ImportToDatabase());
    CMeasureList downloaded;
    for (const CMeasureList& list : handed) downloaded.insert(downloaded.end(), list.begin(), list.end());
    ASSERT_EQ(downloaded.size(), storedTests);
    std::set<std::int32_t> downloadedCodes;
    for (const CMeasure& test : downloaded) downloadedCodes.insert(test.Header.TestCode);
    EXPECT_EQ(downloadedCodes, storedCodes);
    KS6::CDriver::DeleteDetector();
    sim->Stop();

    handed.clear();
    KS6::CDriver replay;
    ASSERT_TRUE(ShowCachedDownload(replay));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(import_test::Describe(handed[0]), import_test::Describe(downloaded));
}

}  // namespace
