#include "instrument/import/ReadMarkerTests.h"
#include "instrument/KS6_MarkerList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_FileLogStream.h"
#include "instrument/import/DecodeDataRecord.h"

#include "measurements/ContinuityMeasure.h"
#include "measurements/FieldTexts.h"
#include "measurements/InsulationMeasure.h"
#include "measurements/RecordReader.h"
#include "measurements/TestNames.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "tests/BTL/BtlFixture.h"
#include "tests/common/ReadTimeout.h"
#include "tests/common/TempFolder.h"
#include "tests/instrument/import/ImportFixtures.h"

using namespace import_test;

namespace {

std::string Hex(const CharList& bytes) {
    std::string hex;
    for (char c : bytes) UTL::AppendHexByte(hex, std::uint8_t(c));
    return hex;
}

std::string StoredTest(unsigned number, const CharList& header, const CharList& data) {
    return R"({"number": )" + std::to_string(number) + R"(, "header": ")" + Hex(header) + R"(", "data": ")" +
           Hex(data) + R"("})";
}

// A composite whose second slice runs past its record: the walk must not end the marker there.
const CharList CompositeHeaderRecord = HeaderRecord(1, {{1, {char(0x90), 0x01}},
                                                        {2, "K"},
                                                        {11, "Halle"},
                                                        {25, {2}},
                                                        {26, {0, 0}},
                                                        {27, {10, 0}},
                                                        {28, {32, 0}},
                                                        {29, {60, 0}}});

// Marker "A": a continuity test, a test the instrument does not answer, a composite test cut short,
// a test whose header has no first text, an insulation test.
std::string Store() {
    return R"({"identity": {"model": "KSTA640", "serial": "1", "firmware": "V1"},)"
           R"( "markers": [{"letter": "A", "text": "Halle", "tests": [)" +
           StoredTest(1, HeaderRecordA(0, "xK"), PatternRecord(100, 1)) + "," +
           StoredTest(2, HeaderRecordA(0, "xK"), PatternRecord(100, 2)) + "," +
           StoredTest(3, CompositeHeaderRecord, PatternRecord(100, 3)) + "," +
           StoredTest(4, CharList(50, 0), PatternRecord(100, 4)) + "," +
           StoredTest(5, HeaderRecordA(20, "K"), PatternRecord(100, 5)) + "]}]}";
}

// Scratch folders: the driver keeps its settings there.
class ReadMarkerTestsOnTheLine : public BtlFixture {
protected:
    void Open(Sim::Options options, AWU::CFileLogStream* log = nullptr, char letter = 'A') {
        ks6test::SetReadTimeoutFor(options);
        options.baud = 0;
        Sim::Store store = Sim::ParseStore(Store());
        store.markers[0].letter = letter;
        sim = std::make_unique<Sim::Simulator>(std::move(store), std::move(options));
        sim->Start();
        Win32::MapSerialPort(u"COM62", sim->DevicePath());
        port = std::make_unique<KS6::CCom_Port>(61, log, 0);
        ASSERT_TRUE(port->IsGood());
        driver.Port = port.get();
        KS6::FillLayoutTables(driver.Layouts);
    }
    void TearDown() override {
        port.reset();
        sim.reset();
        Win32::MapSerialPort(u"COM62", "");
        KS6::CCom_Port::OverrideReadTimeout(0);
    }

    Vcl::ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    std::unique_ptr<Sim::Simulator> sim;
    std::unique_ptr<KS6::CCom_Port> port;
    KS6::CDriver driver;
    const CMarker marker{'A', 4, u"Halle", true};
};

