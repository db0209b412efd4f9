/*
 * Checks the displays that show a measurement's item, remaining time and value, and the rounding
 * of that time. The displays come from process-wide getters, so a test fetches one, calls Show to
 * get its dialog, hands it an item and then starts and updates countdowns or measurements in
 * milliseconds. The captions combine the item's fields with the two text templates the fixture
 * writes.
 */
#include <gtest/gtest.h>

#include "framework/user/AWU_Display.h"
#include "tests/framework/AddInFixture.h"

namespace {

TEST(RemainingSeconds, RoundUpPastTheSecond) {
    struct Case {
        int total, elapsed, seconds;
    };
    // Nothing left gives 0 and up to 1000 ms gives 1; beyond that it is the whole seconds plus
    // one. So 1999 ms gives 1 + 1 = 2, while exactly 2000 ms already gives 2 + 1 = 3.
    for (Case c : {Case{1000, 1000, 0}, Case{1000, 1500, 0}, Case{1000, 0, 1}, Case{1000, 999, 1}, Case{1001, 0, 2},
                   Case{1999, 0, 2}, Case{2000, 0, 3}, Case{2500, 0, 3}})
        EXPECT_EQ(AWU::RemainingSeconds(c.total, c.elapsed), c.seconds) << c.total << " - " << c.elapsed;
}

class DisplayTest : public AddInFixture {
protected:
    DisplayTest() {
        WriteTexts("600009001=Start in %d s\r\n600009002=noch %d s\r\n");
        item.name = u"RISO";
        item.texts[0] = u"Isolationswiderstand";
        item.unit = u"MOhm";
    }
    // The displays outlive a single test, so they are released here; the destructor body runs
    // before the item member is destroyed, while the pointer given to SetItem is still valid.
    ~DisplayTest() override { AWU::ReleaseDisplays(); }

    AWU::CDisplayItem item;
};

TEST_F(DisplayTest, OperationsBeforeShowTouchNoDialog) {
    for (AWU::ADisplay* display : {static_cast<AWU::ADisplay*>(&AWU::GetDialogDisplay()),
                                   static_cast<AWU::ADisplay*>(&AWU::GetAddInDisplay()), &AWU::GetNullDisplay()}) {
        display->SetItem(&item);
        display->StartCountdown(5000);
        display->UpdateCountdown(2500);
        display->ShowValue(u"12", 3000);
        display->Hide();
        EXPECT_FALSE(display->IsCancelled());
    }
    // A null dialog shows that the calls above did not create one on the quiet.
    EXPECT_EQ(AWU::GetDialogDisplay().Dialog(), nullptr);
    EXPECT_EQ(AWU::GetAddInDisplay().Dialog(), nullptr);
}

TEST_F(DisplayTest, MeasureDialogShowsItemTimeAndValueAndKeepsACancel) {
    AWU::CDisplay& display = AWU::GetDialogDisplay();
    display.Show();
    TAWU_DLG_Measure& dialog = *display.Dialog();
    EXPECT_TRUE(dialog.Visible());
    display.SetItem(&item);
    EXPECT_EQ(dialog.Caption(), UnicodeString(u"Isolationswiderstand"));
    EXPECT_EQ(dialog.fL_Result->Caption(), UnicodeString(u"RISO"));

    display.StartMeasurement(5000);
    display.UpdateMeasurement(2500);
    EXPECT_EQ(dialog.fProgressBar->Position(), 2500);
    // 5000 - 2500 leaves 2500 ms, shown as 3 s; the value shown below at 4500 leaves 500 ms, shown
    // as 1 s.
    EXPECT_EQ(dialog.fL_ProgressBar->Caption(), UnicodeString(u"noch 3 s"));
    display.ShowValue(u"512", 4500);
    EXPECT_EQ(dialog.fL_Result->Caption(), UnicodeString(u"RISO:   512 MOhm"));
    EXPECT_EQ(dialog.fL_ProgressBar->Caption(), UnicodeString(u"noch 1 s"));

    // The user cancels while the caller updates: the dialog stays up until the caller hides it.
    user.WhileShown<TAWU_DLG_Measure>([](TAWU_DLG_Measure& d) { Vcl::ScriptedFrontEnd::Click(*d.fBtn_Cancel); });
    display.StartCountdown(3000);
    display.UpdateCountdown(100);
    EXPECT_EQ(dialog.fL_ProgressBar->Caption(), UnicodeString(u"Start in 3 s"));
    EXPECT_TRUE(display.IsCancelled());
    EXPECT_TRUE(dialog.Visible());
    // A cancel lasts until the next item is set, so a caller has to ask IsCancelled before it
    // moves on to another item.
    display.SetItem(&item);
    EXPECT_FALSE(display.IsCancelled());
    display.Hide();
    EXPECT_FALSE(dialog.Visible());
}

TEST_F(DisplayTest, ProgressDisplayShowsOnlyLongPhasesInWholeSeconds) {
    AWU::CAddInDisplay& display = AWU::GetAddInDisplay();
    display.Show();
    display.SetItem(&item);
    TProgressDLG& dialog = *display.Dialog();
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(dialog.Width(), 500);

    display.StartMeasurement(2000);  // too short to show
    display.ShowValue(u"7", 1500);
    EXPECT_FALSE(dialog.Visible());
    EXPECT_EQ(dialog.fLabel2->Caption(), UnicodeString(u" "));

    display.StartCountdown(5000);
    // The captions are already filled in while the dialog is still hidden.
    EXPECT_EQ(dialog.Caption(), UnicodeString(u"RISO: Isolationswiderstand"));
    // The full 5000 ms are left, and a whole number of seconds above one counts one more: 5 + 1 =
    // 6.
    EXPECT_EQ(dialog.fLabel1->Caption(), UnicodeString(u"Start in 6 s"));
    display.UpdateCountdown(400);
    display.UpdateCountdown(5000);  // a finished countdown does not bring the dialog up
    EXPECT_FALSE(dialog.Visible());
    display.UpdateCountdown(2500);
    EXPECT_TRUE(dialog.Visible());
    // A countdown's position moves in whole seconds, 3000 to match the 3 s in the label, whereas
    // the measurement below puts its 2500 on the bar unrounded.
    EXPECT_EQ(dialog.GetPosition(), 3000);
    EXPECT_EQ(dialog.fLabel1->Caption(), UnicodeString(u"Start in 3 s"));

    display.StartMeasurement(5000);
    display.ShowValue(u"512", 2500);
    EXPECT_EQ(dialog.GetPosition(), 2500);
    EXPECT_EQ(dialog.fLabel1->Caption(), UnicodeString(u"noch 3 s"));
    EXPECT_EQ(dialog.fLabel2->Caption(), UnicodeString(u"512 MOhm"));
    display.Hide();
    EXPECT_FALSE(dialog.Visible());
}

}  // namespace
