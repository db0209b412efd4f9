// The instrument's record layouts, filled once for every test of the process.
#pragma once

#include "measurements/KS6_LayoutTables.h"

namespace ks6test {

inline const KS6::LayoutTables& Layouts() {
    static const KS6::LayoutTables layouts = [] {
        KS6::LayoutTables tables;
        KS6::FillLayoutTables(tables);
        return tables;
    }();
    return layouts;
}

}  // namespace ks6test
