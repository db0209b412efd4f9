// A download from the simulator on a pseudo-terminal, with the user played by the scripted
// front end: hint, marker filter, test import, cache files and the data-import form.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_FileDataStream.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_hint.h"
#include "instrument/import/CachedDownload.h"
#include "instrument/import/DecodeStoredTest.h"
#include "instrument/U_ks6_filter.h"
#include "measurements/FieldTexts.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "simulator/Store.h"
#include "tests/common/LayoutTables.h"
#include "tests/framework/LinkFixture.h"
#include "tests/instrument/import/ImportFixtures.h"
#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Vcl::ScriptedFrontEnd;

std::string Raw(const CharList& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) UTL::AppendHexByte(hex, c);
    return hex;
}

struct Test {
    unsigned number;
    std::string header, data;
};

Test MakeTest(unsigned number, const char* structure) {
    return {number, Raw(import_test::HeaderRecord(0, {{1, {0, 0}}, {3, "xK"}, {19, structure}})),
            Raw(import_test::PatternRecord(100, number))};
}

// Marker A holds test 7, whose number has a zero high byte (sent as 0x00 0x07).
const Test Kitchen1 = MakeTest(7, "Verteiler 1"), Kitchen2 = MakeTest(300, "Verteiler 1");
const Test Hall1 = MakeTest(9, "Verteiler 2"), Cellar1 = MakeTest(11, "Verteiler 3");

std::string StoreText() {
    auto tests = [](std::initializer_list<const Test*> list) {
        std::string s;
        for (const Test* t : list) {
            // Piece by piece: GCC 12 at -O3 sees a false overlap in "text" + std::string&&.
            s += s.empty() ? "{" : ",{";
            s += "\"number\": ";
            s += std::to_string(t->number);
            s += ", \"header\": \"";
            s += Hex(t->header);
            s += "\", \"data\": \"";
            s += Hex(t->data);
            s += "\"}";
        }
        return s;
    };
    return R"({"identity": {"model": "KSTA640", "serial": "00123456", "firmware": "V1.20"}, "markers": [)"
           R"({"letter": "A", "text": "Kitchen", "tests": [)" + tests({&Kitchen1, &Kitchen2}) + "]}," +
           R"({"letter": "B", "text": "Hall", "tests": [)" + tests({&Hall1}) + "]}," +
           R"({"letter": "C", "text": "Cellar", "tests": [)" + tests({&Cellar1}) + "]}]}";
}

const std::string Sep = "\r\n" + std::string(65, '-') + "\r\n";

// The cache file as the format lays it out, for these records.
std::string ExpectedCacheFile(std::initializer_list<std::string> records) {
    const std::string hs = std::string(65, 'H') + "\r\n";
    std::string file = hs + "\tKernel:\t\tQUILLMARK / v11.0\r\n\tCustomer:\tKN:  /  / AP: 1\r\n" +
                       "\tAddIn:\t\tKESTA_6XX_VELTRONA / v1.0.3.0\r\n\tDate/Time:\t05.03.2024 / 14:07:09\r\n" +
                       "\tVersion 1\r\n\tModus bin\r\n" + hs + "\tHersteller:\tBrannoc Instruments\r\n" +
                       "\tTyp:\t\tKESTA640\r\n\tSerNr.:\t\t00123456\r\n\tFirmware:\tV1.20\r\n" +
                       std::string(65, '~') + "\r\n" + std::to_string(records.size()) + Sep;
    for (const std::string& r : records) file += r + Sep;
    return file;
}

class DownloadRun : public LinkFixture {
protected:
    void SetUp() override {
        root = rootFolder_.Path();
        fs::create_directories(root / "c");
        fs::create_directories(root / "tty");
        Win32::SetTtyClassFolder((root / "tty").string());
        savedC = Win32::DriveFolder(u'C');
        Win32::SetDriveFolder(u'C', (root / "c").string());
        Win32::SetProcessImagePath((root / "P/Host/Bin/Host.exe").string());
        BTL::ResetFolderCaches();
        // The add-in starts with the link and keeps its settings and log in these folders.
        LinkFixture::SetUp();
        Link();
        driver = std::make_unique<KS6::CDriver>();
        cache = fs::path(Win32::NativePath(KS6::GetCacheFolder()));
        fs::create_directories(cache);
        AWU::CFileDataStream::OverrideNow(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
        KS6::TDLG_PROGBAR::OverridePauses(0);
        KS6::CCom_Port::OverrideReadTimeout(1000);  // generous for loaded machines; only silence waits it out
    }
    void TearDown() override {
        driver.reset();
        KS6::CDriver::DeleteDetector();
        if (sim) sim->Stop();
        Win32::ClearSerialPortMappings();
        Win32::SetTtyClassFolder("/sys/class/tty");
        KS6::CCom_Port::OverrideReadTimeout(0);
        KS6::TDLG_PROGBAR::OverridePauses(-1);
        AWU::CFileDataStream::OverrideNow(0);
        BTL::ResetFolderCaches();
        Win32::SetProcessImagePath("");
        Win32::SetDriveFolder(u'C', savedC);
        LinkFixture::TearDown();
    }

    void StartInstrument(Sim::Options options = {}) {
        options.baud = 0;
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(StoreText()), std::move(options));
        sim->Start();
        // The detection's automatic scan finds it as the only serial port.
        Win32::MapSerialPort(u"COM1", sim->DevicePath());
    }
    // The user confirms the hint and ticks the markers of these entries.
    void UserPicks(std::vector<int> entries) {
        user.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
        user.Answer<KS6::TDLG_Filter>([entries = std::move(entries)](KS6::TDLG_Filter& f) {
            for (int e : entries) f.fCLB_Data->ToggleCheck(e);
            ScriptedFrontEnd::Click(*f.fcxBtn_OK);
        });
        user.Answer<TDLG_MFilter>([this](TDLG_MFilter& f) {
            handed = f.Lists();
            for (int i = 0; i < f.fTV_Structure->Items.Count(); ++i) tree.push_back(f.fTV_Structure->Items.Item(i)->Text);
            ScriptedFrontEnd::Click(*f.fBtn_Ok);
        });
    }
    std::string File(const char* suffix) const {
        return ks6test::FileBytes(cache / (std::string("KESTA_6XX-VELTRONA") + suffix));
    }
    bool TreeHas(const char16_t* text) const { return std::find(tree.begin(), tree.end(), UnicodeString(text)) != tree.end(); }

