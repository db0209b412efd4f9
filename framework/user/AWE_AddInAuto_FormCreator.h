// Form creators whose form class is made known to the host through the add-in object (at
// once when linked, else collected until "AAddIn.Init").
#pragma once

#include "BTL/BTL_AFC_AAuto_FormCreator.h"
#include "framework/AW_AddIn.h"

namespace AWE {

class AAddInAuto_FormCreator : public BTL::AAuto_FormCreator {
public:
    AAddInAuto_FormCreator(const TMetaClass* formClass, bool creationFlag, bool owned)
        : BTL::AAuto_FormCreator(creationFlag, owned) {
        AW::AAddIn::RegisterFormClass(AW::GetAddIn(), formClass);
    }
};

template <class T>
class GAuto_FormCreator : public BTL::GAuto_FormCreatorOn<T, AAddInAuto_FormCreator> {
public:
    using BTL::GAuto_FormCreatorOn<T, AAddInAuto_FormCreator>::GAuto_FormCreatorOn;
};

}  // namespace AWE
