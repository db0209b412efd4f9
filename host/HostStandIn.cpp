/*
 * Plays the host side for an add-in: hands it a link with the service functions, keeps the objects
 * made for it by handle, and logs and counts the calls. The constructor fills the link and the
 * function table; the add-in then registers its classes and fetches host functions by name through
 * GetFunction. Those functions and the services carry no pointer to the host and reach it through
 * CHost::Current(). Releases run in both directions: when the host drops a menu item's children or
 * a module, it also has the add-in delete its half.
 */
#include "host/HostStandIn.h"

#include <algorithm>
#include <sstream>

#include "host/HostFunctions.h"
#include "host/RoService.h"
#include "platform/rtl/SysUtils.h"

namespace QMHost {

namespace {

// The host constructed last. It is a plain pointer without a lock, and the service functions below
// use it unchecked, so they may be called only while a host lives.
CHost* gCurrent = nullptr;

std::string Hex(std::uint64_t value) {
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase << value;
    return out.str();
}

BOOL AW_STDCALL CheckInterface(std::uint32_t tag, std::int32_t version) {
    CHost* host = CHost::Current();
    host->Record("service", "CheckInterface", {Hex(tag), std::to_string(version)});
    // The tag and version are recorded but not judged: acceptInterface alone decides, so a refusal
    // can be set up for any add-in.
    return host->acceptInterface ? TRUE : FALSE;
}

void AW_STDCALL RegisterClassService(AW::CAddInLink*, const char* typeName, AW::CHostServices::TFactory factory) {
    CHost::Current()->RegisterClass(typeName, factory);
}

std::int32_t AW_STDCALL GetClassID(AW::CAddInLink*, const char* typeName) {
    CHost* host = CHost::Current();
    host->Record("service", "GetClassID", {typeName ? typeName : ""});
    const auto& classes = host->RegisteredClasses();
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (typeName && classes[i].typeName == typeName) return std::int32_t(i + 1);
    return 0;
}

AW::TLinkHandle AW_STDCALL Connect(void*, AW::TLinkHandle hostHandle) {
    CHost::Current()->Record("service", "Connect", {std::to_string(hostHandle)});
    return CHost::kAddInLinkHandle;
}

void* AW_STDCALL GetFunction(const char* hostClass, const char* method) {
    CHost* host = CHost::Current();
    std::string cls = hostClass ? hostClass : "";
    std::string name = method ? method : "";
    host->Record("service", "GetFunction", {cls, name});
    return host->Function(cls, name);
}

}  // namespace

CHost::CHost() : fRecordObjects(std::make_unique<CRoService>(*this)) {
    gCurrent = this;
    // The order has to match the members of the services structure, since they are filled by
    // position.
    fServices = {&CheckInterface, &RegisterClassService, &GetClassID, &Connect, &GetFunction};
    // The link holds addresses of this object's own members, so the host must stay where it was
    // constructed for as long as the add-in uses the link.
    fLink.hostFrameworkName = &frameworkName;
    fLink.hostHandle = kHostHandle;
    fLink.services = &fServices;
    fLink.addInName = &addInName;
    OfferHostFunctions(*this);
}

CHost::~CHost() {
    // An older host that ends leaves a newer one current. When the newer one ends, the older one
    // does not become current again.
    if (gCurrent == this) gCurrent = nullptr;
}

CHost* CHost::Current() { return gCurrent; }

void CHost::Offer(const std::string& hostClass, const std::string& method, void* function) {
    fFunctions[{hostClass, method}] = function;
}

void CHost::Withdraw(const std::string& hostClass, const std::string& method) { fFunctions.erase({hostClass, method}); }

void* CHost::Function(const std::string& hostClass, const std::string& method) const {
    auto found = fFunctions.find({hostClass, method});
    return found == fFunctions.end() ? nullptr : found->second;
}

void CHost::Record(std::string hostClass, std::string method, std::vector<std::string> args) {
    ++fCounts[hostClass + "." + method];
    // Has to come before the line below, which moves the names and arguments away. The counts go
    // on even when keepCallLog is off.
    if (hostClass == "service" && method == "GetFunction" && args.size() == 2) ++fLookups[{args[0], args[1]}];
    if (keepCallLog) fCalls.push_back({std::move(hostClass), std::move(method), std::move(args)});
}

// Saves building and looking up a joined name at each call by keeping the counter's address in a
// slot found from the two name addresses. The names are compared by address, so callers must pass
// strings that stay unchanged, such as literals. Equal texts at other addresses still reach the
// same counter through fCounts.
int& CHost::Counter(const char* hostClass, const char* method) {
    const std::uint64_t key =
        reinterpret_cast<std::uintptr_t>(hostClass) * 31 + reinterpret_cast<std::uintptr_t>(method);
    // The shift by 56 keeps the top 8 bits of the product, an index from 0 to 255. When two pairs
    // meet in one slot, the later one replaces the earlier, which costs a new lookup but loses no
    // count.
    CCounterSlot& slot = fCounterSlots[(key * 0x9E3779B97F4A7C15u) >> 56];
    if (slot.hostClass != hostClass || slot.method != method)
        slot = {hostClass, method, &fCounts[std::string(hostClass) + "." + method]};
    return *slot.counter;
}

void CHost::ClearCalls() {
    fCalls.clear();
    fCounts.clear();
    fLookups.clear();
    // The slots point into fCounts, so they have to be emptied together with it.
    fCounterSlots.fill({});
}

// The decimal point is given explicitly, so logged numbers read the same under any regional
// setting.
std::string CHost::ArgText(double value) { return FloatToStr(value, u'.').ToUtf8(); }

int CHost::LookupCount(const std::string& hostClass, const std::string& method) const {
    auto found = fLookups.find({hostClass, method});
    return found == fLookups.end() ? 0 : found->second;
}

int CHost::CallCount(const std::string& hostClass, const std::string& method) const {
    auto found = fCounts.find(hostClass + "." + method);
    return found == fCounts.end() ? 0 : found->second;
}

void CHost::RegisterClass(const char* typeName, AW::CHostServices::TFactory factory) {
    std::string name = typeName ? typeName : "";
    Record("service", "RegisterClass", {name});
    fClasses.push_back({name, factory});
}

AW::TLinkHandle CHost::NewObject(const std::string& hostClass, void* addInObject) {
    // NewStreambuf draws on the same counter, so a handle never stands for both an object and a
    // stream buffer.
    AW::TLinkHandle handle = fNextHandle++;
    CHostObject& object = fObjects[handle];
    object.hostClass = hostClass;
    object.addInObject = addInObject;
    return handle;
}

CHostObject* CHost::Object(AW::TLinkHandle handle) {
    auto found = fObjects.find(handle);
    return found == fObjects.end() ? nullptr : &found->second;
}

AW::TLinkHandle CHost::NewStreambuf(std::string bytes) {
    AW::TLinkHandle handle = fNextHandle++;
    fStreambufs[handle].bytes = std::move(bytes);
    return handle;
}

CHost::CStreambuf* CHost::Streambuf(AW::TLinkHandle handle) {
    auto found = fStreambufs.find(handle);
    return found == fStreambufs.end() ? nullptr : &found->second;
}

void CHost::DeleteObject(AW::TLinkHandle handle) {
    auto found = fObjects.find(handle);
    if (found == fObjects.end()) return;
    // Copied because the erase below destroys the list. The entry goes before its children are
    // visited, so a call that comes back for the same handle finds nothing and ends.
    const std::vector<AW::TLinkHandle> children = found->second.children;
    fObjects.erase(found);
    // A menu item takes its children with it, the add-in's halves included.
    for (AW::TLinkHandle child : children) {
        // Looked up afresh for each child, as deleting an earlier one can have removed it. Class
        // and proxy are copied out for the same reason: DeleteObject destroys the entry, and the
        // add-in is called after that.
        auto entry = fObjects.find(child);
        if (entry == fObjects.end()) continue;
        const std::string hostClass = entry->second.hostClass;
        void* proxy = entry->second.addInObject;
        DeleteObject(child);
        if (proxy) DeleteAddInObject(hostClass, proxy);
    }
}

void CHost::DeleteAddInObject(const std::string& hostClass, void* object) {
    // Without an export table there is nobody to ask, and the add-in's object is left alone. The
    // same holds below if the class exports no DelObject.
    if (!fLink.exports || !fLink.exports->Lookup) return;
    using TDelObject = void(AW_STDCALL*)(void* object);
    auto delObject = reinterpret_cast<TDelObject>(fLink.exports->Lookup(hostClass.c_str(), "DelObject"));
    if (delObject) delObject(object);
}

void CHost::DetachMenus() {
    for (auto& [handle, object] : fObjects)
        if (object.hostClass == "CMenuItem") object.where = object.how = 0;
}

void CHost::ReleaseModules() {
    for (auto it = fObjects.begin(); it != fObjects.end();) {
        if (it->second.hostClass == "CM_PwrInstTester" && it->second.addInObject) {
            void* module = it->second.addInObject;
            // Taken out before the add-in deletes the module, so that a DelLink for this handle
            // finds nothing. The deletion is looked up under "AObject", the class that the release
            // is common to.
            it = fObjects.erase(it);
            DeleteAddInObject("AObject", module);
        } else {
            ++it;
        }
    }
}

std::string CHost::MenuText() const {
    std::ostringstream out;
    // Top-level entries by (menu, position), then their children in the order added.
    std::vector<std::pair<std::pair<int, int>, AW::TLinkHandle>> top;
    for (const auto& [handle, object] : fObjects)
        if (object.hostClass == "CMenuItem" && object.where != 0) top.push_back({{object.where, object.how}, handle});
    // Sorts by the place alone; entries with the same menu and position keep the order in which
    // they were collected.
    std::stable_sort(top.begin(), top.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A caption Import with command 40 at menu 2, position 5 gives "menu 2:" and then "  5: Import
    // [40]". Children are written at depth 3, which is 6 spaces.
    auto line = [&](const CHostObject& item, int depth) {
        out << std::string(std::size_t(depth) * 2, ' ') << Text(item.caption) << " [" << item.command << "]"
            << (item.enabled ? "" : " (disabled)");
        if (item.menuItem && !item.menuItem->Bitmap.Empty())
            out << " {" << Text(item.menuItem->Bitmap.ResourceName) << "}";
        out << '\n';
    };
    // 0 cannot be the menu of an entry here, as the loop above left those out, so the first entry
    // always writes its heading.
    int lastMenu = 0;
    for (const auto& [place, handle] : top) {
        if (place.first != lastMenu) out << "menu " << place.first << ":\n";
        lastMenu = place.first;
        const CHostObject& item = fObjects.at(handle);
        out << "  " << place.second << ": ";
        line(item, 0);
        for (AW::TLinkHandle child : item.children)
            if (auto found = fObjects.find(child); found != fObjects.end()) line(found->second, 3);
    }
    if (top.empty()) out << "(the add-in has no menu entries)\n";
    return out.str();
}

std::string Text(const UnicodeString& text) { return text.ToUtf8(); }
std::string Text(const char16_t* text) { return UnicodeString(text).ToUtf8(); }

int CHost::ModuleResultCount() const {
    int n = 0;
    // Value groups, extra value fields and protocol fields share this record and are not counted.
    for (const CModuleEntry& entry : moduleRecord) n += entry.kind == CModuleEntry::Result ? 1 : 0;
    return n;
}

}  // namespace QMHost
