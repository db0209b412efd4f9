/*
 * Drives the add-in through functions looked up by export class and name, and turns the entries
 * the host's module received into text. Transfer data goes in first: each feed pairs an add-in
 * stream with a host object and a stream buffer, and the pair is kept until the driver is
 * destroyed. An import then calls the add-in on the module object found among the host's objects.
 * The text functions work on a finished record alone and need no live add-in.
 */
#include "host/ModuleImport.h"

#include <iterator>
#include <utility>

#include "host/HostWords.h"

namespace QMHost {

// Uses fHost, so the host must outlive this object. Each add-in stream goes before the host object
// whose handle it was made with; without the DelObject export only the host objects are deleted.
CModuleImport::~CModuleImport() {
    using TDelObject = void(AW_STDCALL*)(void* stream);
    auto delObject = reinterpret_cast<TDelObject>(Export("CStdTransferInStream", "DelObject"));
    for (const auto& [stream, handle] : fStreams) {
        if (delObject) delObject(stream);
        fHost.DeleteObject(handle);
    }
}

// Null covers both a link without a lookup table and a name the add-in doesn't export. The callers
// cast the result to a function type by hand, so the compiler can't catch a wrong signature or
// calling convention.
void* CModuleImport::Export(const char* exportClass, const char* name) const {
    const AW::CAddInLink& link = fHost.Link();
    if (!link.exports || !link.exports->Lookup) return nullptr;
    return link.exports->Lookup(exportClass, name);
}

// Searched afresh at each call, so a module linked later is found; the first match with an add-in
// object wins.
void* CModuleImport::Module() const {
    for (const auto& [handle, object] : fHost.Objects())
        if (object.hostClass == "CM_PwrInstTester" && object.addInObject) return object.addInObject;
    return nullptr;
}

void* CModuleImport::FeedStream(std::string bytes, std::ostream& errors) {
    using TNewObject = void*(AW_STDCALL*)(AW::TLinkHandle handle);
    using TSetStreambufLink = AW::TLinkHandle(AW_STDCALL*)(void* stream, AW::TLinkHandle streambuf);
    auto newObject = reinterpret_cast<TNewObject>(Export("CStdTransferInStream", "NewObject"));
    auto setStreambuf = reinterpret_cast<TSetStreambufLink>(Export("CStdTransferInStream", "SetStreambufLink"));
    // Both exports are checked before anything is made, so this failure leaves nothing to undo.
    if (!newObject || !setStreambuf) {
        errors << "qmhost: "
               << Say("the add-in offers no transfer stream.", "das AddIn bietet keinen Übertragungsstrom.") << '\n';
        return nullptr;
    }
    // The host object has to come first, as NewObject takes its handle; if the add-in then makes
    // no stream, the handle is deleted again.
    const AW::TLinkHandle handle = fHost.NewObject("CStdTransferInStream", nullptr);
    void* stream = newObject(handle);
    if (!stream) {
        fHost.DeleteObject(handle);
        errors << "qmhost: "
               << Say("the add-in made no transfer stream.", "das AddIn hat keinen Übertragungsstrom angelegt.")
               << '\n';
        return nullptr;
    }
    fHost.Object(handle)->addInObject = stream;
    setStreambuf(stream, fHost.NewStreambuf(std::move(bytes)));
    // From here the destructor owns the pair: callers must not delete the stream, nor use it after
    // this object is gone.
    fStreams.emplace_back(stream, handle);
    return stream;
}

bool CModuleImport::Import(int kind, bool& imported, std::ostream& errors) {
    using TImport3 = bool(AW_STDCALL*)(void* module, int kind);
    auto import3 = reinterpret_cast<TImport3>(Export("AM_InstallationTester", "Import3"));
    void* module = Module();
    // With both missing, the message names the module. imported keeps its old value on this path.
    if (!import3 || !module) {
        errors << "qmhost: "
               << (module ? Say("the add-in has no AM_InstallationTester.Import3.",
                                "dem AddIn fehlt AM_InstallationTester.Import3.")
                          : Say("the add-in linked no installation-tester module.",
                                "das AddIn hat kein Installationstester-Modul verbunden."))
               << '\n';
        return false;
    }
    // The return value tells only that the call was made; a refused import still returns true,
    // with imported false.
    imported = import3(module, kind);
    return true;
}

namespace {
// Escapes line breaks alone, so that an entry stays on one output line; quotes and backslashes
// pass through unchanged.
std::string Quote(const UnicodeString& text) {
    std::string quoted = "\"";
    for (char c : text.ToUtf8()) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    return quoted + "\"";
}
}  // namespace

std::string ReceivedText(const std::vector<CModuleEntry>& record, TUiLanguage language) {
    const bool german = language == TUiLanguage::German;
    // By CModuleEntry::EKind: the words for none (or nothing said), one and more.
    struct CWords {
        const char* none;
        const char* one;
        const char* more;
    };
    // Rows are indexed by the entry's kind, so both tables must keep the same order and length,
    // and a new kind needs a row in each.
    static const CWords kEnglish[] = {{"no result", "result", "results"},
                                      {"no field definition", "field definition", "field definitions"},
                                      {nullptr, "value group", "value groups"},
                                      {nullptr, "protocol field", "protocol fields"}};
    static const CWords kGerman[] = {{"kein Ergebnis", "Ergebnis", "Ergebnisse"},
                                     {"keine Felddefinition", "Felddefinition", "Felddefinitionen"},
                                     {nullptr, "Wertegruppe", "Wertegruppen"},
                                     {nullptr, "Protokollfeld", "Protokollfelder"}};
    int counts[std::size(kEnglish)] = {};
    for (const CModuleEntry& entry : record) ++counts[entry.kind];
    std::vector<std::string> parts;
    for (std::size_t kind = 0; kind < std::size(counts); ++kind) {
        const CWords& words = german ? kGerman[kind] : kEnglish[kind];
        const int n = counts[kind];
        // Kinds without a word for none drop out at zero, so an empty record gives "the module
        // received no result and no field definition".
        if (n == 0 && words.none) parts.push_back(words.none);
        if (n > 0) parts.push_back(std::to_string(n) + " " + (n == 1 ? words.one : words.more));
    }
    // Commas join all but the last part: counts of 68, 14, 2 and 0 give "68 results, 14 field
    // definitions and 2 value groups".
    std::string list;
    for (std::size_t i = 0; i < parts.size(); ++i)
        list += (i == 0 ? "" : i + 1 < parts.size() ? ", " : german ? " und " : " and ") + parts[i];
    return german ? "das Modul hat " + list + " erhalten" : "the module received " + list;
}

void PrintModuleRecord(const std::vector<CModuleEntry>& record, std::ostream& out) {
    for (const CModuleEntry& entry : record) {
        out << "module: ";
        switch (entry.kind) {
            case CModuleEntry::Result:
                // A path result is printed without its unit.
                out << "result " << entry.number << (entry.path ? " path " : " ") << Quote(entry.text);
                if (!entry.path) out << " " << Quote(entry.unit);
                break;
            case CModuleEntry::ExtraValueField:
                out << "extra value field " << entry.number << " " << Quote(entry.text) << " " << Quote(entry.unit);
                break;
            case CModuleEntry::ValueGroup:
                // A null group shows as bare Null, which tells it from a text "Null" in quotes.
                out << "value group " << entry.number << " " << (entry.null ? std::string("Null") : Quote(entry.text));
                break;
            case CModuleEntry::ProtocolField:
                // Here text holds the field's name and unit its value.
                out << "protocol field " << entry.text.ToUtf8() << " = " << Quote(entry.unit);
                break;
        }
        out << '\n';
    }
}

}  // namespace QMHost
