#include "host/PortCheck.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>

#include "host/HostWords.h"
#include "platform/posix/DeviceAccess.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win32/Profile.h"
#include "platform/win32/SerialPortMap.h"

namespace QMHost {
namespace {

namespace fs = std::filesystem;

// The add-in's range rule for "Max. ports number": 1 to kMostPorts, else this.
constexpr int kDefaultSearchedPorts = 20;
// Enough for any number the key may hold.
constexpr DWORD kValueLength = 64;

bool Given(const CPortList& ports, const std::string& port) {
    return std::any_of(ports.begin(), ports.end(), [&port](const auto& p) { return p.first == port; });
}

// "COM21" -> 21.
int PortNumber(const std::string& port) { return std::stoi(port.substr(3)); }

// A --port beyond the ports the settings search: why, and what to change.
std::string BeyondTheSearch(const std::string& port, int searched, const std::string& settingsFile) {
    const std::string last = "COM" + std::to_string(searched);
    const std::string most = std::to_string(kMostPorts);
    if (UiLanguage == TUiLanguage::German)
        return (searched == 1 ? "Das AddIn sucht nur an der Schnittstelle COM1 und findet " + port +
                                    " deshalb nicht. Geben Sie COM1 an"
                              : "Das AddIn sucht nur an den Schnittstellen COM1 bis " + last + " und findet " + port +
                                    " deshalb nicht. Geben Sie eine Schnittstelle von COM1 bis " + last + " an") +
               " oder erhöhen Sie „Max. ports number“ (höchstens " + most + ") im Abschnitt [COMMUNICATION] von " +
               settingsFile + ".";
    return (searched == 1 ? "the add-in searches COM1 only, so it will not find " + port + ". Use COM1"
                          : "the add-in searches COM1 to " + last + " only, so it will not find " + port +
                                ". Use a port from COM1 to " + last) +
           ", or raise \"Max. ports number\" (at most " + most + ") in the section [COMMUNICATION] of " + settingsFile +
           ".";
}

// A --port that the add-in will not search as its options have it search another port alone: why,
// and what to change.
std::string BesideTheUsedPort(const std::string& port, const std::string& used) {
    if (UiLanguage == TUiLanguage::German)
        return "Laut seinen Optionen sucht das AddIn nur an " + used + " und findet " + port +
               " deshalb nicht. Geben Sie das Gerät als " + used + " an oder wählen Sie in den Optionen " + port +
               " oder die automatische Suche („qmhost --port " + port + "=GERÄT click 205“).";
    return "the add-in's options make it search " + used + " only, so it will not find " + port +
           ". Give the device as " + used + ", or choose " + port +
           " or the automatic search in the options (\"qmhost --port " + port + "=DEVICE click 205\").";
}

// A whole number of the section [COMMUNICATION] as the add-in reads it; the default where it is
// missing, empty or no number.
int CommunicationSetting(const std::string& settingsFile, const char16_t* key, int byDefault) {
    if (settingsFile.empty()) return byDefault;
    char16_t value[kValueLength] = {};
    GetPrivateProfileStringW(u"COMMUNICATION", key, u"", value, kValueLength,
                             UnicodeString::FromUtf8(settingsFile).c_str());
    const UnicodeString text(value);
    return text.IsEmpty() ? byDefault : StrToIntDef(text, byDefault);
}

// Whether the add-in finds a port to try under the name (GetDefaultCommConfigA).
bool PortThere(const std::string& port) {
    const std::string device = Win32::SerialPortDevice(UnicodeString::FromUtf8(port));
    return !device.empty() && Win32::LookAtPortDevice(device).IsPort();
}

// A device that another program holds: which, where it can be told, and what to do.
std::string HeldElsewhere(const std::string& port, const Posix::CDeviceAccess& access) {
    std::string which;
    if (access.holder > 0)
        which = " (" + (access.holderName.empty() ? "" : access.holderName + ", ") + Say("process ", "Prozess ") +
                std::to_string(access.holder) + ")";
    return Say("another program" + which + " holds the device, so the add-in cannot use " + port +
                   " now. End that program, or wait until it is done.",
               "Ein anderes Programm" + which + " belegt das Gerät. Das AddIn kann " + port +
                   " deshalb zurzeit nicht nutzen. Beenden Sie dieses Programm oder warten Sie, bis es fertig ist.");
}

// The machine's devices already named in this run, and where to name them.
std::mutex watchLock;
CPortList watchGiven;
std::ostream* watchErrors = nullptr;
std::set<std::string> watchNamed;

}  // namespace

std::string AddInSettingsPath(const std::string& driveC) { return driveC + "/UserData/Ini/ks6addin.ini"; }

int SearchedPortCount(const std::string& settingsFile) {
    const int count = CommunicationSetting(settingsFile, u"Max. ports number", kDefaultSearchedPorts);
    return count < 1 || count > kMostPorts ? kDefaultSearchedPorts : count;
}

std::string UsedPortAlone(const std::string& settingsFile, int searchedPorts) {
    // "Used port" counts from 0 for COM1; -1 (or anything outside 0 to 255) is the automatic search.
    const int used = CommunicationSetting(settingsFile, u"Used port", -1);
    if (used < 0 || used >= kMostPorts || used + 1 > searchedPorts) return {};
    const std::string port = "COM" + std::to_string(used + 1);
    // Where it is no port there, the add-in forgets it and searches them all.
    const bool anyPort = CommunicationSetting(settingsFile, u"Use invalid ports", 0) != 0;
    return anyPort || PortThere(port) ? port : std::string();
}

std::string PortDeviceFault(const std::string& port, const std::string& device, bool given) {
    static const struct {
        fs::file_type type;
        const char *english, *german;
    } kKinds[] = {
        {fs::file_type::directory, "a folder", "ein Ordner"},
        {fs::file_type::regular, "a plain file", "eine gewöhnliche Datei"},
        {fs::file_type::fifo, "a named pipe", "eine benannte Pipe"},
        {fs::file_type::socket, "a socket", "ein Socket"},
        {fs::file_type::block, "a block device", "ein Blockgerät"},
        {fs::file_type::character, "a device of another kind", "ein Gerät anderer Art"},
    };
    const Posix::CDeviceAccess access = Posix::DeviceAccess(device);
    const bool german = UiLanguage == TUiLanguage::German;
    if (access.port) {
        if (!access.denied) return access.held ? HeldElsewhere(port, access) : std::string();
        const std::string reason = SystemReason(access.denied);
        return (german
                    ? "Dieses Konto darf das Gerät nicht öffnen: " + reason + " Das AddIn kann " + port +
                          " deshalb nicht nutzen. "
                    : "this account may not open the device: " + reason + " So the add-in cannot use " + port + ". ") +
               Win32::DeviceAdvice(access.look);
    }
    if (!given) return {};
    if (access.type == fs::file_type::not_found)
        return german ? "Das Gerät " + device + " gibt es nicht. Das AddIn findet " + port + " deshalb nicht."
                      : "there is no device " + device + ", so the add-in will not find " + port + ".";
    if (access.type == fs::file_type::none)
        return german ? "Das Gerät " + device + " ist nicht erreichbar: " + SystemReason(access.error) +
                            " Das AddIn findet " + port + " deshalb nicht."
                      : "the device " + device + " cannot be reached: " + SystemReason(access.error) +
                            " So the add-in will not find " + port + ".";
    const auto known =
        std::find_if(std::begin(kKinds), std::end(kKinds), [&access](const auto& k) { return k.type == access.type; });
    const std::string kind = known != std::end(kKinds) ? Say(known->english, known->german)
                                                       : Say("a file of an unknown kind", "eine Datei unbekannter Art");
    return german ? device + " ist " + kind + ", kein serielles Gerät. Das AddIn findet " + port + " deshalb nicht."
                  : device + " is " + kind + ", not a serial device, so the add-in will not find " + port + ".";
}

bool NameGivenPorts(const CPortList& ports, const std::string& driveC, Posix::CMadeFiles& made, std::ostream& errors) {
    const std::string settingsFile = AddInSettingsPath(driveC);
    DWORD code = ERROR_SUCCESS;
    std::string where;
    const Win32::CHeldFolder settings = made.OpenFile(settingsFile, code, &where);
    // A link under its name or on the way to it is refused, never read as no settings file.
    if (LinkRefused(code)) {
        errors << "qmhost: " << Say("cannot read ", "die Datei ") << settingsFile << Say("", " lässt sich nicht lesen")
               << ": " << FileReason(code, where) << '\n';
        return false;
    }
    // Read by the name of the file opened, so that nothing put under its name since is read; by its
    // path where the system has no such name; not at all where it cannot be opened (missing before the
    // add-in's first start), as the add-in then reads its defaults.
    std::string read = settings.Through("");
    if (read.empty() && settings.Descriptor() >= 0) read = settingsFile;
    // The ports as the add-in sees them: the devices of the machine and the mappings over them.
    for (const auto& [port, device] : ports) Win32::MapSerialPort(UnicodeString::FromUtf8(port), device);
    const int searched = SearchedPortCount(read);
    const std::string used = UsedPortAlone(read, searched);
    for (const auto& [port, device] : ports) {
        std::string fault;
        if (PortNumber(port) > searched)
            fault = BeyondTheSearch(port, searched, settingsFile);
        else if (!used.empty() && port != used)
            fault = BesideTheUsedPort(port, used);
        else
            fault = PortDeviceFault(port, device, true);
        if (!fault.empty()) errors << "qmhost: --port " << port << "=" << device << ": " << fault << '\n';
    }
    return true;
}

void WatchMachinePorts(const CPortList& given, std::ostream& errors) {
    std::lock_guard guard(watchLock);
    watchGiven = given;
    watchErrors = &errors;
    watchNamed.clear();
}

void PortOpenWatcher(const char* portName, const char* devicePath) {
    if (!portName || !devicePath) return;
    const std::string port = portName, device = devicePath;
    std::lock_guard guard(watchLock);
    // A --port was named at the start.
    if (!watchErrors || Given(watchGiven, port) || watchNamed.count(port)) return;
    if (const std::string fault = PortDeviceFault(port, device, false); !fault.empty()) {
        watchNamed.insert(port);
        *watchErrors << "qmhost: " << port << " (" << device << "): " << fault << '\n';
    }
}

}  // namespace QMHost
