// A download from the simulator on a pseudo-terminal, with the user played by the scripted
// front end: a store of four tests under three markers, the add-in's folders in a scratch root,
// the cache files and what reaches the data-import form.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BTL/BTL_Folders.h"
#include "BTL/UTL_STR_UtilitiesW.h"
#include "framework/user/AWU_FileDataStream.h"
#include "import_dialog/U_ks6_mfilter.h"
#include "instrument/KS6_CAddIn.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "measurements/KS6_Texts.h"
#include "instrument/Ks6_hint.h"
#include "instrument/import/CachedDownload.h"
#include "instrument/U_ks6_filter.h"
#include "measurements/FieldTexts.h"
#include "platform/ImportFacts.h"
#include "platform/vcl/ScriptedFrontEnd.h"
#include "platform/win32/FileFaults.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/SerialPortMap.h"
#include "simulator/Simulator.h"
#include "tests/framework/LinkFixture.h"
#include "tests/instrument/import/ImportFixtures.h"
#include "tests/common/Files.h"
#include "tests/common/ReadTimeout.h"
#include "tests/common/TempFolder.h"

namespace download_run {

namespace fs = std::filesystem;
using Vcl::ScriptedFrontEnd;

inline std::string Raw(const CharList& bytes) { return std::string(bytes.begin(), bytes.end()); }

inline std::string Hex(const std::string& bytes) {
    std::string hex;
    for (unsigned char c : bytes) UTL::AppendHexByte(hex, c);
    return hex;
}

struct Test {
    unsigned number;
    std::string header, data;
};

inline Test MakeTest(unsigned number, const char* structure) {
    return {number, Raw(import_test::HeaderRecord(0, {{1, {0, 0}}, {3, "xK"}, {19, structure}})),
            Raw(import_test::PatternRecord(100, number))};
}

// Marker A holds test 7, whose number has a zero high byte (sent as 0x00 0x07).
const Test Kitchen1 = MakeTest(7, "Verteiler 1"), Kitchen2 = MakeTest(300, "Verteiler 1");
const Test Hall1 = MakeTest(9, "Verteiler 2"), Cellar1 = MakeTest(11, "Verteiler 3");

struct StoredMarker {
    const char* letter;
    const char* text;
    std::vector<const Test*> tests;
};

inline std::string StoreText(std::initializer_list<StoredMarker> markers) {
    std::string text = R"({"identity": {"model": "KSTA640", "serial": "00123456", "firmware": "V1.20"}, "markers": [)";
    for (const StoredMarker& m : markers) {
        text += std::string(text.back() == '[' ? "" : ",") + R"({"letter": ")" + m.letter + R"(", "text": ")" + m.text +
                R"(", "tests": [)";
        for (const Test* t : m.tests)
            text += std::string(text.back() == '[' ? "" : ",") + "{\"number\": " + std::to_string(t->number) +
                    ", \"header\": \"" + Hex(t->header) + "\", \"data\": \"" + Hex(t->data) + "\"}";
        text += "]}";
    }
    return text + "]}";
}

// The store of the tests: "Küche" (A) with two tests, "Hall" (B) and "Cellar" (C) with one each.
inline std::string StoreText() {
    return StoreText({{"A", "Küche", {&Kitchen1, &Kitchen2}}, {"B", "Hall", {&Hall1}}, {"C", "Cellar", {&Cellar1}}});
}

inline const std::string Sep = "\r\n" + std::string(65, '-') + "\r\n";

// The cache file as the format lays it out, for these records.
inline std::string ExpectedCacheFile(std::initializer_list<std::string> records) {
    const std::string hs = std::string(65, 'H') + "\r\n";
    std::string file = hs + "\tKernel:\t\tQUILLMARK / v11.0\r\n\tCustomer:\tKN:  /  / AP: 1\r\n" +
                       "\tAddIn:\t\tKESTA_6XX_VELTRONA / v1.0.3.0\r\n\tDate/Time:\t05.03.2024 / 14:07:09\r\n" +
                       "\tVersion 1\r\n\tModus bin\r\n" + hs + "\tHersteller:\tBrannoc Instruments\r\n" +
                       "\tTyp:\t\tKESTA640\r\n\tSerNr.:\t\t00123456\r\n\tFirmware:\tV1.20\r\n" + std::string(65, '~') +
                       "\r\n" + std::to_string(records.size()) + Sep;
    for (const std::string& r : records) file += r + Sep;
    return file;
}

