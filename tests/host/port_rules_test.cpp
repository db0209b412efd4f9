// qmhost's reading of the add-in's port settings against the add-in's own: the ports qmhost says
// the add-in searches are those its detection searches.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "framework/user/AWU_IniFile.h"
#include "host/PortCheck.h"
#include "platform/posix/FolderTurn.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/win32/Profile.h"
#include "platform/win32/SerialPortMap.h"
#include "tests/common/TempFolder.h"
#include "tests/common/UiLanguageGuard.h"

namespace {

// The ports that are there: each side of a count's edge (1, 5, 20, 256) and a used port's.
const std::set<int> kThere{1, 2, 5, 6, 20, 21, 256};

// The ports there that the add-in's detection searches (GetPortsToScan with the preference).
std::set<int> AddInSearch(const std::string& settingsFile) {
    AWU::CIniFile settings(false, UnicodeString::FromUtf8(settingsFile));
    settings.Load();
    const WIN::CComNoList ports = settings.GetPortsToScan(true);
    std::set<int> searched;
    for (std::uint32_t i = 0; i < ports.Size(); ++i)
        if (kThere.count(ports[i] + 1)) searched.insert(ports[i] + 1);
    return searched;
}

// The ports there that qmhost says the add-in searches: the used port alone, else COM1 to COMn.
std::set<int> QmHostSearch(const std::string& settingsFile) {
    const int count = QMHost::SearchedPortCount(settingsFile);
    const std::string used = QMHost::UsedPortAlone(settingsFile, count);
    std::set<int> searched;
    for (int port : kThere)
        if (used.empty() ? port <= count : used == "COM" + std::to_string(port)) searched.insert(port);
    return searched;
}

// Over the values each key may hold, missing ones and ones the add-in refuses among them. The
// machine's own devices are out of it: its tty folder is an empty one.
TEST(PortRules, QmHostSearchesThePortsTheAddInSearches) {
    ks6test::TempFolder folder("qmhost-port-rules-");
    std::filesystem::create_directory(folder / "tty");
    Win32::SetTtyClassFolder(folder / "tty");
    Posix::PseudoTerminal line;
    for (int port : kThere)
        Win32::MapSerialPort(UnicodeString::FromUtf8("COM" + std::to_string(port)), line.DevicePath());
    const std::string settingsFile = folder / "ks6addin.ini";
    // Each value as it stands in the file; null: the key is missing.
    const char* const counts[] = {nullptr, "0", "1", "5", "256", "257", "-1", "many", "   ", " 5 "};
    // COM1 and COM6 (past a count of 5) are there, COM3 is not, COM21 lies past the 20 searched by
    // default, COM256 is the last port and 256 none.
    const char* const usedPorts[] = {nullptr, "-1", "0", "2", "5", "20", "255", "256", "one"};
    const char* const anyPorts[] = {nullptr, "0", "1"};
    for (const char* count : counts)
        for (const char* used : usedPorts)
            for (const char* any : anyPorts) {
                std::string communication = "[COMMUNICATION]\r\n";
                if (count) communication += std::string("Max. ports number=") + count + "\r\n";
                if (used) communication += std::string("Used port=") + used + "\r\n";
                if (any) communication += std::string("Use invalid ports=") + any + "\r\n";
                SCOPED_TRACE(communication);
                std::ofstream(settingsFile, std::ios::binary) << communication;
                Win32::ResetProfileCache();
                EXPECT_EQ(QmHostSearch(settingsFile), AddInSearch(settingsFile));
            }
    Win32::ClearSerialPortMappings();
    Win32::SetTtyClassFolder("/sys/class/tty");
}

// Where the settings search COM1 alone, a --port beyond it is told to use that one port, not a
// range from COM1 to COM1.
TEST(PortRules, APortBeyondASearchOfOnePortIsToldToUseThatPort) {
    ks6test::TempFolder home("qmhost-one-port-");
    std::filesystem::create_directories(home.Path() / "UserData/Ini");
    const std::string settingsFile = QMHost::AddInSettingsPath(home.Native());
    std::ofstream(settingsFile, std::ios::binary) << "[COMMUNICATION]\r\nMax. ports number=1\r\n";
    Posix::PseudoTerminal line;
    const struct {
        TUiLanguage language;
        std::string says;
    } cases[] = {
        {TUiLanguage::English,
         "the add-in searches COM1 only, so it will not find COM2. Use COM1, or raise \"Max. ports number\" (at most "
         "256) in the section [COMMUNICATION] of " +
             settingsFile + "."},
        {TUiLanguage::German,
         "Das AddIn sucht nur an der Schnittstelle COM1 und findet COM2 deshalb nicht. Geben Sie COM1 an oder "
         "erhöhen Sie „Max. ports number“ (höchstens 256) im Abschnitt [COMMUNICATION] von " +
             settingsFile + "."},
    };
    for (const auto& c : cases) {
        const UiLanguageGuard language(c.language);
        std::ostringstream errors;
        Posix::CMadeFiles made;
        EXPECT_TRUE(QMHost::NameGivenPorts({{"COM2", line.DevicePath()}}, home.Native(), made, errors));
        EXPECT_EQ(errors.str(), "qmhost: --port COM2=" + line.DevicePath() + ": " + c.says + "\n");
    }
    Win32::ClearSerialPortMappings();
}

// A symbolic link on the way to the settings file, where the data folder's UserData/Ini belongs (to a
// folder outside whose settings search more ports), is refused and named with what to do instead:
// never read as no settings file, which would tell a --port beyond COM20 as one the add-in will not
// search.
TEST(PortRules, ALinkOnTheWayToTheSettingsIsRefusedAndNamed) {
    ks6test::TempFolder folder("qmhost-settings-link-");
    const std::filesystem::path home = folder.Path() / "home", outside = folder.Path() / "outside";
    std::filesystem::create_directories(home / "UserData");
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "ks6addin.ini", std::ios::binary) << "[COMMUNICATION]\r\nMax. ports number=30\r\n";
    std::filesystem::create_directory_symlink(outside, home / "UserData/Ini");
    const std::string settingsFile = QMHost::AddInSettingsPath(home.string()), link = (home / "UserData/Ini").string();
    const struct {
        TUiLanguage language;
        std::string says;
    } cases[] = {
        {TUiLanguage::English,
         "qmhost: cannot read " + settingsFile + ": " + link +
             ": The name stands for a symbolic link, not a folder. Below the data folder qmhost follows no symbolic "
             "link. Put the folder itself there, or name another data folder with --home.\n"},
        {TUiLanguage::German,
         "qmhost: die Datei " + settingsFile + " lässt sich nicht lesen: " + link +
             ": Unter dem Namen steht eine symbolische Verknüpfung, kein Ordner. Unterhalb des Datenordners folgt "
             "qmhost keiner symbolischen Verknüpfung. Legen Sie den Ordner selbst dort an, oder geben Sie mit --home "
             "einen anderen Datenordner an.\n"},
    };
    for (const auto& c : cases) {
        const UiLanguageGuard language(c.language);
        Posix::CFolderTurn turn;
        ASSERT_EQ(turn.Take(home.string(), std::chrono::milliseconds(0), nullptr), Posix::CFolderTurn::EResult::Taken);
        Posix::CMadeFiles made;
        made.Hold(turn.Folder(), home.string());
        std::ostringstream errors;
        EXPECT_FALSE(QMHost::NameGivenPorts({{"COM25", "/dev/null"}}, home.string(), made, errors));
        EXPECT_EQ(errors.str(), c.says);
    }
    Win32::ClearSerialPortMappings();
}

}  // namespace
