#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "instrument/KS6_DlgProgBar.h"
#include "instrument/Ks6_hint.h"
#include "instrument/KS6_TestDevDetector.h"
#include "instrument/U_ks6_filter.h"
#include "platform/posix/PseudoTerminal.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/vcl/TerminalFrontEnd.h"
#include "tests/common/AddInWords.h"

namespace {

using Vcl::ScriptedFrontEnd;

TEST(ConnectionHint, OnlyWeiterConfirms) {
    struct Case {
        const char* what;
        std::function<void(TDLG_Hint&)> user;
        bool result;
    };
    const Case cases[] = {
        {"Weiter", [](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); }, true},
        {"window closed", [](TDLG_Hint&) {}, false},
    };
    for (const Case& c : cases) {
        ScriptedFrontEnd user;
        Vcl::FrontEndScope scope(user);
        user.Answer<TDLG_Hint>(c.user);
        TDLG_Hint hint(nullptr);
        EXPECT_EQ(hint.fRE_Info->Lines.Text(), UnicodeString(ks6test::words::kConnectionHint) + u"\r\n");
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
    ScriptedFrontEnd frontEnd;
    Vcl::FrontEndScope scope(frontEnd);
    frontEnd.Answer<KS6::TDLG_Filter>(std::move(user));
    KS6::TDLG_Filter filter(nullptr);
    return filter.Execute(markers, chosen);
}

TEST(MarkerFilter, TickedMarkersAreChosenInListOrder) {
    CMarkerList markers = ThreeMarkers(), chosen = {CMarker{}};
    ASSERT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        EXPECT_EQ(f.fCLB_Data->Items[0], u"Kitchen (1 Messung)");
        EXPECT_EQ(f.fCLB_Data->Items[1], u"Hall (25 Messung)");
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

// A count or text the instrument did not tell is shown as unknown, never as 0 or as nothing.
TEST(MarkerFilter, AMarkerWithoutItsCountOrTextIsShownUnknownOrByItsLetter) {
    CMarkerList markers = ThreeMarkers(), chosen;
    markers[0].NbOfTest = CMarker::kUnknownCount;
    markers[1].Text = u"";
    ASSERT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        EXPECT_EQ(f.fCLB_Data->Items[0], u"Kitchen (? Messung)");
        EXPECT_EQ(f.fCLB_Data->Items[1], u"B (25 Messung)");
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    }));
}

// Markers of one name (the text of their first test) are told apart by their letters; a name
// that no other marker has is shown as it is.
TEST(MarkerFilter, MarkersOfOneNameShowTheirLetters) {
    CMarkerList markers = ThreeMarkers(), chosen;
    markers[2].Text = u"Kitchen";
    ASSERT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) {
        EXPECT_EQ(f.fCLB_Data->Items[0], u"Kitchen (Marker A, 1 Messung)");
        EXPECT_EQ(f.fCLB_Data->Items[1], u"Hall (25 Messung)");
        EXPECT_EQ(f.fCLB_Data->Items[2], u"Kitchen (Marker C, 4 Messung)");
        f.fCLB_Data->ToggleCheck(2);
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    }));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].Letter, 'C');
}

TEST(MarkerFilter, AChosenMarkerIsDisabledButSelectAllTakesIt) {
    CMarkerList markers = ThreeMarkers(), chosen;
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
    EXPECT_FALSE(markers[0].Chosen);
    EXPECT_TRUE(RunFilter(markers, chosen, [](KS6::TDLG_Filter& f) { ScriptedFrontEnd::Click(*f.fcxBtn_OK); }));
    EXPECT_TRUE(chosen.empty());
}

class ProgressForm : public ::testing::Test {
protected:
    void SetUp() override { KS6::TDLG_PROGBAR::OverridePauses(0); }
    void TearDown() override { KS6::TDLG_PROGBAR::OverridePauses(-1); }

    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    KS6::TDLG_PROGBAR form{nullptr};
};

