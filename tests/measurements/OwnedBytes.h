// Fields are views into their record; tests compare their bytes as owned lists.
#pragma once

#include "measurements/CharList.h"

inline CharList Owned(CharView field) { return CharList(field.begin(), field.end()); }
