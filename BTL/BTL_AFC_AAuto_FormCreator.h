// Form creators: a form variable is filled on first use, under an hour-glass cursor, and the
// form is deleted again when the creator goes away (unless the application owns it).
#pragma once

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

template <class T>
class GAuto_FormCreator : public AAuto_FormCreatorStd {
public:
    GAuto_FormCreator(T** variable, bool creationFlag, bool owned)
        : AAuto_FormCreatorStd(T::StaticClass(), creationFlag, owned), fVariable(variable) {}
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

}  // namespace BTL