    ks6test::TempFolder rootFolder_{"ks6-download-"};
    fs::path root, cache;
    std::string savedC;
    std::unique_ptr<Sim::Simulator> sim;
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    std::unique_ptr<KS6::CDriver> driver;  // made in SetUp: it reads the settings of the test's folders
    std::vector<CMeasureList> handed;
    std::vector<UnicodeString> tree;
};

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
    EXPECT_EQ(handed[1][0].Header.StructureText[0], u"Verteiler 3");
    EXPECT_TRUE(TreeHas(u"Verteiler 1"));
    EXPECT_TRUE(TreeHas(u"Verteiler 3"));
    EXPECT_FALSE(TreeHas(u"Verteiler 2"));
    EXPECT_TRUE(user.MessageBoxes().empty()) << user.MessageBoxes().front().caption << ": " << user.MessageBoxes().front().text;

    EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen1.header, Kitchen2.header, Cellar1.header}));
    EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen1.data, Kitchen2.data, Cellar1.data}));
}

TEST_F(DownloadRun, APortLostMidwayWarnsKeepsThePreviousCacheAndHandsWhatCame) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data"), measure = File("_Measure_data");
    // The line goes down on the header request of marker C's test.
    StartInstrument({0, {}, 1 + 1 + 6 + 5 + 1});
    UserPicks({0, 2});
    EXPECT_TRUE(driver->ImportToDatabase());

    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, KS6::GetIDSString(14));
    EXPECT_EQ(File("_Header_data"), header);
    EXPECT_EQ(File("_Measure_data"), measure);
    ASSERT_EQ(handed.size(), 1u) << "the first marker's tests reach the import form";
    EXPECT_EQ(handed[0].size(), 2u);
}

// A test whose header or data request fails is left out, but not silently: the run warns once after the
// download, and the traffic log names the test by number and marker.
TEST_F(DownloadRun, ATestLostOnItsHeaderOrDataRequestIsSkippedWithAWarningAndALogLine) {
    UserPicks({0, 2});
    // Requests 12 and 13 are the header and data requests of marker A's second test (number 300).
    const struct {
        Sim::FaultKind kind;
        unsigned request;
        const char* logged;
    } faults[] = {
        {Sim::FaultKind::Nak, 12, "Test 300 of marker A skipped: no header record"},
        {Sim::FaultKind::BadChecksum, 12, "Test 300 of marker A skipped: no header record"},
        {Sim::FaultKind::CutFrame, 12, "Test 300 of marker A skipped: no header record"},
        {Sim::FaultKind::Nak, 13, "Test 300 of marker A skipped: no data record"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::to_string(int(fault.kind)) + "@" + std::to_string(fault.request));
        handed.clear();
        const std::size_t boxes = user.MessageBoxes().size();
        StartInstrument({0, {{fault.kind, fault.request}}, 0});
        ASSERT_TRUE(driver->ImportToDatabase());
        ASSERT_EQ(user.MessageBoxes().size(), boxes + 1);
        EXPECT_EQ(user.MessageBoxes().back().text, KS6::GetIDSString(14));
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

TEST_F(DownloadRun, CancelDuringDetectionEndsQuietly) {
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string header = File("_Header_data");
    StartInstrument();
    UserPicks({0});
    user.WhileShown<KS6::TDLG_PROGBAR>([](KS6::TDLG_PROGBAR& f) {
        if (f.fBtn_Cancel->Visible()) ScriptedFrontEnd::Click(*f.fBtn_Cancel);
    });
    EXPECT_FALSE(driver->ImportToDatabase());

    EXPECT_TRUE(user.MessageBoxes().empty()) << user.MessageBoxes().front().caption << ": " << user.MessageBoxes().front().text;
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
            storedCodes.insert(DecodeTestHeader(ks6test::Layouts(), CharList(test.header.begin(), test.header.end())).TestCode);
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
        ScriptedFrontEnd::Click(*f.fBtn_Ok);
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
