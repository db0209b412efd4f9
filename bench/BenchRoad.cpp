/*
 * Sets up the process the benchmarks run in and builds the test data they feed it. The Road
 * constructor points the emulated drive, serial port folder and host image path into one temporary
 * folder, then links the add-in to the host and scripts the user's dialog answers. Stores of n
 * tests are built from the sample store, flattened into header and data records, and written as a
 * cache pair.
 */
#include "bench/BenchRoad.h"

#include <random>
#include <string>

#include "BTL/BTL_Folders.h"
#include "framework/AW_AddInLink.h"
#include "framework/AW_LoadOrder.h"
#include "framework/user/AWU_AddIn.h"
#include "framework/user/AWU_TestDevInfo.h"
#include "instrument/KS6_DlgProgBar.h"
#include "instrument/KS6_DownloadCache.h"
#include "instrument/KS6_Driver.h"
#include "instrument/Ks6_hint.h"
#include "instrument/U_ks6_filter.h"
#include "platform/win32/FilePaths.h"
#include "platform/win32/Module.h"
#include "platform/win32/SerialPortMap.h"

extern "C" void SORVA(AW::CAddInLink* link);

namespace bench {

namespace fs = std::filesystem;
using Vcl::ScriptedFrontEnd;

Sim::Store StoreOf(unsigned n) {
    const Sim::Store sample = Sim::LoadStore(std::string(KS6_SOURCE_DIR) + "/examples/sample_store.json");
    std::vector<Sim::StoredTest> pool;
    for (const Sim::Marker& marker : sample.markers) pool.insert(pool.end(), marker.tests.begin(), marker.tests.end());
    Sim::Store store{sample.identity, {{'A', "Bench", {}}}};
    unsigned number = 0;
    for (unsigned i = 0; i < n; ++i) {
        // The low byte of a number is never 0: after 255 the counter steps to 256 and at once to
        // 257, so the 256th test carries number 257.
        if ((++number & 0xFF) == 0) ++number;
        // Wraps around the pool, so any n above 0 needs at least one test in the sample store.
        Sim::StoredTest test = pool[i % pool.size()];
        test.number = number;
        store.markers[0].tests.push_back(test);
    }
    return store;
}

CacheRecords CacheRecordsOf(const Sim::Store& store) {
    CacheRecords records;
    for (const Sim::StoredTest& test : store.markers[0].tests) {
        records.headers.emplace_back(std::string(test.header.begin(), test.header.end()));
        records.data.emplace_back(std::string(test.data.begin(), test.data.end()));
    }
    return records;
}

void WriteCachePair(const fs::path& folder, const Sim::Store& store) {
    const CacheRecords records = CacheRecordsOf(store);
    KS6::WriteDownloadCache(Win32::WindowsPath(folder.string()) + u"\\", AWU::CTestDevInfo(), records.headers,
                            records.data);
}

Road::Road() : root_(fs::temp_directory_path() / ("ks6-bench-" + std::to_string(std::random_device{}()))) {
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "tty");
    Win32::SetTtyClassFolder((root_ / "tty").string());
    Win32::SetDriveFolder(u'C', (root_ / "c").string());
    Win32::SetProcessImagePath((root_ / "P/Host/Bin/Host.exe").string());
    BTL::ResetFolderCaches();
    AW::RunLoadRegistrations();
    SORVA(&host_.Link());
    // Relies on the drive mapping set above; Keep copies from this folder, and fs::copy throws if
    // its source does not exist.
    fs::create_directories(Win32::NativePath(KS6::GetCacheFolder()));
    KS6::TDLG_PROGBAR::OverridePauses(0);
    user_.Answer<TDLG_Hint>([](TDLG_Hint& f) { ScriptedFrontEnd::Click(*f.fB_Ok); });
    user_.Answer<KS6::TDLG_Filter>([](KS6::TDLG_Filter& f) {
        ScriptedFrontEnd::Click(*f.fB_SelectAll);
        ScriptedFrontEnd::Click(*f.fcxBtn_OK);
    });
}

Road::~Road() {
    KS6::CDriver::DeleteDetector();
    fs::remove_all(root_);
}

// An existing folder is accepted as it is, so the same name gives the same folder with its
// contents.
fs::path Road::Folder(const std::string& name) const {
    fs::create_directories(root_ / name);
    return root_ / name;
}

fs::path Road::Keep(unsigned n) const {
    const fs::path from = Win32::NativePath(KS6::GetCacheFolder()), to = root_ / ("cache-" + std::to_string(n));
    fs::create_directories(to);
    // Repeated runs of one size copy to the same target, so files already there must be replaced
    // instead of raising an error.
    fs::copy(from, to, fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    return to;
}

std::uintmax_t Road::LogBytes() const {
    // With the error code, a log that cannot be read counts as 0 bytes instead of throwing.
    std::error_code error;
    const std::uintmax_t size = fs::file_size(Win32::NativePath(AWU::GetAddIn()->GetLogFilePath()), error);
    return error ? 0 : size;
}

Road& TheRoad() {
    // Built on the first call and destroyed at process exit, which removes the temporary folder.
    static Road road;
    return road;
}

}  // namespace bench
