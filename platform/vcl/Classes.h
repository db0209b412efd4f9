// Object, component and string-list core of the headless form library.
// Components form an ownership tree: an owner deletes the components it owns, and a
// component deleted on its own leaves its owner's list.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace System {

class TObject;

// Run-time class record: the class name and the parent's record (null for TObject).
class TMetaClass {
public:
    const char16_t* ClassName;
    const TMetaClass* Parent;
    bool InheritsFrom(const TMetaClass* other) const;
};

// Declares the run-time class record of a class derived from TObject.
#define VCL_CLASS(Name, Base)                                                   \
public:                                                                         \
    using inherited = Base;                                                     \
    static const ::System::TMetaClass* StaticClass() {                          \
        static const ::System::TMetaClass meta{u"" #Name, Base::StaticClass()}; \
        return &meta;                                                           \
    }                                                                           \
    const ::System::TMetaClass* ClassType() const override { return StaticClass(); }

class TObject {
public:
    virtual ~TObject() = default;
    static const TMetaClass* StaticClass();
    virtual const TMetaClass* ClassType() const { return StaticClass(); }
    UnicodeString ClassName() const { return ClassType()->ClassName; }
    bool InheritsFrom(const TMetaClass* cls) const { return ClassType()->InheritsFrom(cls); }
};

}  // namespace System

namespace Classes {

using System::TMetaClass;
using System::TObject;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

using TNotifyEvent = std::function<void(TObject* sender)>;

class EInvalidOperation : public Sysutils::Exception {
public:
    using Exception::Exception;
};
class EStringListError : public Sysutils::Exception {
public:
    using Exception::Exception;
};
class EComponentError : public Sysutils::Exception {
public:
    using Exception::Exception;
};

class TComponent : public TObject {
    VCL_CLASS(TComponent, TObject)
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    const UnicodeString& Name() const { return name_; }
    // Names are unique among the components of one owner (case ignored), as the form loader needs.
    void SetName(const UnicodeString& name);
    int ComponentCount() const { return int(components_.size()); }
    TComponent* Components(int index) const;
    // Searches the owned components (not their children) by name, case ignored.
    TComponent* FindComponent(const UnicodeString& name) const;
    // Called once the component's published state is set (the form loader's last step).
    virtual void Loaded() {}

    int Tag = 0;

private:
    void Remove(TComponent* component);

    TComponent* owner_ = nullptr;
    UnicodeString name_;
    std::vector<TComponent*> components_;
};

// Ordered list of texts, each with an optional object pointer (not owned).
class TStrings : public TObject {
    VCL_CLASS(TStrings, TObject)
public:
    TStrings() = default;
    TStrings(const TStrings& other) : TObject(), items_(other.items_) {}
    TStrings& operator=(const TStrings& other) {
        Assign(other);
        return *this;
    }

    int Count() const { return int(items_.size()); }
    // Index checked: EStringListError for an index outside 0 .. Count - 1.
    const UnicodeString& Strings(int index) const;
    void SetStrings(int index, const UnicodeString& text);
    const UnicodeString& operator[](int index) const { return Strings(index); }
    TObject* Objects(int index) const;
    void SetObjects(int index, TObject* object);

    virtual int Add(const UnicodeString& text) { return AddObject(text, nullptr); }
    virtual int AddObject(const UnicodeString& text, TObject* object);
    void Insert(int index, const UnicodeString& text);
    void Delete(int index);
    void Clear();
    void Assign(const TStrings& other);
    void AddStrings(const TStrings& other);
    // Case ignored, as the platform compares texts; -1 when absent.
    int IndexOf(const UnicodeString& text) const;

    // Lines joined by CR LF, each line terminated; setting splits at CR LF, LF or CR.
    UnicodeString Text() const;
    void SetText(const UnicodeString& text);
    // Items joined by ","; an item with blanks, commas or quotes is quoted ("" for a quote).
    // Setting splits at commas and at blanks outside quotes; a trailing comma adds an empty item.
    UnicodeString CommaText() const;
    void SetCommaText(const UnicodeString& text);

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    TNotifyEvent OnChange;

protected:
    struct Item {
        UnicodeString text;
        TObject* object = nullptr;
    };
    void Changed();
    std::vector<Item> items_;

private:
    int updateCount_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A string list that can keep itself sorted (case ignored, as the platform sorts).
class TStringList : public TStrings {
    VCL_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    // How a sorted list takes a text it holds already: dropped, added, or EStringListError.
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }
    // Binary search of a sorted list (case ignored): true when found; index is the position
    // of the text or where it would go.
    bool Find(const UnicodeString& text, int& index) const;
    int AddObject(const UnicodeString& text, TObject* object) override;

private:
    bool sorted_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

// The platform's text comparison with case ignored: negative, 0 or positive.
int CompareText(const UnicodeString& a, const UnicodeString& b);

}  // namespace Classes

using namespace System;
using namespace Classes;
