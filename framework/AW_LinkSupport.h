// Proxies of host objects: a proxy holds only the host handle of its counterpart and calls the
// host's functions of that class with the handle first. The add-in creates its own ("NewLink",
// released by "DelLink"); the host wraps its objects through "<class>.NewObject" and drops the
// proxies through "<class>.DelObject" (no "DelLink").
#pragma once

#include <cstdint>

#include "framework/AW_AddInLink.h"
#include "framework/AW_ExportGuard.h"
#include "framework/AW_HostFunction.h"
#include "framework/KW_FunctionExportMap.h"
#include "platform/rtl/Strings.h"

namespace AW {

class ACommandReceiver;

// The host class of a proxy class with its "NewLink" and "DelLink" cache entries.
struct CProxyClass {
    const char* hostClass;
    CHostFunction newLink;
    CHostFunction delLink;
};

// Link step: with create and handle 0 the host makes a counterpart for `proxy`; otherwise
// the handle is kept as given.
TLinkHandle LinkStep(CProxyClass& proxyClass, TLinkHandle handle, bool create, void* proxy);
// Release step: a linked handle is released under the class's host name and cleared.
void ReleaseStep(CProxyClass& proxyClass, TLinkHandle& handle);
// The release step for destructors: a failure is reported (as "DelLink") and the handle cleared,
// never thrown.
void ReleaseInDestructor(CProxyClass& proxyClass, TLinkHandle& handle) noexcept;

class CLinkedProxy {
public:
    TLinkHandle GetHandle() const { return fHandle; }
    // "DelObject" clears the handle first so that the destructor sends nothing.
    void Unlink() { fHandle = 0; }

protected:
    TLinkHandle fHandle = 0;
};

// A zero handle given to "NewObject" is an internal error.
void CheckNewObjectHandle(TLinkHandle handle);

// The pattern's exports and factory for a proxy class T with T(handle, create).
template <class T>
T* AW_STDCALL NewObjectExport(TLinkHandle handle) {
    return GuardExport<T*>("NewObject", nullptr, [&] {
        CheckNewObjectHandle(handle);
        return new T(handle, false);
    });
}

template <class T>
void AW_STDCALL DelObjectExport(T* proxy) {
    GuardExportVoid("DelObject", [&] {
        if (!proxy) return;
        proxy->Unlink();
        delete proxy;
    });
}

template <class T>
void* AW_STDCALL FactoryExport(TLinkHandle handle) {
    return GuardExport<void*>("factory", nullptr, [&] { return static_cast<void*>(new T(handle, true)); });
}

// Registers "<exportClass>.DelObject" and "<exportClass>.NewObject".
template <class T>
void RegisterLinkPattern(const char* exportClass) {
    KW::CFunctionExportMap::Register(&DelObjectExport<T>, exportClass, "DelObject");
    KW::CFunctionExportMap::Register(&NewObjectExport<T>, exportClass, "NewObject");
}

class CLST : public CLinkedProxy {
public:
    CLST(TLinkHandle handle, bool create);
    // A new host list table on the given table dialog.
    explicit CLST(int tableDialog);
    virtual ~CLST();

    void SetTableDialog(int tableDialog);
    void SetStringValueOf(const UnicodeString& field, const UnicodeString& value);
    void ExecuteInsertDLG2(const UnicodeString& text);
    std::int64_t ExecuteSelectLST();

    static CProxyClass sClass;

protected:
    int fTableDialog = 0;
};

class ALST_Base : public CLST {
public:
    ALST_Base(TLinkHandle handle, bool create);
    static CProxyClass sClass;
};

class CLST_Machine : public ALST_Base {
public:
    CLST_Machine(TLinkHandle handle, bool create);
    static CProxyClass sClass;
};

class CLST_VDE_0100 : public ALST_Base {
public:
    CLST_VDE_0100(TLinkHandle handle, bool create);
    static CProxyClass sClass;
};

class CLST_Customer : public CLinkedProxy {
public:
    CLST_Customer(TLinkHandle handle, bool create);
    ~CLST_Customer();
    // The customer the user picked, 0 when none.
    std::int64_t ExecuteSelectLST();
    static CProxyClass sClass;
};

class AIniData : public CLinkedProxy {
public:
    AIniData(TLinkHandle handle, bool create);
    virtual ~AIniData();
    static CProxyClass sClass;
};

class CMenuItem : public CLinkedProxy {
public:
    // Wraps a host item; no command receiver.
    CMenuItem(TLinkHandle handle, bool create);
    // A new host item with its command and caption, inserted only when where and how are
    // both non-zero.
    CMenuItem(ACommandReceiver* receiver, int command, const UnicodeString& caption, int where, int how);
    virtual ~CMenuItem();

    static CMenuItem* NewItem(ACommandReceiver* receiver, int command, const UnicodeString& caption, int where,
                              int how);
    // A new child item, not inserted anywhere, added under this one.
    CMenuItem* AddItem(ACommandReceiver* receiver, int command, const UnicodeString& caption);
    // Deletes an item that no host menu owns; errors while deleting are swallowed.
    static void DeleteUnowned(CMenuItem* item);

    void SetCommand(int command);
    void SetCaption(const UnicodeString& caption);
    void InsertIn(int where, int how);
    void Add(TLinkHandle child);
    // The host's platform menu item.
    void* GetMenuItem();
    TLinkHandle GetOwner();
    void SetEnabled(bool enabled);
    int GetCommand();

    // The host's click: the receiver gets the host's command number.
    void Click();

    static CProxyClass sClass;

private:
    ACommandReceiver* fReceiver = nullptr;
};

// Proxies that only the host creates; they call no host method of their own.
class CEvalItems : public CLinkedProxy {
public:
    CEvalItems(TLinkHandle handle, bool create);
    ~CEvalItems();
    static CProxyClass sClass;
};

class CResults : public CLinkedProxy {
public:
    CResults(TLinkHandle handle, bool create);
    ~CResults();
    static CProxyClass sClass;
};

class CTransfers : public CLinkedProxy {
public:
    CTransfers(TLinkHandle handle, bool create);
    ~CTransfers();
    static CProxyClass sClass;
};

class CValues : public CLinkedProxy {
public:
    CValues(TLinkHandle handle, bool create);
    ~CValues();
    static CProxyClass sClass;
};

class CScript : public CLinkedProxy {
public:
    CScript(TLinkHandle handle, bool create);
    ~CScript();
    static CProxyClass sClass;
};

// Export keys and registered class of each proxy unit, in the order the units load.
void RegisterProxyUnit_CLST_Machine();
void RegisterProxyUnit_CLST_VDE_0100();
void RegisterProxyUnit_AIniData();
void RegisterProxyUnit_CMenuItem();
void RegisterProxyUnit_CLST_Customer();
void RegisterProxyUnit_CEvalItems();
void RegisterProxyUnit_CResults();
void RegisterProxyUnit_CTransfers();
void RegisterProxyUnit_CValues();
void RegisterProxyUnit_CLST();
void RegisterProxyUnit_CScript();

}  // namespace AW
