// Owned platform string lists and the scope guard that batches updates of a list.
#pragma once

#include "BTL/BTL_Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/Classes.h"

namespace BTL {

// BeginUpdate on construction and EndUpdate on destruction; a null list is left alone.
class CStringsUpdate {
public:
    explicit CStringsUpdate(Classes::TStrings* strings) : fStrings(strings) {
        if (fStrings) fStrings->BeginUpdate();
    }
    ~CStringsUpdate() {
        if (fStrings) fStrings->EndUpdate();
    }
    CStringsUpdate(const CStringsUpdate&) = delete;
    CStringsUpdate& operator=(const CStringsUpdate&) = delete;

private:
    Classes::TStrings* fStrings;
};

// Reaches the list through the owner part it was made with.
class MStringList {
public:
    explicit MStringList(GPascalObject<Classes::TStringList>* owner) : fOwner(owner) {}
    int Count() const { return fOwner->Get()->Count(); }
    const UnicodeString& Get(int index) const { return fOwner->Get()->Strings(index); }

private:
    GPascalObject<Classes::TStringList>* fOwner;
};

class CStringList : public GPascalObject<Classes::TStringList>, public MStringList {
public:
    CStringList();
    // Filled through the list's comma text.
    explicit CStringList(const UnicodeString& commaText);
    Classes::TStringList* List() const { return GPascalObject<Classes::TStringList>::Get(); }
    using MStringList::Count;
    using MStringList::Get;
    using GPascalObject<Classes::TStringList>::Get;
};

class CSortedStringList : public CStringList {
public:
    explicit CSortedStringList(Classes::TDuplicates duplicates);
    // Search in sorted order, case ignored.
    bool Find(const UnicodeString& text) const;
};

}  // namespace BTL
