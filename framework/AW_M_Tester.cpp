/*
 * Lets the host drive add-in objects through a table of exported functions, and lets the
 * installation-tester module call back into the host. An incoming call carries an AObject pointer,
 * which is cast to the kind the export belongs to and forwarded to a virtual method; a mismatch
 * yields a neutral result. Outgoing calls use the link handle obtained in the module's constructor
 * and released by the AObject destructor. Type names have to be registered before the host asks
 * for a class ID, because that lookup goes from run-time type to name.
 */
#include "framework/AW_M_Tester.h"

#include <map>
#include <typeindex>

#include "BTL/UTL_Assert.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_HostStreams.h"
#include "framework/KW_FunctionExportMap.h"
#include "platform/rtl/SysUtils.h"

namespace AW {

namespace {

// The assertions below carry the same source name and numbers as the proxies' link steps: 52 for a
// missing NewLink, 67 for a missing DelLink.
constexpr const char* kSource = "_AW_LinkSupport";
constexpr const char* kModuleHost = "CM_PwrInstTester";

// One entry serves all classes derived from AObject, since the release goes out under that name
// whichever host class made the link.
CHostFunction gObjectDelLink;
CHostFunction gModuleNewLink;
CHostFunction gDefExtraValueField, gNewValueGroupFor, gAddResult;

std::map<std::type_index, const char*>& TypeNames() {
    // Built on first use, so names can be registered during static initialization of other files
    // without depending on its order.
    static std::map<std::type_index, const char*> names;
    return names;
}

}  // namespace

// Registering a type again replaces its name. Only the pointer is stored, so the text must live as
// long as the map, as a string literal does.
void RegisterTypeName(const std::type_info& type, const char* typeName) { TypeNames()[type] = typeName; }

const char* TypeNameOf(const AObject& object) {
    // The reference is polymorphic, so typeid gives the most derived type. The match is exact: a
    // subclass without its own entry gets the fallback, not the name of its base.
    auto found = TypeNames().find(typeid(object));
    return found == TypeNames().end() ? "" : found->second;
}

AObject::~AObject() {
    // Zero means never linked, declined, or already unlinked by DelObject; in these cases the host
    // is not called.
    if (fLinkHandle == 0) return;
    using TDelLink = void(AW_STDCALL*)(TLinkHandle);
    auto delLink = reinterpret_cast<TDelLink>(ResolveHostFunction(gObjectDelLink, "AObject", "DelLink"));
    if (delLink) {
        delLink(fLinkHandle);
    } else {
        // A destructor must not throw: an assertion the user chose to throw is reported here.
        try {
            UTL::ThrowAssertion("", kSource, 67);
        } catch (...) {
            ReportCaughtFailure("AObject.DelLink");
        }
    }
    fLinkHandle = 0;
}

AM_PwrInstTester::AM_PwrInstTester(TLinkHandle handle, bool create) : AM_InstallationTester(handle, false) {
    // AModule ignores both constructor arguments, so a given handle has to be stored here or it
    // would be lost.
    if (!create || handle != 0) {
        fLinkHandle = handle;
        return;
    }
    using TNewLink = TLinkHandle(AW_STDCALL*)(TLinkHandle hostHandle, void* module);
    auto newLink = reinterpret_cast<TNewLink>(ResolveHostFunction(gModuleNewLink, kModuleHost, "NewLink"));
    if (!newLink) {
        UTL::ThrowAssertion("", kSource, 52);
        return;  // declined: the module stays unlinked
    }
    // The host is called while the object is still under construction: fLinkHandle stays 0 until
    // NewLink returns, and a virtual call made meanwhile would not reach overrides of a class
    // derived from this one. The address goes out as void* while the exports take AObject*, so
    // AObject should remain at the start of the object.
    fLinkHandle = newLink(GetHostHandle(), this);
}

std::int32_t AM_PwrInstTester::DefExtraValueField(int value, const UnicodeString* name, const UnicodeString* text) {
    // The strings are passed on as the addresses received, without a null check here.
    return CallHost<std::int32_t>(gDefExtraValueField, kModuleHost, "DefExtraValueField", 0, fLinkHandle, value, name,
                                  text);
}

std::int32_t AM_PwrInstTester::NewValueGroupFor(int number, const void* group) {
    return CallHost<std::int32_t>(gNewValueGroupFor, kModuleHost, "NewValueGroupFor", 0, fLinkHandle, number, group);
}

std::int32_t AM_PwrInstTester::AddResult(const CPwrInstResult* result) {
    return CallHost<std::int32_t>(gAddResult, kModuleHost, "AddResult", 0, fLinkHandle, result);
}

void CTesterDetectionHandler::OnPort(const UnicodeString& port, const UnicodeString& baud) {
    // Both the table and each slot in it may be null; the event is then dropped. The host gets the
    // addresses of the caller's strings, so they are only good for the duration of the call.
    if (fCallbacks && fCallbacks->onPort) fCallbacks->onPort(&port, &baud);
}

void CTesterDetectionHandler::OnObject(AObject* object) {
    // The host is given the link handle, not the add-in pointer, and an object that is null is not
    // reported at all.
    if (object && fCallbacks && fCallbacks->onObject) fCallbacks->onObject(object->GetLinkHandle());
}

std::int32_t CTesterDetectionHandler::Poll() { return fCallbacks && fCallbacks->poll ? fCallbacks->poll() : 0; }

namespace {

// Forwards to a live object of the export's kind; anything else gets the failure value.
template <class T, class R, class Op>
R Forward(const char* key, AObject* object, R failure, Op op) {
    // The failure value covers a null object and one of another kind, and is also handed to the
    // guard as its fallback.
    return GuardExport(key, failure, [&]() -> R {
        // The cast reads run-time type information, so the pointer must be null or point to a live
        // AObject; a deleted object cannot be detected this way.
        T* target = dynamic_cast<T*>(object);
        return target ? op(*target) : failure;
    });
}
template <class T, class Op>
void ForwardVoid(const char* key, AObject* object, Op op) {
    // With no result to return, a null object or one of the wrong kind simply makes the call do
    // nothing.
    GuardExportVoid(key, [&] {
        if (T* target = dynamic_cast<T*>(object)) op(*target);
    });
}

void AW_STDCALL DelObject(AObject* object) {
    GuardExportVoid("AObject.DelObject", [&] {
        if (!object) return;
        // With handle 7, Unlink sets it to 0 and the destructor returns at its first check.
        // Without this step the host would receive a DelLink for the very object it is dropping.
        object->Unlink();
        delete object;
    });
}
std::int32_t AW_STDCALL GetAddInCID(AObject* object) {
    return GuardExport<std::int32_t>("AObject.GetAddInCID", 0, [&]() -> std::int32_t {
        CAddInLink* link = GetLinkRecord();
        // Each level is checked before the next is read, as the link, its service table or the
        // single entry may be absent; the answer is then 0.
        if (!object || !link || !link->services || !link->services->GetClassID) return 0;
        return link->services->GetClassID(link, TypeNameOf(*object));
    });
}

// The host lends its stream for the call; without one there is nothing to write or read.
Classes::TStream* Lent(Classes::TStream* stream) {
    // Thrown inside the export's lambda, so it travels to the guard around it and not straight
    // into the host.
    if (!stream) throw Sysutils::Exception(u"The host passed no stream.");
    return stream;
}

void AW_STDCALL ObjectWrite(AObject* o, Classes::TStream* stream) {
    ForwardVoid<AObject>("AObject.Write", o, [&](AObject& object) {
        // Made only after the cast succeeded, so a call with a null object ends quietly and a
        // missing stream is not reported. The adapter lasts for this call; Write must not keep a
        // reference to it.
        CVclOutStream out(Lent(stream));
        object.Write(out);
    });
}
void AW_STDCALL ObjectRead(AObject* o, Classes::TStream* stream) {
    ForwardVoid<AObject>("AObject.Read", o, [&](AObject& object) {
        CVclInStream in(Lent(stream));
        object.Read(in);
    });
}

using M = AModule;
void AW_STDCALL UserCancel(AObject* o) {
    ForwardVoid<M>("AModule.UserCancel", o, [](M& m) { m.UserCancel(); });
}
// The host owns the result variable; the export returns its address.
UnicodeString* AW_STDCALL GetCaption(UnicodeString* result, AObject* o) {
    // The host's own pointer doubles as the failure value, so it comes back in every case. For an
    // object of another kind the variable keeps its old text, and with a null result the module is
    // not asked for its caption.
    return Forward<M>("AModule.GetCaption", o, result, [&](M& m) {
        if (result) *result = m.GetCaption();
        return result;
    });
}
UnicodeString* AW_STDCALL GetVersionText(UnicodeString* result, AObject* o) {
    return Forward<M>("AModule.GetVersionText", o, result, [&](M& m) {
        if (result) *result = m.GetVersionText();
        return result;
    });
}
void AW_STDCALL ModuleInit(AObject* o) {
    ForwardVoid<M>("AModule.Init", o, [](M& m) {
        // Functions are added only after Init has finished; if Init throws, they are not added.
        // The host can repeat the second step alone through the ReAddFunctions export.
        m.Init();
        m.ReAddFunctions();
    });
}
void AW_STDCALL ReAddFunctions(AObject* o) {
    ForwardVoid<M>("AModule.ReAddFunctions", o, [](M& m) { m.ReAddFunctions(); });
}
// This and the next two answer true without looking at the object, so even a null pointer gets
// true.
bool AW_STDCALL Open(AObject*) { return true; }
bool AW_STDCALL Close(AObject*) { return true; }
bool AW_STDCALL IsActive(AObject*) { return true; }
bool AW_STDCALL HasHelp(AObject* o) {
    return Forward<M>("AModule.HasHelp", o, false, [](M& m) { return m.HasHelp(); });
}
void AW_STDCALL ExecuteHelp(AObject* o, int v) {
    ForwardVoid<M>("AModule.ExecuteHelp", o, [&](M& m) { m.ExecuteHelp(v); });
}
bool AW_STDCALL HasOptionsDialog(AObject* o) {
    return Forward<M>("AModule.HasOptionsDialog", o, false, [](M& m) { return m.HasOptionsDialog(); });
}
void AW_STDCALL ExecuteOptionsDialog(AObject* o) {
    ForwardVoid<M>("AModule.ExecuteOptionsDialog", o, [](M& m) { m.ExecuteOptionsDialog(); });
}

using IT = AM_InstallationTester;
bool AW_STDCALL Import(AObject* o) {
    return Forward<IT>("AM_InstallationTester.Import", o, false, [](IT& m) { return m.Import(); });
}
// Only the flag's low byte is passed on.
bool AW_STDCALL Import2(AObject* o, int flag) {
    // A flag of 256 has a zero low byte and arrives as false, while 257 arrives as true. A plain
    // test against zero would treat both as true.
    return Forward<IT>("AM_InstallationTester.Import2", o, false, [&](IT& m) { return m.Import2((flag & 0xFF) != 0); });
}
// Unless overridden, kind 1 becomes Import2(true) and any other kind Import2(false), and both end
// in Import.
bool AW_STDCALL Import3(AObject* o, int kind) {
    return Forward<IT>("AM_InstallationTester.Import3", o, false, [&](IT& m) { return m.Import3(kind); });
}
bool AW_STDCALL GetTesterInfo(AObject* o, CTesterInfo* info) {
    // The info pointer is passed on unchecked, so an implementation has to deal with null itself.
    return Forward<IT>("AM_InstallationTester.GetTesterInfo", o, false, [&](IT& m) { return m.GetTesterInfo(info); });
}

using T = AM_Tester;
// AM_PwrInstTester derives from AM_InstallationTester and not from AM_Tester, so the cast fails
// for it and this group of exports gives 0 or does nothing.
int AW_STDCALL HasWorkStepDialog(AObject* o, int v) {
    return Forward<T>("AM_Tester.HasWorkStepDialog", o, 0, [&](T& m) { return m.HasWorkStepDialog(v); });
}
int AW_STDCALL ExecuteWorkStepDialog(AObject* o, int v1, int v2) {
    return Forward<T>("AM_Tester.ExecuteWorkStepDialog", o, 0, [&](T& m) { return m.ExecuteWorkStepDialog(v1, v2); });
}
void AW_STDCALL GetMemo(AObject* o, int v, Classes::TStream* stream) {
    ForwardVoid<T>("AM_Tester.GetMemo", o, [&](T& m) {
        CVclOutStream out(Lent(stream));
        m.GetMemo(v, out);
    });
}
void AW_STDCALL GetImage(AObject* o, int v, Classes::TStream* stream) {
    ForwardVoid<T>("AM_Tester.GetImage", o, [&](T& m) {
        CVclOutStream out(Lent(stream));
        m.GetImage(v, out);
    });
}
int AW_STDCALL DetectTester(AObject* o, const CDetectionCallbacks* callbacks) {
    return Forward<T>("AM_Tester.DetectTester", o, 0, [&](T& m) {
        // The handler lives on the stack and borrows the host's table, so DetectTester must finish
        // using it before it returns.
        CTesterDetectionHandler handler(callbacks);
        return m.DetectTester(handler);
    });
}

using F = AM_FunctionTester;
// These exports need an AM_FunctionTester. As that class derives from AM_Tester, its objects also
// pass the cast in the group above, but a plain AM_Tester gets 0 here.
int AW_STDCALL IsResultDrawable(AObject* o, int v) {
    return Forward<F>("AM_FunctionTester.IsResultDrawable", o, 0, [&](F& m) { return m.IsResultDrawable(v); });
}
int AW_STDCALL ExecuteResultDialog(AObject* o, int v1, int v2, int v3) {
    return Forward<F>("AM_FunctionTester.ExecuteResultDialog", o, 0,
                      [&](F& m) { return m.ExecuteResultDialog(v1, v2, v3); });
}
int AW_STDCALL DrawResult(AObject* o, int v1, int v2, int v3, int v4, int v5) {
    return Forward<F>("AM_FunctionTester.DrawResult", o, 0, [&](F& m) { return m.DrawResult(v1, v2, v3, v4, v5); });
}
int AW_STDCALL IsConvertibleToChart(AObject* o, int v) {
    return Forward<F>("AM_FunctionTester.IsConvertibleToChart", o, 0, [&](F& m) { return m.IsConvertibleToChart(v); });
}
int AW_STDCALL ConvertToChart(AObject* o, int v1, int v2, int v3, int v4) {
    return Forward<F>("AM_FunctionTester.ConvertToChart", o, 0, [&](F& m) { return m.ConvertToChart(v1, v2, v3, v4); });
}

// Functions of different signatures share one table by being stored as untyped addresses. The
// compiler can therefore no longer check a signature against its key, and a changed parameter list
// goes unnoticed here.
struct Export {
    void* function;
    const char* exportClass;
    const char* name;
};

template <class Fn>
void* Address(Fn* function) {
    return reinterpret_cast<void*>(function);
}

}  // namespace

void RegisterModuleExports() {
    // DelObject appears twice because the class name is part of the key; one function can serve
    // both, as the AObject destructor is virtual.
    const Export exports[] = {
        {Address(&DelObject), "AObject", "DelObject"},
        {Address(&GetAddInCID), "AObject", "GetAddInCID"},
        {Address(&ObjectWrite), "AObject", "Write"},
        {Address(&ObjectRead), "AObject", "Read"},
        {Address(&DelObject), "AModule", "DelObject"},
        {Address(&UserCancel), "AModule", "UserCancel"},
        {Address(&GetCaption), "AModule", "GetCaption"},
        {Address(&GetVersionText), "AModule", "GetVersionText"},
        {Address(&ModuleInit), "AModule", "Init"},
        {Address(&ReAddFunctions), "AModule", "ReAddFunctions"},
        {Address(&Open), "AModule", "Open"},
        {Address(&Close), "AModule", "Close"},
        {Address(&IsActive), "AModule", "IsActive"},
        {Address(&HasHelp), "AModule", "HasHelp"},
        {Address(&ExecuteHelp), "AModule", "ExecuteHelp"},
        {Address(&HasOptionsDialog), "AModule", "HasOptionsDialog"},
        {Address(&ExecuteOptionsDialog), "AModule", "ExecuteOptionsDialog"},
        {Address(&Import), "AM_InstallationTester", "Import"},
        {Address(&Import2), "AM_InstallationTester", "Import2"},
        {Address(&Import3), "AM_InstallationTester", "Import3"},
        {Address(&GetTesterInfo), "AM_InstallationTester", "GetTesterInfo"},
        {Address(&HasWorkStepDialog), "AM_Tester", "HasWorkStepDialog"},
        {Address(&ExecuteWorkStepDialog), "AM_Tester", "ExecuteWorkStepDialog"},
        {Address(&GetMemo), "AM_Tester", "GetMemo"},
        {Address(&GetImage), "AM_Tester", "GetImage"},
        {Address(&DetectTester), "AM_Tester", "DetectTester"},
        {Address(&IsResultDrawable), "AM_FunctionTester", "IsResultDrawable"},
        {Address(&ExecuteResultDialog), "AM_FunctionTester", "ExecuteResultDialog"},
        {Address(&DrawResult), "AM_FunctionTester", "DrawResult"},
        {Address(&IsConvertibleToChart), "AM_FunctionTester", "IsConvertibleToChart"},
        {Address(&ConvertToChart), "AM_FunctionTester", "ConvertToChart"},
    };
    // Registration follows the table from top to bottom, so moving a row changes the order.
    for (const Export& e : exports) KW::CFunctionExportMap::Register(e.function, e.exportClass, e.name);
}

}  // namespace AW
