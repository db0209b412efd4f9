// The framework's message table: fixed 8-bit texts (code page 1252) by message code.
#pragma once

#include <map>
#include <vector>

namespace UTL {

enum EXStrings : int {
    xsInternalError = 0,
    xsIniReadOnly = 1,
};

// Ordered map from code to a constant text, plus the codes in insertion order.
template <class K>
class GStringMap {
public:
    void Add(K code, const char* text) {
        fMap[code] = text;
        fOrder.push_back(code);
    }
    // A code without entry gets one with a null text.
    const char* Get(K code) { return fMap[code]; }
    const std::vector<K>& Codes() const { return fOrder; }

private:
    std::map<K, const char*> fMap;
    std::vector<K> fOrder;
};

class XMsg {
public:
    // Builds the table on the first call.
    static const char* Get(EXStrings code);
};

}  // namespace UTL
