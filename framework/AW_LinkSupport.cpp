/*
 * Keeps add-in objects paired with counterparts in the host through an opaque handle. A
 * constructor runs the link step, which either adopts a given handle or asks the host for a new
 * one; the wrappers then pass that handle with their host calls, and the destructor gives it back.
 * Calls in the other direction enter through exports and factories, which the registration
 * functions at the end publish under string keys. Each proxy class has one static record, shared
 * by its instances, with its host name and its two link functions.
 */
#include "framework/AW_LinkSupport.h"

#include "BTL/UTL_Assert.h"
#include "framework/AW_AddIn.h"
#include "framework/AW_RegisteredClasses.h"

namespace AW {

namespace {

constexpr const char* kSource = "_AW_LinkSupport";

// Each wrapper of a host method owns one cache entry.
CHostFunction gSetTableDialog, gSetStringValueOf, gExecuteInsertDLG2, gExecuteSelectLST;
// Separate from gExecuteSelectLST although the method name is the same: an entry stands for one
// class and name pair, so sharing it would mix up the functions of CLST and CLST_Customer.
CHostFunction gCustomerSelectLST;
CHostFunction gSetCommand, gSetCaption, gInsertIn, gAdd, gGetMenuItem, gGetOwner, gSetEnabled, gGetCommand;

template <class T>
void RegisterClassOf(const char* typeName) {
    // The factory constructs with create set, unlike NewObject: given handle 0 it asks the host
    // for a counterpart, given any other handle it adopts that one.
    CRegisteredClasses::Register(typeName, &FactoryExport<T>);
}

int AW_STDCALL CEvalItemsGetVersion(int) { return 0; }
int AW_STDCALL CResultsGetVersion(int) { return 1; }
// The integer argument is ignored; the answer is the handle of the results proxy itself, or 0 for
// a null proxy.
TLinkHandle AW_STDCALL CResultsGetTransferBuffer(int, CResults* results) { return results ? results->GetHandle() : 0; }
void AW_STDCALL CMenuItemClick(CMenuItem* item) {
    GuardExportVoid("CMenuItem.Click", [&] {
        if (item) item->Click();
    });
}

}  // namespace

// Constant initialization fills these records before any dynamic initializer runs, so code that
// runs during startup already finds the host names in place. The two empty entries are the NewLink
// and DelLink caches.
constinit CProxyClass CLST::sClass{"CLST", {}, {}};
constinit CProxyClass ALST_Base::sClass{"ALST_Base", {}, {}};
constinit CProxyClass CLST_Machine::sClass{"CLST_Machine", {}, {}};
constinit CProxyClass CLST_VDE_0100::sClass{"CLST_VDE_0100", {}, {}};
constinit CProxyClass CLST_Customer::sClass{"CLST_Customer", {}, {}};
// The host knows this class as CIniData, while its exports and factory are registered under
// AIniData. The first name serves calls to the host, the second calls from it.
constinit CProxyClass AIniData::sClass{"CIniData", {}, {}};
constinit CProxyClass CMenuItem::sClass{"CMenuItem", {}, {}};
constinit CProxyClass CEvalItems::sClass{"CEvalItems", {}, {}};
constinit CProxyClass CResults::sClass{"CResults", {}, {}};
constinit CProxyClass CTransfers::sClass{"CTransfers", {}, {}};
constinit CProxyClass CValues::sClass{"CValues", {}, {}};
constinit CProxyClass CScript::sClass{"CScript", {}, {}};

TLinkHandle LinkStep(CProxyClass& proxyClass, TLinkHandle handle, bool create, void* proxy) {
    // Handle 5 comes back as 5 whatever create says, and handle 0 without create stays 0, which
    // leaves the proxy unlinked. Only 0 with create goes on to the host.
    if (!create || handle != 0) return handle;
    using TNewLink = TLinkHandle(AW_STDCALL*)(TLinkHandle hostHandle, void* proxy);
    auto newLink = reinterpret_cast<TNewLink>(ResolveHostFunction(proxyClass.newLink, proxyClass.hostClass, "NewLink"));
    if (!newLink) {
        // Reported before the assertion, because the assertion may throw and nothing after it
        // would run.
        ReportFailure(u"The host offers no " + UnicodeString::FromUtf8(proxyClass.hostClass) + u".NewLink");
        UTL::ThrowAssertion("", kSource, 52);
        return 0;  // declined: the proxy stays unlinked
    }
    // The address travels as void*, so its static type is lost here. Callers pass their own
    // `this`, not a CLinkedProxy pointer: that base has no virtual functions, and in a class that
    // adds some it may sit at a different address.
    return newLink(GetHostHandle(), proxy);
}

void ReleaseStep(CProxyClass& proxyClass, TLinkHandle& handle) {
    if (handle == 0) return;
    using TDelLink = void(AW_STDCALL*)(TLinkHandle handle);
    auto delLink = reinterpret_cast<TDelLink>(ResolveHostFunction(proxyClass.delLink, proxyClass.hostClass, "DelLink"));
    if (!delLink) {
        ReportFailure(u"The host offers no " + UnicodeString::FromUtf8(proxyClass.hostClass) + u".DelLink");
        UTL::ThrowAssertion("", kSource, 67);
    } else {
        delLink(handle);
    }
    // Also reached when the assertion returns, so a second release does nothing. If the assertion
    // or the host call throws, this line is skipped and ReleaseInDestructor clears the handle
    // instead.
    handle = 0;
}

void CheckNewObjectHandle(TLinkHandle handle) {
    // If the assertion returns, NewObjectExport carries on and builds an unlinked proxy around 0.
    if (handle == 0) UTL::ThrowAssertion("", kSource, 98);
}

// Destructors run from delete: an assertion the user chose to throw must not end the
// process, so the release keeps it inside.
void ReleaseInDestructor(CProxyClass& proxyClass, TLinkHandle& handle) noexcept {
    try {
        ReleaseStep(proxyClass, handle);
    } catch (...) {
        ReportCaughtFailure("DelLink");
        handle = 0;
    }
}

// --- list tables ---

CLST::CLST(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }

CLST::CLST(int tableDialog) : fTableDialog(tableDialog) {
    fHandle = LinkStep(sClass, 0, true, this);
    // Must follow the link step, since the call addresses the new table by fHandle.
    SetTableDialog(tableDialog);
}

// The derived tables declare no destructor, so their handles are released here as well, through
// the DelLink entry of CLST.
CLST::~CLST() { ReleaseInDestructor(sClass, fHandle); }

void CLST::SetTableDialog(int tableDialog) {
    CallHostVoid(gSetTableDialog, "CLST", "SetTableDialog", fHandle, tableDialog);
}

void CLST::SetStringValueOf(const UnicodeString& field, const UnicodeString& value) {
    CallHostVoid(gSetStringValueOf, "CLST", "SetStringValueOf", fHandle, &field, &value);
}

void CLST::ExecuteInsertDLG2(const UnicodeString& text) {
    CallHostVoid(gExecuteInsertDLG2, "CLST", "ExecuteInsertDLG2", fHandle, &text);
}

std::int64_t CLST::ExecuteSelectLST() {
    return CallHost<std::int64_t>(gExecuteSelectLST, "CLST", "ExecuteSelectLST", 0, fHandle);
}

// The base is told not to create, so that only the most derived constructor asks the host. For
// CLST_Machine(0, true) the CLST and ALST_Base steps both keep 0, then CLST_Machine requests the
// link under its own name. Passing create on would make several counterparts and overwrite the
// earlier handles.
ALST_Base::ALST_Base(TLinkHandle handle, bool create) : CLST(handle, false) {
    fHandle = LinkStep(sClass, handle, create, this);
}

CLST_Machine::CLST_Machine(TLinkHandle handle, bool create) : ALST_Base(handle, false) {
    fHandle = LinkStep(sClass, handle, create, this);
}

CLST_VDE_0100::CLST_VDE_0100(TLinkHandle handle, bool create) : ALST_Base(handle, false) {
    fHandle = LinkStep(sClass, handle, create, this);
}

CLST_Customer::CLST_Customer(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
// Not virtual, and neither is a CLinkedProxy destructor, so the object has to be deleted through
// its own type, as DelObjectExport does.
CLST_Customer::~CLST_Customer() { ReleaseInDestructor(sClass, fHandle); }

std::int64_t CLST_Customer::ExecuteSelectLST() {
    return CallHost<std::int64_t>(gCustomerSelectLST, "CLST_Customer", "ExecuteSelectLST", 0, fHandle);
}

AIniData::AIniData(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
AIniData::~AIniData() { ReleaseInDestructor(sClass, fHandle); }

// --- menu items ---

CMenuItem::CMenuItem(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }

CMenuItem::CMenuItem(ACommandReceiver* receiver, int command, const UnicodeString& caption, int where, int how)
    : fReceiver(receiver) {
    fHandle = LinkStep(sClass, 0, true, this);
    SetCommand(command);
    SetCaption(caption);
    // AddItem passes 0 for both, because its child gets its place through Add instead.
    if (where != 0 && how != 0) InsertIn(where, how);
}

CMenuItem::~CMenuItem() { ReleaseInDestructor(sClass, fHandle); }

CMenuItem* CMenuItem::NewItem(ACommandReceiver* receiver, int command, const UnicodeString& caption, int where,
                              int how) {
    return new CMenuItem(receiver, command, caption, where, how);
}

CMenuItem* CMenuItem::AddItem(ACommandReceiver* receiver, int command, const UnicodeString& caption) {
    auto* child = new CMenuItem(receiver, command, caption, 0, 0);
    Add(child->GetHandle());
    return child;
}

void CMenuItem::DeleteUnowned(CMenuItem* item) {
    try {
        // An item with an owner is left alone. Deleting an unowned one runs the destructor, which
        // sends DelLink for a linked item; a null item is ignored.
        if (item && item->GetOwner() == 0) delete item;
    } catch (...) {
        ReportCaughtFailure("CMenuItem.DeleteUnowned");
    }
}

void CMenuItem::SetCommand(int command) { CallHostVoid(gSetCommand, "CMenuItem", "SetCommand", fHandle, command); }

void CMenuItem::SetCaption(const UnicodeString& caption) {
    // The caption goes as a plain character pointer, whereas the CLST wrappers pass the address of
    // the UnicodeString itself. The two forms are not interchangeable for the host function.
    CallHostVoid(gSetCaption, "CMenuItem", "SetCaption", fHandle, caption.c_str());
}

void CMenuItem::InsertIn(int where, int how) { CallHostVoid(gInsertIn, "CMenuItem", "InsertIn", fHandle, where, how); }

void CMenuItem::Add(TLinkHandle child) { CallHostVoid(gAdd, "CMenuItem", "Add", fHandle, child); }

void* CMenuItem::GetMenuItem() { return CallHost<void*>(gGetMenuItem, "CMenuItem", "GetMenuItem", nullptr, fHandle); }

TLinkHandle CMenuItem::GetOwner() { return CallHost<TLinkHandle>(gGetOwner, "CMenuItem", "GetOwner", 0, fHandle); }

void CMenuItem::SetEnabled(bool enabled) { CallHostVoid(gSetEnabled, "CMenuItem", "SetEnabled", fHandle, enabled); }

int CMenuItem::GetCommand() { return CallHost<int>(gGetCommand, "CMenuItem", "GetCommand", 0, fHandle); }

void CMenuItem::Click() {
    if (!fReceiver) return;
    // The command is read back from the host at each click, so a later SetCommand counts and not
    // the number given at construction. Nothing here touches the item after the receiver returns.
    fReceiver->OnMenuItemClick(this, GetCommand());
}

// --- host-created proxies ---

CEvalItems::CEvalItems(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
CEvalItems::~CEvalItems() { ReleaseInDestructor(sClass, fHandle); }
CResults::CResults(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
CResults::~CResults() { ReleaseInDestructor(sClass, fHandle); }
CTransfers::CTransfers(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
CTransfers::~CTransfers() { ReleaseInDestructor(sClass, fHandle); }
CValues::CValues(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
CValues::~CValues() { ReleaseInDestructor(sClass, fHandle); }
CScript::CScript(TLinkHandle handle, bool create) { fHandle = LinkStep(sClass, handle, create, this); }
CScript::~CScript() { ReleaseInDestructor(sClass, fHandle); }

// --- registration of the units ---

void RegisterProxyUnit_CLST_Machine() {
    // The export key uses the bare class name and the factory key the AW:: prefix; the units below
    // follow the same scheme.
    RegisterLinkPattern<CLST_Machine>("CLST_Machine");
    RegisterClassOf<CLST_Machine>("AW::CLST_Machine");
}
void RegisterProxyUnit_CLST_VDE_0100() {
    RegisterLinkPattern<CLST_VDE_0100>("CLST_VDE_0100");
    RegisterClassOf<CLST_VDE_0100>("AW::CLST_VDE_0100");
}
void RegisterProxyUnit_AIniData() {
    RegisterLinkPattern<AIniData>("AIniData");
    RegisterClassOf<AIniData>("AW::AIniData");
}
void RegisterProxyUnit_CMenuItem() {
    RegisterLinkPattern<CMenuItem>("CMenuItem");
    // Beyond the common pair, the host needs this key to deliver clicks to the receiver.
    KW::CFunctionExportMap::Register(&CMenuItemClick, "CMenuItem", "Click");
    RegisterClassOf<CMenuItem>("AW::CMenuItem");
}
void RegisterProxyUnit_CLST_Customer() {
    RegisterLinkPattern<CLST_Customer>("CLST_Customer");
    RegisterClassOf<CLST_Customer>("AW::CLST_Customer");
}
void RegisterProxyUnit_CEvalItems() {
    RegisterLinkPattern<CEvalItems>("CEvalItems");
    KW::CFunctionExportMap::Register(&CEvalItemsGetVersion, "CEvalItems", "GetVersion");
    RegisterClassOf<CEvalItems>("AW::CEvalItems");
}
void RegisterProxyUnit_CResults() {
    RegisterLinkPattern<CResults>("CResults");
    KW::CFunctionExportMap::Register(&CResultsGetVersion, "CResults", "GetVersion");
    KW::CFunctionExportMap::Register(&CResultsGetTransferBuffer, "CResults", "GetTransferBuffer");
    RegisterClassOf<CResults>("AW::CResults");
}
void RegisterProxyUnit_CTransfers() {
    RegisterLinkPattern<CTransfers>("CTransfers");
    RegisterClassOf<CTransfers>("AW::CTransfers");
}
void RegisterProxyUnit_CValues() {
    RegisterLinkPattern<CValues>("CValues");
    RegisterClassOf<CValues>("AW::CValues");
}
void RegisterProxyUnit_CLST() {
    RegisterLinkPattern<CLST>("CLST");
    RegisterClassOf<CLST>("AW::CLST");
}
void RegisterProxyUnit_CScript() {
    RegisterLinkPattern<CScript>("CScript");
    RegisterClassOf<CScript>("AW::CScript");
}

}  // namespace AW
