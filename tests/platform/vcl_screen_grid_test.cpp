/*
 * Resizes the shared Screen object and checks the desktop rectangle and form placement that follow
 * from it, then checks a grid's column widths. The screen tests use a fixture that puts the size
 * back, because Screen outlives each test.
 */
#include <gtest/gtest.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

namespace {

// Restores the screen size a test changed.
class VclScreen : public ::testing::Test {
protected:
    ~VclScreen() override {
        Screen->Width = width_;
        Screen->Height = height_;
    }
    // Read while the fixture is constructed, before the test body can change the size.
    int width_ = Screen->Width;
    int height_ = Screen->Height;
};

TEST_F(VclScreen, DesktopIsTheScreenSizeAtTheOrigin) {
    Screen->Width = 1920;
    Screen->Height = 1080;
    EXPECT_EQ(Screen->DesktopRect(), TRect(0, 0, 1920, 1080));
}

TEST_F(VclScreen, MakeFullyVisibleMovesTheFormOntoTheMonitor) {
    Screen->Width = 800;
    Screen->Height = 600;
    struct Case {
        TRect from;
        TRect to;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: left alone
        {{700, 500, 1000, 700}, {500, 400, 800, 600}},  // over the right and bottom edges
        {{-2000, -50, -1700, 150}, {0, 0, 300, 200}},   // on a monitor left of this one
        {{3000, 100, 4000, 800}, {0, 0, 1000, 700}},    // larger than the monitor: top left
    };
    for (const Case& c : cases) {
        TForm form(nullptr);
        // The cases hold edges but SetBounds takes a size: 700 to 1000 gives width 300, so the
        // form must end up at left 800 - 300 = 500.
        form.SetBounds(c.from.Left, c.from.Top, c.from.Width(), c.from.Height());
        form.MakeFullyVisible();
        EXPECT_EQ(form.BoundsRect(), c.to) << c.from.Left << "," << c.from.Top;
    }
}

TEST(VclGrid, ColumnsKeepTheirWidthsAndCheckTheIndex) {
    TDrawGrid grid(nullptr);
    EXPECT_EQ(grid.ColCount(), 5);
    // Column 4 is the last of the default five, so its width must survive growing to seven.
    grid.SetColWidths(4, 120);
    grid.SetColCount(7);
    EXPECT_EQ(grid.ColWidths(4), 120);
    EXPECT_EQ(grid.ColWidths(6), grid.DefaultColWidth);
    grid.SetColCount(2);
    // Two columns leave indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_THROW(grid.ColWidths(2), EInvalidOperation);
    EXPECT_THROW(grid.SetColWidths(-1, 10), EInvalidOperation);
    EXPECT_TRUE(grid.InheritsFrom(TCustomGrid::StaticClass()));
}

}  // namespace
