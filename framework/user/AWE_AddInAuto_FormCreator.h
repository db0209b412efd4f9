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
        AW::AAddIn::RegisterFormClass(AW::GetAddIn(), const_cast<TMetaClass*>(formClass));
    }
};

template <class T>
class GAuto_FormCreator : public AAddInAuto_FormCreator {
public:
    GAuto_FormCreator(T** variable, bool creationFlag, bool owned)
        : AAddInAuto_FormCreator(T::StaticClass(), creationFlag, owned), fVariable(variable) {}
    ~GAuto_FormCreator() override {
        if (Owned() && *fVariable) {
            delete *fVariable;
            *fVariable = nullptr;
        }
    }

protected:
    bool HasForm() const override { return *fVariable != nullptr; }
    void CreateForm(bool owned) override {
        if (owned) *fVariable = new T(nullptr);
        else Application->CreateForm(*fVariable);
    }

private:
    T** fVariable;
};

}  // namespace AWE
