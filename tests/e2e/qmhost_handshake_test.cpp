#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/Process.h"
#include "simulator/Simulator.h"
#include "tests/common/TempFolder.h"
#include "tests/common/Files.h"
#include "tests/common/HangLimit.h"

namespace {

const std::string kBin = KS6_BINARY_DIR;
using ks6test::kHangLimit;

Posix::ProcessResult RunWithAddIn(const std::vector<std::string>& arguments) {
    return Posix::RunProcess(kBin + "/qmhost", arguments, "", kHangLimit);
}

TEST(QmHost, LoadsTheAddInRunsTheHandshakeAndInit) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult run =
        RunWithAddIn({"--addin", kBin + "/ks6addin.so", "--home", home.Path().string(), "--verbose"});
    EXPECT_FALSE(run.timedOut) << "qmhost hangs";
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("handshake: Brannoc_Instruments::KESTA_6XX_VELTRONA (interface 1100"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("AAddIn.Init done"), std::string::npos) << run.output;
}

TEST(QmHost, ReportsALibraryThatCannotBeLoaded) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult run = RunWithAddIn({"--addin", kBin + "/no-such-addin.so", "--home", home.Path().string()});
    EXPECT_FALSE(run.timedOut) << "qmhost hangs";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("cannot load"), std::string::npos) << run.errors;
}

// The data folder is laid out for the add-in on first use; an Application.ini there is kept.
TEST(QmHost, LaysOutItsDataFolderAndKeepsTheHostsSettings) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult first = Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string()});
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const std::string appIni = home / "ProgramData/Product/Application.ini";
    EXPECT_TRUE(std::filesystem::exists(appIni));
    for (const char* folder : {"UserData", "AddIns", "Log"}) EXPECT_TRUE(std::filesystem::is_directory(home / folder));
    { std::ofstream(appIni, std::ios::trunc) << "[Application]\r\nUserDataPath=C:\\Elsewhere\\\r\n"; }
    Posix::ProcessResult second = Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string()});
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_EQ(ks6test::FileBytes(appIni), "[Application]\r\nUserDataPath=C:\\Elsewhere\\\r\n");
}

}  // namespace

namespace {

// The add-in's menu as qmhost prints it after a click on the refresh entry: the manual ships, so
// its entries stay; without a help file the help entries of menus 2 and 5 are greyed out, those of
// menu 36 are not.
TEST(QmHost, ClicksAMenuEntry) {
    ks6test::TempFolder home("qmhost-home-");
    Posix::ProcessResult run = Posix::RunProcess(
        kBin + "/qmhost", {"--home", home.Path().string(), "--unattended", "--verbose", "click", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const std::size_t clicked = run.output.find("click: command 200");
    ASSERT_NE(clicked, std::string::npos) << run.output;
    const std::string after = run.output.substr(clicked);
    auto count = [&after](const std::string& text) {
        int n = 0;
        for (std::size_t at = after.find(text); at != std::string::npos; at = after.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Hilfe [203] (disabled)"), 2) << after;
    EXPECT_EQ(count("(disabled)"), 2) << after;
    EXPECT_EQ(after.find("(disabled)", after.find("menu 36:")), std::string::npos) << after;

    // The first use shows the read-me as text, and the dialog's button and box have their captions.
    const std::string start = run.output.substr(0, clicked);
    EXPECT_NE(start.find("| KESTA 6XX - VELTRONA - AddIn"), std::string::npos) << start;
    EXPECT_NE(start.find("Was das AddIn tut"), std::string::npos) << start;
    EXPECT_NE(start.find("[OK] (default)"), std::string::npos) << start;
    EXPECT_NE(start.find("[ ] Nicht mehr anzeigen"), std::string::npos) << start;
    for (const char* flaw : {"Missing Infofile", "\\rtf", "\\par", "[]", "==  ==", "is missing"})
        EXPECT_EQ(run.output.find(flaw), std::string::npos) << flaw << " in\n" << run.output;

    Posix::ProcessResult none =
        Posix::RunProcess(kBin + "/qmhost", {"--home", home.Path().string(), "--unattended", "click", "999"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.errors.find("no menu entry with command 999"), std::string::npos) << none.errors;
}

}  // namespace

namespace {

// A whole menu import against the simulator: the host confirms every dialog's default, the add-in
// detects the instrument and reads its markers; the marker filter's default ticks none, so there
// is nothing to import, and the last download's cache pair stays for the replay. When qmhost ends,
// the host deletes the module (and with it the driver) and the add-in closes the instrument's port
// while it unloads, with nothing left behind.
TEST(QmHost, MenuImportFromTheSimulatorEndsCleanly) {
    ks6test::TempFolder home("qmhost-home-");
    const std::filesystem::path cache = home.Path() / "UserData/Temp/KESTA_6XX-VELTRONA";
    std::filesystem::create_directories(cache);
    for (const char* file : {"KESTA_6XX-VELTRONA_Header_data", "KESTA_6XX-VELTRONA_Measure_data"})
        std::ofstream(cache / file, std::ios::binary) << "the last download";
    Sim::Simulator sim(Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json"),
                       Sim::Options{0, {}});
    sim.Start();
    Posix::ProcessResult run = Posix::RunProcess(
        kBin + "/qmhost",
        {"--home", home.Path().string(), "--port", "COM3=" + sim.DevicePath(), "--unattended", "import"});
    sim.Stop();
    EXPECT_EQ(run.exitCode, 6) << run.output << run.errors;
    EXPECT_NE(ks6test::FileBytes(home.Path() / "Log/qmhost.log").find("import: command 204"), std::string::npos);
    EXPECT_NE(run.output.find("outcome: nothing to import (exit status 6)"), std::string::npos) << run.output;
    EXPECT_GT(sim.Requests(), 1u) << "identified and asked for its markers";
    for (const char* file : {"KESTA_6XX-VELTRONA_Header_data", "KESTA_6XX-VELTRONA_Measure_data"})
        EXPECT_EQ(ks6test::FileBytes(cache / file), "the last download") << file;
}

}  // namespace
