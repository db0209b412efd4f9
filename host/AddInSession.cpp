#include "host/AddInSession.h"

namespace QMHost {

bool CAddInSession::Load(const std::string& path, std::ostream& errors) {
    if (fLibrary.Open(path)) return true;
    errors << "qmhost: cannot load " << path << ": " << fLibrary.Error() << '\n';
    return false;
}

bool CAddInSession::Handshake(std::ostream& out, std::ostream& errors) {
    using TSorva = void(AW_STDCALL*)(AW::CAddInLink*);
    auto sorva = reinterpret_cast<TSorva>(fLibrary.Symbol("SORVA"));
    if (!sorva) {
        errors << "qmhost: the library has no SORVA: " << fLibrary.Error() << '\n';
        return false;
    }
    sorva(&fHost.Link());
    const AW::CAddInLink& link = fHost.Link();
    if (link.interfaceTag != AW::kInterfaceTag || !link.exports || !link.exports->Lookup || !link.addIn) {
        errors << "qmhost: the add-in did not complete the handshake\n";
        return false;
    }
    out << "handshake: " << Text(fHost.addInName) << " (interface " << link.interfaceVersion << ", "
        << fHost.RegisteredClasses().size() << " classes)\n";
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
        errors << "qmhost: the add-in has no AAddIn.Init\n";
        return false;
    }
    init(fHost.Link().addIn);
    out << "AAddIn.Init done\n";
    return true;
}

}  // namespace QMHost
