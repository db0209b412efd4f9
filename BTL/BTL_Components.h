// The components of a form tree in walk order: each owner before the components it owns.
#pragma once

#include "BTL/UTL_SV_GSimpleVector.h"
#include "platform/vcl/Classes.h"

namespace BTL {

// Not owning. Components owned by a component that descends from descendClass are walked
// too (depth first); those of other owners are not.
class CComponents : public UTL::GSimpleVector<TComponent*> {
public:
    CComponents(TComponent* root, const TMetaClass* descendClass);
    TComponent* Root() const { return fRoot; }

private:
    void Walk(TComponent* owner, const TMetaClass* descendClass);

    TComponent* fRoot;
};

}  // namespace BTL
