// The framework's add-in object that the host drives through the "AAddIn" exports, the
// receiver of menu commands, the meta modules that create the module instances at Init, and
// the form classes that wait for the host link.
#pragma once

#include <cstdint>
#include <typeinfo>

#include "BTL/UTL_SV_GSimpleVector.h"
#include "framework/AW_AddInLink.h"
#include "framework/AW_RegisteredClasses.h"
#include "platform/rtl/Strings.h"

namespace System {
class TMetaClass;
}

namespace AW {

class CMenuItem;

// The process-wide empty text, passed where a text argument stays empty.
extern const UnicodeString EmptyString;

// Form classes that ask for registration with the host before the link exists.
class CClassVector : public UTL::GSimpleVector<const System::TMetaClass*> {};

class AAddIn {
public:
    // Becomes the process-wide add-in object (the newest one wins).
    AAddIn();
    virtual ~AAddIn();

    virtual void Init() {}
    virtual void AfterInit() {}
    virtual void BeforeDelete() {}
    virtual UnicodeString GetAddInName() = 0;
    virtual UnicodeString GetGroupName() { return EmptyString; }
    virtual UnicodeString GetCaption();
    virtual std::int64_t GetVersionNo() { return 0; }
    virtual UnicodeString GetVersionText() = 0;
    virtual UnicodeString GetCopyrightText() = 0;
    virtual int DoCommandLine(int) { return 0; }
    virtual int DoCommandLine64(int value, std::int64_t* result);
    virtual int DoCommandLineEx(int, int) { return 0; }
    virtual int DoXMLCommand(int, int) { return 0; }
    virtual bool HasHelp() { return false; }
    virtual void ExecuteHelp(int) {}
    virtual bool HasOptionsDialog() { return false; }
    virtual void ExecuteOptionsDialog() {}
    virtual bool HasTesterDetection() { return true; }
    virtual int ExecuteTableAddInDialog(int, int, int, int) { return 0; }
    virtual int ExecuteRecordAddInDialog(int, int, int, int) { return 0; }
    virtual void OnOpenDB() {}
    virtual void OnCloseDB() {}
    virtual void OnShowStartDialog(bool) {}
    virtual void OnOpenDialog(int) {}
    virtual void OnCloseDialog(int) {}
    virtual void OnDialogEvent(int, int, int, int) {}
    // Log path + add-in file name without extension + suffix + ".log", computed once.
    virtual UnicodeString GetLogFileName();
    virtual UnicodeString GetLogFileSuffix() { return EmptyString; }
    virtual int OnReceiveFrom(int, const UnicodeString* /*command*/, int) { return 0; }
    virtual int OnReceiveFromModule(int, int, int, int) { return 0; }
    virtual int OnReceiveFromPrintModule(int, int, int) { return 0; }

    // Wrappers of the host class "CAddIn"; a function the host lacks gives an empty text
    // unless noted.
    UnicodeString GetAppTitle();
    UnicodeString GetAppVersionNo();
    UnicodeString GetEmployeeNo();
    UnicodeString GetAddInFileName();            // "0" when the host has no such function
    UnicodeString GetAddInFileNameWithoutExt();  // "0" when the host has no such function
    // The host's folder of the add-in once linked; before, the folder of our own library.
    UnicodeString GetAddInPath();
    UnicodeString GetLogPath();

    // Writes the add-in object and the export table into the record and connects.
    bool Connect();

    // The body of "AAddIn.Init": meta modules, Init, then the collected form classes.
    static void RunInit(AAddIn* addIn);

    // Straight to the host once linked; collected until "AAddIn.Init" before.
    static void RegisterFormClass(AAddIn* addIn, const System::TMetaClass* formClass);

    TLinkHandle GetLinkHandle() const { return fLinkHandle; }

    // String exports: the text is kept in the object until the next string export.
    const char16_t* KeepResultText(const UnicodeString& text);

private:
    TLinkHandle fLinkHandle = 0;
    UnicodeString fResultText;
};

// The process-wide add-in object; null when none has been built.
AAddIn* GetAddIn();

// Registers the 30 "AAddIn" exports in their order.
void RegisterAddInExports();

class ACommandReceiver {
public:
    virtual ~ACommandReceiver() = default;
    virtual void OnCommand(int /*command*/) {}
    virtual void OnMenuItemClick(CMenuItem* /*item*/, int command) { OnCommand(command); }
};

// A meta module creates its module once, at "AAddIn.Init". The list runs newest first.
class AMetaModule {
public:
    constexpr AMetaModule() = default;
    virtual ~AMetaModule() = default;
    virtual void CreateInstance() = 0;

    // Calls CreateInstance of every meta module, newest first.
    static void RunAll();

protected:
    // Pushes this meta module at the head of the list.
    void Install();

private:
    AMetaModule* fNext = nullptr;
};

// Run-time type names as the host knows them (set when a class registers).
void RegisterTypeName(const std::type_info& type, const char* typeName);

// The meta module of the module class T: T needs a static Factory(TLinkHandle) and
// a static FactoryHasRun() that says whether that factory ran in this process.
template <class T>
class GMetaModule : public AMetaModule {
public:
    constexpr GMetaModule() = default;

    // Run by the load order: joins the list and registers T with its factory.
    void Install(const char* typeName) {
        AMetaModule::Install();
        RegisterTypeName(typeid(T), typeName);
        CRegisteredClasses::Register(typeName, &T::Factory);
    }

    void CreateInstance() override {
        if (!T::FactoryHasRun()) T::Factory(0);
    }
};

namespace Testing {
// Forgets the add-in object, the form-class collection, the meta modules and the kept
// log-file name.
void ResetAddInState();
}  // namespace Testing

}  // namespace AW