// Requests: list, header 1, data 1, header 2 (silent), header 3, data 3, header 4, header 5, data 5.
TEST_F(ReadMarkerTestsOnTheLine, SkippedAndCorruptTestsCostNoOtherTest) {
    Open({0, {Sim::ParseFault("silence@header:2")}});
    const CMeasureList tests = ReadMarkerTests(driver, marker);

    ASSERT_EQ(tests.size(), 3u);
    EXPECT_EQ(tests[0].Name, UnicodeString(GetTestName(0)));
    EXPECT_EQ(Lines(tests[0].Values),
              Lines(CValueLists{ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(
                  Layouts(), 0, PatternRecord(100, 1))}));
    EXPECT_EQ(tests[1].Header.TestCode, 400);
    EXPECT_EQ(tests[1].HeaderText.ToUtf8(), "Halle");
    const CharList composite = PatternRecord(100, 3);
    EXPECT_EQ(Lines(tests[1].Values),
              Lines(CValueLists{ReadRecord<DecodeContinuityMeasure, MakeContinuityMeasureValues>(
                                    Layouts(), 0, Bytes(composite, 10, 80)),
                                ReadRecord<Decode20InsulationMeasure, Make20InsulationMeasureValues>(
                                    Layouts(), 32, Bytes(composite, 60, 100))}));
    EXPECT_EQ(Lines(tests[2].Values),
              Lines(CValueLists{ReadRecord<DecodeInsulationMeasure, MakeInsulationMeasureValues>(
                  Layouts(), 20, PatternRecord(100, 5))}));

    // Only the tests that arrived whole leave raw records, header and data side by side.
    ASSERT_EQ(driver.RawHeaders.size(), 3u);
    ASSERT_EQ(driver.RawData.size(), 3u);
    EXPECT_EQ(driver.RawHeaders[1], FieldToRawText(CompositeHeaderRecord));
    EXPECT_EQ(driver.RawData[2], FieldToRawText(PatternRecord(100, 5)));

    // The phase counts the listed numbers; only the tests that arrived take a step.
    KS6::TDLG_PROGBAR* progress = driver.ProgressForm.GetForm();
    EXPECT_EQ(progress->GetMax(), 5);
    EXPECT_EQ(progress->GetPosition(), 3);
    EXPECT_EQ(progress->FLabel3->Caption(), u"3");
    EXPECT_EQ(sim->Requests(), 9u);
    EXPECT_EQ(driver.SkippedTests, 2) << "the unanswered header and the one without first text";
    EXPECT_EQ(driver.LeftOut.size(), 2u) << "the composite's short record leaves nothing out";
}

// The marker letter goes back to the instrument as the byte it sent, whatever the code page makes
// of it: the instrument lists the marker's tests only for its own letter.
TEST_F(ReadMarkerTestsOnTheLine, AMarkerLetterIsSentBackAsTheInstrumentsByte) {
    for (const unsigned char letter : {0x80, 0x81, 0x85, 0x8D, 0x9F, 0xE4}) {
        SCOPED_TRACE(int(letter));
        port.reset();
        sim.reset();
        driver.RawHeaders.clear();
        driver.RawData.clear();
        Open({}, nullptr, char(letter));
        const CMarkerList markers = ReadMarkerList(driver);
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0].Text, UnicodeString(u"Halle"));
        EXPECT_EQ(markers[0].Letter, static_cast<signed char>(letter));
        EXPECT_EQ(ReadMarkerTests(driver, markers[0]).size(), 4u);
    }
}

// The port vanishes at the header request of test 3: the marker ends, the progress form is finished
// with its bar at the tests that arrived, and the exception reaches the caller; the records of the
// tests before stay with the driver.
TEST_F(ReadMarkerTestsOnTheLine, ALinkFailureEndsTheMarker) {
    Open({0, {}, Sim::ParseAim("data:2")});
    EXPECT_THROW(ReadMarkerTests(driver, marker), AWU::CPortException);
    EXPECT_EQ(driver.RawHeaders.size(), 2u);
    EXPECT_EQ(driver.RawData.size(), 2u);
    KS6::TDLG_PROGBAR* progress = driver.ProgressForm.GetForm();
    EXPECT_EQ(progress->GetPosition(), 2);
    EXPECT_FALSE(progress->Visible());
}

