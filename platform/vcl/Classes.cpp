/*
 * Provides the roots of the component library: a class chain compared by address, components that
 * own and delete one another, and string lists with an object beside each text. Component names
 * and list texts are matched through CompareText, so letter case does not count in a lookup or in
 * the sort order. Changes to a list end in Changed, which calls OnChange unless an update is open;
 * the bulk operations open one, so that a handler runs once at their end. A sorted TStringList
 * places and finds items by binary search, which holds only while they stay in CompareText order.
 */
#include "platform/vcl/Classes.h"

#include <algorithm>

namespace System {

bool TMetaClass::InheritsFrom(const TMetaClass* other) const {
    // The walk starts at this class, so a class inherits from itself; a null other matches
    // nothing.
    for (const TMetaClass* c = this; c; c = c->Parent)
        if (c == other) return true;
    return false;
}

const TMetaClass* TObject::StaticClass() {
    // One static object serves the class for good, because InheritsFrom compares addresses, not
    // names.
    static const TMetaClass meta{u"TObject", nullptr};
    return &meta;
}

}  // namespace System

namespace Classes {

int CompareText(const UnicodeString& a, const UnicodeString& b) {
    const UnicodeString ua = a.UpperCase(), ub = b.UpperCase();
    return ua < ub ? -1 : (ua == ub ? 0 : 1);
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
    // Owned components go in reverse order of creation, so children leave before their containers.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        components_.pop_back();
        // Already off the list and now without an owner, the component does not call back into
        // Remove while it is destroyed.
        last->owner_ = nullptr;
        delete last;
    }
    if (owner_) owner_->Remove(this);
}

void TComponent::Remove(TComponent* component) {
    components_.erase(std::remove(components_.begin(), components_.end(), component), components_.end());
}

