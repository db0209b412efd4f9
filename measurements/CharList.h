// Raw bytes: a record as received (CharList), and a field or slice viewed inside one (CharView).
#pragma once

#include <span>
#include <vector>

using CharList = std::vector<char>;
// Bytes viewed in place; valid only while the record they were cut from lives.
using CharView = std::span<const char>;