// A phase's steps count the tests that arrived: where some did not, neither the next phase nor the
// end fills its bar.
TEST_F(ProgressForm, PhasesCountTheirTestsAndEndWhereTheirCountStands) {
    form.BeginPhase(5, u"Kitchen (5 Messung)");
    form.ShowBusy();
    EXPECT_TRUE(form.Visible());
    EXPECT_FALSE(form.fPanel5->Visible()) << "no buttons during the test import";
    for (int i = 0; i < 3; ++i) form.StepCounted();
    EXPECT_EQ(form.GetPosition(), 3);
    EXPECT_EQ(form.FLabel3->Caption(), u"3");
    EXPECT_EQ(form.fLabel2->Caption(), u"Kitchen (5 Messung)");

    form.BeginPhase(0, u"Hall (0 Messung)");
    EXPECT_EQ(form.FLabel3->Caption(), u"0");
    EXPECT_FALSE(form.fPanel1->Visible()) << "a phase without tests hides the bar row";

    form.BeginPhase(2, u"Cellar (2 Messung)");
    form.ShowBusy();
    form.StepCounted();
    const std::vector<int>& positions = user.ProgressPositions();
    const std::size_t stepped = positions.size();
    form.Finish();
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.Shown()) << "hiding is not closing";
    EXPECT_EQ(std::count(positions.begin(), positions.end(), 5), 0) << "3 of 5 arrived";
    EXPECT_EQ(positions.size(), stepped) << "1 of 2 arrived";
    EXPECT_EQ(form.GetPosition(), 1);
}

TEST_F(ProgressForm, PortScanBarCyclesAndCancelRaisesOnTheNextStep) {
    form.Start();
    EXPECT_TRUE(form.Visible());
    EXPECT_TRUE(form.fBtn_Cancel->Visible());
    EXPECT_FALSE(form.fBtn_Ok->Visible());
    for (int i = 0; i < 10; ++i) form.Step();
    EXPECT_EQ(form.GetPosition(), 0) << "the bar falls back to 0 at its maximum";
    form.Step();
    form.Start();  // already shown: only the bar starts again
    EXPECT_EQ(form.GetPosition(), 0);
    ScriptedFrontEnd::Click(*form.fBtn_Cancel);
    EXPECT_THROW(form.Step(), EProgressException);
}

// The markers' downloads as the download run shows them, each with its number of tests.
void DownloadMarkers(const std::vector<std::pair<int, const char16_t*>>& markers) {
    KS6::TDLG_PROGBAR download(nullptr);
    for (const auto& [tests, text] : markers) {
        download.BeginPhase(tests, text);
        download.ShowBusy();
        for (int i = 0; i < tests; ++i) download.StepCounted();
    }
    download.Finish();
}

