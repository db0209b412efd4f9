// Intrusive reference count and its counted pointer.
#pragma once

namespace UTL {

// Deletes itself when the last reference is released; the count starts at 0.
class AAutoObj {
public:
    AAutoObj() = default;
    AAutoObj(const AAutoObj&) = delete;
    AAutoObj& operator=(const AAutoObj&) = delete;
    // Asserts when references are still held.
    virtual ~AAutoObj() noexcept(false);
    void AddRef() { ++fRefCount; }
    void Release();
    int RefCount() const { return fRefCount; }

private:
    int fRefCount = 0;
};

template <class T>
class GAutoPtr {
public:
    GAutoPtr() = default;
    explicit GAutoPtr(T* p) { Assign(p); }
    GAutoPtr(const GAutoPtr& other) { Assign(other.fPtr); }
    GAutoPtr& operator=(const GAutoPtr& other) {
        Assign(other.fPtr);
        return *this;
    }
    ~GAutoPtr() { Assign(nullptr); }

    void Assign(T* p) {
        if (p == fPtr) return;
        // Take the new reference first: the old object may be the only owner of the new one.
        if (p) p->AddRef();
        T* old = fPtr;
        fPtr = p;
        if (old) old->Release();
    }
    T* Get() const { return fPtr; }
    T* operator->() const { return fPtr; }
    T& operator*() const { return *fPtr; }
    explicit operator bool() const { return fPtr != nullptr; }

private:
    T* fPtr = nullptr;
};

}  // namespace UTL
