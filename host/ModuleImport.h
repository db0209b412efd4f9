// The host's installation-tester module driving the add-in's module: it feeds transfer
// streams and starts an import, through the add-in's exports as the real host does.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "host/HostStandIn.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {

class CModuleImport {
public:
    // The host must have linked the add-in (handshake done).
    explicit CModuleImport(CHost& host) : fHost(host) {}
    // Deletes the streams fed so far ("CStdTransferInStream.DelObject").
    ~CModuleImport();
    CModuleImport(const CModuleImport&) = delete;
    CModuleImport& operator=(const CModuleImport&) = delete;

    // The add-in's module behind the host's "CM_PwrInstTester" counterpart; null when none.
    void* Module() const;

    // A transfer stream over the bytes: the host wraps a new object of its own
    // ("CStdTransferInStream.NewObject") and hands it a stream buffer ("SetStreambufLink").
    // Returns the add-in's stream, null (with a message) when the add-in offers none.
    void* FeedStream(std::string bytes, std::ostream& errors);

    // "AM_InstallationTester.Import3"(module, kind). False with a message when there is no
    // module or no export; otherwise `imported` holds the module's answer.
    bool Import(int kind, bool& imported, std::ostream& errors);

private:
    void* Export(const char* exportClass, const char* name) const;

    CHost& fHost;
    // The add-in's streams with the host objects they wrap.
    std::vector<std::pair<void*, AW::TLinkHandle>> fStreams;
};

// What the module received, told apart: "the module received 68 results and 14 field
// definitions", in German "das Modul hat 68 Ergebnisse und 14 Felddefinitionen erhalten"; its
// value groups and protocol fields follow when there are any.
std::string ReceivedText(const std::vector<CModuleEntry>& record, TUiLanguage language);

// One line per entry of what the module received: "module: result 50000 \"<0.18\" \"Ohm\"",
// "module: result 1000 path ...", "module: extra value field 0 ...", "module: value group 2 ...",
// "module: protocol field F_RCD_U_L = ..."; line breaks inside texts show as \n.
void PrintModuleRecord(const std::vector<CModuleEntry>& record, std::ostream& out);

}  // namespace QMHost
