// Raw byte field: a record, a slice of one, or one field cut from one.
#pragma once

#include <vector>

using CharList = std::vector<char>;
