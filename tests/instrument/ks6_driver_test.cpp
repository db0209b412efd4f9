/*
 * Checks the instrument driver from outside: what its constructor sets up, what detection leaves
 * behind, how left-out tests are worded and how the base class scans ports. The fixture points the
 * add-in at a text file of its own and removes waiting times, and its destructor undoes this
 * because those settings outlive a single driver. A test writes its settings before it makes a
 * driver, since the constructor already decides on the traffic log. Results are then read from the
 * global getters, the recorded message boxes and the recorded beeps. The port scan is tested
 * without the real driver, through small subclasses that record what the base calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/AW_ExportGuard.h"
#include "platform/posix/PseudoTerminal.h"
#include "framework/user/AWU_IniFile.h"
#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_Driver.h"
#include "instrument/KS6_Marker.h"
#include "instrument/KS6_TestDevDetector.h"
#include "measurements/KS6_Texts.h"
#include "platform/win32/Beep.h"
#include "platform/win32/FilePaths.h"
#include "simulator/Simulator.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"
#include "tests/common/PermissionsHold.h"
#include "tests/common/UiLanguageGuard.h"
#include "tests/framework/AddInFixture.h"

namespace {

class Driver : public AddInFixture {
protected:
    Driver() {
        Link();
        KS6::CCom_Port::OverrideReadTimeout(ks6test::kHangLimitMs);  // no answer here is waited out
        KS6::TDLG_PROGBAR::OverridePauses(0);
        // The literal is split after \xFC because a hex escape takes in every hex digit that
        // follows, so the f of "fger" would become part of it. The t after \xE4 is no hex digit
        // and needs no split. Both bytes are single-byte characters, which the detection test
        // expects back as U+00FC and U+00E4.
        Write("AddIn/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
              "[IDS]\r\n330000003=Kein Pr\xFC"
              "fger\xE4t\r\n");
        KS6::SetIDSFolder(Win("AddIn") + u"\\", false);
    }
    // Runs after the test body, so drivers local to a test are already gone, while the detector
    // can still exist and has to be deleted here. The pauses are given back with -1 because 0 is
    // itself an override, the one the constructor sets; the read timeout is given back with 0.
    ~Driver() override {
        KS6::CDriver::DeleteDetector();
        KS6::Testing::ResetAddInTexts();
        KS6::TDLG_PROGBAR::OverridePauses(-1);
        KS6::CCom_Port::OverrideReadTimeout(0);
    }

    // Takes only the lines below the section header, each ending in \r\n. Call it before making
    // the driver or loading a CIniFile that is to see the values.
    void Settings(const std::string& communication) { WriteSettings(addIn, "[COMMUNICATION]\r\n" + communication); }
    bool LogFileExists() { return std::filesystem::exists(Win32::NativePath(addIn.GetLogFilePath())); }

    TestAddIn addIn;
};

TEST_F(Driver, GlobalDriverAndItsTrafficLog) {
    Settings("Logging active=1\r\n");
    // Made with new so that the test decides when it ends: the global pointer and the log must
    // both be gone before the second driver is made.
    auto* first = new KS6::CDriver;
    EXPECT_EQ(KS6::GetDriver(), first);
    ASSERT_NE(KS6::GetTrafficLog(), nullptr);
    EXPECT_TRUE(LogFileExists());
    delete first;
    EXPECT_EQ(KS6::GetDriver(), nullptr);
    EXPECT_EQ(KS6::GetTrafficLog(), nullptr);

    // The next driver makes a log only when logging is on at that time.
    Settings("Logging active=0\r\n");
    KS6::CDriver second;
    EXPECT_EQ(KS6::GetDriver(), &second);
    EXPECT_EQ(KS6::GetTrafficLog(), nullptr);
}

TEST_F(Driver, CaughtFailuresLeaveALineInTheTrafficLog) {
    Settings("Logging active=1\r\n");
    auto driver = std::make_unique<KS6::CDriver>();
    try {
        throw Sysutils::Exception(u"port vanished");
    } catch (...) {
        // Only the title is passed, yet the log line ends with the exception's text, which is
        // taken from the exception being handled. The call therefore belongs inside a catch block.
        AW::LogCaughtFailure("Detection");
    }
    const std::string path = Win32::NativePath(addIn.GetLogFilePath());
    // Ending the driver closes the log, so the file is read complete, and the second failure below
    // finds no log open.
    driver.reset();
    EXPECT_NE(ks6test::FileBytes(path).find("Detection failed: port vanished"), std::string::npos);
    try {
        throw Sysutils::Exception(u"after the log closed");
    } catch (...) {
        AW::LogCaughtFailure("Detection");  // no log open: nowhere, and no crash
    }
}

// A traffic log whose folder this account may not make (the user data left not writable, as an older run
// as root left it another account's): the box says that the folder is missing and cannot be made, and
// what to do, where it said that the path was not found.
TEST_F(Driver, ATrafficLogWhoseFolderCannotBeMadeIsToldByWhatIsInTheWay) {
    ks6test::CPermissionsHold permissions;
    if (!permissions.Holds()) {
        GTEST_SKIP() << "file permissions do not hold for this account here";
    }
    const UiLanguageGuard language(TUiLanguage::English);
    // The data folder as qmhost maps it, the user data in it.
    Win32::SetDriveFolder(u'C', Native("P/Host"));
    // The text is nothing but its two placeholders, so the box shows exactly the file and the
    // cause.
    Write("AddIn/Data/AddIn_KESTA_6XX_VELTRONA_German.ids", "[IDS]\r\n340000018=%FILE%: %CAUSE%\r\n");
    Settings("Logging active=1\r\n");
    const std::string userData = Native("P/Host/UserData");
    // 0555 keeps reading and entering the folder but takes away writing, so Log cannot be made in
    // it.
    std::filesystem::permissions(userData, std::filesystem::perms(0555));
    const KS6::CDriver driver;
    // The rights come back before the first check, because a failing ASSERT leaves the function
    // and the folder would stay unwritable for the cleanup.
    std::filesystem::permissions(userData, std::filesystem::perms::owner_all);
    EXPECT_EQ(KS6::GetTrafficLog(), nullptr);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    const UnicodeString log = addIn.GetLogFilePath();
    // The path note is built with the same function the message uses, so this test does not pin
    // its wording, only its place after the path.
    EXPECT_EQ(user.MessageBoxes()[0].text.ToUtf8(),
              (log + Win32::NativePathNote(log)).ToUtf8() + ": The folder " + userData +
                  "/Log is missing and cannot be made: Access is denied. This account may not make anything in the "
                  "folder " +
                  userData +
                  ". The folder is this account's: give the account its rights to it back with \"chmod "
                  "u+w " +
                  userData + "\".");
}

// The second call must add nothing: if it appended its rows again, the first table would hold 84
// instead of 42.
TEST_F(Driver, LayoutTablesAreFilledOnce) {
    KS6::CDriver driver;
    EXPECT_TRUE(driver.Layouts[0].empty());
    driver.FillLayoutTables();
    driver.FillLayoutTables();
    EXPECT_EQ(driver.Layouts[0].size(), 42u);
    EXPECT_TRUE(driver.Layouts[12].empty());
}

// The test maps no serial port, so the scan of at most three ports finds no instrument. Afterwards
// neither the driver's port nor the detector may remain, as the port is the one the detector hands
// out.
TEST_F(Driver, FailedDetectionShowsText279AndLeavesNoPort) {
    Settings("Logging active=0\r\nUsed port=-1\r\nUse invalid ports=1\r\nMax. ports number=3\r\n");
    KS6::CDriver driver;
    EXPECT_FALSE(driver.DetectTester());
    EXPECT_EQ(driver.Port, nullptr);
    EXPECT_EQ(KS6::GetTestDevDetector(), nullptr);
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    EXPECT_EQ(user.MessageBoxes()[0].text, u"Kein Pr\u00FCfger\u00E4t");
    EXPECT_EQ(user.MessageBoxes()[0].type & MB_ICONERROR, MB_ICONERROR);
    EXPECT_EQ(user.MessageBoxes()[0].caption, host.appTitle) << "titled as the host application";
}

// After the transfer warning: how many tests were left out, then each by marker and number (a lost
// marker once, for all its tests; a marker the run broke off before likewise), the first 20 of them.
TEST_F(Driver, TheLeftOutTestsAreCountedAndNamed) {
    // Each text gets short words of its own, so an expected string shows which text was picked and
    // how one is put into another: "alle 3" fills %TESTS% of the marker line.
    Write("LeftOut/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
          "[IDS]\r\n340000005=Ausgelassen: %COUNT%\r\n340000006=%MARKER% Nr. %TEST%\r\n"
          "340000007=%MARKER% %TESTS%\r\n340000012=Ausgelassen: mindestens %COUNT%\r\n"
          "340000013=%MARKER% %TESTS%, nicht erreicht\r\n340000014=alle %COUNT%\r\n340000015=die eine\r\n"
          "340000016=alle, Anzahl unbekannt\r\n");
    KS6::Testing::ResetAddInTexts();
    KS6::SetIDSFolder(Win("LeftOut") + u"\\", false);
    EXPECT_EQ(KS6::LeftOutText({}), u"");
    using KS6::CDriver;
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::Test(u"K\u00FCche", 300)}),
              u"\n\nAusgelassen: 1\nK\u00FCche Nr. 300");
    // A test may be numbered 0: it is still one test, not its marker.
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::Test(u"Flur", 0)}), u"\n\nAusgelassen: 1\nFlur Nr. 0");
    // A count the instrument did not tell is not taken for 0; a marker of one test has its own words.
    constexpr int unknown = CMarker::kUnknownCount;
    // The sum is 1 test + 3 tests = 4; the unknown count adds nothing to it but turns the heading
    // into "at least".
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::Test(u"Flur", 4), CDriver::CLeftOut::UnreachedMarker(u"Bad", 3),
                                CDriver::CLeftOut::WholeMarker(u"A", unknown)}),
              u"\n\nAusgelassen: mindestens 4\nFlur Nr. 4\nBad alle 3, nicht erreicht\nA alle, Anzahl unbekannt");
    // With no known count at all the heading shows "?" instead of "at least 0".
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::UnreachedMarker(u"A", unknown)}),
              u"\n\nAusgelassen: ?\nA alle, Anzahl unbekannt, nicht erreicht");
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::WholeMarker(u"A", 1), CDriver::CLeftOut::UnreachedMarker(u"B", 1)}),
              u"\n\nAusgelassen: 2\nA die eine\nB die eine, nicht erreicht");

    // The heading counts tests, 5 + 20 = 25, while the limit counts lines. The marker's line and
    // Flur 1 to 19 make 20 lines, so Flur 20, the 21st entry, becomes "...".
    std::vector<CDriver::CLeftOut> many{CDriver::CLeftOut::WholeMarker(u"Bad", 5)};
    UnicodeString shown = u"\n\nAusgelassen: 25\nBad alle 5";
    for (int n = 1; n <= 20; ++n) {
        many.push_back(CDriver::CLeftOut::Test(u"Flur", n));
        if (n < 20) shown += u"\n" + UnicodeString(u"Flur Nr. ") + IntToStr(n);
    }
    EXPECT_EQ(KS6::LeftOutText(many), shown + u"\n...");
}

// The shipped German words for a whole marker: all of its tests, its only one, or all of a number
// not known.
TEST_F(Driver, AWholeMarkerReadsAsGerman) {
    KS6::Testing::ResetAddInTexts();
    // Reads the texts from the build folder instead of the fixture's file, so a change to the
    // shipped wording has to be repeated in the strings below.
    KS6::SetIDSFolder(Win32::WindowsPath(KS6_BINARY_DIR) + u"\\", true);
    using KS6::CDriver;
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::WholeMarker(u"K\u00FCche", 1)}),
              u"\n\nAusgelassene Messungen: 1\nMarker \u201EK\u00FCche\u201C: seine einzige Messung (die Liste der "
              u"Messungen war nicht lesbar)");
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::UnreachedMarker(u"Flur", CMarker::kUnknownCount)}),
              u"\n\nAusgelassene Messungen: ?\nMarker \u201EFlur\u201C: alle Messungen, Anzahl unbekannt (die "
              u"\u00DCbertragung wurde vorher unterbrochen)");
    EXPECT_EQ(KS6::LeftOutText({CDriver::CLeftOut::UnreachedMarker(u"Bad", 3), CDriver::CLeftOut::Test(u"Flur", 2)}),
              u"\n\nAusgelassene Messungen: 4\nMarker \u201EBad\u201C: alle 3 Messungen (die \u00DCbertragung wurde "
              u"vorher unterbrochen)\nMarker \u201EFlur\u201C, Messung 2");
    KS6::Testing::ResetAddInTexts();
}

// The first detection leaves its port open in the detector, so the second run has to release it
// before the same instrument can be found again without a message box.
TEST_F(Driver, SecondDetectionClosesThePortOfTheFirstAndFindsItAgain) {
    Settings("Logging active=0\r\nUsed port=-1\r\nUse invalid ports=1\r\nMax. ports number=3\r\n");
    Sim::Simulator sim(Sim::ParseStore(R"({"identity": {"model": "KSTA610", "serial": "0042", "firmware": "V2"},
                                           "markers": []})"),
                       Sim::Options{0, {}});
    sim.Start();
    Win32::MapSerialPort(u"COM2", sim.DevicePath());
    KS6::CDriver driver;
    ASSERT_TRUE(driver.DetectTester());
    KS6::CTestDevDetector* firstDetector = KS6::GetTestDevDetector();
    EXPECT_EQ(driver.Port, firstDetector->GetPort());
    // The simulator's store says KSTA610; the driver is expected to report the model as KESTA610.
    EXPECT_EQ(driver.Ident.Model, u"KESTA610");
    EXPECT_EQ(driver.Ident.SerialNo, u"0042");

    ASSERT_TRUE(driver.DetectTester());
    ASSERT_NE(driver.Port, nullptr);
    // Port numbers count from 0, so COM2 is number 1.
    EXPECT_EQ(driver.Port->GetPortNo(), 1);
    EXPECT_TRUE(driver.Port->IsGood());
    EXPECT_TRUE(user.MessageBoxes().empty());
}

// A driver base whose port check answers on one port.
class ScanningDriver : public AWU::ADriver {
public:
    // Port numbers start at 0, so -1 gives a driver that answers on no port.
    explicit ScanningDriver(int answering) : fAnswering(answering) {}
    // Records the port before answering, so the list also holds ports that failed, in the order
    // they were tried.
    bool CheckPort(int& port) override {
        checked.push_back(port);
        return port == fAnswering;
    }
    std::vector<int> checked;

private:
    int fAnswering;
};

// Keeps each name with the number that came with it; the scan hands over the caller's own number
// here, not the port's.
class PortNames : public AWU::APortNameHandler {
public:
    void ShowPortName(const UnicodeString& name, int number) override { shown.push_back({name, number}); }
    std::vector<std::pair<UnicodeString, int>> shown;
};

// Empties the record as it reads it, so each call returns only the tones since the last one. The
// duration is checked with EXPECT because ASSERT cannot be used in a function that returns a
// value.
std::vector<DWORD> Tones() {
    std::vector<DWORD> tones;
    for (const Win32::BeepRequest& beep : Win32::BeepRequests()) {
        EXPECT_EQ(beep.duration, 100u);
        tones.push_back(beep.frequency);
    }
    Win32::ClearBeepRequests();
    return tones;
}

TEST_F(Driver, DetectionTonesByKind) {
    // Kinds outside 0 to 2 must stay silent.
    const struct {
        int kind;
        std::vector<DWORD> tones;
    } cases[] = {{0, {440, 660, 880}}, {1, {880, 660, 440}}, {2, {660, 440, 660, 440}}, {3, {}}, {-1, {}}};
    ScanningDriver driver(-1);
    Win32::ClearBeepRequests();
    for (auto c : cases) {
        driver.PlayDetectionTone(c.kind);
        EXPECT_EQ(Tones(), c.tones) << c.kind;
    }
}

TEST_F(Driver, BaseScanTriesThePortsOfTheSettingsUntilOneAnswers) {
    Posix::PseudoTerminal line;
    // COM3, COM5 and COM7 are port numbers 2, 4 and 6. The driver answers on 4, so 2 and 4 are
    // checked and 6 is not reached.
    for (int n : {3, 5, 7}) Win32::MapSerialPort(u"COM" + IntToStr(n), line.DevicePath());
    Settings("Used port=-1\r\nUse invalid ports=0\r\nMax. ports number=8\r\nDetection active=1\r\n");
    Win32::ClearBeepRequests();
    {
        AWU::CIniFile settings;
        settings.Load();
        ScanningDriver driver(4);
        PortNames names;
        EXPECT_TRUE(driver.ScanPorts(9, names, settings));
        EXPECT_EQ(driver.checked, (std::vector<int>{2, 4}));
        ASSERT_EQ(names.shown.size(), 2u);
        EXPECT_EQ(names.shown[1], std::make_pair(UnicodeString(u"COM 5"), 9));
        // The tones of kind 0 followed by those of kind 1. Reading them also clears the record,
        // which the check for silence at the end relies on.
        EXPECT_EQ(Tones(), (std::vector<DWORD>{440, 660, 880, 880, 660, 440}));
    }
    // With detection switched off the scan fails without checking a port or making a tone,
    // although the driver would answer on a mapped one.
    Settings("Detection active=0\r\n");
    AWU::CIniFile settings;
    settings.Load();
    ScanningDriver driver(4);
    PortNames names;
    EXPECT_FALSE(driver.ScanPorts(9, names, settings));
    EXPECT_TRUE(driver.checked.empty());
    EXPECT_TRUE(Tones().empty());
}

}  // namespace
