/*
 * Exercises a progress dialog through a scripted front end, so clicks, timer ticks and posted
 * messages happen exactly when a test asks for them. A run goes through Start, which lays out the
 * panels and sets the maximum, then ShowProgress, then position updates, and ends with Finish.
 * Every update lets pending messages run first, and that is how a press on Cancel reaches the loop
 * that is doing the work. The last test leaves the fixture aside and checks the creators that own
 * the global forms.
 */
#include <gtest/gtest.h>

#include "BTL/BTL_HourGlass.h"
#include "BTL/BTL_ProgressDLG.h"
#include "platform/vcl/ScriptedFrontEnd.h"

namespace {

using Vcl::ScriptedFrontEnd;

// Member order matters: the scope refers to the front end and the dialog is built while the scope
// is active, so they must be declared in this order and are destroyed in reverse.
struct ProgressTest : ::testing::Test {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    TProgressDLG dlg{nullptr};
};

TEST_F(ProgressTest, StartHidesEmptyPanelsAndShrinksTheWindow) {
    const int full = dlg.Height();  // memo panel already hidden by the constructor
    EXPECT_EQ(full, 162 - 48);
    dlg.Start(0, false, false, u"Only caption", u"", u"", nullptr, 0);
    // 162 less the hidden memo panel of 48 is 114, and hiding the other four panels leaves 114 -
    // 28 - 18 - 18 - 43 = 7.
    EXPECT_EQ(dlg.Height(), full - 28 - 18 - 18 - 43);
    for (TPanel* p : {dlg.fPanel1, dlg.fPanel2, dlg.fPanel3, dlg.fPanel4, dlg.fPanel5}) EXPECT_FALSE(p->Visible());
    TStringList lines;
    lines.Add(u"line");
    // The second Start on the same form must bring back every panel the first one hid, in the old
    // order, so the height returns to the full 162.
    dlg.Start(10, false, true, u"All", u"one", u"two", &lines, 500);
    EXPECT_EQ(dlg.Height(), 162);
    EXPECT_EQ(dlg.Width(), 500);
    EXPECT_EQ(dlg.fMemo->Lines.Text(), UnicodeString(u"line\r\n"));
    EXPECT_EQ(dlg.fPanel4->Top(), 28 + 18 + 18);
    EXPECT_EQ(dlg.fPanel5->Top(), 162 - 43);
}

TEST_F(ProgressTest, ButtonsSitAtQuarterAndThreeQuartersOrInTheMiddle) {
    dlg.Start(10, false, true, u"x", u"a", u"", nullptr, 0);
    const int c = dlg.fPanel5->Width() / 2;
    // The button is 75 wide, so Left plus 37 is its centre; a lone button is centred on the panel.
    EXPECT_EQ(dlg.fBtn_Cancel->Left() + 75 / 2, c);
    dlg.ShowOkButton(true);
    EXPECT_EQ(dlg.fBtn_Ok->Left() + 75 / 2, c / 2);
    // The expected value is built from c / 2 and not from the full width, because integer division
    // rounds: with c = 251 the centres are 125 and 375.
    EXPECT_EQ(dlg.fBtn_Cancel->Left() + 75 / 2, 3 * (c / 2));
    const int height = dlg.Height();
    dlg.ShowOkButton(false);
    dlg.ShowCancelButton(false);
    EXPECT_FALSE(dlg.fPanel5->Visible());
    // With both buttons gone the whole button panel collapses, which takes its 43 pixels off the
    // window.
    EXPECT_EQ(dlg.Height(), height - 43);
}

TEST_F(ProgressTest, UpdateProcessesMessagesThenChecksCancelThenReportsCompletion) {
    dlg.Start(5, true, true, u"x", u"a", u"", nullptr, 0);
    dlg.ShowProgress(0);
    std::string order;
    dlg.OnComplete = [&](TObject* s) {
        EXPECT_EQ(s, &dlg);
        order += "complete ";
    };
    Application->PostMessage([&] { order += "message "; });
    dlg.SetPosition(5);
    dlg.SetPosition(5);
    // The message was posted once and so runs once, but completion is reported for each update at
    // the maximum, even when the position does not change.
    EXPECT_EQ(order, "message complete complete ");
    // A press seen while messages are processed stops the same update before completion.
    order.clear();
    // The click is queued, not made here, so it arrives inside SetPosition while that call
    // processes messages.
    Application->PostMessage([&] { ScriptedFrontEnd::Click(*dlg.fBtn_Cancel); });
    EXPECT_THROW(dlg.SetPosition(5), EProgressException);
    EXPECT_EQ(order, "");
}

TEST_F(ProgressTest, CancelThrowsOnlyWhenTheRunAsksForIt) {
    int cancels = 0;
    dlg.OnCancel = [&](TObject*) { ++cancels; };
    user.WhileShown<TProgressDLG>([](TProgressDLG& d) {
        if (d.GetPosition() == 3) ScriptedFrontEnd::Click(*d.fBtn_Cancel);
    });
    dlg.Start(10, false, true, u"x", u"a", u"", nullptr, 0);
    dlg.ShowProgress(0);
    // The click at position 3 only sets fStop and calls OnCancel once; the loop still runs to 10,
    // so a caller using this mode has to look at fStop itself.
    for (int i = 1; i <= 10; ++i) dlg.SetPosition(i);  // no exception without throwOnCancel
    EXPECT_TRUE(dlg.fStop);
    EXPECT_EQ(cancels, 1);

    // Start must clear the stop left by the first run, or this run would end before it reached 3.
    dlg.Start(10, true, true, u"x", u"a", u"", nullptr, 0);
    dlg.ShowProgress(0);
    int reached = 0;
    try {
        // The assignment happens before the call, so reached names the update that threw.
        for (int i = 1; i <= 10; ++i) dlg.SetPosition(reached = i);
    } catch (EProgressException e) {
        EXPECT_EQ(e, peCancelled);
    }
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(cancels, 2);
    dlg.Finish();
    EXPECT_FALSE(dlg.Visible());
    // Finish moves the position to the maximum, although the run was stopped at 3.
    EXPECT_EQ(dlg.GetPosition(), 10);
}

TEST_F(ProgressTest, ClosingTheWindowRequestsAStop) {
    dlg.Start(10, true, true, u"x", u"a", u"", nullptr, 0);
    dlg.ShowProgress(0);
    dlg.Close();
    EXPECT_FALSE(dlg.Visible());
    // Closing the window only records the stop; the exception comes with the next update, in the
    // code that does the work.
    EXPECT_THROW(dlg.StepBy(1), EProgressException);
}

TEST_F(ProgressTest, AnimationStepsByTimerAndStopsAtTheTarget) {
    dlg.Start(100, false, true, u"x", u"", u"", nullptr, 0);
    // 1000 / 50 gives 20 ticks, so 100 units move by 5 per tick: one tick reaches 5 and 19 more
    // reach 100, where the timer turns itself off.
    dlg.AnimateTo(100, 1000, 50);
    EXPECT_TRUE(dlg.fTimer->Enabled());
    EXPECT_EQ(dlg.fTimer->Interval(), 50u);
    dlg.fTimer->Tick();
    EXPECT_EQ(dlg.GetPosition(), 5);
    for (int i = 0; i < 19; ++i) dlg.fTimer->Tick();
    EXPECT_EQ(dlg.GetPosition(), 100);
    EXPECT_FALSE(dlg.fTimer->Enabled());

    struct Case {
        int from, target;
        unsigned duration, interval;
        int after1;
        bool running;
    };
    const Case cases[] = {
        {0, 40, 1000, 0, 40, false},    // no interval: at once
        {0, 40, 30, 50, 40, false},     // shorter than one interval: at once
        {0, 5, 1000, 50, 1, true},      // fewer units than ticks: one unit per tick, not zero
        {0, 500, 1000, 50, 5, true},    // beyond the maximum: aims at the maximum
        {60, 40, 1000, 50, 40, false},  // backwards: at once
    };
    for (const Case& c : cases) {
        dlg.SetPosition(c.from);
        dlg.AnimateTo(c.target, c.duration, c.interval);
        if (dlg.fTimer->Enabled()) dlg.fTimer->Tick();
        EXPECT_EQ(dlg.GetPosition(), c.after1) << c.target << " " << c.interval;
        EXPECT_EQ(dlg.fTimer->Enabled(), c.running);
        // The limit of 200 ticks keeps a timer that never stops from hanging the test.
        for (int i = 0; i < 200 && dlg.fTimer->Enabled(); ++i) dlg.fTimer->Tick();
        EXPECT_FALSE(dlg.fTimer->Enabled());
        EXPECT_EQ(dlg.GetPosition(), std::min(c.target, 100));
    }
}

TEST_F(ProgressTest, TextsProcessMessagesOnlyWhenTheyChange) {
    dlg.SetText1(u"same");
    // The empty message is a probe: it stays pending as long as nothing processes messages.
    Application->PostMessage([] {});
    dlg.SetText1(u"same");
    EXPECT_EQ(Application->PendingMessages(), 1);
    dlg.SetText1(u"other");
    EXPECT_EQ(Application->PendingMessages(), 0);
}

TEST_F(ProgressTest, ShownDialogSuppressesTheHourGlass) {
    Screen->SetCursor(crDefault);
    dlg.ShowProgress(10);
    {
        BTL::CHourGlassCursor guard(true);
        EXPECT_FALSE(guard.Active());
        EXPECT_EQ(Screen->Cursor(), crDefault);
    }
    dlg.Finish();
    {
        BTL::CHourGlassCursor guard(true);
        EXPECT_EQ(Screen->Cursor(), crHourGlass);
        BTL::CHourGlassCursor again(true);
        // The cursor is already an hourglass, so the inner guard stays inactive and leaves the
        // restoring to the outer one.
        EXPECT_FALSE(again.Active());
    }
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

TEST(ProgressDLGUnit, CreatorsFillTheirOwnVariableOnDemandAndFreeTheFormAtUnload) {
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    ASSERT_EQ(Application->MainForm(), nullptr);  // no main form: the creators own their forms
    BTL::LoadProgressDLGUnit();
    ASSERT_NE(BTL::ProgressDLGCreator(0), nullptr);
    ASSERT_NE(BTL::ProgressDLGCreator(1), nullptr);
    EXPECT_EQ(ProgressDLG, nullptr);  // nothing is created at load
    BTL::ProgressDLGCreator(1)->Create();
    ASSERT_NE(ProgressDLG2, nullptr);
    EXPECT_EQ(ProgressDLG, nullptr);
    // Remembering the pointer shows that a second Create keeps the existing form instead of
    // replacing it.
    TProgressDLG* first = ProgressDLG2;
    BTL::ProgressDLGCreator(1)->Create();
    EXPECT_EQ(ProgressDLG2, first);
    BTL::LoadProgressDLGUnit();  // loading again keeps the creators and their forms
    EXPECT_EQ(ProgressDLG2, first);

    BTL::UnloadProgressDLGUnit();
    EXPECT_EQ(ProgressDLG2, nullptr);  // deleted with its creator (the sanitizer sees a leak otherwise)
    EXPECT_EQ(BTL::ProgressDLGCreator(0), nullptr);
}

}  // namespace
