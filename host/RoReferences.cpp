// The record-object service's references between rows ("_CRoRecord") and containers
// ("_CRoContainer").

#include <string>
#include <variant>
#include <vector>

#include "host/RoEntries.h"
#include "host/RoObjects.h"
#include "host/RoValues.h"

namespace QMHost {
namespace Ro {
namespace {

const CReferenceDef& Reference(const CRecord& record, Int reference) {
    const CClassDef& cls = ClassDef(record.cls);
    auto found = cls.references.find(reference);
    if (found == cls.references.end()) Fail("class " + Num(record.cls) + " has no reference " + Num(reference));
    return found->second;
}

// A container's item class and the item field that holds the owner's id.
const CClassDef& ItemClass(const CRecord& container, int& field) {
    const CClassDef& itemCls = ClassDef(ClassDef(container.cls).itemClass);
    field = itemCls.FieldNo(ClassDef(container.cls).itemField);
    return itemCls;
}

// A container's items not stored yet; they follow its stored rows.
std::vector<TLinkHandle> NewItems(const CRecord& container) {
    int field = -1;
    const CClassDef& itemCls = ItemClass(container, field);
    std::vector<TLinkHandle> items;
    for (TLinkHandle handle : NewRecords(container.database, itemCls.number))
        if (IdOf(State().records[handle].values[std::size_t(field)]) == container.owner) items.push_back(handle);
    return items;
}

}  // namespace

// An items reference leads to the container this record owns; the others hold the id of a target
// row. A missing value or a target not found gives null, while a reference number the class lacks
// raises the exception.
void* AW_STDCALL RecordGetObject(TLinkHandle handle, Int reference) {
    Enter(kRecord, "_GetObject", handle, reference);
    CRecord& record = Record(handle);
    Load(record);
    const CReferenceDef& ref = Reference(record, reference);
    const CClassDef& cls = ClassDef(record.cls);
    if (ref.items) {
        // The container is known by the first primary key field of this record, so a record whose
        // key has no value yet has no container to hand out.
        const std::vector<int> key = cls.PrimaryKey();
        if (key.empty() || std::holds_alternative<std::monostate>(record.values[std::size_t(key[0])])) return nullptr;
        return ObjectOf(ContainerObject(record.database, ref.targetClass, IdOf(record.values[std::size_t(key[0])])));
    }
    const CValue& id = record.values[std::size_t(ref.field)];
    if (std::holds_alternative<std::monostate>(id)) return nullptr;
    // A reference with a class field can point to rows of several classes and reads the class
    // number from the record: with 7 held there, targetNo is 7. With classField at -1 it is the
    // fixed targetClass.
    const int targetNo = ref.classField >= 0 ? int(IdOf(record.values[std::size_t(ref.classField)])) : ref.targetClass;
    // The schema is asked directly because ClassDef would raise an exception for an unknown
    // number; here that only means there is no object to return.
    const CClassDef* target = Store().Schema().Class(targetNo);
    if (!target || target->IsContainer() || target->PrimaryKey().empty()) return nullptr;
    const int keyField = target->PrimaryKey()[0];
    if (const std::int64_t rowid = ReadStore().Find(*target, {keyField}, {CValue(IdOf(id))}))
        return ObjectOf(RowObject(record.database, targetNo, rowid));
    // A target made but not saved has no row for Find to match, so its key is compared in memory.
    for (TLinkHandle other : NewRecords(record.database, targetNo))
        if (IdOf(State().records[other].values[std::size_t(keyField)]) == IdOf(id)) return ObjectOf(other);
    return nullptr;
}

void AW_STDCALL RecordSetObject(TLinkHandle handle, Int reference, TLinkHandle target) {
    Enter(kRecord, "_SetObject", handle, reference, target);
    CRecord& record = Record(handle);
    Load(record);
    const CReferenceDef& ref = Reference(record, reference);
    if (ref.items) Fail("reference " + Num(reference) + " of class " + Num(record.cls) + " is a container");
    CValue id, targetClass;
    if (target != 0) {
        CRecord& other = Record(target);
        Load(other);
        // Only a reference without a class field is bound to one class; the others store the
        // target's class next to its id.
        if (ref.classField < 0 && other.cls != ref.targetClass)
            Fail("reference " + Num(reference) + " of class " + Num(record.cls) + " takes no row of class " +
                 Num(other.cls));
        const std::vector<int> key = ClassDef(other.cls).PrimaryKey();
        if (key.empty()) Fail("class " + Num(other.cls) + " has no key to refer to");
        id = other.values[std::size_t(key[0])];
        targetClass = std::int64_t(other.cls);
    }
    // A target of 0 arrives here with both values empty, which clears the reference.
    Change(record, ref.field, std::move(id));
    if (ref.classField >= 0) Change(record, ref.classField, std::move(targetClass));
}

Int AW_STDCALL ContainerGetCount(TLinkHandle handle) {
    Enter(kContainer, "GetCount", handle);
    const CRecord& record = Record(handle);
    int field = -1;
    const CClassDef& itemCls = ItemClass(record, field);
    return Int(ReadStore().Count(itemCls, field, CValue(record.owner)) + std::int64_t(NewItems(record).size()));
}

void* AW_STDCALL ContainerGetItem(TLinkHandle handle, Int index) {
    Enter(kContainer, "GetItem", handle, index);
    if (index < 0) return nullptr;
    // An object for the one item asked for.
    const CRecord& record = Record(handle);
    int field = -1;
    const CClassDef& itemCls = ItemClass(record, field);
    const std::vector<std::int64_t> rows = ReadStore().Rows(itemCls, field, CValue(record.owner));
    if (std::size_t(index) < rows.size())
        return ObjectOf(RowObject(record.database, itemCls.number, rows[std::size_t(index)]));
    const std::vector<TLinkHandle> items = NewItems(record);
    // Indexes run through the stored rows first and then the unsaved items: with 3 rows and 2
    // items, index 4 gives items[1] and index 5 gives null.
    const std::size_t at = std::size_t(index) - rows.size();
    return at < items.size() ? ObjectOf(items[at]) : nullptr;
}

void AW_STDCALL ContainerAddItem(TLinkHandle handle, TLinkHandle item) {
    Enter(kContainer, "AddItem", handle, item);
    if (item == 0) return;  // nothing to add
    CRecord& container = Record(handle);
    const CClassDef& cls = ClassDef(container.cls);
    CRecord& record = Record(item);
    Load(record);
    // The field is looked up by name in the item's own class, so having that field is what admits
    // a record, not its class number.
    const int field = ClassDef(record.cls).FieldNo(cls.itemField);
    if (field < 0) Fail("class " + Num(record.cls) + " cannot be an item of class " + Num(container.cls));
    Change(record, field, CValue(container.owner));
    record.inContainer = true;
    // ContainerGetCount and ContainerGetItem find stored items by querying the table and take only
    // unsaved records from memory, so a stored row whose new owner was merely pending would be
    // missed.
    if (record.rowid != 0) Save(item);  // a stored row joins at once
}

}  // namespace Ro
}  // namespace QMHost
