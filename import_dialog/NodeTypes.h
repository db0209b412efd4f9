// The host object type of a structure node, kept in the node's text as a type tag: " [" + type
// word + "]". The type words are add-in texts; the type choice writes the same words as literals.
#pragma once

#include "platform/rtl/Strings.h"
#include "platform/vcl/ComCtrls.h"

// Each type's value is the add-in text of its type word.
enum class ENodeType : int {
    None = 0,
    Distributor = 209,
    Circuit = 210,
    Rcd = 211,
    Equipment = 212,
};

namespace NodeTypes {

// "[" + type word + "]".
UnicodeString Tag(ENodeType type);
// The first type whose tag the text carries, looked for in the order distribution board, RCD,
// circuit, equipment; None when it carries none.
ENodeType TypeOf(const UnicodeString& text);
// Whether the node's text carries the type's tag anywhere; false for no node.
bool HasType(const TTreeNode* node, ENodeType type);
// The text without the first tag of that type, trimmed; for None the text as it is.
UnicodeString BareName(const UnicodeString& text, ENodeType type);
// The text with its type tag (by TypeOf) replaced by the word's tag, or, untyped, with " [" +
// word + "]" appended.
UnicodeString Retagged(const UnicodeString& text, const UnicodeString& word);

}  // namespace NodeTypes
