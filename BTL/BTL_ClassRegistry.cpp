/*
 * Sorts form classes by the module that holds them. Registration walks from a class up through its
 * parents, finds the module of each from the address of its metaclass, and files the class under
 * the module's file name in one process-wide map.
 */
#include "BTL/BTL_ClassRegistry.h"

#include "platform/vcl/Forms.h"
#include "platform/win32/Module.h"

HMODULE GetModuleOfAddress(const void* address) {
    HMODULE module = nullptr;
    // The reference count stays unchanged, so the handle must not be freed and does not keep the
    // module loaded.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module;
}

namespace {

UnicodeString ModulePath(HMODULE module) {
    char16_t buffer[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH + 1);
    return UnicodeString(buffer, int(n));
}

UnicodeString WithoutFolder(const UnicodeString& path) {
    const std::u16string& s = path.str();
    // The colon counts as a separator as well, so C:Base.bpl gives Base.bpl just as
    // C:\App\Base.bpl does.
    const std::size_t slash = s.find_last_of(u"\\/:");
    return slash == std::u16string::npos ? path : UnicodeString(s.substr(slash + 1));
}

// A data module is a plain component container; nothing of ours derives from it.
const TMetaClass* DataModuleClass() {
    static const TMetaClass meta{u"TDataModule", TComponent::StaticClass()};
    return &meta;
}

}  // namespace

namespace BTL {

void CClasses::Add(const TMetaClass* cls, bool withParents) {
    // A second class of the same name replaces the first.
    for (; cls; cls = withParents ? cls->Parent : nullptr) fClasses[cls->ClassName] = cls;
}

void CClassModules::RegisterClass(CClassModules* modules, const TMetaClass* cls, bool withParents) {
    while (cls) {
        // The module is looked up anew for each class in the chain, so a parent from another
        // library lands in that library's entry.
        const UnicodeString path = ModulePath(GetModuleOfAddress(cls));
        const UnicodeString key = WithoutFolder(path);
        // For a new key the map inserts an empty pointer here, which the next line fills.
        UTL::GAutoPtr<CClassModule>& entry = (*modules)[key];
        if (!entry) entry.Assign(new CClassModule(key, path));
        entry->Classes().Add(cls, false);
        const TMetaClass* parent = withParents ? cls->Parent : nullptr;
        if (parent == TForm::StaticClass() || parent == DataModuleClass()) parent = nullptr;
        cls = parent;
    }
}

CClassModules* GetClassModules() {
    static CClassModules modules;
    return &modules;
}

void RegisterFormClassModule(const TMetaClass* cls) {
    if (cls && cls != TForm::StaticClass() && cls->InheritsFrom(TForm::StaticClass()))
        CClassModules::RegisterClass(GetClassModules(), cls, true);
}

}  // namespace BTL
