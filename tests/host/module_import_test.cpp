/*
 * Drives CModuleImport against small modules defined here, through the same steps a host takes:
 * link the library, have a module, feed a stream, import, then tell what failed. A module is never
 * passed to the driver; creating one after the fixture has linked is enough for the driver to find
 * it. Import gives two answers, its return value for whether the call could be made and an out
 * parameter for what the module replied. The last test needs no link and only checks how received
 * entries are counted and worded.
 */
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <stdexcept>
#include <string>

#include "framework/AW_HostStreams.h"
#include "framework/AW_M_Tester.h"
#include "host/AddInSession.h"
#include "host/ModuleImport.h"
#include "platform/HostSetup.h"
#include "tests/common/MemoryLimitSet.h"
#include "tests/common/UiLanguageGuard.h"
#include "tests/framework/LinkFixture.h"

namespace {

// A module that imports by reading the transfer stream the test hands it.
class StreamModule : public AW::AM_PwrInstTester {
public:
    StreamModule() : AM_PwrInstTester(0, true) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    // Gives its argument back as the answer, so the test can see which kind arrived: kind 1 comes
    // in as true and kind 0 as false. Without a stream it answers false and reads nothing.
    bool Import2(bool fromModule) override {
        if (!stream) return false;
        std::getline(*stream, read);
        return fromModule;
    }
    // Not owned: the test sets it to the stream that FeedStream returned, and it is only good for
    // as long as the host keeps that stream.
    std::istream* stream = nullptr;
    std::string read;
};

class ModuleImportTest : public LinkFixture {
protected:
    void SetUp() override {
        // The base sets up the host first, since Link works on what it prepares; the test bodies
        // then create their modules on a linked library.
        LinkFixture::SetUp();
        Link();
    }
};

TEST_F(ModuleImportTest, FeedsAStreamAndRunsImport3OnTheLinkedModule) {
    StreamModule module;
    {
        // Lives in an inner block so that it is gone before the DelLink calls are counted, while
        // the module, declared outside, outlives it.
        QMHost::CModuleImport driver(host);
        ASSERT_EQ(driver.Module(), &module);
        std::ostringstream errors;
        void* fed = driver.FeedStream("Marker A\nrest", errors);
        ASSERT_NE(fed, nullptr) << errors.str();
        // A cast from void* does not adjust the address, so it has to name the stream's own type
        // first; the conversion to std::istream* then follows from that type.
        module.stream = static_cast<AW::CStdTransferInStream*>(fed);

        bool imported = false;
        ASSERT_TRUE(driver.Import(1, imported, errors)) << errors.str();
        EXPECT_TRUE(imported);
        EXPECT_EQ(module.read, "Marker A");
        ASSERT_TRUE(driver.Import(0, imported, errors));
        EXPECT_FALSE(imported);  // kind 0 reaches Import2 with false
    }
    // The host dropped its streams without a release coming back.
    EXPECT_EQ(host.CallCount("CStdTransferInStream", "DelLink"), 0);
}

// A module whose import throws: the export's guard gives the host false, and the host, which watches
// the library's exports as qmhost does, says what failed and why, in the user's language.
class FailingModule : public AW::AM_PwrInstTester {
public:
    // Takes a plain function pointer, which is why the lambdas in the table must not capture
    // anything.
    explicit FailingModule(void (*raise)()) : AM_PwrInstTester(0, true), fRaise(raise) {}
    UnicodeString GetCaption() override { return u""; }
    UnicodeString GetVersionText() override { return u""; }
    bool Import3(int) override {
        fRaise();
        return true;
    }

private:
    void (*fRaise)();
};

TEST_F(ModuleImportTest, AModuleWhoseImportFailsIsToldByWhatAndWhy) {
    const struct {
        void (*raise)();
        TUiLanguage language;
        const char* said;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, TUiLanguage::English,
         "qmhost: no memory was left for qmhost as it ran the add-in's import into the installation-tester module "
         "(AM_InstallationTester.Import3), so it stopped; close other programs and start qmhost again.\n"},
        {[] { throw std::runtime_error("kein Gerät"); }, TUiLanguage::German,
         "qmhost: der Import des AddIns in das Installationstester-Modul (AM_InstallationTester.Import3) ist "
         "gescheitert: kein Gerät.\n"},
    };
    const MemoryLimitSet unlimited;  // the line below is that of a process without a memory limit
    // The watcher is set for the whole process, so it is taken off again after the loop; otherwise
    // failures in later tests would still be recorded.
    Ks6HostWatchExportFailures(&QMHost::RecordExportFailure);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const UiLanguageGuard language(c.language);
        FailingModule module(c.raise);
        QMHost::CModuleImport driver(host);
        std::ostringstream errors, developer;
        // Remembers how many failures were recorded before the import, so that only newer ones are
        // told. The later call passes the current count instead and must find nothing.
        const std::size_t mark = host.failedExports;
        // Starts as true so that the false expected below can only have been written by the call.
        // Import itself still returns true, because the module was reached even though it threw.
        bool imported = true;
        ASSERT_TRUE(driver.Import(0, imported, errors)) << errors.str();
        EXPECT_FALSE(imported);
        EXPECT_TRUE(QMHost::TellExportFailure(host, mark, QMHost::ModuleImportCall(), errors, developer));
        EXPECT_EQ(errors.str(), c.said);
        EXPECT_FALSE(QMHost::TellExportFailure(host, host.failedExports, QMHost::ModuleImportCall(), errors, developer))
            << "nothing failed since";
    }
    Ks6HostWatchExportFailures(nullptr);
}

