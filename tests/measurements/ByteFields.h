// Raw fields written as byte lists in tests.
#pragma once

#include <initializer_list>

#include "measurements/CharList.h"
#include "tests/measurements/OwnedBytes.h"

inline CharList Bytes(std::initializer_list<int> bytes) {
    CharList field;
    for (int b : bytes) field.push_back(static_cast<char>(b));
    return field;
}
