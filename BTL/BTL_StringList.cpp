/*
 * Creates the platform string lists that their wrappers own, and sets up the sorted kind so that
 * Find can search by order.
 */
#include "BTL/BTL_StringList.h"

namespace BTL {

CStringList::CStringList() : GPascalObject<Classes::TStringList>(new Classes::TStringList), MStringList(this) {}

CStringList::CStringList(const UnicodeString& commaText) : CStringList() { List()->SetCommaText(commaText); }

CSortedStringList::CSortedStringList(Classes::TDuplicates duplicates) {
    // A TStringList applies its duplicates rule only while it is sorted.
    List()->SetSorted(true);
    List()->SetDuplicates(duplicates);
}

bool CSortedStringList::Find(const UnicodeString& text) const {
    int index = 0;
    return List()->Find(text, index);
}

}  // namespace BTL
