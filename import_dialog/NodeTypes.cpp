/*
 * Keeps a node's type solely in its text: finding, stripping and swapping a type all search for
 * the bracketed string Tag builds from the add-in texts.
 */
#include "import_dialog/NodeTypes.h"

#include "BTL/UTL_STR_UtilitiesW.h"
#include "measurements/KS6_Texts.h"

namespace NodeTypes {

namespace {
// Order decides, not position: a text tagged as both Circuit and Rcd counts as Rcd.
constexpr ENodeType kSearchOrder[] = {ENodeType::Distributor, ENodeType::Rcd, ENodeType::Circuit, ENodeType::Equipment};
}

UnicodeString Tag(ENodeType type) { return u"[" + KS6::GetIDSString(int(type)) + u"]"; }

ENodeType TypeOf(const UnicodeString& text) {
    // Every tag starts with "[": a text without one needs no look-up of the type words.
    if (text.Pos(u"[") == 0) return ENodeType::None;
    for (ENodeType type : kSearchOrder)
        if (text.Pos(Tag(type)) > 0) return type;
    return ENodeType::None;
}

bool HasType(const TTreeNode* node, ENodeType type) { return node && node->Text.Pos(Tag(type)) > 0; }

UnicodeString BareName(const UnicodeString& text, ENodeType type) {
    if (type == ENodeType::None) return text;
    // Trimming also drops the blank before a closing tag.
    return UTL::ReplaceFirst(text, Tag(type), UnicodeString()).Trim();
}

UnicodeString Retagged(const UnicodeString& text, const UnicodeString& word) {
    const ENodeType type = TypeOf(text);
    // A word outside the four type words reads as None next time, so another tag is appended.
    if (type == ENodeType::None) return text + u" [" + word + u"]";
    return UTL::ReplaceFirst(text, Tag(type), u"[" + word + u"]");
}

}  // namespace NodeTypes
