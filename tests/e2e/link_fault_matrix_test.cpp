// Every fault of the line on every kind of request of a download, with the outcome each must have.
// In every cell the run ends within its time-outs, and the previous cache pair stays unless the
// run completed with a test.
#include "tests/e2e/DownloadRunFixture.h"
#include "tests/common/AddInWords.h"

namespace {

namespace fs = std::filesystem;
using namespace download_run;

enum class LineFault { Silence, Nak, BadChecksum, CutFrame, HangUp };

enum class Outcome {
    NoInstrument,  // detection finds nothing and says so
    RunFails,      // text 14 and what was left out, nothing handed on, the cache pair as it was
    FullImport,    // both tests of marker A, a new cache pair, nothing said
    MarkerLost,    // marker A's tests told as skipped (text 14) and logged, the cache pair as it was
    TestSkipped,   // test 7 left out, text 14 after the run, a new pair with test 300 only
};

struct Cell {
    const char* request;
    const char* aim;  // the request as ks6sim's faults aim at it
    unsigned frame;   // its number, for the hang-up: with marker A chosen: 1 ident, 2 marker list,
                      // 3 and 4 count and text of A, 9 test numbers of A, 10 and 11 header and data of test 7
    LineFault fault;
    Outcome outcome;
    std::vector<KS6::CDriver::CLeftOut> leftOut = {};  // what the run that failed names after text 14
};

std::string Name(const Cell& cell) {
    static const char* const faults[] = {"Silence", "Nak", "BadChecksum", "CutFrame", "HangUp"};
    return std::string(cell.request) + "_" + faults[int(cell.fault)];
}

void PrintTo(const Cell& cell, std::ostream* out) { *out << Name(cell); }

std::vector<Cell> Cells() {
    using LeftOut = KS6::CDriver::CLeftOut;
    struct Row {
        const char* request;
        const char* aim;
        unsigned frame;
        Outcome onBadAnswer;  // silence, NAK, wrong checksum or cut frame
        Outcome onHangUp;
        std::vector<LeftOut> brokenOff;  // what a hang-up leaves out of the chosen marker A
    };
    const std::vector<LeftOut> bothTests{LeftOut::Test(u"Küche", 7), LeftOut::Test(u"Küche", 300)};
    const Row rows[] = {
        {"Identification", "identification", 1, Outcome::NoInstrument, Outcome::NoInstrument, {}},
        {"MarkerList", "markers", 2, Outcome::RunFails, Outcome::RunFails, {}},
        {"TestCount", "count:A", 3, Outcome::FullImport, Outcome::RunFails, {}},
        {"MarkerText", "text:A", 4, Outcome::FullImport, Outcome::RunFails, {}},
        {"TestNumbers", "list:A", 9, Outcome::MarkerLost, Outcome::RunFails, {LeftOut::UnreachedMarker(u"Küche", 2)}},
        {"Header", "header:1", 10, Outcome::TestSkipped, Outcome::RunFails, bothTests},
        {"Data", "data:1", 11, Outcome::TestSkipped, Outcome::RunFails, bothTests},
    };
    std::vector<Cell> cells;
    for (const Row& row : rows) {
        for (LineFault fault : {LineFault::Silence, LineFault::Nak, LineFault::BadChecksum, LineFault::CutFrame})
            cells.push_back({row.request, row.aim, row.frame, fault, row.onBadAnswer});
        cells.push_back({row.request, row.aim, row.frame, LineFault::HangUp, row.onHangUp, row.brokenOff});
    }
    return cells;
}

class LinkFaultMatrix : public DownloadRun, public ::testing::WithParamInterface<Cell> {
protected:
    // The instrument with the cell's fault; a hang-up before the first answer is a port whose device
    // is gone (not a freed pseudo-terminal, whose number another test's simulator may take).
    void StartFaultyInstrument(const Cell& cell) {
        Sim::Options options;
        if (cell.fault == LineFault::HangUp) {
            if (cell.frame > 1) options.closeAfter = Sim::Aim{cell.frame - 1};
        } else {
            static const char* const kinds[] = {"silence", "nak", "checksum", "cut"};
            options.faults.push_back(Sim::ParseFault(std::string(kinds[int(cell.fault)]) + "@" + cell.aim));
        }
        StartInstrument(options);
        if (cell.fault == LineFault::HangUp && cell.frame == 1) Win32::MapSerialPort(u"COM1", (root / "gone").string());
    }
};

TEST_P(LinkFaultMatrix, EachFaultHasItsOutcome) {
    const Cell& cell = GetParam();
    KS6::WriteDownloadCache(KS6::GetCacheFolder(), {}, {"previous header"}, {"previous data"});
    const std::string previousHeader = File("_Header_data"), previousMeasure = File("_Measure_data");
    StartFaultyInstrument(cell);
    UserPicks({0});

    const bool goesOn = driver->ImportToDatabase();

    const auto& boxes = user.MessageBoxes();
    const bool filterShown = std::find(user.ModalRuns().begin(), user.ModalRuns().end(),
                                       UnicodeString(u"TDLG_Filter")) != user.ModalRuns().end();
    const auto cacheIsPrevious = [&] {
        EXPECT_EQ(File("_Header_data"), previousHeader);
        EXPECT_EQ(File("_Measure_data"), previousMeasure);
    };
    const auto onlyBox = [&](const char16_t* text) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, text);
    };
    const auto noBox = [&] { EXPECT_TRUE(boxes.empty()) << boxes.front().caption << ": " << boxes.front().text; };
    // The warning of a download that went on, with the tests it left out.
    const auto onlyWarning = [&](const char16_t* leftOut) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  UnicodeString(ks6test::words::kTransferFaultWentOn) + u"\n\nAusgelassene Messungen: " + leftOut);
    };
    using Fact = Platform::EImportFact;
    switch (cell.outcome) {
        case Outcome::NoInstrument:
            EXPECT_EQ(facts, std::vector<Fact>{Fact::NoInstrument});
            EXPECT_FALSE(goesOn);
            onlyBox(ks6test::words::kNoInstrument);
            EXPECT_FALSE(filterShown);
            cacheIsPrevious();
            break;
        case Outcome::RunFails:
            EXPECT_EQ(facts, (std::vector<Fact>{Fact::Fault, Fact::NothingToImport}));
            EXPECT_TRUE(goesOn);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[0].text, UnicodeString(ks6test::words::kTransferFault) + KS6::LeftOutText(cell.leftOut));
            EXPECT_EQ(boxes[1].text, ks6test::words::kNothingToImport) << "then the import dialog finds no tests";
            EXPECT_TRUE(handed.empty());
            cacheIsPrevious();
            if (!cell.leftOut.empty()) {
                EXPECT_NE(Log().find("Download cache not written: the download broke off"), std::string::npos);
            }
            if (cell.frame == 2 && cell.fault != LineFault::HangUp) {
                EXPECT_NE(Log().find("List of markers not read"), std::string::npos);
            }
            break;
        case Outcome::FullImport:
            EXPECT_EQ(facts, std::vector<Fact>{Fact::Cancelled}) << "the user leaves the import form";
            EXPECT_TRUE(goesOn);
            noBox();
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0].size(), 2u);
            EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen1.header, Kitchen2.header}));
            EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen1.data, Kitchen2.data}));
            break;
        case Outcome::MarkerLost:
            EXPECT_EQ(facts, (std::vector<Fact>{Fact::Fault, Fact::Cancelled}));
            EXPECT_TRUE(goesOn);
            onlyWarning(u"2\nMarker „Küche“: alle 2 Messungen (die Liste der Messungen war nicht lesbar)");
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_TRUE(handed[0].empty());
            cacheIsPrevious();
            EXPECT_NE(Log().find("Marker A: list of test numbers not read, its 2 tests skipped"), std::string::npos);
            break;
        case Outcome::TestSkipped:
            EXPECT_EQ(facts, (std::vector<Fact>{Fact::Fault, Fact::Cancelled}));
            EXPECT_TRUE(goesOn);
            onlyWarning(u"1\nMarker „Küche“, Messung 7");
            ASSERT_EQ(handed.size(), 1u);
            EXPECT_EQ(handed[0].size(), 1u);
            EXPECT_EQ(File("_Header_data"), ExpectedCacheFile({Kitchen2.header}));
            EXPECT_EQ(File("_Measure_data"), ExpectedCacheFile({Kitchen2.data}));
            break;
    }
    EXPECT_EQ(CacheLeftovers(), std::vector<fs::path>{});
}

INSTANTIATE_TEST_SUITE_P(Download, LinkFaultMatrix, ::testing::ValuesIn(Cells()),
                         [](const ::testing::TestParamInfo<Cell>& info) { return Name(info.param); });

}  // namespace
