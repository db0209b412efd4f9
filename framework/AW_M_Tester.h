// Host-driven objects other than the add-in: persistable objects, modules, the
// installation-tester module and the tester-module kinds, each reached through its exports.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "framework/AW_AddInLink.h"
#include "framework/AW_HostFunction.h"
#include "platform/rtl/Strings.h"

namespace BTL {
class COutStream;
class CInStream;
}  // namespace BTL

namespace AW {

struct CTesterInfo;
class CPwrInstResult;

class AObject {
public:
    AObject() = default;
    // A linked object releases its host counterpart under "AObject", whatever linked it.
    virtual ~AObject();
    virtual void Write(BTL::COutStream&) {}
    virtual void Read(BTL::CInStream&) {}

    TLinkHandle GetLinkHandle() const { return fLinkHandle; }
    // "DelObject" clears the handle first so that the destructor sends nothing.
    void Unlink() { fLinkHandle = 0; }

protected:
    TLinkHandle fLinkHandle = 0;
};

class AModule : public AObject {
public:
    AModule(TLinkHandle, bool) {}
    virtual void UserCancel() {}
    virtual UnicodeString GetCaption() = 0;
    virtual UnicodeString GetVersionText() = 0;
    virtual void Init() {}
    virtual void ReAddFunctions() {}
    virtual bool HasHelp() { return false; }
    virtual void ExecuteHelp(int) {}
    virtual bool HasOptionsDialog() { return false; }
    virtual void ExecuteOptionsDialog() {}
};

class AM_InstallationTester : public AModule {
public:
    AM_InstallationTester(TLinkHandle handle, bool create) : AModule(handle, create) {}
    virtual bool Import() { return false; }
    virtual bool Import2(bool) { return Import(); }
    virtual bool Import3(int kind) { return Import2(kind == 1); }
    virtual bool GetTesterInfo(CTesterInfo*) { return false; }
};

// An installation-tester module linked to the host class "CM_PwrInstTester".
class AM_PwrInstTester : public AM_InstallationTester {
public:
    AM_PwrInstTester(TLinkHandle handle, bool create);

    std::int32_t DefExtraValueField(int value, const UnicodeString* name, const UnicodeString* text);
    // The group's data goes by address, whole on every pointer size.
    std::int32_t NewValueGroupFor(int number, const void* group);
    std::int32_t AddResult(const CPwrInstResult* result);
};

// Progress of a tester detection.
class ADetectionHandler {
public:
    virtual ~ADetectionHandler() = default;
    virtual void OnPort(const UnicodeString& port, const UnicodeString& baud) = 0;
    // An object that holds a link handle, or null.
    virtual void OnObject(AObject* object) = 0;
    virtual std::int32_t Poll() = 0;
};

// The host's callback table behind "AM_Tester.DetectTester".
struct CDetectionCallbacks {
    void(AW_STDCALL* onPort)(const UnicodeString* port, const UnicodeString* baud);
    void(AW_STDCALL* onObject)(TLinkHandle linkHandle);
    std::int32_t(AW_STDCALL* poll)();
};

class CTesterDetectionHandler : public ADetectionHandler {
public:
    explicit CTesterDetectionHandler(const CDetectionCallbacks* callbacks) : fCallbacks(callbacks) {}
    void OnPort(const UnicodeString& port, const UnicodeString& baud) override;
    void OnObject(AObject* object) override;
    std::int32_t Poll() override;

private:
    const CDetectionCallbacks* fCallbacks;
};

// Tester-module kinds that this add-in does not implement; only their exports exist.
class AM_Tester : public AModule {
public:
    using AModule::AModule;
    virtual int HasWorkStepDialog(int) { return 0; }
    virtual int ExecuteWorkStepDialog(int, int) { return 0; }
    virtual void GetMemo(int, BTL::COutStream&) {}
    virtual void GetImage(int, BTL::COutStream&) {}
    virtual int DetectTester(ADetectionHandler&) { return 0; }
};

class AM_FunctionTester : public AM_Tester {
public:
    using AM_Tester::AM_Tester;
    virtual int IsResultDrawable(int) { return 0; }
    virtual int ExecuteResultDialog(int, int, int) { return 0; }
    virtual int DrawResult(int, int, int, int, int) { return 0; }
    virtual int IsConvertibleToChart(int) { return 0; }
    virtual int ConvertToChart(int, int, int, int) { return 0; }
};

// The run-time type names the host knows the module classes by.
const char* TypeNameOf(const AObject& object);
// Registers the name of a class for "AObject.GetAddInCID".
void RegisterTypeName(const std::type_info& type, const char* typeName);

// Export keys of "AObject", "AModule", "AM_InstallationTester", "AM_Tester" and
// "AM_FunctionTester", in that order.
void RegisterModuleExports();

}  // namespace AW