// The terminal shows every label the add-in sets on its progress dialogs, each new text on a
// line of its own, with the bar and the test counter: a pseudo-terminal stands for the user's
// terminal, on which the bar is redrawn in place; elsewhere the bar gets a line at most every
// quarter second (here the clock stands still) and its last state before each new text.
TEST(ProgressOnTheTerminal, ShowsThePortTheMarkersAndTheCounterWithTheBar) {
    KS6::TDLG_PROGBAR::OverridePauses(0);
    Posix::PseudoTerminal pty;
    EXPECT_FALSE(Vcl::TerminalFrontEnd::IsTerminal(-1));
    for (const bool terminal : {false, Vcl::TerminalFrontEnd::IsTerminal(pty.SlaveHandle())}) {
        SCOPED_TRACE(terminal ? "terminal" : "no terminal");
        std::istringstream in;
        std::ostringstream out;
        Vcl::TerminalFrontEnd user(in, out, false, terminal);
        user.SetClock([] { return Vcl::TerminalFrontEnd::Clock::time_point(); });
        Vcl::FrontEndScope scope(user);
        {
            KS6::TDLG_PROGBAR scan(nullptr);
            scan.Start();
            KS6::CDetectionHandler(&scan).OnPort(u"COM 3", u"115200");
            scan.Finish();
        }
        const std::string search = out.str();
        const std::string scanned = "== KESTA 6XX-VELTRONA ==\nVerbindung zum Messgerät wird aufgebaut ...\n";
        EXPECT_EQ(search.find(scanned), 0u) << search;
        // A text's line follows a line end, or on a terminal the clearing of the bar's line.
        const auto line = [&](const std::string& text) {
            const std::size_t at = search.find("\n" + text + "\n");
            return at != std::string::npos ? at : search.find("\x1b[K" + text + "\n");
        };
        const std::size_t port = line("Suche Messgerät an COM 3");
        EXPECT_NE(port, std::string::npos) << search;
        EXPECT_GT(line("Baudrate: 115200"), port) << search;
        EXPECT_EQ(line("..."), std::string::npos) << "placeholders say nothing: " << search;

        out.str("");
        DownloadMarkers({{4, u"UV EG (4 Messung)"}, {2, u"Bad (2 Messung)"}});
        const std::string bar0 = "[----------------------------------------] 0/";
        const std::string full = "[########################################] ";
        const std::string head = "== KESTA 6XX-VELTRONA ==\nMessungen werden übertragen ...\nUV EG (4 Messung)\n";
        if (!terminal) {
            EXPECT_EQ(out.str(), head + full + "4/4  4\nBad (2 Messung)\n" + full + "2/2  2\n");
        } else {
            // Each state redrawn over the last; a new text clears the bar's line, stands on its
            // own line and the bar follows below it.
            const std::string& text = out.str();
            EXPECT_EQ(text.find(head + "\r" + bar0 + "4  0\x1b[K\r"), 0u) << text;
            EXPECT_NE(text.find("\r[##########------------------------------] 1/4  1\x1b[K"), std::string::npos)
                << "the count with its step: " << text;
            const std::size_t phase = text.find("\r\x1b[KBad (2 Messung)\n\r[");
            EXPECT_NE(phase, std::string::npos) << text;
            EXPECT_LT(text.find("\r" + full + "4/4  4\x1b[K"), phase) << text;
            EXPECT_TRUE(text.ends_with("\r" + full + "2/2  2\x1b[K\n")) << text;
        }
    }
    KS6::TDLG_PROGBAR::OverridePauses(-1);
}

// Where the output is no terminal and the download is slow enough for a line of every step, the
// last line of a marker shows it done: the bar the add-in sets back to 0 once it is full is shown
// full, until the next marker (of another length or the same) starts its own.
TEST(ProgressOnTheTerminal, ALineOfEveryStepShowsAFinishedMarkerFull) {
    KS6::TDLG_PROGBAR::OverridePauses(0);
    std::istringstream in;
    std::ostringstream out;
    Vcl::TerminalFrontEnd user(in, out, false, false);
    Vcl::TerminalFrontEnd::Clock::time_point now;
    user.SetClock([&now] { return now += std::chrono::seconds(1); });
    {
        Vcl::FrontEndScope scope(user);
        DownloadMarkers({{4, u"UV EG (4 Messung)"}, {2, u"Bad (2 Messung)"}, {2, u"Flur (2 Messung)"}});
    }
    const auto bar = [](int filled, const std::string& counter) {
        return "[" + std::string(std::size_t(filled), '#') + std::string(std::size_t(40 - filled), '-') + "] " +
               counter + "\n";
    };
    EXPECT_EQ(out.str(), "== KESTA 6XX-VELTRONA ==\nMessungen werden übertragen ...\nUV EG (4 Messung)\n" +
                             bar(0, "0/4  0") + bar(10, "1/4  1") + bar(20, "2/4  2") + bar(30, "3/4  3") +
                             bar(40, "4/4  4") + "Bad (2 Messung)\n" + bar(0, "0/2  0") + bar(20, "1/2  1") +
                             bar(40, "2/2  2") + "Flur (2 Messung)\n" + bar(0, "0/2  0") + bar(20, "1/2  1") +
                             bar(40, "2/2  2"));
    KS6::TDLG_PROGBAR::OverridePauses(-1);
}

}  // namespace
