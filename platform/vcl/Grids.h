// Grids: the column model of a grid control (column count and widths). Headless, nothing is
// drawn; the widths are what users change and forms keep between runs.
#pragma once

#include <vector>

#include "platform/vcl/Controls.h"

namespace Grids {

class TCustomGrid : public TWinControl {
    VCL_CLASS(TCustomGrid, TWinControl)
public:
    explicit TCustomGrid(TComponent* owner);

    int ColCount() const { return int(colWidths_.size()); }
    // Columns added get DefaultColWidth; a negative count is EInvalidOperation.
    void SetColCount(int count);
    // EInvalidOperation for an index outside 0 .. ColCount - 1.
    int ColWidths(int index) const;
    void SetColWidths(int index, int width);

    int DefaultColWidth = 64;

private:
    void CheckColumn(int index) const;

    std::vector<int> colWidths_;
};

class TDrawGrid : public TCustomGrid {
    VCL_CLASS(TDrawGrid, TCustomGrid)
public:
    explicit TDrawGrid(TComponent* owner) : TCustomGrid(owner) {}
};

}  // namespace Grids

using namespace Grids;