TEST_F(ModuleImportTest, ImportWithoutALinkedModuleIsReported) {
    QMHost::CModuleImport driver(host);
    std::ostringstream errors;
    bool imported = true;
    // Without a module the return value is false and the reason goes to the stream, unlike a
    // module that fails, where the return value stays true.
    EXPECT_FALSE(driver.Import(1, imported, errors));
    EXPECT_NE(errors.str().find("no installation-tester module"), std::string::npos);
}

// What the module received is told by kind, results first; one and none have words of their own,
// and value groups and protocol fields are named only when there are any.
TEST(ModuleReceived, TellsResultsApartFromFieldDefinitions) {
    using Kind = QMHost::CModuleEntry::EKind;
    // Fills in the kind alone, because the wording depends on nothing else in an entry.
    const auto record = [](std::initializer_list<Kind> kinds) {
        std::vector<QMHost::CModuleEntry> entries;
        for (Kind kind : kinds) {
            entries.emplace_back();
            entries.back().kind = kind;
        }
        return entries;
    };
    // Entries are counted by kind wherever they stand: the third row's five mixed entries give 2
    // results and 1 of each other kind. A missing result or field definition is still named as
    // "no", while the other two kinds are left out at zero.
    const struct {
        std::vector<QMHost::CModuleEntry> record;
        const char* english;
        const char* german;
    } cases[] = {
        {record({Kind::Result}), "the module received 1 result and no field definition",
         "das Modul hat 1 Ergebnis und keine Felddefinition erhalten"},
        {record({Kind::ExtraValueField, Kind::ExtraValueField}),
         "the module received no result and 2 field definitions",
         "das Modul hat kein Ergebnis und 2 Felddefinitionen erhalten"},
        {record({Kind::ExtraValueField, Kind::Result, Kind::ValueGroup, Kind::Result, Kind::ProtocolField}),
         "the module received 2 results, 1 field definition, 1 value group and 1 protocol field",
         "das Modul hat 2 Ergebnisse, 1 Felddefinition, 1 Wertegruppe und 1 Protokollfeld erhalten"},
        {record({Kind::Result, Kind::ProtocolField, Kind::ProtocolField}),
         "the module received 1 result, no field definition and 2 protocol fields",
         "das Modul hat 1 Ergebnis, keine Felddefinition und 2 Protokollfelder erhalten"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QMHost::ReceivedText(c.record, TUiLanguage::English), c.english);
        EXPECT_EQ(QMHost::ReceivedText(c.record, TUiLanguage::German), c.german);
    }
}

}  // namespace
