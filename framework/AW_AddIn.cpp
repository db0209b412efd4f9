/*
 * Connects an add-in to its host and answers the host's questions about it. Constructing an AAddIn
 * makes it the current one; Connect then fills in the link record and fetches the link handle, and
 * RunInit creates the installed meta modules, calls Init and hands queued form classes to the
 * host. Texts such as title and paths come from host functions that are looked up by name and may
 * be absent. The state is kept in file-level variables without locking.
 */
#include "framework/AW_AddIn.h"

#include <memory>
#include <vector>

#include "framework/AW_HostFunction.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/Module.h"

namespace AW {

const UnicodeString EmptyString;

namespace {

AAddIn* gAddIn = nullptr;
AMetaModule* gMetaModules = nullptr;
std::unique_ptr<CClassVector> gFormClasses;
// Computed on the first GetLogFileName; kept until unload.
std::unique_ptr<UnicodeString> gLogFileName;

constexpr const char* kHostClass = "CAddIn";

using TRegisterFormClass = void(AW_STDCALL*)(TLinkHandle hostHandle, const System::TMetaClass* formClass);

CHostFunction gGetAppTitle;
CHostFunction gGetAppVersionNo;
CHostFunction gGetEmployeeNo;
CHostFunction gGetAddInFileName;
CHostFunction gGetAddInFileNameWithoutExt;
CHostFunction gGetAddInPath;
CHostFunction gGetLogPath;

// The host's "CAddIn" text functions take the host handle and return a UTF-16 text that we
// copy at once.
UnicodeString HostText(CHostFunction& cache, const char* method, const UnicodeString& absent) {
    using TFunction = const char16_t*(AW_STDCALL*)(TLinkHandle);
    // The cache belongs to one method name, so each getter passes its own. If the host lacks the
    // function, the caller's substitute is returned.
    auto function = reinterpret_cast<TFunction>(ResolveHostFunction(cache, kHostClass, method));
    if (!function) return absent;
    return UnicodeString(function(GetHostHandle()));
}

// The folder part of a Windows path, trailing backslash included.
UnicodeString FolderOf(const UnicodeString& path) {
    // UnicodeString counts from 1, so the last separator at position i gives the first i
    // characters: "C:\dir\a.dll" becomes "C:\dir\".
    for (int i = path.Length(); i >= 1; --i)
        if (path[i] == u'\\' || path[i] == u':') return path.SubString(1, i);
    return UnicodeString();
}

}  // namespace

AAddIn::AAddIn() { gAddIn = this; }

AAddIn::~AAddIn() {
    // An older object must not clear the pointer if a newer one has replaced it.
    if (gAddIn == this) gAddIn = nullptr;
}

AAddIn* GetAddIn() { return gAddIn; }

UnicodeString AAddIn::GetCaption() { return Forms::Application ? Forms::Application->Title : EmptyString; }

int AAddIn::DoCommandLine64(int value, std::int64_t* result) {
    int answer = DoCommandLine(value);
    if (result) *result = answer;
    return answer;
}

UnicodeString AAddIn::GetLogFileName() {
    // Later calls return this first result, even if the log path or suffix has changed since.
    if (!gLogFileName)
        gLogFileName =
            std::make_unique<UnicodeString>(GetLogPath() + GetAddInFileNameWithoutExt() + GetLogFileSuffix() + u".log");
    return *gLogFileName;
}

UnicodeString AAddIn::GetAppTitle() { return HostText(gGetAppTitle, "GetAppTitle", EmptyString); }
UnicodeString AAddIn::GetAppVersionNo() { return HostText(gGetAppVersionNo, "GetAppVersionNo", EmptyString); }
UnicodeString AAddIn::GetEmployeeNo() { return HostText(gGetEmployeeNo, "GetEmployeeNo", EmptyString); }
UnicodeString AAddIn::GetAddInFileName() { return HostText(gGetAddInFileName, "GetAddInFileName", u"0"); }
UnicodeString AAddIn::GetAddInFileNameWithoutExt() {
    return HostText(gGetAddInFileNameWithoutExt, "GetAddInFileNameWithoutExt", u"0");
}
UnicodeString AAddIn::GetLogPath() { return HostText(gGetLogPath, "GetLogPath", EmptyString); }

UnicodeString AAddIn::GetAddInPath() {
    // Without a link handle, as before Connect, the path is worked out from the library itself.
    if (fLinkHandle != 0) return HostText(gGetAddInPath, "GetAddInPath", EmptyString);
    // Our own library's file name; the module handle comes from an address inside it.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&GetAddIn), &self))
        return UnicodeString();
    std::vector<char16_t> buffer(4096, u'\0');
    GetModuleFileNameW(self, buffer.data(), DWORD(buffer.size()));
    UnicodeString fileName(buffer.data());
    if (fileName.IsEmpty()) return UnicodeString();
    // The file name is already absolute, so its folder is the full path.
    return FolderOf(fileName);
}

bool AAddIn::Connect() {
    CAddInLink* link = GetLinkRecord();
    // Object and exports are stored before the host's Connect is called, so the host can already
    // use them during that call.
    link->addIn = this;
    link->exports = GetAddInExports();
    CHostServices::TConnect connect = link->services->Connect;
    fLinkHandle = connect ? connect(this, link->hostHandle) : 0;
    return true;
}

const char16_t* AAddIn::KeepResultText(const UnicodeString& text) {
    // The member keeps the characters alive, so the returned pointer holds only until the next
    // call or the add-in's end.
    fResultText = text;
    return fResultText.IsEmpty() ? u"" : fResultText.c_str();
}

void AAddIn::RunInit(AAddIn* addIn) {
    // Modules come before Init, and form classes last, so classes queued by either are still
    // registered below.
    AMetaModule::RunAll();
    if (addIn) addIn->Init();
    if (!gFormClasses) return;
    auto registerFormClass =
        reinterpret_cast<TRegisterFormClass>(LookupHostFunctionUncached(kHostClass, "RegisterFormClass"));
    if (registerFormClass)
        for (std::uint32_t i = 0; i < gFormClasses->Size(); ++i) registerFormClass(GetHostHandle(), (*gFormClasses)[i]);
    // The queue is dropped even if the host has no RegisterFormClass.
    gFormClasses.reset();
}

void AAddIn::RegisterFormClass(AAddIn* addIn, const System::TMetaClass* formClass) {
    // With an add-in and a link record the class goes straight to the host; otherwise it waits for
    // RunInit.
    if (addIn && GetLinkRecord()) {
        auto registerFormClass =
            reinterpret_cast<TRegisterFormClass>(LookupHostFunctionUncached(kHostClass, "RegisterFormClass"));
        if (registerFormClass) registerFormClass(GetHostHandle(), formClass);
        return;
    }
    if (!gFormClasses) gFormClasses = std::make_unique<CClassVector>();
    gFormClasses->Add(formClass);
}

void AMetaModule::Install() {
    // Each module goes to the front of the list, so RunAll creates the most recently installed one
    // first.
    fNext = gMetaModules;
    gMetaModules = this;
}

void AMetaModule::RunAll() {
    for (AMetaModule* module = gMetaModules; module; module = module->fNext) module->CreateInstance();
}

void Testing::ResetAddInState() {
    gAddIn = nullptr;
    gMetaModules = nullptr;
    gFormClasses.reset();
    gLogFileName.reset();
}

}  // namespace AW
