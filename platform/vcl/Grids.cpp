/*
 * Keeps a grid's columns as one vector of widths: the column count is the vector's size, and
 * reading or setting a width passes the same index check first.
 */
#include "platform/vcl/Grids.h"

namespace Grids {

namespace {
constexpr int kDesignedColumns = 5;
}

// DefaultColWidth is declared before colWidths_, so it already holds 64 when the widths are filled
// from it.
TCustomGrid::TCustomGrid(TComponent* owner) : TWinControl(owner), colWidths_(kDesignedColumns, DefaultColWidth) {}

void TCustomGrid::SetColCount(int count) {
    if (count < 0) throw EInvalidOperation(u"Grid index out of range");
    // Shrinking drops the last widths for good; growing again brings back default ones.
    colWidths_.resize(std::size_t(count), DefaultColWidth);
}

void TCustomGrid::CheckColumn(int index) const {
    if (index < 0 || index >= ColCount()) throw EInvalidOperation(u"Grid index out of range");
}

int TCustomGrid::ColWidths(int index) const {
    CheckColumn(index);
    return colWidths_[std::size_t(index)];
}

void TCustomGrid::SetColWidths(int index, int width) {
    CheckColumn(index);
    colWidths_[std::size_t(index)] = width;
}

}  // namespace Grids
