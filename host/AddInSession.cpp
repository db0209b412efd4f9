#include "host/AddInSession.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "host/HostWords.h"
#include "platform/HostSetup.h"
#include "platform/win32/ErrorText.h"

namespace QMHost {

namespace {

void RecordBox(const char* text, unsigned type) {
    if (CHost* host = CHost::Current()) host->boxes.push_back({text ? text : "", type});
}

void RecordImportFact(int fact) {
    if (CHost* host = CHost::Current()) host->importFacts.push_back(fact);
}

}  // namespace

bool CAddInSession::Load(const std::string& path, std::ostream& errors, std::ostream& log) {
    if (fLibrary.Open(path)) return true;
    // No file to load (none there, a folder, a pipe, a device, a link in a loop or to nothing, no
    // access) in the file layer's words; the loader's own words, English only, go to the log.
    const unsigned fileError = fLibrary.FileError();
    errors << "qmhost: " << Say("cannot load the add-in ", "das AddIn ") << path << Say("", " lässt sich nicht laden")
           << ": "
           << (fileError != 0 ? Win32::SystemErrorText(fileError).ToUtf8()
                              : Say("The file is no add-in library that this machine can load.",
                                    "Die Datei ist keine AddIn-Bibliothek, die dieser Rechner laden kann."))
           << '\n';
    log << "qmhost: " << fLibrary.Error() << '\n';
    return false;
}

bool CAddInSession::SetUp(const CPlatformSetup& setup, std::ostream& errors) {
    namespace Names = Platform::HostSetup;
    auto find = [&](const char* name) {
        void* symbol = fLibrary.Symbol(name);
        if (!symbol) errors << "qmhost: " << Say("the library has no ", "der Bibliothek fehlt ") << name << '\n';
        return symbol;
    };
    auto setDrive = reinterpret_cast<decltype(&Ks6HostSetDriveFolder)>(find(Names::SetDriveFolder));
    auto setImage = reinterpret_cast<decltype(&Ks6HostSetProcessImagePath)>(find(Names::SetProcessImagePath));
    auto mapPort = reinterpret_cast<decltype(&Ks6HostMapSerialPort)>(find(Names::MapSerialPort));
    auto useTerminal = reinterpret_cast<decltype(&Ks6HostUseTerminalFrontEnd)>(find(Names::UseTerminalFrontEnd));
    auto setTitle = reinterpret_cast<decltype(&Ks6HostSetApplicationTitle)>(find(Names::SetApplicationTitle));
    auto watchBoxes = reinterpret_cast<decltype(&Ks6HostWatchMessageBoxes)>(find(Names::WatchMessageBoxes));
    auto watchFacts = reinterpret_cast<decltype(&Ks6HostWatchImportFacts)>(find(Names::WatchImportFacts));
    if (!setDrive || !setImage || !mapPort || !useTerminal || !setTitle || !watchBoxes || !watchFacts) return false;
    setDrive('C', setup.driveC.c_str());
    setImage(setup.processImage.c_str());
    for (const auto& [port, device] : setup.ports) mapPort(port.c_str(), device.c_str());
    useTerminal(setup.unattended ? 1 : 0);
    watchBoxes(&RecordBox);
    watchFacts(&RecordImportFact);
    // The real host's process shares its application object with the add-in, title included.
    setTitle(Text(fHost.appTitle).c_str());
    return true;
}

bool CAddInSession::Handshake(std::ostream& out, std::ostream& errors) {
    using TSorva = void(AW_STDCALL*)(AW::CAddInLink*);
    auto sorva = reinterpret_cast<TSorva>(fLibrary.Symbol("SORVA"));
    if (!sorva) {
        errors << "qmhost: " << Say("the library has no SORVA", "der Bibliothek fehlt SORVA") << '\n';
        out << "qmhost: " << fLibrary.Error() << '\n';
        return false;
    }
    sorva(&fHost.Link());
    const AW::CAddInLink& link = fHost.Link();
    if (link.interfaceTag != AW::kInterfaceTag || !link.exports || !link.exports->Lookup || !link.addIn) {
        errors << "qmhost: "
               << Say("the add-in did not complete the handshake", "das AddIn hat den Handshake nicht abgeschlossen")
               << '\n';
        return false;
    }
    out << "handshake: " << Text(fHost.addInName) << " (interface " << link.interfaceVersion << ", "
        << fHost.RegisteredClasses().size() << " classes)\n";
    // The record-object interface: the add-in's database definition number and version.
    using TSorvaRo = void(AW_STDCALL*)(void* record);
    using TDatabaseNumber = std::int32_t(AW_STDCALL*)(void* database);
    auto sorvaRo = reinterpret_cast<TSorvaRo>(fLibrary.Symbol("SORVA_RO"));
    auto version = reinterpret_cast<TDatabaseNumber>(Lookup("CRoDatabase", "GetVersion"));
    if (sorvaRo && version) {
        unsigned char record[64] = {};
        sorvaRo(record);
        std::int32_t definition = 0;
        std::memcpy(&definition, record + 40, sizeof definition);
        out << "record objects: database definition " << definition << ", version " << version(nullptr) << '\n';
    }
    return true;
}

void* CAddInSession::Lookup(const char* className, const char* functionName) {
    const AW::CAddInLink& link = fHost.Link();
    if (!link.exports || !link.exports->Lookup) return nullptr;
    return link.exports->Lookup(className, functionName);
}

bool CAddInSession::Init(std::ostream& out, std::ostream& errors) {
    using TInit = void(AW_STDCALL*)(void* addIn);
    auto init = reinterpret_cast<TInit>(Lookup("AAddIn", "Init"));
    if (!init) {
        errors << "qmhost: " << Say("the add-in has no AAddIn.Init", "dem AddIn fehlt AAddIn.Init") << '\n';
        return false;
    }
    init(fHost.Link().addIn);
    out << "AAddIn.Init done\n";
    return true;
}

bool CAddInSession::ClickMenuCommand(int command, std::ostream& errors) {
    using TClick = void(AW_STDCALL*)(void* item);
    auto click = reinterpret_cast<TClick>(Lookup("CMenuItem", "Click"));
    void* item = nullptr;
    for (const auto& [handle, object] : fHost.Objects())
        if (object.hostClass == "CMenuItem" && object.command == command && object.addInObject) {
            item = object.addInObject;
            break;
        }
    if (!click || !item) {
        errors << "qmhost: "
               << (item ? std::string(Say("the add-in has no CMenuItem.Click", "dem AddIn fehlt CMenuItem.Click"))
                        : Say("the add-in has no menu entry with command ",
                              "das AddIn hat keinen Menüeintrag mit dem Befehl ") +
                              std::to_string(command))
               << '\n';
        return false;
    }
    click(item);
    return true;
}

}  // namespace QMHost