// Read into the caller's list, the tests that arrived whole stay there, and the rest of the marker
// (from the test the line went down on) is left out by number.
TEST_F(ReadMarkerTestsOnTheLine, ALinkFailureKeepsWhatArrivedAndLeavesOutTheRest) {
    using LeftOut = KS6::CDriver::CLeftOut;
    const auto named = [](const std::vector<LeftOut>& leftOut) {
        std::vector<std::string> names;
        for (const LeftOut& entry : leftOut)
            names.push_back(std::to_string(int(entry.Kind)) + " " + entry.Marker.ToUtf8() + " " +
                            std::to_string(entry.TestNumber) + " " + std::to_string(entry.Count));
        return names;
    };
    Open({0, {}, Sim::ParseAim("data:2")});
    CMeasureList tests;
    EXPECT_THROW(ReadMarkerTests(driver, marker, tests), AWU::CPortException);
    ASSERT_EQ(tests.size(), 2u);
    EXPECT_EQ(tests[1].Header.TestCode, 0);
    EXPECT_EQ(named(driver.LeftOut),
              named({LeftOut::Test(u"Halle", 3), LeftOut::Test(u"Halle", 4), LeftOut::Test(u"Halle", 5)}));
    EXPECT_EQ(driver.SkippedTests, 3);
}

// The dispatch as it is, except that the records of code 0 cannot be decoded.
void CodeZeroUndecodable(const KS6::LayoutTables& layouts, const CHeaderSaftyTest& header, CharView record,
                         CMeasure& measure) {
    if (header.TestCode == 0) throw Sysutils::EConvertError(u"field 3 out of range");
    DecodeDataRecord(layouts, header, record, measure);
}

// Tests 1 and 2 (code 0) cannot be decoded: each keeps its name and header, the failure goes to the
// traffic log, and the tests after them are imported as usual.
TEST_F(ReadMarkerTestsOnTheLine, AnUndecodableTestIsLoggedAndTheMarkerGoesOn) {
    const ks6test::TempFolder folder("ks6-import-");
    const std::filesystem::path logPath = folder.Path() / "import.log";
    auto log = std::make_unique<AWU::CFileLogStream>(Win32::WindowsPath(logPath.string()), 0);
    Open({}, log.get());
    CMeasureList tests;
    ReadMarkerTests(driver, marker, tests, CodeZeroUndecodable);
    port.reset();
    log.reset();
    std::ostringstream logText;
    logText << std::ifstream(logPath, std::ios::binary).rdbuf();

    ASSERT_EQ(tests.size(), 4u);
    for (int i : {0, 1}) {
        EXPECT_EQ(tests[i].Name, UnicodeString(GetTestName(0)));
        EXPECT_EQ(tests[i].Header.TestCode, 0);
        EXPECT_EQ(tests[i].Header.FirstText.ToUtf8(), "xK");
        EXPECT_TRUE(tests[i].Values.empty());
    }
    EXPECT_EQ(tests[2].Header.TestCode, 400);
    EXPECT_EQ(tests[2].Values.size(), 2u);
    EXPECT_EQ(Lines(tests[3].Values),
              Lines(CValueLists{ReadRecord<DecodeInsulationMeasure, MakeInsulationMeasureValues>(
                  Layouts(), 20, PatternRecord(100, 5))}));
    EXPECT_NE(logText.str().find("Test 1 not decoded: field 3 out of range\r\n"), std::string::npos) << logText.str();
    EXPECT_NE(logText.str().find("Test 2 not decoded: field 3 out of range"), std::string::npos);
    // The composite's record is shorter than its second sub-test's layout reads: one line says so.
    const std::string shortRecord = "Test 3 of marker A: data record of 100 bytes, its layout reads ";
    const std::size_t named = logText.str().find(shortRecord);
    EXPECT_NE(named, std::string::npos) << logText.str();
    EXPECT_EQ(logText.str().find(shortRecord, named + 1), std::string::npos);
    EXPECT_EQ(driver.LeftOut.size(), 1u) << "the header without first text alone";
    // The cache keeps the records of the undecodable tests as they arrived.
    EXPECT_EQ(driver.RawData.size(), 4u);
}

}  // namespace
