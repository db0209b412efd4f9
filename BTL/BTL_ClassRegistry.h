// Registry of form classes, grouped by the module (library file) whose image holds them.
#pragma once

#include <map>

#include "BTL/UTL_AutoPtr.h"
#include "platform/vcl/Classes.h"
#include "platform/win32/windef.h"

namespace BTL {

class CClasses {
public:
    explicit CClasses(const UnicodeString& moduleName) : fModuleName(moduleName) {}
    // Adds the class under its name; withParents adds its ancestors too (up to TObject).
    void Add(const TMetaClass* cls, bool withParents);
    const std::map<UnicodeString, const TMetaClass*>& Items() const { return fClasses; }
    const UnicodeString& ModuleName() const { return fModuleName; }

private:
    std::map<UnicodeString, const TMetaClass*> fClasses;
    UnicodeString fModuleName;
};

class CClassModule : public UTL::AAutoObj {
public:
    CClassModule(const UnicodeString& fileName, const UnicodeString& path)
        : fFileName(fileName), fPath(path), fClasses(fileName) {}
    const UnicodeString& FileName() const { return fFileName; }
    const UnicodeString& Path() const { return fPath; }
    CClasses& Classes() { return fClasses; }

private:
    UnicodeString fFileName;
    UnicodeString fPath;
    CClasses fClasses;
};

// Module file names compared as the platform's locale comparison with case ignored.
struct CClassModuleLess {
    bool operator()(const UnicodeString& a, const UnicodeString& b) const { return CompareText(a, b) < 0; }
};

class CClassModules : public std::map<UnicodeString, UTL::GAutoPtr<CClassModule>, CClassModuleLess> {
public:
    // Registers the class under the entry of its module; with parents, its ancestors up to
    // (not including) TForm or TDataModule join the same entry.
    static void RegisterClass(CClassModules* modules, const TMetaClass* cls, bool withParents);
};

// The process-wide registry, created on first use.
CClassModules* GetClassModules();
// Registers a class descending from TForm (not TForm itself); other classes are ignored.
void RegisterFormClassModule(const TMetaClass* cls);

}  // namespace BTL

// The module whose image holds the address, or null.
HMODULE GetModuleOfAddress(const void* address);
