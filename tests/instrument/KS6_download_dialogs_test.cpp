/*
 * Drives the connection hint, the marker filter and the progress form with scripted clicks in
 * place of a user. A FrontEndScope puts a ScriptedFrontEnd in force; for the two modal dialogs,
 * Answer registers a script by form type, and Execute runs it on the form and returns the outcome.
 * The progress form's tests call the form directly and read its controls and the front end's
 * record of bar positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "instrument/KS6_DlgProgBar.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_hint.h"
#include "instrument/U_ks6_filter.h"
#include "platform/vcl/ScriptedFrontEnd.h"

namespace {

using Vcl::ScriptedFrontEnd;

TEST(ConnectionHint, OnlyWeiterConfirms) {
    struct Case {
        const char* what;
        std::function<void(TDLG_Hint&)> user;
        bool result;
    };
    // The second script presses nothing, so the dialog ends without its button and Execute must
    // return false.
    const Case cases[] = {
        {"Weiter", [](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); }, true},
        {"window closed", [](TDLG_Hint&) {}, false},
    };
    for (const Case& c : cases) {
        ScriptedFrontEnd user;
        Vcl::FrontEndScope scope(user);
        user.Answer<TDLG_Hint>(c.user);
        TDLG_Hint hint(nullptr);
        EXPECT_EQ(hint.fRE_Info->Lines.Text(), KS6::GetIDSString(294) + u"\r\n");
        EXPECT_TRUE(hint.Image_640->Visible());
        EXPECT_FALSE(hint.Image_kesta->Visible());
        EXPECT_EQ(hint.Execute(), c.result) << c.what;
    }
}

CMarkerList ThreeMarkers() {
    CMarkerList markers(3);
    const char16_t* texts[] = {u"Kitchen", u"Hall", u"Cellar"};
    const int counts[] = {1, 25, 4};
    for (int i = 0; i < 3; ++i) {
        markers[i].Letter = 'A' + i;
        markers[i].Text = texts[i];
        markers[i].NbOfTest = counts[i];
    }
    return markers;
}

// Runs the filter with the user's script; returns Execute's result.
bool RunFilter(CMarkerList& markers, CMarkerList& chosen, std::function<void(KS6::TDLG_Filter&)> user) {
    // Order matters: the filter is made last and so destroyed first, while the scope and the front
    // end still exist.
    ScriptedFrontEnd frontEnd;
    Vcl::FrontEndScope scope(frontEnd);
    frontEnd.Answer<KS6::TDLG_Filter>(std::move(user));
    KS6::TDLG_Filter filter(nullptr);
    return filter.Execute(markers, chosen);
}

TEST(MarkerFilter, TickedMarkersAreChosenInListOrder) {
    // The result list starts with one stale marker; the size of 2 below shows that Execute
    // replaces the contents instead of appending.
    CMarkerList markers = ThreeMarkers(), chosen = {CMarker{}};
    ASSERT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        EXPECT_EQ(f.fCLB_Data->Items[0], u"Kitchen (1 Messung)");
        EXPECT_EQ(f.fCLB_Data->Items[1], u"Hall (25 Messung)");
        // Ticked in the order 2, 0, yet the result is A, C: the order of the list decides.
        f.fCLB_Data->ToggleCheck(2);
        f.fCLB_Data->ToggleCheck(0);
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    }));
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].Letter, 'A');
    EXPECT_EQ(chosen[1].Letter, 'C');
    EXPECT_TRUE(chosen[0].Chosen && chosen[1].Chosen);
    EXPECT_TRUE(markers[0].Chosen && markers[2].Chosen);
    EXPECT_FALSE(markers[1].Chosen);
}

TEST(MarkerFilter, AChosenMarkerIsDisabledButSelectAllTakesIt) {
    CMarkerList markers = ThreeMarkers(), chosen;
    // A marker that is Chosen on entry is shown disabled and ToggleCheck on it throws, but Select
    // All ticks it too, which gives 3 results.
    markers[1].Chosen = true;
    ASSERT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        EXPECT_TRUE(f.fCLB_Data->ItemEnabled(0));
        EXPECT_FALSE(f.fCLB_Data->ItemEnabled(1));
        EXPECT_THROW(f.fCLB_Data->ToggleCheck(1), std::logic_error);
        ScriptedFrontEnd::Click(*f.fB_SelectAll);
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    }));
    EXPECT_EQ(chosen.size(), 3u);
}

TEST(MarkerFilter, CancelOrNothingTicked) {
    CMarkerList markers = ThreeMarkers(), chosen;
    EXPECT_FALSE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        f.fCLB_Data->ToggleCheck(0);
        ScriptedFrontEnd::Click(*f.fcxBtn_Cancel);
    }));
    EXPECT_TRUE(chosen.empty());
    // Cancel must leave the caller's markers untouched although item 0 was ticked. OK with no
    // tick, below, still returns true.
    EXPECT_FALSE(markers[0].Chosen);
    EXPECT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) { ScriptedFrontEnd::Click(*f.fcxBtn_OK); }));
    EXPECT_TRUE(chosen.empty());
}

class ProgressForm : public ::testing::Test {
protected:
    // The override is static and outlives the form, so TearDown has to set it back with -1 or
    // later tests would run with it.
    void SetUp() override { KS6::TDLG_PROGBAR::OverridePauses(0); }
    void TearDown() override { KS6::TDLG_PROGBAR::OverridePauses(-1); }

    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    KS6::TDLG_PROGBAR form{nullptr};
};

TEST_F(ProgressForm, PhasesCountTheirTestsAndStartFromAFullBar) {
    form.BeginPhase(5, u"Kitchen (5 Messung)");
    form.ShowBusy();
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(form.fPanel5->Visible()) << "no buttons during the test import";
    for (int i = 0; i < 3; ++i) form.StepCounted();
    EXPECT_EQ(form.GetPosition(), 3);
    EXPECT_EQ(form.FLabel3->Caption(), u"3");
    EXPECT_EQ(form.fLabel2->Caption(), u"Kitchen (5 Messung)");

    // The first phase stopped at 3 of 5, so the recorded position 5 comes from filling the bar as
    // the next phase begins, not from a counted step.
    form.BeginPhase(0, u"Hall (0 Messung)");
    const std::vector<int>& positions = user.ProgressPositions();
    EXPECT_NE(std::find(positions.begin(), positions.end(), 5), positions.end())
        << "the ending phase shows its full bar";
    EXPECT_EQ(form.FLabel3->Caption(), u"0");
    EXPECT_FALSE(form.fPanel1->Visible()) << "a phase without tests hides the bar row";

    form.Finish();
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.Shown()) << "hiding is not closing";
}

TEST_F(ProgressForm, PortScanBarCyclesAndCancelRaisesOnTheNextStep) {
    form.Start();
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.fBtn_Cancel->Visible());
    EXPECT_FALSE(form.fBtn_Ok->Visible());
    for (int i = 0; i < 10; ++i) form.Step();
    EXPECT_EQ(form.GetPosition(), 0) << "the bar falls back to 0 at its maximum";
    // Moves the bar off 0, otherwise the reset by the second Start could not be seen.
    form.Step();
    form.Start();  // already shown: only the bar starts again
    EXPECT_EQ(form.GetPosition(), 0);
    // The click itself does not throw; the request waits until the next Step raises it.
    ScriptedFrontEnd::Click(*form.fBtn_Cancel);
    EXPECT_THROW(form.Step(), EProgressException);
}

}  // namespace
