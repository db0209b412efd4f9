/*
 * Answers the calls an add-in makes to its host, as plain functions that find their state through
 * the current CHost. OfferHostFunctions enters their addresses in the host's table under class and
 * method name, and the add-in fetches them from there. A call notes itself with Record, then reads
 * or changes the object behind its handle, or adds to moduleRecord what the add-in handed over.
 * Functions in kCountedFunctions also pass CountHostCall, the point at which the fault switch can
 * make them fail.
 */
#include "host/HostFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ios>
#include <iostream>
#include <string>
#include <utility>

#include "host/FaultSwitch.h"
#include "host/HostSchema.h"
#include "host/HostStandIn.h"
#include "host/RecordObjects.h"
#include "host/RoBoundary.h"
#include "host/SelectionList.h"
#include "platform/ImportFacts.h"
#include "platform/posix/Interrupt.h"
#include "platform/vcl/TerminalFrontEnd.h"

namespace QMHost {

namespace {

using AW::TLinkHandle;

// Needs a living CHost: Current() is null before the first one is constructed and after the
// current one is destroyed, and nothing here tests for that.
CHost& Host() { return *CHost::Current(); }

std::string Num(std::int64_t value) { return std::to_string(value); }

// Answers piped in are not echoed by a terminal: the list writes them after its question. Input that
// ended, or could not be read, left the list without a pick: noted as the add-in's front end notes it.
// So is a customer list without a customer, which leaves the add-in none to make its facility for.
std::int64_t SelectOnTerminal(int classNo) {
    bool empty = false;
    const std::int64_t id =
        SelectRecord(classNo, Host().selectUnattended, std::cin, std::cout, !Vcl::TerminalFrontEnd::IsTerminal(0),
                     &empty, [] { return Vcl::TerminalFrontEnd::ByteWaiting(0); });
    // A stream tests false after a failed read, not at the end of input alone. A last answer that
    // was still read in full therefore adds no fact, even when it ended the input.
    if (!Host().selectUnattended && !std::cin) Host().importFacts.push_back(int(Platform::EImportFact::InputEnded));
    // Independent of the check above, so one call can note both facts, and an unattended run notes
    // a missing customer too.
    if (empty && classNo == kCustomerClass) Host().importFacts.push_back(int(Platform::EImportFact::NoCustomer));
    return id;
}

// Host classes whose objects the add-in links and releases.
constexpr const char* kLinkedClasses[] = {
    "CLST",     "ALST_Base", "CLST_Machine",         "CLST_VDE_0100",    "CLST_Customer",
    "CIniData", "CMenuItem", "CEvalItems",           "CResults",         "CTransfers",
    "CValues",  "CScript",   "CStdTransferInStream", "CM_PwrInstTester", "AObject",
};

// The call carries no class name, so each entry of kLinkedClasses gets its own instance and N
// leads back to the name. The object is made before the call is recorded because the record
// includes the new handle.
template <std::size_t N>
TLinkHandle AW_STDCALL NewLink(TLinkHandle hostHandle, void* addInObject) {
    TLinkHandle handle = Host().NewObject(kLinkedClasses[N], addInObject);
    Host().Record(kLinkedClasses[N], "NewLink", {Num(hostHandle), Num(handle)});
    return handle;
}

// Recorded first, while the object still exists. DeleteObject ignores an unknown handle, so a
// second release of the same one does nothing more than add to the record.
template <std::size_t N>
void AW_STDCALL DelLink(TLinkHandle handle) {
    Host().Record(kLinkedClasses[N], "DelLink", {Num(handle)});
    Host().DeleteObject(handle);
}

// "CAddIn": texts of the host application.
struct CAddInText {
    const char* method;
    // A pointer to a member and not to a text: the table is constant, while the text is read from
    // the current host at each call.
    UnicodeString CHost::*field;
};
constexpr CAddInText kAddInTexts[] = {
    {"GetAppTitle", &CHost::appTitle},
    {"GetAppVersionNo", &CHost::appVersionNo},
    {"GetEmployeeNo", &CHost::employeeNo},
    {"GetAddInFileName", &CHost::addInFileName},
    {"GetAddInFileNameWithoutExt", &CHost::addInFileNameWithoutExt},
    {"GetAddInPath", &CHost::addInPath},
    {"GetLogPath", &CHost::logPath},
};

template <std::size_t N>
const char16_t* AW_STDCALL AddInText(TLinkHandle hostHandle) {
    Host().Record("CAddIn", kAddInTexts[N].method, {Num(hostHandle)});
    // The pointer leads into the host's own field, not into a temporary, so it outlasts this call.
    // It must not be used after the field changes or the host is gone.
    return (Host().*kAddInTexts[N].field).c_str();
}

void AW_STDCALL RegisterFormClass(TLinkHandle hostHandle, const void* formClass) {
    Host().Record("CAddIn", "RegisterFormClass", {Num(hostHandle)});
    Host().formClasses.push_back(formClass);
}

// "CMenuItem"
CHostObject& Item(TLinkHandle handle) {
    static CHostObject none;
    CHostObject* item = Host().Object(handle);
    return item ? *item : none;
}
void AW_STDCALL SetCommand(TLinkHandle h, int command) {
    Host().Record("CMenuItem", "SetCommand", {Num(h), Num(command)});
    Item(h).command = command;
}
void AW_STDCALL SetCaption(TLinkHandle h, const char16_t* caption) {
    Host().Record("CMenuItem", "SetCaption", {Num(h), Text(caption)});
    Item(h).caption = UnicodeString(caption);
}
// The add-in puts its entries into the host's menus as it starts: a failure here fails its start
// (qmhost --fail CMenuItem.InsertIn).
void AW_STDCALL InsertIn(TLinkHandle h, int where, int how) {
    Host().Record("CMenuItem", "InsertIn", {Num(h), Num(where), Num(how)});
    // Counted after the call is recorded but before the item changes: a failure raised here shows
    // in the record and leaves the item without a place in a menu.
    CountHostCall("CMenuItem", "InsertIn");
    Item(h).where = where;
    Item(h).how = how;
}
// Links both ways: the parent's list serves MenuText and DeleteObject, the child's parent field
// serves GetOwner.
void AW_STDCALL Add(TLinkHandle h, TLinkHandle child) {
    Host().Record("CMenuItem", "Add", {Num(h), Num(child)});
    Item(h).children.push_back(child);
    Item(child).parent = h;
}
void* AW_STDCALL GetMenuItem(TLinkHandle h) {
    Host().Record("CMenuItem", "GetMenuItem", {Num(h)});
    CHostObject* item = Host().Object(h);
    if (!item) return nullptr;
    // Made at the first request and kept, so later calls for the same handle return the same
    // pointer. The host object holds the item, and the caller gets a plain pointer without a share
    // in it.
    if (!item->menuItem) item->menuItem = std::make_shared<Menus::TMenuItem>(nullptr);
    return item->menuItem.get();
}
TLinkHandle AW_STDCALL GetOwner(TLinkHandle h) {
    Host().Record("CMenuItem", "GetOwner", {Num(h)});
    const CHostObject& item = Item(h);
    // Inserted items and children belong to a host menu.
    return item.where != 0 || item.parent != 0 ? 1 : 0;
}
void AW_STDCALL SetEnabled(TLinkHandle h, bool enabled) {
    Host().Record("CMenuItem", "SetEnabled", {Num(h), enabled ? "1" : "0"});
    Item(h).enabled = enabled;
}
int AW_STDCALL GetCommand(TLinkHandle h) {
    Host().Record("CMenuItem", "GetCommand", {Num(h)});
    return Item(h).command;
}

// "CLST" and "CLST_Customer": the user's pick is scripted through the recorded answer.
void AW_STDCALL SetTableDialog(TLinkHandle h, int dialog) {
    Host().Record("CLST", "SetTableDialog", {Num(h), Num(dialog)});
}
void AW_STDCALL SetStringValueOf(TLinkHandle h, const UnicodeString* field, const UnicodeString* value) {
    Host().Record("CLST", "SetStringValueOf", {Num(h), field ? Text(*field) : "", value ? Text(*value) : ""});
    const CHostObject* list = Host().Object(h);
    // Values set on other lists are recorded as calls but not kept as protocol fields. A null
    // field or value is kept as an empty text.
    if (list && list->hostClass == "CLST_VDE_0100")
        Host().moduleRecord.push_back({CModuleEntry::ProtocolField, 0, false, false, field ? *field : UnicodeString(),
                                       value ? *value : UnicodeString()});
}
void AW_STDCALL ExecuteInsertDLG2(TLinkHandle h, const UnicodeString* text) {
    Host().Record("CLST", "ExecuteInsertDLG2", {Num(h), text ? Text(*text) : ""});
}
// The list table of the add-in's import is table dialog 30, the facilities.
std::int64_t AW_STDCALL ExecuteSelectLST(TLinkHandle h) {
    Host().Record("CLST", "ExecuteSelectLST", {Num(h)});
    if (Host().selectOnTerminal) return SelectOnTerminal(kFacilityClass);
    return Host().selectedRecord;
}
// Has the same signature as ExecuteSelectLST and is offered under the same method name, but for
// "CLST_Customer". The class name thus decides whether customers or facilities are listed; a
// scripted pick is the same selectedRecord for both.
std::int64_t AW_STDCALL CustomerSelectLST(TLinkHandle h) {
    Host().Record("CLST_Customer", "ExecuteSelectLST", {Num(h)});
    if (Host().selectOnTerminal) return SelectOnTerminal(kCustomerClass);
    return Host().selectedRecord;
}

// "AStdStreambuf": a byte buffer with a position; directions and modes are the standard
// library's values.
std::int32_t AW_STDCALL StreamRead(TLinkHandle h, void* destination, std::int32_t count) {
    Host().Record("AStdStreambuf", "read", {Num(h), Num(count)});
    CHost::CStreambuf* buffer = Host().Streambuf(h);
    if (!buffer) return 0;
    // A forced count is returned as it is, without copying a byte or moving the position, so the
    // caller can be shown a short or odd read.
    if (buffer->forceCount) return buffer->forcedCount;
    std::int64_t available = std::int64_t(buffer->bytes.size()) - buffer->position;
    // Limits the count to what is left: with 10 bytes, position 8 and count 5, 2 bytes are copied
    // and the position becomes 10. The next read returns 0, as does a negative count. The
    // arithmetic is in 64 bits so that large sizes are not cut before the comparison.
    std::int32_t n = std::int32_t(std::max<std::int64_t>(0, std::min<std::int64_t>(count, available)));
    if (n > 0) std::memcpy(destination, buffer->bytes.data() + buffer->position, std::size_t(n));
    buffer->position += n;
    return n;
}
std::int32_t SeekTo(CHost::CStreambuf* buffer, std::int64_t position) {
    // The position just behind the last byte is valid, so a seek to the end succeeds. A refused
    // seek returns -1 and leaves the position where it was.
    if (!buffer || position < 0 || position > std::int64_t(buffer->bytes.size())) return -1;
    buffer->position = position;
    return std::int32_t(position);
}
std::int32_t AW_STDCALL StreamSeekoff(TLinkHandle h, std::int32_t offset, std::int32_t direction, std::int32_t mode) {
    Host().Record("AStdStreambuf", "seekoff", {Num(h), Num(offset), Num(direction), Num(mode)});
    CHost::CStreambuf* buffer = Host().Streambuf(h);
    if (!buffer) return -1;
    // A direction that is neither beg nor cur counts from the end. With 10 bytes, direction end
    // and offset -4, the new position is 6. The mode is recorded but has no effect, as reading is
    // the one direction offered.
    std::int64_t base = direction == std::int32_t(std::ios_base::beg)   ? 0
                        : direction == std::int32_t(std::ios_base::cur) ? buffer->position
                                                                        : std::int64_t(buffer->bytes.size());
    return SeekTo(buffer, base + offset);
}
std::int32_t AW_STDCALL StreamSeekpos(TLinkHandle h, std::int32_t position, std::int32_t mode) {
    Host().Record("AStdStreambuf", "seekpos", {Num(h), Num(position), Num(mode)});
    return SeekTo(Host().Streambuf(h), position);
}

// "CM_PwrInstTester": the installation-tester module of the host, which keeps what it receives.
// A result is the add-in's record, read through its layout while the call lasts.
struct CResultRecord {
    std::int32_t first;
    std::uint8_t flag;
    std::int32_t valueType;
    const char16_t* text;
    const char16_t* unit;
};

std::int32_t AW_STDCALL DefExtraValueField(TLinkHandle h, int value, const UnicodeString* name,
                                           const UnicodeString* text) {
    Host().Record("CM_PwrInstTester", "DefExtraValueField",
                  {Num(h), Num(value), name ? Text(*name) : "", text ? Text(*text) : ""});
    CountHostCall("CM_PwrInstTester", "DefExtraValueField");
    Host().moduleRecord.push_back({CModuleEntry::ExtraValueField, value, false, false, name ? *name : UnicodeString(),
                                   text ? *text : UnicodeString()});
    return 1;
}
std::int32_t AW_STDCALL NewValueGroupFor(TLinkHandle h, int number, const void* group) {
    Host().Record("CM_PwrInstTester", "NewValueGroupFor", {Num(h), Num(number), group ? "group" : "none"});
    CountHostCall("CM_PwrInstTester", "NewValueGroupFor");
    // The group's name is the add-in's tagged value: Null or a text.
    const auto* name = static_cast<const CKeyValue*>(group);
    // A null group, or one without imp, counts as kind 0 and is kept as a Null name. Kind 7 is the
    // text. Another kind is kept with an empty text but not marked as Null.
    const std::int32_t kind = name && name->imp ? name->imp->typeIndex : 0;
    UnicodeString text;
    // The text is taken by its length, not up to a terminating zero. The length counts char16_t
    // units, not bytes.
    if (kind == 7 && name->payload.text.chars)
        text = std::u16string(static_cast<const char16_t*>(name->payload.text.chars),
                              std::size_t(name->payload.text.length));
    Host().moduleRecord.push_back({CModuleEntry::ValueGroup, number, false, kind == 0, text, UnicodeString()});
    return 1;
}
std::int32_t AW_STDCALL AddResult(TLinkHandle h, const void* result) {
    Host().Record("CM_PwrInstTester", "AddResult", {Num(h)});
    // A hand-over can be made to fail part way (qmhost --fail CM_PwrInstTester.AddResult:N).
    CountHostCall("CM_PwrInstTester", "AddResult");
    // Tested after CountHostCall, so a call without a result still counts towards the N of the
    // fault switch.
    if (!result) return 1;  // nothing to keep
    const auto& record = *static_cast<const CResultRecord*>(result);
    // A stop signal that comes meanwhile counts this result among those the module kept.
    const Posix::CStopHold hold(bool(Host().resultWatcher));
    Host().moduleRecord.push_back({CModuleEntry::Result, record.valueType, record.flag != 0, false,
                                   UnicodeString(record.text), UnicodeString(record.unit)});
    if (Host().resultWatcher) Host().resultWatcher();
    return 1;
}

template <class F>
void* Address(F* function) {
    return reinterpret_cast<void*>(function);
}

// The index has to be a template argument, known at compile time, so a fold over an index sequence
// takes the place of a loop. A new row in kAddInTexts is offered without further changes.
template <std::size_t... N>
void OfferAddInTexts(CHost& host, std::index_sequence<N...>) {
    (host.Offer("CAddIn", kAddInTexts[N].method, Address(&AddInText<N>)), ...);
}

template <std::size_t... N>
void OfferLinks(CHost& host, std::index_sequence<N...>) {
    (host.Offer(kLinkedClasses[N], "NewLink", Address(&NewLink<N>)), ...);
    (host.Offer(kLinkedClasses[N], "DelLink", Address(&DelLink<N>)), ...);
}

struct Entry {
    const char* hostClass;
    const char* method;
    void* function;
};

// The installation-tester module's functions and the menu's InsertIn; each counts its calls
// (CountHostCall).
const Entry kCountedFunctions[] = {
    {"CM_PwrInstTester", "DefExtraValueField", Address(&DefExtraValueField)},
    {"CM_PwrInstTester", "NewValueGroupFor", Address(&NewValueGroupFor)},
    {"CM_PwrInstTester", "AddResult", Address(&AddResult)},
    {"CMenuItem", "InsertIn", Address(&InsertIn)},
};

}  // namespace

void OfferHostFunctions(CHost& host) {
    // Offer replaces an earlier entry of the same class and method, so a later step here wins over
    // an earlier one. Withdraw has to follow OfferLinks, which would otherwise put the entry back.
    OfferRecordObjectFunctions(host);
    OfferLinks(host, std::make_index_sequence<std::size(kLinkedClasses)>());
    // "AObject" objects are linked by their most derived class; only the release is common.
    host.Withdraw("AObject", "NewLink");
    OfferAddInTexts(host, std::make_index_sequence<std::size(kAddInTexts)>());
    const Entry table[] = {
        {"CAddIn", "RegisterFormClass", Address(&RegisterFormClass)},
        {"CMenuItem", "SetCommand", Address(&SetCommand)},
        {"CMenuItem", "SetCaption", Address(&SetCaption)},
        {"CMenuItem", "Add", Address(&Add)},
        {"CMenuItem", "GetMenuItem", Address(&GetMenuItem)},
        {"CMenuItem", "GetOwner", Address(&GetOwner)},
        {"CMenuItem", "SetEnabled", Address(&SetEnabled)},
        {"CMenuItem", "GetCommand", Address(&GetCommand)},
        {"CLST", "SetTableDialog", Address(&SetTableDialog)},
        {"CLST", "SetStringValueOf", Address(&SetStringValueOf)},
        {"CLST", "ExecuteInsertDLG2", Address(&ExecuteInsertDLG2)},
        {"CLST", "ExecuteSelectLST", Address(&ExecuteSelectLST)},
        {"CLST_Customer", "ExecuteSelectLST", Address(&CustomerSelectLST)},
        {"AStdStreambuf", "read", Address(&StreamRead)},
        {"AStdStreambuf", "seekoff", Address(&StreamSeekoff)},
        {"AStdStreambuf", "seekpos", Address(&StreamSeekpos)},
    };
    for (const Entry& entry : table) host.Offer(entry.hostClass, entry.method, entry.function);
    for (const Entry& entry : kCountedFunctions) host.Offer(entry.hostClass, entry.method, entry.function);
}

// Compares the text of both names, with case, and not their addresses. A function that is offered
// but not counted gives false, just as an unknown name does.
bool CountsCalls(const std::string& hostClass, const std::string& method) {
    return IsRecordObjectFunction(hostClass, method) ||
           std::any_of(std::begin(kCountedFunctions), std::end(kCountedFunctions),
                       [&](const Entry& entry) { return entry.hostClass == hostClass && entry.method == method; });
}

}  // namespace QMHost
