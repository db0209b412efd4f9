/*
 * Tests the search for the instrument on serial ports, with a simulator as the instrument and a
 * port map that ties COM names to device paths. The settings choose between one configured port
 * and a scan of several, and Instrument has to run before Detect or TryPort so that something
 * answers. Port numbers count from 0 in the settings and calls but from 1 in names and messages,
 * so 4 is COM 5.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "instrument/KS6_ComPort.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_TestDevDetector.h"
#include "measurements/KS6_Texts.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "tests/common/HangLimit.h"
#include "tests/framework/AddInFixture.h"

namespace {

// The model goes into the JSON text as it is, so it must not contain quotes or backslashes.
std::string StoreWithModel(const std::string& model) {
    return R"({"identity": {"model": ")" + model + R"(", "serial": "00123456", "firmware": "V1.20"}, "markers": []})";
}

class Detection : public AddInFixture {
protected:
    // The last text is written as two literals because a hex escape takes in every hex digit that
    // follows: the "fe" behind \xFC would otherwise become part of the number.
    Detection() {
        Link();
        KS6::CCom_Port::OverrideReadTimeout(ks6test::kHangLimitMs);  // no answer here is waited out
        KS6::TDLG_PROGBAR::OverridePauses(0);
        // Texts 5, 6, 8 and 9 of the add-in's text file.
        Write("AddIn/Data/AddIn_KESTA_6XX_VELTRONA_German.ids",
              "[IDS]\r\n100000006=Port:\r\n100000007=Baud:\r\n210000022=%PORT% fehlt. %DUMMY% %PORT%\r\n"
              "210000023=Bitte pr\xFC"
              "fen.\r\n");
        // The folder is set after the text file has been written into it, and the destructor
        // resets the texts, as they are not held by this fixture.
        KS6::SetIDSFolder(Win("AddIn") + u"\\", false);
    }
    ~Detection() override {
        KS6::Testing::ResetAddInTexts();
        KS6::TDLG_PROGBAR::OverridePauses(-1);
        KS6::CCom_Port::OverrideReadTimeout(0);
    }

    void Settings(const std::string& communication) { WriteSettings(addIn, "[COMMUNICATION]\r\n" + communication); }
    // The instrument answers on COM<number>.
    void Instrument(int number, const std::string& model = "KSTA640") {
        // Replaces and destroys the simulator of an earlier call, so a test can call this once per
        // model.
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(StoreWithModel(model)), Sim::Options{0, {}});
        sim->Start();
        Win32::MapSerialPort(u"COM" + IntToStr(number), sim->DevicePath());
    }

    TestAddIn addIn;
    std::unique_ptr<Sim::Simulator> sim;
};

TEST_F(Detection, FindsTheInstrumentAmongAbsentPortsAndKeepsItsPortOpen) {
    // -1 asks for an automatic scan. With invalid ports allowed and a limit of 6, the absent COM 1
    // to COM 4 come before the instrument and COM 6 after it.
    Settings("Used port=-1\r\nUse invalid ports=1\r\nMax. ports number=6\r\n");
    Instrument(5);
    UnicodeString portLine, baudLine;
    // The captions are copied while the form is up, because they are compared only after Detect
    // has returned.
    user.WhileShown<KS6::TDLG_PROGBAR>([&](KS6::TDLG_PROGBAR& form) {
        portLine = form.fLabel2->Caption();
        baudLine = form.FLabel3->Caption();
    });
    KS6::CTestDevDetector detector(nullptr);
    EXPECT_EQ(KS6::GetTestDevDetector(), &detector);

    ASSERT_TRUE(detector.Detect());
    EXPECT_EQ(portLine, u"Port:COM 5");
    EXPECT_EQ(baudLine, u"Baud:57600") << "the scan names 57600 although the port runs at 115200";
    EXPECT_EQ(detector.GetIdent().Model, u"KESTA640");
    EXPECT_EQ(detector.GetIdent().SerialNo, u"00123456");
    EXPECT_EQ(detector.GetIdent().Maker, u"Brannoc Instruments");
    ASSERT_NE(detector.GetPort(), nullptr);
    // Counted from 0, so this is COM 5. The port is still open after the scan.
    EXPECT_EQ(detector.GetPort()->GetPortNo(), 4);
    EXPECT_TRUE(detector.GetPort()->IsGood());
    EXPECT_EQ(sim->Requests(), 1u) << "COM6 after the instrument is not tried";
    EXPECT_TRUE(user.MessageBoxes().empty()) << "an automatic scan skips absent ports silently";
}

TEST_F(Detection, ConfiguredPortThatIsMissingIsWarnedAboutOnce) {
    Settings("Used port=4\r\nUse invalid ports=1\r\n");
    KS6::CTestDevDetector detector(nullptr);
    EXPECT_FALSE(detector.Detect());
    EXPECT_FALSE(detector.Cancelled());
    ASSERT_EQ(user.MessageBoxes().size(), 1u);
    // Only the first %PORT% is replaced, by "COM 5"; %DUMMY% takes the second text, and the last
    // %PORT% stays as written.
    EXPECT_EQ(user.MessageBoxes()[0].text, u"COM 5 fehlt. Bitte pr\u00FCfen. %PORT%");
    EXPECT_EQ(user.MessageBoxes()[0].type & MB_ICONWARNING, MB_ICONWARNING);
}

TEST_F(Detection, OnlyTheModelsOfTheTableAreIdentified) {
    struct Case {
        std::string answered;
        bool identified;
        const char16_t* stored;
    };
    // Case and extra characters around a known name do not matter: "xksta610" becomes KESTA610 and
    // "VLTRONA2" becomes VLTRONA. An answer that matches nothing is refused but kept as it came,
    // like KSTA650.
    const Case cases[] = {
        {"KSTA640", true, u"KESTA640"},
        {"xksta610", true, u"KESTA610"},
        {"VLTRONA2", true, u"VLTRONA"},
        {"KSTA650", false, u"KSTA650"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered);
        Instrument(3, c.answered);
        KS6::CTestDevDetector detector(nullptr);
        // Port 2 is the COM3 that Instrument has just mapped.
        EXPECT_EQ(detector.TryPort(2, false), c.identified);
        EXPECT_EQ(detector.GetIdent().Model, UnicodeString(c.stored));
    }
    EXPECT_TRUE(user.MessageBoxes().empty());
}

TEST_F(Detection, CheckNamesAMissingPortAndAClosedOne) {
    KS6::CTestDevDetector detector(nullptr);
    // Port 9 is COM10, which is not mapped yet, so CheckPort reports a port that does not exist.
    detector.OpenPort(9, 1);
    try {
        detector.CheckPort();
        ADD_FAILURE() << "no exception";
    } catch (const Sysutils::Exception& e) {
        EXPECT_EQ(e.Message, u"ComError_Exists");
    }
    // The device exists but is not a terminal: the port cannot take the line settings. Without the
    // list of tty drivers /dev/null counts as a serial line.
    Win32::SetTtyDriversFile("/no-such-tty-drivers");
    Win32::MapSerialPort(u"COM10", "/dev/null");
    detector.OpenPort(9, 1);
    try {
        detector.CheckPort();
        ADD_FAILURE() << "no exception";
    } catch (const Sysutils::Exception& e) {
        EXPECT_EQ(e.Message, u"ComError_good");
    }
    // The drivers file is a setting of the whole process, so it is put back for the tests that
    // follow.
    Win32::SetTtyDriversFile("/proc/tty/drivers");
}

TEST_F(Detection, CancelOnTheProgressFormEndsTheScanWithoutAPort) {
    Settings("Used port=-1\r\n");
    Instrument(1);
    // Cancel is pressed as soon as the form appears, before a port is asked, so the simulator
    // counts no request.
    user.WhileShown<KS6::TDLG_PROGBAR>(
        [](KS6::TDLG_PROGBAR& form) { Vcl::ScriptedFrontEnd::Click(*form.fBtn_Cancel); });
    KS6::CTestDevDetector detector(nullptr);
    EXPECT_FALSE(detector.Detect());
    EXPECT_TRUE(detector.Cancelled());
    EXPECT_EQ(detector.GetPort(), nullptr);
    EXPECT_EQ(sim->Requests(), 0u);
}

TEST_F(Detection, EmptyPortListOpensNothing) {
    Settings("Used port=-1\r\n");  // no port exists
    KS6::CTestDevDetector detector(nullptr);
    EXPECT_FALSE(detector.Detect());
    EXPECT_EQ(detector.GetPort(), nullptr);
}

// A used port that no longer exists is cleared in the settings file, so that the next scans take every
// port; a preference that still fits leaves the file as it is.
TEST_F(Detection, AUsedPortThatIsGoneIsClearedInTheFile) {
    Settings("Used port=4\r\nUse invalid ports=1\r\n");  // COM5 among the ports tried
    const std::string kept = ReadSettings(addIn);
    // The detector is a temporary that is gone at the end of the statement, so the file is read
    // back after its destruction.
    KS6::CTestDevDetector(nullptr).Detect();
    EXPECT_EQ(ReadSettings(addIn), kept);

    // Port 7 is COM 8, beyond the limit of 6, and invalid ports are not allowed here. Both the
    // number and the type are cleared.
    Settings("Used port=7\r\nUsed port type=Serial\r\nMax. ports number=6\r\n");  // no port exists
    KS6::CTestDevDetector(nullptr).Detect();
    const std::string stored = ReadSettings(addIn);
    EXPECT_NE(stored.find("\r\nUsed port=-1\r\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("\r\nUsed port type=\r\n"), std::string::npos) << stored;
}

TEST(DetectorLife, OnlyTheLiveDetectorIsCurrent) {
    {
        KS6::CTestDevDetector detector(nullptr);
        EXPECT_EQ(KS6::GetTestDevDetector(), &detector);
    }
    // The destructor has to clear the global pointer, or callers would reach a destroyed detector.
    EXPECT_EQ(KS6::GetTestDevDetector(), nullptr);
}

}  // namespace
