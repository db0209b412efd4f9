/*
 * Flattens a tree of owned components into one vector by recursion; a null root gives an empty
 * list.
 */
#include "BTL/BTL_Components.h"

namespace BTL {

CComponents::CComponents(TComponent* root, const TMetaClass* descendClass)
    : GSimpleVector(root ? std::uint32_t(root->ComponentCount()) : 0, 16), fRoot(root) {
    if (root) Walk(root, descendClass);
}

void CComponents::Walk(TComponent* owner, const TMetaClass* descendClass) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* component = owner->Components(i);
        Add(component);
        if (component->ComponentCount() > 0 && component->InheritsFrom(descendClass)) {
            // The vector already has room for the current owner's components, so space is added
            // just for the nested ones.
            Reserve(Capacity() + std::uint32_t(component->ComponentCount()));
            Walk(component, descendClass);
        }
    }
}

}  // namespace BTL
