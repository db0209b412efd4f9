// The host stand-in: the link record with the five services, host functions by class and
// method, the host's objects behind the add-in's proxies, the add-in's menu, and a record of
// every call for tests. One host is current at a time (the services carry no context).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/AW_AddInLink.h"
#include "platform/ExportFailures.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Menus.h"

namespace QMHost {

class CRoService;

// One call that reached the host: host class (or "service"), method and its arguments as text.
struct CHostCall {
    std::string hostClass;
    std::string method;
    std::vector<std::string> args;
};

struct CModuleEntry {
    enum EKind { Result, ExtraValueField, ValueGroup, ProtocolField };
    EKind kind = Result;
    std::int32_t number = 0;  // result: value type; extra value field: its number; group: the group kind
    bool path = false;        // result: flagged as the structure path
    bool null = false;        // group: the name is Null
    UnicodeString text;       // result: value; field and group: name; protocol field: key
    UnicodeString unit;       // result: unit; field: second text; protocol field: value
};

// A message box the add-in showed: its text (UTF-8) and type (buttons and icon, MB_*).
struct CShownBox {
    std::string text;
    unsigned type = 0;
};

// An export of the add-in that failed: its guard caught what the call threw (Ks6HostWatchExportFailures).
struct CExportFailure {
    std::string key;  // the export's key: "AAddIn.Init", "CMenuItem.Click", a factory's ...
    Platform::EExportFailure kind = Platform::EExportFailure::Unknown;
    std::string text;  // what it threw, UTF-8; empty but for EExportFailure::Thrown
};

struct CHostRegisteredClass {
    std::string typeName;
    AW::CHostServices::TFactory factory;
};

// A host object behind a proxy or module.
struct CHostObject {
    std::string hostClass;
    void* addInObject = nullptr;
    // Menu items.
    int command = 0;
    UnicodeString caption;
    int where = 0;
    int how = 0;
    bool enabled = true;
    AW::TLinkHandle parent = 0;
    std::vector<AW::TLinkHandle> children;
    // The platform menu item behind a menu entry, made when the add-in first asks for it.
    std::shared_ptr<Menus::TMenuItem> menuItem;
};

class CHost {
public:
    CHost();
    ~CHost();
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    static CHost* Current();

    AW::CAddInLink& Link() { return fLink; }

    // Whether CheckInterface accepts the add-in's interface.
    bool acceptInterface = true;
    // Texts of the "CAddIn" functions.
    UnicodeString appTitle = u"QUILLMARK";
    static constexpr const char16_t* kAppVersionNo = u"11.0";
    UnicodeString appVersionNo = kAppVersionNo;
    UnicodeString employeeNo = u"1";
    UnicodeString addInFileName = u"ks6addin.so";
    UnicodeString addInFileNameWithoutExt = u"ks6addin";
    UnicodeString addInPath = u"C:\\AddIns\\";
    UnicodeString logPath = u"C:\\Log\\";
    UnicodeString frameworkName = u"QUILLMARK AddIn framework";
    UnicodeString addInName;
    // The record identifier that the list-table dialogs "pick" (0 = none).
    std::int64_t selectedRecord = 0;
    // qmhost: the list-table dialogs list their rows on the terminal and read the pick there
    // (unattended: the first row) instead of taking selectedRecord.
    bool selectOnTerminal = false;
    bool selectUnattended = false;

    // Host functions: offered by default for every (class, method) of the table; tests may
    // withdraw one or offer their own.
    void Offer(const std::string& hostClass, const std::string& method, void* function);
    void Withdraw(const std::string& hostClass, const std::string& method);
    void* Function(const std::string& hostClass, const std::string& method) const;

    // The record of calls: services and host functions, in order, each with its arguments as
    // text, while keepCallLog is set (tests, qmhost --trace); the counts per host function are
    // kept always.
    bool keepCallLog = true;
    const std::vector<CHostCall>& Calls() const { return fCalls; }
    void ClearCalls();
    void Record(std::string hostClass, std::string method, std::vector<std::string> args = {});
    // A call of a host function named by texts that live as long as the program (literals): the
    // arguments become texts only when the call log is kept.
    template <class... Args>
    void Record(const char* hostClass, const char* method, const Args&... args) {
        if (keepCallLog)
            Record(std::string(hostClass), std::string(method), {ArgText(args)...});
        else
            ++Counter(hostClass, method);
    }
    // How often GetFunction was asked for (class, method).
    int LookupCount(const std::string& hostClass, const std::string& method) const;
    int CallCount(const std::string& hostClass, const std::string& method) const;
    // Calls per "class.method" since the host began or the last ClearCalls.
    const std::map<std::string, int>& CallCounts() const { return fCounts; }