class DownloadRun : public LinkFixture {
protected:
    void SetUp() override {
        root = rootFolder_.Path();
        fs::create_directories(root / "c");
        fs::create_directories(root / "tty");
        Win32::SetTtyClassFolder((root / "tty").string());
        savedC = Win32::DriveFolder(u'C');
        Win32::SetDriveFolder(u'C', (root / "c").string());
        Win32::SetProcessImagePath((root / "P/Host/Bin/Host.exe").string());
        BTL::ResetFolderCaches();
        // The add-in starts with the link and keeps its settings and log in these folders.
        LinkFixture::SetUp();
        Link();
        driver = std::make_unique<KS6::CDriver>();
        cache = fs::path(Win32::NativePath(KS6::GetCacheFolder()));
        fs::create_directories(cache);
        AWU::CFileDataStream::OverrideNow(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0));
        KS6::TDLG_PROGBAR::OverridePauses(0);
        KS6::CCom_Port::OverrideReadTimeout(ks6test::kHangLimitMs);  // StartInstrument() sets it by the faults
        Platform::SetImportFactWatcher([this](Platform::EImportFact fact) { facts.push_back(fact); });
    }
    void TearDown() override {
        Platform::SetImportFactWatcher({});
        driver.reset();
        KS6::CDriver::DeleteDetector();
        if (sim) sim->Stop();
        Win32::ClearSerialPortMappings();
        Win32::SetTtyClassFolder("/sys/class/tty");
        KS6::CCom_Port::OverrideReadTimeout(0);
        KS6::TDLG_PROGBAR::OverridePauses(-1);
        AWU::CFileDataStream::OverrideNow(std::nullopt);
        BTL::ResetFolderCaches();
        Win32::SetProcessImagePath("");
        Win32::SetDriveFolder(u'C', savedC);
        LinkFixture::TearDown();
    }

    void StartInstrument(Sim::Options options = {}, const std::string& store = StoreText()) {
        options.baud = 0;
        ks6test::SetReadTimeoutFor(options);
        sim = std::make_unique<Sim::Simulator>(Sim::ParseStore(store), std::move(options));
        sim->Start();
        // The detection's automatic scan finds it as the only serial port.
        Win32::MapSerialPort(u"COM1", sim->DevicePath());
    }
    // The user confirms the hint and ticks the markers of these entries.
    void UserPicks(std::vector<int> entries) {
        user.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
        user.Answer<KS6::TDLG_Filter>([this, entries = std::move(entries)](KS6::TDLG_Filter& f) {
            for (int i = 0; i < f.fCLB_Data->Items.Count(); ++i) offered.push_back(f.fCLB_Data->Items[i]);
            for (int e : entries) f.fCLB_Data->ToggleCheck(e);
            ScriptedFrontEnd::Click(*f.fcxBtn_OK);
        });
        user.Answer<TDLG_MFilter>([this](TDLG_MFilter& f) {
            handed = f.Lists();
            for (int i = 0; i < f.fTreeView->Items.Count(); ++i) tree.push_back(f.fTreeView->Items.Item(i)->Text);
            // Leaving the form: OK would ask about the structure nodes that have no type yet.
            ScriptedFrontEnd::Click(*f.fB_Cancel);
        });
    }
    std::string File(const char* suffix) const {
        return ks6test::FileBytes(cache / (std::string("KESTA_6XX-VELTRONA") + suffix));
    }
    // Files in the cache folder beside the pair and its lock file: what a replacement left behind.
    std::vector<fs::path> CacheLeftovers() const {
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(cache))
            if (entry.path().extension() != "" && entry.path().extension() != ".lock") left.push_back(entry.path());
        return left;
    }
    // The traffic log as far as it is written (each line reaches the file at its end).
    std::string Log() const { return ks6test::FileBytes(Win32::NativePath(KS6::GetAddIn()->GetLogFilePath())); }
    bool TreeHas(const char16_t* text) const {
        return std::find(tree.begin(), tree.end(), UnicodeString(text)) != tree.end();
    }

    ks6test::TempFolder rootFolder_{"ks6-download-"};
    fs::path root, cache;
    std::string savedC;
    std::unique_ptr<Sim::Simulator> sim;
    ScriptedFrontEnd user;
    Vcl::FrontEndScope scope{user};
    std::unique_ptr<KS6::CDriver> driver;  // made in SetUp: it reads the settings of the test's folders
    std::vector<CMeasureList> handed;
    std::vector<UnicodeString> tree;
    std::vector<UnicodeString> offered;        // the marker filter's entries
    std::vector<Platform::EImportFact> facts;  // what the add-in noted about its imports
};

}  // namespace download_run
