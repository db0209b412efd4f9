// Growable array that grows by a fixed step; indexed access is checked by an assertion.
#pragma once

#include <cstdint>

namespace UTL {

class ASimpleVector {
public:
    ASimpleVector() = default;
    ASimpleVector(std::uint32_t capacity, std::uint32_t step) : fStep(step), fCapacity(capacity) {}

    std::uint32_t Size() const { return fCount; }
    std::uint32_t Capacity() const { return fCapacity; }
    std::uint32_t Step() const { return fStep; }

    // Passes when index < count; otherwise raises an assertion with the caller's file and line.
    // Returns whether the index is valid, so the caller can stay in bounds after a No.
    bool CheckIndex(std::uint32_t index, const char* file, int line) const;

protected:
    std::uint32_t fStep = 16;
    std::uint32_t fCapacity = 0;
    std::uint32_t fCount = 0;
};

template <class T>
class GSimpleVector : public ASimpleVector {
public:
    GSimpleVector() = default;
    GSimpleVector(std::uint32_t capacity, std::uint32_t step)
        : ASimpleVector(capacity, step), fData(capacity ? new T[capacity] : nullptr) {}
    GSimpleVector(const GSimpleVector& other) : ASimpleVector(other) { CopyElements(other); }
    GSimpleVector& operator=(const GSimpleVector& other) {
        if (this != &other) {
            delete[] fData;
            fData = nullptr;
            ASimpleVector::operator=(other);
            CopyElements(other);
        }
        return *this;
    }
    ~GSimpleVector() { delete[] fData; }

    // Grows to n elements when n exceeds the capacity; never shrinks.
    void Reserve(std::uint32_t n) {
        if (n <= fCapacity || n == 0) return;
        T* data = new T[n];
        for (std::uint32_t i = 0; i < fCount; ++i) data[i] = fData[i];
        delete[] fData;
        fData = data;
        fCapacity = n;
    }

    void Add(const T& value) {
        if (fCount == fCapacity) {
            T copy = value;  // value may live in the array that Reserve replaces
            Reserve(fCapacity + fStep);
            fData[fCount++] = copy;
            return;
        }
        fData[fCount++] = value;
    }

    // After a failed index check answered with No, the access goes to a scratch element
    // reset to T(), so nothing outside the array is read or written.
    T& operator[](std::uint32_t index) {
        if (!CheckIndex(index, "..\\BTL\\UTL_SV_GSimpleVector", __LINE__)) return Scratch();
        return fData[index];
    }
    const T& operator[](std::uint32_t index) const {
        if (!CheckIndex(index, "..\\BTL\\UTL_SV_GSimpleVector", __LINE__)) return Scratch();
        return fData[index];
    }

    // Element address without any check, for callers that test the range themselves.
    T* GetPtr(std::uint32_t index) { return fData + index; }

private:
    void CopyElements(const GSimpleVector& other) {
        fData = fCapacity ? new T[fCapacity] : nullptr;
        for (std::uint32_t i = 0; i < fCount; ++i) fData[i] = other.fData[i];
    }
    static T& Scratch() {
        static T scratch{};
        scratch = T{};
        return scratch;
    }

    T* fData = nullptr;
};

}  // namespace UTL

namespace AW {

// Field-number lists of record keys.
class CIntVector : public UTL::GSimpleVector<int> {
public:
    CIntVector() = default;
    explicit CIntVector(std::uint32_t capacity) : UTL::GSimpleVector<int>(capacity, 16) {}
};

}  // namespace AW