    const std::vector<CHostRegisteredClass>& RegisteredClasses() const { return fClasses; }

    // The record-object service's objects and counts (host/RoService.h).
    CRoService& RecordObjects() { return *fRecordObjects; }

    // Host objects by handle.
    AW::TLinkHandle NewObject(const std::string& hostClass, void* addInObject);
    CHostObject* Object(AW::TLinkHandle handle);
    void DeleteObject(AW::TLinkHandle handle);
    const std::map<AW::TLinkHandle, CHostObject>& Objects() const { return fObjects; }
    // The host owns the installation-tester modules the add-in linked to it; it deletes them
    // ("AObject.DelObject") before it lets the add-in go.
    void ReleaseModules();
    // The host's menus close: the add-in's entries belong to no menu any more, so the add-in
    // releases them itself when it goes.
    void DetachMenus();

    // Host stream buffers ("AStdStreambuf") by handle: bytes and read position.
    struct CStreambuf {
        std::string bytes;
        std::int64_t position = 0;
        // What "read" reports instead of the bytes, when set (a broken stream).
        std::int32_t forcedCount = 0;
        bool forceCount = false;
    };
    AW::TLinkHandle NewStreambuf(std::string bytes);
    CStreambuf* Streambuf(AW::TLinkHandle handle);

    // What the installation-tester module received, in order: results, extra value fields,
    // value groups, and the protocol fields set on its "CLST_VDE_0100" lists.
    std::vector<CModuleEntry> moduleRecord;
    int ModuleResultCount() const;
    // Told of each result the module received, with the stop signals held back (Posix::CStopHold).
    std::function<void()> resultWatcher;

    // The message boxes the add-in showed, in order, as its platform layer reports them.
    std::vector<CShownBox> boxes;
    // The facts about the import that the add-in noted, in order (Platform::EImportFact).
    std::vector<int> importFacts;
    // The add-in's exports that failed, in order; failedExports counts each, also one whose record
    // found no memory.
    std::vector<CExportFailure> exportFailures;
    std::size_t failedExports = 0;

    // Forms classes handed over by "CAddIn"/"RegisterFormClass".
    std::vector<const void*> formClasses;

    // The add-in's entries in the host's menus, as text.
    std::string MenuText() const;

    // The link handle that Connect gives the add-in object.
    static constexpr AW::TLinkHandle kAddInLinkHandle = 7;
    static constexpr AW::TLinkHandle kHostHandle = 42;

    // Services as given in the record (public for the service table).
    void RegisterClass(const char* typeName, AW::CHostServices::TFactory factory);

private:
    AW::CAddInLink fLink{};
    AW::CHostServices fServices{};
    std::map<std::pair<std::string, std::string>, void*> fFunctions;
    std::vector<CHostCall> fCalls;
    std::map<std::string, int> fCounts;                           // by "class.method"
    std::map<std::pair<std::string, std::string>, int> fLookups;  // GetFunction by (class, method)
    // The counters of calls named by literals, by the literals' addresses.
    struct CCounterSlot {
        const char* hostClass = nullptr;
        const char* method = nullptr;
        int* counter = nullptr;
    };
    std::array<CCounterSlot, 256> fCounterSlots{};
    int& Counter(const char* hostClass, const char* method);

    static std::string ArgText(const std::string& text) { return text; }
    static std::string ArgText(const char* text) { return text ? text : ""; }
    static std::string ArgText(const UnicodeString* text) { return text ? text->ToUtf8() : ""; }
    static std::string ArgText(double value);
    static std::string ArgText(bool value) { return value ? "1" : "0"; }
    template <class Int>
    static std::string ArgText(Int value) requires std::is_integral_v<Int> {
        return std::to_string(value);
    }
    std::vector<CHostRegisteredClass> fClasses;
    std::map<AW::TLinkHandle, CHostObject> fObjects;
    std::map<AW::TLinkHandle, CStreambuf> fStreambufs;
    AW::TLinkHandle fNextHandle = 1000;
    std::unique_ptr<CRoService> fRecordObjects;

    // "<hostClass>.DelObject" of the add-in on its half of an object.
    void DeleteAddInObject(const std::string& hostClass, void* object);
};

// Text of a value for the call record.
std::string Text(const UnicodeString& text);
std::string Text(const char16_t* text);

}  // namespace QMHost
