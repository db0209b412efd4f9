// Form creators: a form variable is filled on first use, under an hour-glass cursor, and the
// form is deleted again when the creator goes away (unless the application owns it).
#pragma once

#include <memory>

#include "BTL/BTL_ClassRegistry.h"
#include "platform/vcl/Forms.h"

namespace BTL {

class AAuto_FormCreator {
public:
    AAuto_FormCreator(bool creationFlag, bool owned) : fCreationFlag(creationFlag), fOwned(owned) {}
    virtual ~AAuto_FormCreator() = default;
    AAuto_FormCreator(const AAuto_FormCreator&) = delete;
    AAuto_FormCreator& operator=(const AAuto_FormCreator&) = delete;

    // Creates the form once. It stays unowned by the creator only when the creator was built
    // unowned and the application already has a main form to own it.
    void Create();
    bool Owned() const { return fOwned; }
    bool CreationFlag() const { return fCreationFlag; }

protected:
    virtual bool HasForm() const = 0;
    virtual void CreateForm(bool owned) = 0;

private:
    bool fCreationFlag;
    bool fOwned;
    bool fValid = true;
};

class AAuto_FormCreatorStd : public AAuto_FormCreator {
public:
    AAuto_FormCreatorStd(const TMetaClass* formClass, bool creationFlag, bool owned)
        : AAuto_FormCreator(creationFlag, owned) {
        RegisterFormClassModule(formClass);
    }
};

// The typed form variable and the creation step, over a creator base that registers the
// form class (in the class registry here, with the host for the add-in's own creators).
template <class T, class Base>
class GAuto_FormCreatorOn : public Base {
public:
    GAuto_FormCreatorOn(T** variable, bool creationFlag, bool owned)
        : Base(T::StaticClass(), creationFlag, owned), fVariable(variable) {}
    ~GAuto_FormCreatorOn() override {
        if (this->Owned() && *fVariable) {
            delete *fVariable;
            *fVariable = nullptr;
        }
    }

protected:
    bool HasForm() const override { return *fVariable != nullptr; }
    // Owned: created without owner; otherwise the application owns it.
    void CreateForm(bool owned) override {
        if (owned)
            *fVariable = new T(nullptr);
        else
            Application->CreateForm(*fVariable);
    }

private:
    T** fVariable;
};

template <class T>
class GAuto_FormCreator : public GAuto_FormCreatorOn<T, AAuto_FormCreatorStd> {
public:
    using GAuto_FormCreatorOn<T, AAuto_FormCreatorStd>::GAuto_FormCreatorOn;
};

// A creator whose form variable is its own member; it always owns the form.
template <class T>
class GAuto_FormPtr : public GAuto_FormCreator<T> {
public:
    explicit GAuto_FormPtr(bool creationFlag = false) : GAuto_FormCreator<T>(&fForm, creationFlag, true) {}
    ~GAuto_FormPtr() override {
        delete fForm;
        fForm = nullptr;
    }
    T* GetForm() {
        this->Create();
        return fForm;
    }
    T* operator->() { return GetForm(); }

private:
    T* fForm = nullptr;
};

// The process-wide creator of a form unit: made by the unit's load step (never by a static
// initialiser, whose order is unspecified) and dropped by its unload step.
template <class Creator>
class GUnitFormCreator {
public:
    template <class T>
    void Load(T** formVariable) {
        if (!creator_) creator_ = std::make_unique<Creator>(formVariable, false, false);
    }
    void Unload() { creator_.reset(); }
    Creator* Get() const { return creator_.get(); }

private:
    std::unique_ptr<Creator> creator_;
};

}  // namespace BTL
