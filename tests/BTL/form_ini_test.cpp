/*
 * Checks that a form's bounds, window state and grid column widths survive a trip through its ini
 * file, and what loading does with odd, partial or hostile values. Most tests write the file by
 * hand or through Save, load it into a freshly built form with known designed bounds, and compare
 * the result. The screen size is fixed for each test, because bounds that lie off the desktop are
 * moved back by calculation. One test makes each file operation of a save fail in turn.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_FormExtension.h"
#include "BTL/BTL_FormIni.h"
#include "BtlFixture.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/win32/FileFaults.h"

namespace {

// A sizeable form "fMain" at (100, 50) 400 x 300 with a draw grid of three columns on a panel.
struct GeometryForm : TForm {
    TPanel* panel;
    TDrawGrid* grid;
    explicit GeometryForm(TComponent* owner) : TForm(owner) {
        SetName(u"fMain");
        SetBounds(100, 50, 400, 300);
        panel = new TPanel(this);
        panel->SetName(u"fPanel");
        panel->SetParent(this);
        grid = new TDrawGrid(this);
        grid->SetName(u"fGrid");
        // The form owns the grid, but the panel is its parent. The grid therefore has to be found
        // below the first level of controls, and the section in the file is named after the grid
        // alone.
        grid->SetParent(panel);
        grid->SetColCount(3);
        grid->SetColWidths(0, 64);
        grid->SetColWidths(1, 120);
        grid->SetColWidths(2, 80);
    }
};

class FormIniTest : public BtlFixture {
protected:
    // The screen object is global, so its real size is kept and given back in the destructor. The
    // expected positions in the off-desktop test are worked out from 1024 x 768.
    FormIniTest() : width_(Screen->Width), height_(Screen->Height) {
        Screen->Width = 1024;
        Screen->Height = 768;
    }
    ~FormIniTest() override {
        Screen->Width = width_;
        Screen->Height = height_;
    }
    static constexpr const char* kFile = "P/Host/UserData/FormIni/fMain.ini";
    // Writes only the keys it is given; without widths the grid section is missing altogether,
    // which differs from an empty list.
    void Stored(const std::string& form, const std::string& grid = "") {
        Write(kFile, "[Form]\r\n" + form + (grid.empty() ? "" : "[fGrid]\r\nColWidths=" + grid + "\r\n"));
    }
    static std::vector<int> Widths(const TCustomGrid& grid) {
        std::vector<int> widths;
        for (int i = 0; i < grid.ColCount(); ++i) widths.push_back(grid.ColWidths(i));
        return widths;
    }

private:
    int width_, height_;
};

TEST_F(FormIniTest, SavedGeometryComesBackThroughTheFile) {
    {
        GeometryForm form(nullptr);
        form.SetBounds(30, 40, 500, 350);
        form.grid->SetColWidths(1, 200);
        BTL::CFormIni(&form, true).Save();
    }
    EXPECT_EQ(Read(kFile),
              "[Form]\r\nVersion=0\r\nWindowState=0\r\nLeft=30\r\nTop=40\r\nHeight=350\r\nWidth=500\r\n"
              "[fGrid]\r\nColWidths=[64,200,80]\r\n");

    GeometryForm form(nullptr);
    // A centred form would ignore the stored corner, so Load has to switch the position to
    // poDesigned; the check below looks for that.
    form.Position = poScreenCenter;
    BTL::CFormIni(&form, true).Load();
    // The file holds a size and the rectangle holds edges: 30 + 500 = 530 and 40 + 350 = 390.
    EXPECT_EQ(form.BoundsRect(), TRect(30, 40, 530, 390));
    EXPECT_EQ(form.Position, poDesigned);
    EXPECT_EQ(Widths(*form.grid), (std::vector<int>{64, 200, 80}));
}

TEST_F(FormIniTest, LoadRestoresOnlySizeableFormsAndIgnoresTheVersion) {
    const std::string normal = "Version=0\r\nWindowState=0\r\nLeft=10\r\nTop=20\r\nHeight=200\r\nWidth=250\r\n";
    const TRect designed(100, 50, 500, 350), stored(10, 20, 260, 220);
    struct Case {
        const char* what;
        TFormBorderStyle border;
        std::string file;  // empty: no file
        TWindowState state;
        TRect bounds;
    } cases[] = {
        {"sizeable", bsSizeable, normal, wsNormal, stored},
        {"sizeable tool window", bsSizeToolWin, normal, wsNormal, stored},
        {"another version", bsSizeable, "Version=7\r\nLeft=10\r\nTop=20\r\nHeight=200\r\nWidth=250\r\n", wsNormal,
         stored},
        {"dialog", bsDialog, normal, wsNormal, designed},
        {"single border", bsSingle, normal, wsNormal, designed},
        {"maximised keeps its designed bounds", bsSizeable, "WindowState=2\r\nLeft=10\r\nTop=20\r\n", wsMaximized,
         designed},
        {"unknown state keeps the form's", bsSizeable,
         "WindowState=9\r\nLeft=10\r\nTop=20\r\nHeight=200\r\nWidth=250\r\n", wsNormal, stored},
        {"missing keys keep the form's", bsSizeable, "Left=10\r\n", wsNormal, TRect(10, 50, 410, 350)},
        {"no file", bsSizeable, "", wsNormal, designed},
    };
    for (const Case& c : cases) {
        // The file of the previous row must go first, or the "no file" row would load that one.
        std::filesystem::remove(Native(kFile));
        if (!c.file.empty()) Stored(c.file);
        // Built anew for each row, so that keys missing from the file are seen to keep the
        // designed values. With only Left=10 stored, the width of 400 puts the right edge at 410.
        GeometryForm form(nullptr);
        form.BorderStyle = c.border;
        BTL::CFormIni(&form, false).Load();
        EXPECT_EQ(form.WindowState, c.state) << c.what;
        EXPECT_EQ(form.BoundsRect(), c.bounds) << c.what;
    }
}

// A save that fails at any write, flush or rename leaves the file whole: each key is written as a
// whole file that replaces the old one, and no temporary file stays beside it.
TEST_F(FormIniTest, EveryFailurePointOfASaveLeavesTheFileWhole) {
    using Win32::FileOperation;
    GeometryForm form(nullptr);
    BTL::CFormIni geometry(&form, true);
    Win32::ResetFileFaults();
    geometry.Save();
    // The geometry does not change during the test, so each later save writes the same content.
    // Whether a failing save has replaced the file or not, the file must equal this text.
    const std::string saved = Read(kFile);
    for (FileOperation operation : {FileOperation::Write, FileOperation::Flush, FileOperation::Rename}) {
        Win32::ResetFileFaults();
        // A save without faults counts how many operations of this kind it needs. That number is
        // the range of failure points tried below.
        geometry.Save();
        const unsigned points = Win32::FileOperationCount(operation);
        // With a count of zero the loop would not run and the test would pass without checking
        // anything.
        ASSERT_GT(points, 0u);
        for (unsigned n = 1; n <= points; ++n) {
            SCOPED_TRACE(testing::Message() << "operation " << int(operation) << ", failure " << n);
            Win32::FailFileOperation(operation, n);
            // Save may raise or not when an operation fails; both are accepted here, as only the
            // state of the file counts.
            try {
                geometry.Save();
            } catch (const Sysutils::Exception&) {
            }
            // Switches the fault off before the file is read and before the next round arms its
            // own.
            Win32::ResetFileFaults();
            EXPECT_EQ(Read(kFile), saved);
            const auto folder = std::filesystem::path(Native(kFile)).parent_path();
            // Counts the entries of the folder: only the ini file itself may be there.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
                      1);
        }
    }
}

TEST_F(FormIniTest, DialogStillSavesItsBounds) {
    GeometryForm form(nullptr);
    form.BorderStyle = bsDialog;
    form.WindowState = wsMaximized;
    // The border style holds back only loading, not saving. The maximised state is stored as 2
    // next to the bounds of the form, and without the column flag no grid section is written.
    BTL::CFormIni(&form, false).Save();
    EXPECT_EQ(Read(kFile), "[Form]\r\nVersion=0\r\nWindowState=2\r\nLeft=100\r\nTop=50\r\nHeight=300\r\nWidth=400\r\n");
}

TEST_F(FormIniTest, BoundsOffTheDesktopComeBackFullyVisible) {
    // clang-format off
    struct Case { const char* stored; TRect bounds; } cases[] = {
        {"Left=3000\r\nTop=100\r\n", TRect(624, 100, 1024, 400)},   // on a monitor that is gone
        {"Left=-1600\r\nTop=-900\r\n", TRect(0, 0, 400, 300)},      // above and left of the desktop
        {"Left=100\r\nTop=768\r\n", TRect(100, 468, 500, 768)},     // just below the bottom edge
        {"Left=-399\r\nTop=700\r\n", TRect(-399, 700, 1, 1000)},    // overlaps by a pixel: stays
        // Edited by hand: the largest int does not overflow the sums.
        {"Left=2147483647\r\nTop=100\r\n", TRect(624, 100, 1024, 400)},
        {"Left=100\r\nTop=2147483647\r\n", TRect(100, 468, 500, 768)},
        {"Left=2147483647\r\nTop=2147483647\r\nHeight=2147483647\r\nWidth=2147483647\r\n",
         TRect(0, 0, 2147483647, 2147483647)},
        {"Left=-2147483648\r\nTop=-2147483648\r\n", TRect(0, 0, 400, 300)},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Keys that a row leaves out keep the designed 400 x 300 at (100, 50). Bounds without
        // overlap are pushed to the nearest edge: 1024 - 400 = 624 from the left, or 768 - 300 =
        // 468 from the top. A form larger than the desktop starts at 0.
        Stored(c.stored);
        GeometryForm form(nullptr);
        BTL::CFormIni(&form, false).Load();
        EXPECT_EQ(form.BoundsRect(), c.bounds) << c.stored;
    }
}

TEST_F(FormIniTest, ColumnWidthsApplyOnlyWhenTheyFitTheGrid) {
    // clang-format off
    struct Case { const char* stored; std::vector<int> widths; } cases[] = {
        {"[30,40,50]", {30, 40, 50}},
        {"[30,x,50]", {30, 120, 50}},    // a width that is no number keeps the column's
        {"[30,40]", {64, 120, 80}},      // written for another set of columns
        {"[30,40,50,60]", {64, 120, 80}},
        {"[]", {64, 120, 80}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Stored("Left=100\r\n", c.stored);
        GeometryForm form(nullptr);
        BTL::CFormIni(&form, true).Load();
        // The list applies only if it has as many entries as the grid has columns, here three.
        // Within a fitting list a bad entry spoils just its own column.
        EXPECT_EQ(Widths(*form.grid), c.widths) << c.stored;
    }
}

TEST_F(FormIniTest, ColumnFlagGuardsTheWidths) {
    Stored("Left=100\r\n", "[30,40,50]");
    {
        GeometryForm form(nullptr);
        BTL::CFormIni(&form, false).Load();
        EXPECT_EQ(Widths(*form.grid), (std::vector<int>{64, 120, 80}));
        // LoadGrids is an explicit request and applies the widths although the flag is false; Load
        // above left them alone.
        BTL::CFormIni(&form, false).LoadGrids();
        EXPECT_EQ(Widths(*form.grid), (std::vector<int>{30, 40, 50}));
    }
    GeometryForm form(nullptr);
    // Without columns the two saves are easy to tell apart. The one without the flag leaves the
    // stored widths as they were, and the one with it overwrites them with an empty list.
    form.grid->SetColCount(0);
    BTL::CFormIni(&form, false).Save();
    EXPECT_NE(Read(kFile).find("[fGrid]\r\nColWidths=[30,40,50]\r\n"), std::string::npos);
    BTL::CFormIni(&form, true).Save();
    EXPECT_NE(Read(kFile).find("[fGrid]\r\nColWidths=[]\r\n"), std::string::npos);
}

TEST_F(FormIniTest, FileNameFromPrefixAndOverride) {
    GeometryForm form(nullptr);
    const UnicodeString dir = Win("P/Host/UserData/FormIni") + u"\\";
    BTL::CFormIni ini(&form, false);
    EXPECT_EQ(ini.GetFileName(), dir + u"fMain.ini");
    ini.SetFilePrefix(u"KS6");
    EXPECT_EQ(ini.GetFileName(), dir + u"KS6_fMain.ini");
    // The override takes the place of the form's name only; the prefix and its underscore stay in
    // front.
    ini.SetFileNameOverride(u"Import");
    EXPECT_EQ(ini.GetFileName(), dir + u"KS6_Import.ini");
}

TEST_F(FormIniTest, FormExtensionKeepsGeometryThroughTheFormsFile) {
    {
        GeometryForm form(nullptr);
        form.SetBounds(30, 40, 500, 350);
        form.grid->SetColWidths(0, 10);
        // The extension uses the same file as CFormIni, and true includes the column widths.
        BTL::CFormExtension(&form).SaveGeometry(true);
    }
    GeometryForm form(nullptr);
    BTL::CFormExtension extension(&form);
    // The bounds come back, but the first column keeps its designed 64 until LoadGrids fetches the
    // stored 10.
    extension.LoadGeometry(false);
    EXPECT_EQ(form.BoundsRect(), TRect(30, 40, 530, 390));
    EXPECT_EQ(form.grid->ColWidths(0), 64);
    extension.LoadGrids();
    EXPECT_EQ(form.grid->ColWidths(0), 10);
}

}  // namespace