void TComponent::SetName(const UnicodeString& name) {
    if (owner_ && !name.IsEmpty()) {
        TComponent* other = owner_->FindComponent(name);
        // A component may take its own name again, even in another case; two named components of
        // one owner may not share one.
        if (other && other != this) throw EComponentError(u"A component named " + name + u" already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EComponentError(u"List index out of bounds (" + IntToStr(index) + u")");
    return components_[std::size_t(index)];
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const {
    if (name.IsEmpty()) return nullptr;
    for (TComponent* c : components_)
        if (CompareText(c->name_, name) == 0) return c;
    return nullptr;
}

// ---- TStrings

namespace {
[[noreturn]] void IndexError(int index) {
    throw EStringListError(u"List index out of bounds (" + IntToStr(index) + u")");
}
}  // namespace

const UnicodeString& TStrings::Strings(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return items_[std::size_t(index)].text;
}

void TStrings::SetStrings(int index, const UnicodeString& text) {
    if (index < 0 || index >= Count()) IndexError(index);
    items_[std::size_t(index)].text = text;
    Changed();
}

TObject* TStrings::Objects(int index) const {
    if (index < 0 || index >= Count()) IndexError(index);
    return items_[std::size_t(index)].object;
}

void TStrings::SetObjects(int index, TObject* object) {
    if (index < 0 || index >= Count()) IndexError(index);
    items_[std::size_t(index)].object = object;
    Changed();
}

int TStrings::AddObject(const UnicodeString& text, TObject* object) {
    items_.push_back({text, object});
    Changed();
    return Count() - 1;
}

void TStrings::Insert(int index, const UnicodeString& text) {
    // An index equal to Count() is allowed here and appends.
    if (index < 0 || index > Count()) IndexError(index);
    items_.insert(items_.begin() + index, Item{text, nullptr});
    Changed();
}

void TStrings::Delete(int index) {
    if (index < 0 || index >= Count()) IndexError(index);
    items_.erase(items_.begin() + index);
    Changed();
}

void TStrings::Clear() {
    if (items_.empty()) return;
    items_.clear();
    Changed();
}

void TStrings::Assign(const TStrings& other) {
    if (&other == this) return;
    BeginUpdate();
    items_.clear();
    for (const Item& item : other.items_) AddObject(item.text, item.object);
    EndUpdate();
}

void TStrings::AddStrings(const TStrings& other) {
    BeginUpdate();
    // The copy lets a list be added to itself: AddObject grows items_, which would upset a loop
    // running over it.
    const std::vector<Item> copy = other.items_;
    for (const Item& item : copy) AddObject(item.text, item.object);
    EndUpdate();
}

int TStrings::IndexOf(const UnicodeString& text) const {
    for (int i = 0; i < Count(); ++i)
        if (CompareText(items_[std::size_t(i)].text, text) == 0) return i;
    return -1;
}

UnicodeString TStrings::Text() const {
    UnicodeString out;
    for (const Item& item : items_) out += item.text + u"\r\n";
    return out;
}

void TStrings::SetText(const UnicodeString& text) {
    BeginUpdate();
    items_.clear();
    const std::u16string& s = text.str();
    std::size_t start = 0;
    // A CR, an LF or the pair CR LF ends a line, and a break at the very end adds no item:
    // "a\r\n\r\nb\r\n" gives "a", "" and "b".
    while (start < s.size()) {
        std::size_t end = s.find_first_of(u"\r\n", start);
        if (end == std::u16string::npos) end = s.size();
        AddObject(UnicodeString(std::u16string_view(s).substr(start, end - start)), nullptr);
        if (end < s.size() && s[end] == u'\r' && end + 1 < s.size() && s[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    EndUpdate();
}

UnicodeString TStrings::CommaText() const {
    UnicodeString out;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::u16string& text = items_[i].text.str();
        // Blanks, control characters, commas and quotes would split or end an item when read back,
        // so such an item is quoted and its quotes doubled: the items a b, c"d and e give "a
        // b","c""d",e.
        const bool quote =
            std::any_of(text.begin(), text.end(), [](char16_t c) { return c <= u' ' || c == u',' || c == u'"'; });
        if (i) out += u',';
        if (!quote) {
            out += items_[i].text;
            continue;
        }
        out += u'"';
        for (char16_t c : text) {
            if (c == u'"') out += u'"';
            out += c;
        }
        out += u'"';
    }
    return out;
}

void TStrings::SetCommaText(const UnicodeString& text) {
    const std::u16string& t = text.str();
    BeginUpdate();
    Clear();
    std::size_t p = 0;
    auto skipBlanks = [&] {
        while (p < t.size() && t[p] <= u' ') ++p;
    };
    skipBlanks();
    while (p < t.size()) {
        std::u16string item;
        // Inside quotes a doubled quote stands for one and a single one closes the item; without a
        // closing quote the item runs to the end of the text.
        if (t[p] == u'"') {
            for (++p; p < t.size(); ++p) {
                if (t[p] == u'"') {
                    if (p + 1 < t.size() && t[p + 1] == u'"')
                        ++p;
                    else {
                        ++p;
                        break;
                    }
                }
                item += t[p];
            }
        } else {
            while (p < t.size() && t[p] > u' ' && t[p] != u',') item += t[p++];
        }
        Add(UnicodeString(std::move(item)));
        skipBlanks();
        // The comma is optional, since a blank ends an unquoted item too: "a b" gives two items.
        if (p < t.size() && t[p] == u',') {
            // A comma as the last character stands for one more empty item, which the loop would
            // not reach: "a," gives "a" and "".
            if (p + 1 == t.size()) Add(UnicodeString());
            ++p;
            skipBlanks();
        }
    }
    EndUpdate();
}

void TStrings::EndUpdate() {
    // Only the call that brings the count to zero reports, whether or not anything changed; a call
    // without an open update does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

void TStrings::Changed() {
    if (updateCount_ == 0 && OnChange) OnChange(this);
}

// ---- TStringList

void TStringList::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    sorted_ = sorted;
    if (sorted_) {
        // Texts that differ only in case keep their former order. Turning sorting off leaves the
        // items as they stand.
        std::stable_sort(items_.begin(), items_.end(),
                         [](const Item& a, const Item& b) { return CompareText(a.text, b.text) < 0; });
        Changed();
    }
}

bool TStringList::Find(const UnicodeString& text, int& index) const {
    // Finds the first item not below text, so on a miss index is where it would go: in "A", "C" a
    // search for "b" gives 1 and false.
    auto pos = std::lower_bound(items_.begin(), items_.end(), text,
                                [](const Item& item, const UnicodeString& t) { return CompareText(item.text, t) < 0; });
    index = int(pos - items_.begin());
    return pos != items_.end() && CompareText(pos->text, text) == 0;
}

int TStringList::AddObject(const UnicodeString& text, TObject* object) {
    if (!sorted_) return TStrings::AddObject(text, object);
    int found = 0;
    // Duplicates are looked for only in a sorted list. With dupIgnore the index of the item
    // already there comes back, and the object passed in is not stored.
    if (duplicates_ != dupAccept && Find(text, found)) {
        if (duplicates_ == dupIgnore) return found;
        throw EStringListError(u"String list does not allow duplicates");
    }
    auto pos = std::upper_bound(items_.begin(), items_.end(), text,
                                [](const UnicodeString& t, const Item& item) { return CompareText(t, item.text) < 0; });
    // Taken before the insert, which invalidates pos. The upper bound puts an equal text after
    // those already there.
    const int index = int(pos - items_.begin());
    items_.insert(pos, Item{text, object});
    Changed();
    return index;
}

}  // namespace Classes
