/*
 * Checks how ReadMarkerList turns an instrument's answers into a list of markers, and how many
 * requests that takes. Read starts a simulator on a given store, with faults if wanted, connects a
 * driver to it and returns the list; Expect compares it entry by entry. The simulator stays in the
 * fixture after Read, so that a test can then ask it for its request count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "instrument/KS6_Driver.h"
#include "instrument/KS6_MarkerList.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "tests/BTL/BtlFixture.h"
#include "tests/common/ReadTimeout.h"

namespace {

// Marker A has one test number that fits in a byte and one, 300, that does not; marker B has
// neither text nor tests, so a true 0 can be told from an unknown count.
const char* const TwoMarkers = R"({
  "identity": {"model": "KSTA640", "serial": "1", "firmware": "V1"},
  "markers": [
    {"letter": "A", "text": "Kitchen", "tests": [
      {"number": 7, "header": "00", "data": "00"}, {"number": 300, "header": "00", "data": "00"}]},
    {"letter": "B", "text": "", "tests": []}
  ]})";

struct Expected {
    int letter;
    int tests;
    const char16_t* text;
};

// Scratch folders: the driver keeps its settings there.
class MarkerListTest : public BtlFixture {
protected:
    CMarkerList Read(const char* store, Sim::Options options) {
        options.baud = 0;
        // Must come before the options are moved into the simulator.
        ks6test::SetReadTimeoutFor(options);
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(store), std::move(options));
        sim->Start();
        Win32::MapSerialPort(u"COM62", sim->DevicePath());
        // The port index counts from zero: 61 opens COM62.
        KS6::CCom_Port port(61, nullptr, 0);
        EXPECT_TRUE(port.IsGood());
        KS6::CDriver driver;
        driver.Port = &port;
        return ReadMarkerList(driver);
    }
    void TearDown() override {
        if (sim) sim->Stop();
        Win32::MapSerialPort(u"COM62", "");
        KS6::CCom_Port::OverrideReadTimeout(0);
    }
    void Expect(const CMarkerList& markers, std::initializer_list<Expected> expected) {
        // Stops here on a size mismatch, so that the loop cannot run the iterator past the end of
        // the list.
        ASSERT_EQ(markers.size(), expected.size());
        auto m = markers.begin();
        for (const Expected& e : expected) {
            EXPECT_EQ(m->Letter, e.letter);
            EXPECT_EQ(m->NbOfTest, e.tests);
            EXPECT_EQ(m->Text, e.text);
            EXPECT_FALSE(m->Chosen);
            ++m;
        }
    }

    std::unique_ptr<Sim::Simulator> sim;
};

TEST_F(MarkerListTest, OneLetterRequestThenCountAndTextPerMarkerInLetterOrder) {
    Expect(Read(TwoMarkers, {}), {{'A', 2, u"Kitchen"}, {'B', 0, u""}});
    // One request for the letters, then a count and a text for each of the two markers: 1 + 2 + 2
    // = 5.
    EXPECT_EQ(sim->Requests(), 5u);
}

// A failed count is unknown, not 0; a failed text is empty.
TEST_F(MarkerListTest, FailedRequestsLeaveTheirFieldUnknownOrEmptyAndAreNotRepeated) {
    Expect(Read(TwoMarkers, {0, {Sim::ParseFault("nak@markers")}}), {});
    EXPECT_EQ(sim->Requests(), 1u);
    sim.reset();
    Expect(Read(TwoMarkers, {0, {Sim::ParseFault("nak@count:A"), Sim::ParseFault("checksum@text:B")}}),
           {{'A', CMarker::kUnknownCount, u"Kitchen"}, {'B', 0, u""}});
    // Still five: a failed request neither stops the ones after it nor is sent again.
    EXPECT_EQ(sim->Requests(), 5u);
    sim.reset();
    Expect(Read(TwoMarkers, {0, {Sim::ParseFault("nak@text:A")}}), {{'A', 2, u""}, {'B', 0, u""}});
}

TEST_F(MarkerListTest, AnInstrumentWithoutMarkersGetsNoFurtherRequest) {
    Expect(Read(R"({"identity": {"model": "K", "serial": "1", "firmware": "V"}, "markers": []})", {}), {});
    EXPECT_EQ(sim->Requests(), 1u);
}

}  // namespace
